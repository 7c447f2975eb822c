// Damaged copies of the fixture tables, made the same way at every run: header
// fields, field descriptors, page pointers, key lengths, node attributes and
// counts, leaf parameters, the free list, truncation, zeroed pages and bit
// flips. Each copy is opened, walked in every order, sought, dumped, checked
// and written; every case must end in a result or a clear error (under the
// sanitizers a crash or an overrun fails the run).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/cdx.h"
#include "platform/table/cdx_journal.h"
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
                for (t.goTop(); !t.eof() && steps <= rows + 2; stepOrEnd(t))
                    ++steps;
                EXPECT_LE(steps, rows + 1) << "order " << order;
                for (t.goBottom(); !t.bof() && steps > 0; stepOrEnd(t, -1))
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
            // A damaged file may refuse any of these writes: only a crash or a hang is a fault here.
            if (t.goTo(1) && t.rlock() && text > 0) {
                t.fieldPut(text, std::string("MUTATED"));
                static_cast<void>(t.commit());
            }
            if (t.append() && text > 0) {
                t.fieldPut(text, std::string("NEW ROW"));
                static_cast<void>(t.commit());
            }
            if (t.goTo(1) && t.rlock()) {
                static_cast<void>(t.deleteRecord());
                static_cast<void>(t.commit());
            }
            static_cast<void>(t.unlock());
            static_cast<void>(t.close());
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

// Journals that anybody who can write the folder may plant beside an index:
// pages out of range or off their bounds, aimed at the file head or a tag
// header, miscounted, of lengths no page has, of other versions or of another
// state of the file; a FIFO, a folder, a link. None grows or changes the
// index, none blocks an opening, and none stays (but a folder that is not
// empty, which the writers then name when they refuse a change).
class PlantedJournalTest : public MutationTest {
protected:
    static uint64_t fnv(const uint8_t* p, size_t n) {
        uint64_t h = 14695981039346656037ULL;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ULL;
        return h;
    }
    static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        if (b.size() < at + 4) b.resize(at + 4);
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    // The checksum a journal ends with, made right again after a change of its bytes.
    static void resum(std::vector<uint8_t>& b) {
        const size_t body = b.size() - 8;
        const uint64_t h = fnv(b.data(), body);
        put32(b, body, static_cast<uint32_t>(h));
        put32(b, body + 4, static_cast<uint32_t>(h >> 32));
    }
    // The journal form of the build before this one: "TPJ1", counter, free head, count, pages, checksum.
    static std::vector<uint8_t> oldForm(uint32_t counter, uint32_t count,
                                        const std::vector<std::pair<uint32_t, std::string>>& pages) {
        std::vector<uint8_t> b{'T', 'P', 'J', '1'};
        put32(b, 4, counter);
        put32(b, 8, 0);
        put32(b, 12, count);
        for (const auto& [off, bytes] : pages) {
            const size_t at = b.size();
            put32(b, at, off);
            put32(b, at + 4, static_cast<uint32_t>(bytes.size()));
            b.insert(b.end(), bytes.begin(), bytes.end());
        }
        b.resize(b.size() + 8);
        resum(b);
        return b;
    }
    struct Page {
        uint32_t off;
        std::string before; // what the page is taken to have held
        std::string after;
    };
    static std::vector<uint8_t> newForm(const cdx::JournalFacts& facts, const std::vector<Page>& pages) {
        std::vector<uint8_t> b;
        cdx::JournalBuilder j(b, facts, {}, pages.size());
        for (const Page& p : pages)
            j.page(p.off, digestOf(p.before.data(), p.before.size()),
                   reinterpret_cast<const uint8_t*>(p.after.data()), p.after.size());
        j.finish();
        return b;
    }
};

