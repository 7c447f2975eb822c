#include "platform/table/dump.h"

#include <cstdio>

#include "platform/table/table.h"

namespace tp::table {

std::string escapeBytes(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

void dumpOpenTable(Table& t, std::ostream& out) {
    const HeaderInfo& h = t.header();
    char buf[256];
    out << "TABLE " << baseFileName(t.path()) << '\n';
    std::snprintf(buf, sizeof buf,
                  "HEADER version=0x%02X lastupdate=%d/%d/%d (bytes 1-3: year byte, month, day) records=%u "
                  "headerlen=%u recordlen=%u flags28=0x%02X langid29=0x%02X",
                  h.version, h.year, h.month, h.day, h.storedCount, h.headerLength, h.recordLength, h.flags,
                  h.langId);
    out << buf << '\n';
    for (int i = 1; i <= t.fieldCount(); ++i) {
        const FieldInfo* f = t.fieldInfo(i);
        std::snprintf(buf, sizeof buf, "FIELD %-10s %c %3d %2d offset=%d stored_offset=%u flags=0x%02X",
                      f->name.c_str(), f->type, f->width, f->decimals, f->offset, f->storedOffset, f->flags);
        out << buf << '\n';
    }
    const long count = t.lastRec();
    out << "RECORDS " << count << '\n';
    std::string line;
    for (long r = 1; r <= count; ++r) {
        t.goTo(r);
        if (t.recNo() != r) break;
        std::snprintf(buf, sizeof buf, "REC %6ld %c|", r, t.deleted() ? '*' : ' ');
        line = buf;
        for (int i = 1; i <= t.fieldCount(); ++i) {
            line += escapeBytes(t.fieldBytes(i));
            line += '|';
        }
        out << line << '\n';
    }
}

bool dumpTable(const std::string& name, std::ostream& out, std::string* error) {
    Table t;
    OpenOptions o;
    o.share = ShareMode::Shared;
    o.readOnly = true;
    if (!t.open(name, o)) {
        if (error) *error = t.errorText();
        return false;
    }
    dumpOpenTable(t, out);
    return true;
}

} // namespace tp::table
