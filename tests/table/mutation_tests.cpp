// Damaged copies of the fixture tables, made the same way at every run: header
// fields, field descriptors, page pointers, key lengths, node attributes and
// counts, leaf parameters, the free list, truncation, zeroed pages and bit
// flips. Each copy is opened, walked in every order, sought, dumped, checked
// and written; every case must end in a result or a clear error (under the
// sanitizers a crash or an overrun fails the run).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "platform/table/cdx.h"
#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

struct Source {
    std::string folder; // where the pristine pair lies
    std::string stem;   // EMP, ...
};

class MutationTest : public FolderTest {
protected:
    struct Pair {
        std::string dbf, cdx;
        std::vector<uint32_t> tagHeaders; // offsets of the tags' headers
        std::vector<uint32_t> nodePages;  // every other page past the file header
    };

    Pair load(const Source& s) {
        Pair p;
        p.dbf = readFile(s.folder + "/" + s.stem + ".DBF");
        p.cdx = readFile(s.folder + "/" + s.stem + ".CDX");
        writeFile(dir_.file("PRISTINE.CDX"), p.cdx);
        Cdx c;
        c.open(dir_.file("PRISTINE.CDX"), false, true);
        for (size_t i = 0; i < c.tagCount(); ++i)
            p.tagHeaders.push_back(c.tag(i).headerOffset);
        c.close();
        for (uint32_t off = 1024; off + 512 <= p.cdx.size(); off += 512) {
            const bool header = std::any_of(p.tagHeaders.begin(), p.tagHeaders.end(),
                                            [&](uint32_t h) { return off >= h && off < h + 1024; });
            if (!header) p.nodePages.push_back(off);
        }
        return p;
    }

