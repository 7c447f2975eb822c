#!/usr/bin/env python3
"""Fills a data folder that tools/mksample wrote with an office for trying the program by hand
on a slow file server: EMPLOYEES employees (ids 2000 on, passwords "PW<id>", in ten
departments' ids) and HISTORY rows of history (in and out over the last two years), appended
straight to the table files. The indexes are then stale: re-index the folder afterwards
(`tallyport -D <folder> INDEX`).

    python3 bench/fillsample.py <folder> [EMPLOYEES] [HISTORY]"""
import datetime
import os
import struct
import sys


def fields_of(head):
    fields, pos = [], 32
    while head[pos] != 0x0D:
        name = head[pos:pos + 11].split(b"\0")[0].decode()
        width = head[pos + 16] + (256 * head[pos + 17] if chr(head[pos + 11]) == "C" else 0)
        fields.append((name, width))
        pos += 32
    return fields


def append(path, rows):
    with open(path, "r+b") as f:
        head = f.read(32)
        count, header_len, record_len = struct.unpack("<IHH", head[4:12])
        f.seek(0)
        fields = fields_of(f.read(header_len))
        f.seek(header_len + count * record_len)
        out = bytearray()
        for row in rows:
            rec = b" "
            for name, width in fields:
                rec += str(row.get(name, "")).encode("cp437")[:width].ljust(width)
            assert len(rec) == record_len
            out += rec
        out += b"\x1a"
        f.write(out)
        f.truncate()
        f.seek(4)
        f.write(struct.pack("<I", count + len(rows)))


def table(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return os.path.join(folder, entry)
    raise SystemExit("no %s in %s" % (name, folder))


def main():
    folder = sys.argv[1]
    employees = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    history = int(sys.argv[3]) if len(sys.argv) > 3 else 200000
    ids = [str(2000 + i) for i in range(employees)]
    append(table(folder, "emp.dbf"), [
        {"NAME": "Employee %05d, %s" % (i * 7919 % employees, n), "NAME_ID": n, "PASSWORD": "PW" + n,
         "DEPT": str(1 + i % 10), "STATUS": "I ", "SECURITY": "3", "OPTION1": "0", "OPTION2": "3"}
        for i, n in enumerate(ids)])
    today = datetime.date.today()
    rows = []
    for i in range(history):
        day = today - datetime.timedelta(days=730 - i * 730 // max(history, 1))
        rows.append({"NAME_ID": ids[i % len(ids)], "TRX_DATE": day.strftime("%Y%m%d"),
                     "TRX_TIME": "%02d:%02d" % (8 + i % 10, i % 60), "STATUS": "I " if i % 2 else "O ",
                     "ELAPSED": "0".rjust(10), "CHANGED_BY": ids[i % len(ids)]})
    append(table(folder, "history.dbf"), rows)


main()