TEST_F(PlantedJournalTest, NoneGrowsOrChangesTheIndexOrBlocksAnOpening) {
    tableSettings().hardCommit = false;
    const Pair src = load({fixturesDir(), "EMP"});
    const std::string cdxPath = dir_.file("EMP.CDX"), journal = dir_.file(".tp-journal.EMP.CDX");
    const auto page = [&](uint32_t off, size_t len = 512) { return src.cdx.substr(off, len); };
    const uint32_t size = static_cast<uint32_t>(src.cdx.size());
    const uint32_t counter = (static_cast<uint32_t>(static_cast<uint8_t>(src.cdx[8])) << 24) |
                             (static_cast<uint8_t>(src.cdx[9]) << 16) |
                             (static_cast<uint8_t>(src.cdx[10]) << 8) | static_cast<uint8_t>(src.cdx[11]);
    const uint32_t node = src.nodePages[src.nodePages.size() / 2], header = src.tagHeaders[1];
    const uint32_t freeHead = static_cast<uint8_t>(src.cdx[4]) | static_cast<uint8_t>(src.cdx[5]) << 8 |
                              static_cast<uint8_t>(src.cdx[6]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(src.cdx[7])) << 24;
    cdx::JournalFacts facts;
    facts.counter = counter; // the index's own: each case fails on what it plants
    facts.freeDuring = facts.freeAfter = freeHead;
    facts.fileSize = size;
    facts.trees = {header};
    std::string leafOfZeros(512, '\0');
    leafOfZeros[0] = 2; // an empty leaf: a page that decodes
    leafOfZeros[23] = 3;
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"old form, a page at 0xFFFFFE00", oldForm(counter, 1, {{0xFFFFFE00u, std::string(512, 'X')}})});
    cases.push_back(
        {"old form, counting 2 pages, holding 1", oldForm(counter, 2, {{0x0A00u, std::string(512, '\0')}})});
    auto planted = [&](const std::string& what, cdx::JournalFacts f, std::vector<Page> pages) {
        cases.push_back({what, newForm(f, pages)});
    };
    planted("a page at 0xFFFFFE00", facts, {{0xFFFFFE00u, "", leafOfZeros}});
    planted("a page at the file head", facts, {{0, page(0), leafOfZeros}});
    planted("a page in the directory's header", facts, {{0x200, page(0x200), leafOfZeros}});
    planted("a page off its bound", facts, {{node + 1, page(node + 1), leafOfZeros}});
    planted("a page in a tag header", facts, {{header, page(header), leafOfZeros}});
    planted("two pages at a node", facts, {{node, page(node, 1024), page(node, 1024)}});
    planted("511 bytes", facts, {{node, page(node, 511), leafOfZeros.substr(0, 511)}});
    planted("4096 bytes", facts, {{node, page(node, 4096), std::string(4096, '\0')}});
    planted("a page past the end", facts, {{size, "", leafOfZeros}});
    planted("a page of another state of the file", facts, {{node, std::string(512, 'Q'), leafOfZeros}});
    planted("a page that is no tree page", facts, {{node, page(node), std::string(512, '\x7F')}});
    cdx::JournalFacts earlier = facts;
    earlier.counter = counter - 1; // every page as it found them, but the index has changed since
    planted("a journal of an earlier change", earlier, {{node, page(node), leafOfZeros}});
    cdx::JournalFacts longer = facts;
    longer.fileSize = size + 512;
    planted("a file longer than the index", longer, {{node, page(node), leafOfZeros}});
    cdx::JournalFacts freeInHeader = facts;
    freeInHeader.freeAfter = header;
    planted("a tag header as the free list's head", freeInHeader, {{node, page(node), leafOfZeros}});
    cdx::JournalFacts noSuchTree = facts;
    noSuchTree.trees = {node};
    planted("a tree the index does not have", noSuchTree, {{node, page(node), leafOfZeros}});
    {
        std::vector<uint8_t> b = newForm(facts, {{node, page(node), leafOfZeros}});
        put32(b, 36, 2); // counts two pages, holds one
        resum(b);
        cases.push_back({"counting 2 pages, holding 1", b});
        b = newForm(facts, {{node, page(node), leafOfZeros}});
        b.insert(b.end() - 8, 16, 0); // bytes after its pages
        resum(b);
        cases.push_back({"bytes after its pages", b});
        for (uint32_t version : {1u, 2u, 4u, 0xFFFFFFFFu}) {
            b = newForm(facts, {{node, page(node), leafOfZeros}});
            put32(b, 4, version);
            resum(b);
            cases.push_back({"version " + std::to_string(version), b});
        }
        b = newForm(facts, {{node, page(node), leafOfZeros}});
        b.resize(b.size() - 100); // cut short
        cases.push_back({"cut short", b});
    }
    // An opening of every kind, each in a process of its own that a blocked
    // opening cannot hold for ever.
    auto openings = [&](const std::string& what) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(30);
            std::ostringstream sink;
            std::string error;
            if (!dumpTable(dir_.file("EMP.DBF"), sink, &error)) ::_exit(2);
            Table t;
            if (!t.open(dir_.file("EMP.DBF"), {ShareMode::Shared, false})) ::_exit(3);
            std::vector<std::string> problems;
            checkOpenTable(t, problems);
            ::_exit(problems.empty() && t.reindexNeeded().empty() ? 0 : 4);
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st)) << what << ": the opening was held";
        EXPECT_EQ(WEXITSTATUS(st), 0) << what;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir_.file("EMP.DBF"), src.dbf);
        writeFile(cdxPath, src.cdx);
        writeFile(journal, std::string(c.bytes.begin(), c.bytes.end()));
        openings(c.what);
        EXPECT_EQ(readFile(cdxPath), src.cdx);
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
    const std::vector<std::pair<std::string, std::function<void()>>> names = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0666), 0); }},
        {"an empty folder", [&] { std::filesystem::create_directory(journal); }},
        {"a link to the table", [&] { std::filesystem::create_symlink(dir_.file("EMP.DBF"), journal); }},
    };
    for (const auto& [what, make] : names) {
        SCOPED_TRACE(what);
        writeFile(dir_.file("EMP.DBF"), src.dbf);
        writeFile(cdxPath, src.cdx);
        make();
        openings(what);
        EXPECT_EQ(readFile(cdxPath), src.cdx);
        EXPECT_EQ(readFile(dir_.file("EMP.DBF")), src.dbf);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
    }
    // Every opening above left the index as it was, and a writer works on it.
    Table t;
    ASSERT_TRUE(t.open(dir_.file("EMP.DBF"), {ShareMode::Shared, false}));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(t.append());
        t.fieldPut("NAME", std::string("Planted ") + std::to_string(i));
        ASSERT_TRUE(t.commit()) << t.errorText();
    }
}

} // namespace
