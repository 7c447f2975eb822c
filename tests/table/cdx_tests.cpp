// The compound index engine against files written by another driver, and against
// files it writes itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

KeyType keyTypeOf(ValueType t) { return static_cast<KeyType>(static_cast<char>(t)); }

// An open fixture pair: the table in memory and its index with key types bound.
struct Bound {
    explicit Bound(const std::string& table, const std::string& dir)
        : dbf(dir + "/" + table + ".DBF") {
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
    std::optional<std::string> expectedKey(size_t tag, uint32_t recno) {
        dbf.go(recno);
        if (!fors[tag].isTrue(dbf)) return std::nullopt;
        return indexKey(keys[tag].evaluate(dbf), cdx.tag(tag).keyLength);
    }
    std::string dump() {
        std::ostringstream out;
        dumpTags(
            cdx, out, [this](uint32_t r) { return dbf.deletedAt(r); },
            [this](size_t t, uint32_t r) { return expectedKey(t, r); });
        return out.str();
    }
    MiniDbf dbf;
    Cdx cdx;
    std::vector<Expr> keys, fors;
};

// The TAG, entry and KEYCHECK lines of a fixture dump.
std::string fixtureTagLines(const std::string& table) {
    std::string out;
    bool in = false;
    for (const std::string& line : readLines(fixtureDir() + "/dumps/" + table + ".txt")) {
        if (line.rfind("TAG ", 0) == 0) in = true;
        if (line.rfind("RAW ", 0) == 0) break;
        if (in) out += line + "\n";
    }
    return out;
}

std::string fixtureLine(const std::string& table, const std::string& prefix) {
    for (const std::string& line : readLines(fixtureDir() + "/dumps/" + table + ".txt"))
        if (line.rfind(prefix, 0) == 0) return line;
    return {};
}

class FixtureDump : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureDump, TagAndEntryLinesEqualTheOtherDriversDump) {
    std::string table = GetParam();
    Bound b(table, fixtureDir());
    EXPECT_EQ(indexDumpLine(b.cdx), fixtureLine(table, "INDEX "));
    std::string ours = b.dump();
    std::string theirs = fixtureTagLines(table);
    ASSERT_FALSE(theirs.empty());
    EXPECT_TRUE(ours == theirs) << "first difference at byte "
                                << std::distance(ours.begin(), std::mismatch(ours.begin(), ours.end(), theirs.begin(),
                                                                             theirs.end())
                                                                   .first);
    for (size_t i = 0; i < b.cdx.tagCount(); ++i) {
        auto problems = b.cdx.verifyTag(i);
        EXPECT_TRUE(problems.empty()) << b.cdx.tag(i).name << ": " << (problems.empty() ? "" : problems[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureDump, ::testing::Values("EMP", "DESCTAB", "BIG", "EMPTY"));

} // namespace