    // One damaged copy: what was changed, for the trace.
    std::string mutate(const Pair& src, std::mt19937& rng, std::string& dbf, std::string& cdx) {
        dbf = src.dbf;
        cdx = src.cdx;
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        auto put16 = [](std::string& b, size_t at, uint32_t v) {
            if (at + 2 > b.size()) return;
            b[at] = static_cast<char>(v);
            b[at + 1] = static_cast<char>(v >> 8);
        };
        auto put32 = [](std::string& b, size_t at, uint32_t v, bool bigEndian = false) {
            if (at + 4 > b.size()) return;
            for (int i = 0; i < 4; ++i)
                b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
        };
        const uint32_t cdxSize = static_cast<uint32_t>(cdx.size());
        const std::vector<uint32_t> pointers = {
            0,
            0x200,
            0x400,
            0xFFFFFFFF,
            0x7FFFFFFF,
            cdxSize,
            cdxSize - 512,
            0x401,
            0xFFFFFE00,
            src.nodePages.empty() ? 0 : src.nodePages[pick(src.nodePages.size())]};
        auto pointer = [&]() { return pointers[pick(pointers.size())]; };
        auto anyValue = [&]() {
            const uint32_t edge[] = {0, 1, 2, 0xFF, 0x100, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
            return pick(2) ? edge[pick(std::size(edge))] : static_cast<uint32_t>(rng());
        };
        auto nodePage = [&]() { return src.nodePages[pick(src.nodePages.size())]; };
        auto tagHeader = [&]() { return src.tagHeaders[pick(src.tagHeaders.size())]; };
        const size_t fields = (static_cast<uint8_t>(dbf[8]) | (static_cast<uint8_t>(dbf[9]) << 8)) / 32 - 1;
        const int kinds = 14;
        const int kind = static_cast<int>(pick(kinds));
        std::ostringstream what;
        switch (kind) {
        case 0: { // record count, header length, record length
            const size_t at = std::vector<size_t>{4, 8, 10}[pick(3)];
            const uint32_t v = anyValue();
            if (at == 4)
                put32(dbf, at, v);
            else
                put16(dbf, at, v);
            what << "dbf header @" << at << " = " << v;
            break;
        }
        case 1: { // a field descriptor's type, width or decimals
            const size_t f = pick(std::max<size_t>(fields, 1));
            const size_t at = 32 + 32 * f + std::vector<size_t>{11, 16, 17, 0}[pick(4)];
            const char* types = "CNFDLMIBYT0X\x00 ";
            if (at % 32 == 11)
                dbf[at] = types[pick(14)];
            else if (at < dbf.size())
                dbf[at] = static_cast<char>(anyValue());
            what << "descriptor byte @" << at;
            break;
        }
        case 2: { // a tag's root pointer
            const uint32_t h = src.tagHeaders.empty() ? 0 : tagHeader();
            const uint32_t v = pointer();
            put32(cdx, h, v);
            what << "root of tag header 0x" << std::hex << h << " = 0x" << v;
            break;
        }
        case 3: { // a tag's key length
            const uint32_t h = src.tagHeaders.empty() ? 0 : tagHeader();
            const uint32_t v = static_cast<uint32_t>(pick(300));
            put16(cdx, h + 12, v);
            what << "key length of tag header 0x" << std::hex << h << " = " << std::dec << v;
            break;
        }
        case 4:   // a node's attributes
        case 5: { // a node's key count
            if (src.nodePages.empty()) break;
            const uint32_t p = nodePage();
            const uint32_t v = kind == 4 ? static_cast<uint32_t>(pick(5)) : anyValue() & 0xFFFF;
            put16(cdx, p + (kind == 4 ? 0 : 2), v);
            what << (kind == 4 ? "attributes" : "count") << " of page 0x" << std::hex << p << " = " << v;
            break;
        }
        case 6: { // a sibling pointer
            if (src.nodePages.empty()) break;
            const uint32_t p = nodePage();
            const uint32_t v = pointer();
            put32(cdx, p + (pick(2) ? 4 : 8), v);
            what << "sibling of page 0x" << std::hex << p << " = 0x" << v;
            break;
        }
        case 7: { // a big-endian pointer somewhere in an interior page's entries
            if (src.nodePages.empty()) break;
            const uint32_t p = nodePage();
            const size_t at = p + 12 + pick(500 - 4);
            put32(cdx, at, pointer(), true);
            what << "entry word at 0x" << std::hex << at;
            break;
        }
        case 8: { // leaf parameters and free count
            if (src.nodePages.empty()) break;
            const uint32_t p = nodePage();
            const size_t at = p + 12 + pick(12);
            cdx[at] = static_cast<char>(anyValue());
            what << "leaf parameter byte 0x" << std::hex << at;
            break;
        }
        case 9: { // the free list's head
            const uint32_t v = pointer();
            put32(cdx, 4, v);
            what << "free list head = 0x" << std::hex << v;
            break;
        }
        case 10: { // truncation
            std::string& b = pick(2) ? cdx : dbf;
            const size_t len = pick(b.size() + 1);
            what << (&b == &cdx ? "cdx" : "dbf") << " cut to " << len;
            b.resize(len);
            break;
        }
        case 11: { // a zeroed page
            const size_t p = pick(cdx.size() / 512) * 512;
            std::fill(cdx.begin() + static_cast<long>(p), cdx.begin() + static_cast<long>(p + 512), '\0');
            what << "page 0x" << std::hex << p << " zeroed";
            break;
        }
        case 12:   // bit flips in the index
        case 13: { // bit flips in the table
            std::string& b = kind == 12 ? cdx : dbf;
            const size_t flips = 1 + pick(4);
            what << flips << " bit flips in the " << (kind == 12 ? "cdx" : "dbf");
            for (size_t i = 0; i < flips; ++i)
                b[pick(b.size())] ^= static_cast<char>(1 << pick(8));
            break;
        }
        }
        return what.str();
    }

    // Everything a program does with a table, each step ending in a result or an error.
    void exercise(const std::string& stem) {
        const std::string path = dir_.file(stem + ".DBF");
        {
            Table t;
            if (!t.open(path, {ShareMode::Shared, true})) {
                EXPECT_FALSE(t.errorText().empty());
                return;
            }
            const long rows = t.lastRec();
            for (int order = 0; order <= t.orderCount(); ++order) {
                t.setOrder(order);
                long steps = 0;
                for (t.goTop(); !t.eof() && steps <= rows + 2; t.skip())
                    ++steps;
                EXPECT_LE(steps, rows + 1) << "order " << order;
                for (t.goBottom(); !t.bof() && steps > 0; t.skip(-1))
                    --steps;
                t.seek(std::string("A"));
                t.seek(std::string(""), true);
            }
            std::ostringstream sink;
            try {
                dumpOpenTable(t, sink);
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()), "");
            }
            std::vector<std::string> problems;
            checkOpenTable(t, problems);
        }
        {
            Table t;
            if (!t.open(path, {ShareMode::Shared, false})) return;
            int text = 0;
            for (int i = 1; i <= t.fieldCount() && text == 0; ++i)
                if (t.fieldInfo(i)->type == 'C') text = i;
            if (t.goTo(1) && t.rlock() && text > 0) {
                t.fieldPut(text, std::string("MUTATED"));
                t.commit();
            }
            if (t.append() && text > 0) {
                t.fieldPut(text, std::string("NEW ROW"));
                t.commit();
            }
            if (t.goTo(1) && t.rlock()) {
                t.deleteRecord();
                t.commit();
            }
            t.unlock();
            t.close();
        }
    }

    void run(const Source& s, unsigned seed, int cases) {
        tableSettings().hardCommit = false; // nothing here needs the disk, and flushes cost most of the time
        const Pair src = load(s);
        const std::string memo = readFile(s.folder + "/" + s.stem + ".FPT");
        if (!memo.empty()) writeFile(dir_.file(s.stem + ".FPT"), memo);
        std::mt19937 rng(seed);
        std::string dbf, cdx;
        for (int i = 0; i < cases; ++i) {
            const std::string what = mutate(src, rng, dbf, cdx);
            SCOPED_TRACE(s.stem + " case " + std::to_string(i) + ": " + what);
            writeFile(dir_.file(s.stem + ".DBF"), dbf);
            writeFile(dir_.file(s.stem + ".CDX"), cdx);
            exercise(s.stem);
            if (HasFatalFailure()) return;
        }
    }
};

const std::string kRepro = std::string(TP_SOURCE_DIR) + "/tests/fixtures/repro";

TEST_F(MutationTest, EmployeeTable) {
    run({fixturesDir(), "EMP"}, 1, 200);
}
TEST_F(MutationTest, DescendingUniqueAndConditionTags) {
    run({fixturesDir(), "DESCTAB"}, 2, 300);
}
TEST_F(MutationTest, EmptyTable) {
    run({fixturesDir(), "EMPTY"}, 3, 300);
}
TEST_F(MutationTest, TableWhoseLeavesGrowOnRemoval) {
    run({kRepro + "/05-update-overflows-compact-leaf", "T"}, 4, 300);
}

} // namespace
