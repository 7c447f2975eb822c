// Keys and tags as text, in the form other DBFCDX tools print them.
#include <cstdio>

#include "platform/runtime/paths.h"
#include "platform/table/cdx.h"

namespace tp::table {

// Non-character keys print as values: numbers with two decimals, dates as D[dtos], logicals as .T.
// only when the first byte is 'T' (so an empty key gives .F.). Character keys are bracketed, and
// any byte outside printable ASCII becomes \xNN, so "AB\n" prints as [AB\x0A].
std::string formatKey(KeyType type, std::string_view key) {
    char buf[64];
    switch (type) {
    case KeyType::Numeric:
        std::snprintf(buf, sizeof buf, "%.2f", numberFromKey(key));
        return buf;
    case KeyType::Date:
        return "D[" + dateFromKey(key).dtos() + "]";
    case KeyType::Logical:
        return (!key.empty() && key[0] == 'T') ? ".T." : ".F.";
    case KeyType::Character:
        break;
    }
    std::string out = "[";
    for (unsigned char c : key) {
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    out += "]";
    return out;
}

std::string indexDumpLine(const Cdx& cdx) {
    return "INDEX " + fileNameOf(cdx.path()) + " tags=" + std::to_string(cdx.tagCount());
}

// The mask keeps the width of the unmasked text: a character key keeps its brackets with one star
// per byte, and any other key becomes stars over its whole formatted text (3.5 prints "3.50", so
// "****").
std::string maskedKey(KeyType type, std::string_view key) {
    if (type == KeyType::Character) return "[" + std::string(key.size(), '*') + "]";
    return std::string(formatKey(type, key).size(), '*');
}

// Each callback may be empty: without deleted no row is marked, without hidden nothing is masked,
// and without expected no KEYCHECK line is written.
void dumpTags(Cdx& cdx, std::ostream& out, const DeletedFn& deleted, const ExpectedKeyFn& expected,
              const HiddenKeysFn& hidden) {
    for (size_t i = 0; i < cdx.tagCount(); ++i) {
        const TagInfo info = cdx.tag(i);
        const bool mask = hidden && hidden(i);
        std::string body;
        uint64_t count = 0, mismatches = 0;
        CdxCursor c(cdx, i);
        char num[32];
        // The body is collected first because the TAG line before it carries the key count, known
        // only after the walk.
        for (bool ok = c.first(); ok; ok = c.next()) {
            ++count;
            std::snprintf(num, sizeof num, "%8u ", c.recno());
            body += num;
            body += deleted && deleted(c.recno()) ? "* " : "  ";
            body += mask ? maskedKey(info.type, c.key()) : formatKey(info.type, c.key());
            body += '\n';
            if (expected) {
                std::optional<std::string> want = expected(i, c.recno());
                // An expected key that is absent counts as a mismatch, as does one that differs
                // from the stored bytes.
                if (!want || *want != c.key()) ++mismatches;
            }
        }
        out << "TAG " << i + 1 << ' ' << info.name << " key=[" << info.keyExpr << "] for=[" << info.forExpr
            << "] type=" << static_cast<char>(info.type) << " len=" << info.keyLength
            << " unique=" << (info.unique ? 'Y' : 'N') << " descending=" << (info.descending ? 'Y' : 'N')
            << " keys=" << count << '\n'
            << body;
        if (expected)
            out << "KEYCHECK " << info.name << " entries=" << count << " mismatches=" << mismatches << '\n';
    }
}

} // namespace tp::table
