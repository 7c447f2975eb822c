// The compound index engine against files written by another driver, and against
// files it writes itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/table/cdx.h"
#include "platform/table/cdx_internal.h"
#include "platform/table/expr.h"
#include "tests/table/index_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

// Converts through the type's character code, so each value type is taken to map to the key type
// that has the same letter.
KeyType keyTypeOf(ValueType t) {
    return static_cast<KeyType>(static_cast<char>(t));
}

// An open fixture pair: the table in memory and its index with key types bound.
struct Bound {
    // Opens the fixture's index shared and, as the journal tests' watcher does, read-only. For
    // each tag it parses the key and FOR expressions and binds both to the table. It stands on row
    // 0 first, because the key type is learned by evaluating the key expression on that row and
    // handing its type to the index before any tag is read.
    explicit Bound(const std::string& table, const std::string& dir) : dbf(dir + "/" + table + ".DBF") {
        cdx.open(dir + "/" + table + ".CDX", true, true);
        for (size_t i = 0; i < cdx.tagCount(); ++i) {
            keys.push_back(Expr::parse(cdx.tag(i).keyExpr));
            fors.push_back(Expr::parse(cdx.tag(i).forExpr));
            dbf.go(0);
            keys.back().bind(dbf);
            fors.back().bind(dbf);
            cdx.setKeyType(i, keyTypeOf(keys.back().evaluate(dbf).type));
        }
    }
    // Gives what the tag should hold for one row. There is no entry when the row fails the tag's
    // FOR expression; otherwise it is the key expression's value made into a key of the tag's own
    // length.
    std::optional<std::string> expectedKey(size_t tag, uint32_t recno) {
        dbf.go(recno);
        if (!fors[tag].isTrue(dbf)) return std::nullopt;
        return indexKey(keys[tag].evaluate(dbf), cdx.tag(tag).keyLength);
    }
    // Hands dumpTags each row's deleted flag and its expected key, so the text can be compared
    // byte for byte with the other driver's dump.
    std::string dump() {
        std::ostringstream out;
        dumpTags(
            cdx, out, [this](uint32_t r) { return dbf.deletedAt(r); },
            [this](size_t t, uint32_t r) { return expectedKey(t, r); });
        return out.str();
    }
    MiniDbf dbf;
    Cdx cdx;
    // Both vectors are indexed by tag number, in the order the constructor filled them.
    std::vector<Expr> keys, fors;
};

// Returns the first line of the table's dump file that starts with the prefix, or an empty string
// when no line does.
std::string fixtureLine(const std::string& table, const std::string& prefix) {
    for (const std::string& line : readLines(fixtureDir() + "/dumps/" + table + ".txt"))
        if (line.rfind(prefix, 0) == 0) return line;
    return {};
}

