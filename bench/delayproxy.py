#!/usr/bin/env python3
"""A connection to HOST:PORT whose every byte is delayed DELAY_MS each way, spoken over standard
input and output: an ssh ProxyCommand that makes the loopback address look like a file server
over a slow link (where the kernel's netem queue is not available), e.g.

    SSHFS_OPTS="cache=no,ProxyCommand=python3 $PWD/bench/delayproxy.py 10 %h %p" \\
        bench/sshfs.sh run <server-folder> <mount-point> <command>

adds 10 ms each way, 20 ms to every round trip. Bytes keep their order; the delay does not
limit how many are under way at once."""
import os
import socket
import sys
import threading
import time
import queue


def pump(read, write, delay):
    due = queue.Queue()

    def reader():
        while True:
            try:
                data = read()
            except OSError:
                data = b""
            due.put((time.monotonic() + delay, data))
            if not data:
                return

    threading.Thread(target=reader, daemon=True).start()
    while True:
        at, data = due.get()
        wait = at - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        if not data:
            return
        write(data)


def main():
    delay = float(sys.argv[1]) / 1000.0
    conn = socket.create_connection((sys.argv[2], int(sys.argv[3])))
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    stdin, stdout = sys.stdin.fileno(), sys.stdout.fileno()

    def to_server():
        pump(lambda: os.read(stdin, 65536), conn.sendall, delay)
        conn.shutdown(socket.SHUT_WR)

    def write_out(data):
        view = memoryview(data)
        while view:
            view = view[os.write(stdout, view):]

    threading.Thread(target=to_server, daemon=True).start()
    pump(lambda: conn.recv(65536), write_out, delay)


main()