class FixtureDump : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureDump, TagAndEntryLinesEqualTheOtherDriversDump) {
    std::string table = GetParam();
    Bound b(table, copiedFixture(table));
    // The index header line must equal the other driver's line that starts with "INDEX ".
    EXPECT_EQ(indexDumpLine(b.cdx), fixtureLine(table, "INDEX "));
    std::string ours = b.dump();
    std::string theirs = fixtureTagLines(table);
    ASSERT_FALSE(theirs.empty());
    // On a mismatch, std::mismatch finds the offset of the first byte that differs, so the report
    // can point to where the two dumps part.
    EXPECT_TRUE(ours == theirs)
        << "first difference at byte "
        << std::distance(ours.begin(),
                         std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end()).first);
    for (size_t i = 0; i < b.cdx.tagCount(); ++i) {
        auto problems = b.cdx.verifyTag(i);
        EXPECT_TRUE(problems.empty()) << b.cdx.tag(i).name << ": " << (problems.empty() ? "" : problems[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureDump, ::testing::Values("EMP", "DESCTAB", "BIG", "EMPTY"));

} // namespace

namespace {

struct Entry {
    std::string key;
    uint32_t recno;
    bool operator==(const Entry&) const = default;
};

// A backward walk yields entries last to first, so callers reverse it before comparing it with a
// forward walk.
std::vector<Entry> walk(Cdx& cdx, size_t tag, bool backward = false) {
    std::vector<Entry> out;
    CdxCursor c(cdx, tag);
    for (bool ok = backward ? c.last() : c.first(); ok; ok = backward ? c.prev() : c.next())
        out.push_back({std::string(c.key()), c.recno()});
    return out;
}

// Where a seek must land, found by scanning the entries in tag order.
long expectedSeek(const std::vector<Entry>& order, const std::string& value, bool descending) {
    for (size_t i = 0; i < order.size(); ++i) {
        // Only the first value.size() characters of each key are compared, so a shorter value acts
        // as a prefix. For keys "ABC" and "ABD", the value "AB" lands on index 0 and "ABD" on
        // index 1.
        int c = order[i].key.compare(0, value.size(), value);
        if (descending ? c <= 0 : c >= 0) return static_cast<long>(i);
    }
    return -1;
}

TEST(CdxSeek, EmployeeTagsAgreeWithAScanOfTheOrder) {
    Bound b("EMP", copiedFixture("EMP"));
    for (size_t tag = 0; tag < b.cdx.tagCount(); ++tag) {
        SCOPED_TRACE(b.cdx.tag(tag).name);
        std::vector<Entry> order = walk(b.cdx, tag);
        ASSERT_EQ(order.size(), 500u);
        std::vector<std::string> values{""};
        for (size_t i = 0; i < order.size(); i += 7) {
            const std::string& k = order[i].key;
            values.push_back(k);                                        // whole key
            // For a key made only of blanks, find_last_not_of gives npos, and npos + 1 wraps to 0.
            values.push_back(k.substr(0, k.find_last_not_of(' ') + 1)); // trimmed
            values.push_back(k.substr(0, 3));                           // partial
            std::string above = k;
            // A key ending in a blank gets '!' there, which sorts just above the blank, so the
            // seek usually soft-lands on the next greater key.
            above.back() = static_cast<char>(above.back() + 1); // between keys, mostly missing
            values.push_back(above);
        }
        // std::string compares characters as unsigned char, so a run of 0xFF bytes sorts above
        // every key, and the scan expects -1.
        values.push_back(std::string(order.back().key.size(), '\xFF')); // beyond the last
        CdxCursor c(b.cdx, tag);
        for (const std::string& v : values) {
            long want = expectedSeek(order, v, false);
            bool on = c.seek(v);
            // seek's result must say whether the cursor stands on an entry at all; when it does,
            // keyStartsWith then says whether that entry truly matches.
            ASSERT_EQ(on, want >= 0) << "[" << v << "]";
            if (!on) continue;
            EXPECT_EQ(c.recno(), order[want].recno) << "[" << v << "]";
            EXPECT_EQ(c.keyStartsWith(v), order[want].key.compare(0, v.size(), v) == 0);
        }
    }
}

TEST(CdxSeek, NamedCasesOnEmployeesAndDescendingTags) {
    Bound emp("EMP", copiedFixture("EMP"));
    // Looking up the lowercase "name" finds tag 0, while an unknown name gives -1.
    int name = emp.cdx.findTag("name");
    ASSERT_EQ(name, 0);
    EXPECT_EQ(emp.cdx.findTag("NoSuch"), -1);
    CdxCursor c(emp.cdx, name);
    // Exact, trimmed and partial values; equal keys in record-number order.
    ASSERT_TRUE(c.seek("SMITH, EVE"));
    EXPECT_EQ(c.recno(), 163u);
    EXPECT_TRUE(c.keyStartsWith("SMITH, EVE"));
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 425u);
    // Trailing blanks in the value still land on the matching key.
    ASSERT_TRUE(c.seek("SMITH, ANNA                   "));
    EXPECT_EQ(c.recno(), 17u);
    // Missing: the cursor stands on the next key (a soft seek), which does not match.
    ASSERT_TRUE(c.seek("SMITH, EVEX"));
    EXPECT_EQ(c.recno(), 156u);
    EXPECT_FALSE(c.keyStartsWith("SMITH, EVEX"));
    // With nothing left at or after the value, seek fails and the cursor is left invalid.
    EXPECT_FALSE(c.seek("\xFF"));
    EXPECT_FALSE(c.valid());
    // Numeric key: full-key equality.
    CdxCursor s(emp.cdx, emp.cdx.findTag("SALARY"));
    ASSERT_TRUE(s.seek(numberKey(-792.07)));
    EXPECT_EQ(s.recno(), 5u);
    EXPECT_TRUE(s.keyStartsWith(numberKey(-792.07)));

    Bound desc("DESCTAB", copiedFixture("DESCTAB"));
    size_t codeD = desc.cdx.findTag("CODE_D");
    ASSERT_TRUE(desc.cdx.tag(codeD).descending);
    CdxCursor d(desc.cdx, codeD);
    // Equal keys in a descending tag: the highest record number first.
    ASSERT_TRUE(d.seek("D013"));
    EXPECT_EQ(d.recno(), 20u);
    ASSERT_TRUE(d.next());
    EXPECT_EQ(d.recno(), 16u);
    EXPECT_TRUE(d.keyStartsWith("D013"));
    // Soft seek in a descending tag: the next smaller key.
    ASSERT_TRUE(d.seek("D012"));
    EXPECT_EQ(d.recno(), 56u);
    EXPECT_EQ(d.key(), "D011  ");
    // Bottom of a descending tag is its smallest key; walking back reverses the order.
    ASSERT_TRUE(d.last());
    EXPECT_EQ(d.recno(), 9u);
    std::vector<Entry> fwd = walk(desc.cdx, codeD);
    std::vector<Entry> back = walk(desc.cdx, codeD, true);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(fwd, back);
    ASSERT_EQ(fwd.size(), 60u);
    EXPECT_EQ(fwd.front().key, "E034  ");
    // Date key; past the greatest date nothing is left.
    CdxCursor w(desc.cdx, desc.cdx.findTag("WHEN"));
    ASSERT_TRUE(w.seek(dateKey(tp::Date::fromYmd(2002, 8, 8))));
    EXPECT_EQ(w.recno(), 44u);
    EXPECT_FALSE(w.seek(dateKey(tp::Date::fromYmd(2002, 8, 9))));
    // seekEntry finds an exact entry, or the place after it.
    CdxCursor e(emp.cdx, name);
    // The key is given whole, blank-padded to 30 characters. Record 300 has no entry under it, so
    // seekEntry fails and stands on the place after it. Among equal keys in record order 163, 425,
    // that place is 425.
    EXPECT_TRUE(e.seekEntry(std::string("SMITH, EVE") + std::string(20, ' '), 425));
    EXPECT_EQ(e.recno(), 425u);
    EXPECT_FALSE(e.seekEntry(std::string("SMITH, EVE") + std::string(20, ' '), 300));
    EXPECT_EQ(e.recno(), 425u);
}

TEST(CdxSeek, AllWalksAgreeBothWays) {
    for (const char* table : {"EMP", "DESCTAB", "BIG"}) {
        Bound b(table, copiedFixture(table));
        for (size_t tag = 0; tag < b.cdx.tagCount(); ++tag) {
            SCOPED_TRACE(std::string(table) + " " + b.cdx.tag(tag).name);
            std::vector<Entry> fwd = walk(b.cdx, tag);
            std::vector<Entry> back = walk(b.cdx, tag, true);
            std::reverse(back.begin(), back.end());
            EXPECT_EQ(fwd, back);
            // keyCount must agree with the number of entries a forward walk finds.
            EXPECT_EQ(b.cdx.keyCount(tag), fwd.size());
        }
    }
}

// Hundreds of damaged copies: every open and walk ends in a result or a CdxError.
TEST(CdxCorrupt, MutatedFilesGiveErrorsNeverCrashesOrHangs) {
    auto dir = tempDir("cdx-fuzz");
    // A fixed seed makes the same damaged copies on every run.
    std::mt19937 rng(20261214);
    int errors = 0, results = 0;
    for (const char* table : {"EMP", "DESCTAB"}) {
        std::string orig = fixtureDir() + "/" + table + ".CDX";
        std::ifstream in(orig, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(bytes.empty()) << "the fixture " << orig << " is missing or empty";
        for (int round = 0; round < 150; ++round) {
            std::string m = bytes;
            // The kind cycles through four forms of damage. Kind 0 changes 1 to 3 bytes anywhere.
            // Kind 1 changes 1 to 24 bytes, each within the first 24 bytes of its 512-byte page.
            // Kind 2 changes 1 to 24 bytes anywhere. Kind 3 truncates the file.
            int kind = round % 4;
            if (kind == 3) {
                // rng() % size is below the size, so the copy is always shorter, and may be empty.
                m.resize(rng() % m.size());
            } else {
                int flips = 1 + static_cast<int>(rng() % (kind == 0 ? 3 : 24));
                for (int i = 0; i < flips; ++i) {
                    size_t at = rng() % m.size();
                    // Half the time hit page headers and pointers, where damage matters most.
                    if (kind == 1) at = (at / 512) * 512 + rng() % 24;
                    // Only the low byte of the random number is kept, and it may equal the old
                    // byte.
                    m[at] = static_cast<char>(rng());
                }
            }
            std::string path = (dir / "M.CDX").string();
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(m.data(), static_cast<long>(m.size()));
            }
            try {
                Cdx cdx;
                cdx.open(path, false); // exclusive: no lock calls, the damage is what is tested
                cdx.setFlushOnUnlock(false);
                for (size_t t = 0; t < cdx.tagCount(); ++t) {
                    // Errors are counted per tag, so one broken tag does not stop the others from
                    // being tried; the outer catch counts a failed open.
                    try {
                        size_t n = 0;
                        CdxCursor c(cdx, t);
                        // The cap of 100000 steps turns a loop among pages into a failed assertion
                        // instead of a hang.
                        for (bool ok = c.first(); ok && n < 100000; ok = c.next())
                            ++n;
                        ASSERT_LT(n, 100000u) << "walk does not end";
                        n = 0;
                        for (bool ok = c.last(); ok && n < 100000; ok = c.prev())
                            ++n;
                        ASSERT_LT(n, 100000u) << "walk does not end";
                        c.seek("M");
                        c.seek("");
                        cdx.keyCount(t);
                        cdx.verifyTag(t);
                        // Inserting and then removing a key of the tag's full length also drives
                        // the write path over the damaged pages.
                        std::string key(cdx.tag(t).keyLength, 'Q');
                        cdx.insertKey(t, key, 7);
                        cdx.removeKey(t, key, 7);
                        ++results;
                    } catch (const CdxError&) {
                        ++errors;
                    }
                }
            } catch (const CdxError&) {
                ++errors;
            }
        }
    }
    // Both outcomes occur: damage is noticed, and harmless damage still reads.
    EXPECT_GT(errors, 50);
    EXPECT_GT(results, 50);
}

TEST(CdxCorrupt, NamedDamageIsReported) {
    auto dir = tempDir("cdx-damage");
    std::string path = copyFixture("DESCTAB.CDX", dir);
    // Writes the bytes in place; opening with both in and out keeps the rest of the file.
    auto patch = [&](uint64_t off, std::vector<uint8_t> bytes) {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<long>(off));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    };
    // Gives true if the open, or a full forward walk of any tag, throws CdxError.
    auto fails = [&]() {
        try {
            Cdx cdx;
            cdx.open(path, true);
            for (size_t t = 0; t < cdx.tagCount(); ++t) {
                CdxCursor c(cdx, t);
                for (bool ok = c.first(); ok; ok = c.next()) {
                }
            }
            return false;
        } catch (const CdxError&) {
            return true;
        }
    };
    // The undamaged copy must read cleanly, or the later checks prove nothing.
    ASSERT_FALSE(fails());
    // AMOUNT_D: header 0xC00, root 0x1400 (interior over two leaves).
    patch(0x1400 + 12 + 16 + 8 + 4, {0x00, 0x00, 0x03, 0x01}); // last child: not on a page boundary
    EXPECT_TRUE(fails());
    // Each damage is applied to a fresh copy, so each case is tested on its own.
    copyFixture("DESCTAB.CDX", dir);
    // Read high byte first, the bytes give 0x1400, the root's own offset.
    patch(0x1400 + 12 + 16 + 8 + 4, {0x00, 0x00, 0x14, 0x00}); // last child = the root itself: a loop
    EXPECT_TRUE(fails());
    copyFixture("DESCTAB.CDX", dir);
    // This count is read low byte first, so 0xFF 0x00 is 255.
    patch(0xA00 + 2, {0xFF, 0x00}); // CODE_D root leaf: 255 keys cannot fit a page
    EXPECT_TRUE(fails());
    copyFixture("DESCTAB.CDX", dir);
    // The file is cut to 8192 bytes, which drops every page at or beyond that offset.
    std::filesystem::resize_file(path, 0x2000); // truncated inside the tags
    EXPECT_TRUE(fails());
    copyFixture("DESCTAB.CDX", dir);
    patch(0x600 + 12, {0x00, 0x00}); // key length 0
    EXPECT_TRUE(fails());
}

} // namespace
