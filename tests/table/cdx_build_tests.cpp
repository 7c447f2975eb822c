// Writing compound indexes: bulk builds, key-by-key upkeep with splits and merges,
// the free list, and a second process's view through the change counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/cdx.h"
#include "platform/table/cdx_internal.h"
#include "platform/table/expr.h"
#include "platform/table/file.h"
#include "tests/table/index_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

KeyType keyTypeOf(ValueType t) {
    return static_cast<KeyType>(static_cast<char>(t));
}

using Model = std::set<std::pair<std::string, uint32_t>>;
using Entries = std::vector<std::pair<std::string, uint32_t>>;

std::vector<std::pair<std::string, uint32_t>> walk(Cdx& cdx, size_t tag, bool backward = false) {
    std::vector<std::pair<std::string, uint32_t>> out;
    CdxCursor c(cdx, tag);
    for (bool ok = backward ? c.last() : c.first(); ok; ok = backward ? c.prev() : c.next())
        out.emplace_back(std::string(c.key()), c.recno());
    return out;
}

// Shape of a tag read straight from the file's pages, in the words of the fixture
// dumps' RAW TAG lines (without the page offsets, which depend on the writer's order).
std::string rawShape(const std::string& path, uint32_t header, uint8_t fill) {
    std::ifstream in(path, std::ios::binary);
    std::string f((std::istreambuf_iterator<char>(in)), {});
    auto u8 = [&](size_t i) { return reinterpret_cast<const uint8_t*>(f.data() + i); };
    size_t kl = cdx::le16(u8(header + 12));
    std::ostringstream s;
    char opt[8];
    std::snprintf(opt, sizeof opt, "0x%02X", u8(header)[14]);
    std::string pool = f.substr(header + 512, 512);
    size_t keyLen = cdx::le16(u8(header + 510)), forPos = cdx::le16(u8(header + 504)),
           forLen = cdx::le16(u8(header + 506));
    s << "keylen=" << kl << " options=" << opt << " signature=0x0" << int(u8(header)[15])
      << " descending=" << cdx::le16(u8(header + 502)) << " keyexpr=[" << pool.c_str() << "]@"
      << cdx::le16(u8(header + 508)) << "/" << keyLen << " forexpr=[" << (pool.c_str() + forPos) << "]@"
      << forPos << "/" << forLen;
    std::vector<uint32_t> level{cdx::le32(u8(header))};
    int levels = 0, interior = 0, leaves = 0;
    size_t entries = 0;
    std::vector<std::pair<std::string, int>> params;
    while (!level.empty()) {
        ++levels;
        std::vector<uint32_t> below;
        for (uint32_t off : level) {
            auto n = cdx::decodeNode(u8(off), off, kl, fill);
            if (n->leaf()) {
                ++leaves;
                entries += n->size();
                std::ostringstream p;
                p << n->params.n << "/" << n->params.rb << "/" << n->params.db << "/" << n->params.tb;
                if (params.empty() || params.back().first != p.str())
                    params.emplace_back(p.str(), 1);
                else
                    ++params.back().second;
            } else {
                ++interior;
                below.insert(below.end(), n->kids.begin(), n->kids.end());
            }
        }
        level = below;
    }
    s << " levels=" << levels << " interior=" << interior << " leaves=" << leaves << " entries=" << entries
      << " leafparams(req/rec/dup/trl):";
    for (auto& [p, n] : params)
        s << " " << p << "x" << n;
    return s.str();
}

std::string fixtureRawTag(const std::string& table, const std::string& tag) {
    for (const std::string& line : readLines(fixtureDir() + "/dumps/" + table + ".txt")) {
        std::string head = "RAW TAG " + tag + " ";
        if (line.rfind(head, 0) == 0) {
            size_t k = line.find("keylen=");
            std::string rest = line.substr(k);
            return rest;
        }
    }
    return {};
}

// Builds, in a new index file, every tag a fixture index has, from the fixture table's rows.
struct Rebuilt {
    Rebuilt(const std::string& table, const std::filesystem::path& dir)
        : dbf(fixtureDir() + "/" + table + ".DBF") {
        Cdx theirs;
        theirs.open(copiedFixture(table) + "/" + table + ".CDX", true, true);
        path = (dir / (table + ".CDX")).string();
        cdx.create(path, false);
        cdx.setFlushOnUnlock(false);
        for (size_t i = 0; i < theirs.tagCount(); ++i) {
            const TagInfo& info = theirs.tag(i);
            keys.push_back(Expr::parse(info.keyExpr));
            fors.push_back(Expr::parse(info.forExpr));
            dbf.go(0);
            ExprValue blank = keys.back().evaluate(dbf);
            TagSpec def;
            def.name = info.name;
            def.keyExpr = info.keyExpr;
            def.forExpr = info.forExpr;
            def.type = keyTypeOf(blank.type);
            def.keyLength = keyLengthOf(blank);
            def.unique = info.unique;
            def.descending = info.descending;
            KeyBatch batch(def.keyLength);
            for (uint32_t r = 1; r <= dbf.count(); ++r) {
                dbf.go(r);
                if (fors.back().isTrue(dbf)) batch.add(indexKey(keys.back().evaluate(dbf), def.keyLength), r);
            }
            cdx.addTag(def, batch);
        }
    }
    std::string dump() {
        std::ostringstream out;
        dumpTags(
            cdx, out, [this](uint32_t r) { return dbf.deletedAt(r); },
            [this](size_t t, uint32_t r) -> std::optional<std::string> {
                dbf.go(r);
                if (!fors[t].isTrue(dbf)) return std::nullopt;
                return indexKey(keys[t].evaluate(dbf), cdx.tag(t).keyLength);
            });
        return out.str();
    }
    MiniDbf dbf;
    Cdx cdx;
    std::string path;
    std::vector<Expr> keys, fors;
};

TEST(CdxBuild, BulkBuiltIndexesDumpLikeTheOtherDriversAndReopen) {
    for (const char* table : {"EMP", "DESCTAB", "BIG", "EMPTY"}) {
        SCOPED_TRACE(table);
        auto dir = tempDir(std::string("bulk-") + table);
        std::string ours;
        {
            Rebuilt r(table, dir);
            ours = r.dump();
            EXPECT_EQ(ours, fixtureTagLines(table));
            for (size_t i = 0; i < r.cdx.tagCount(); ++i)
                EXPECT_TRUE(r.cdx.verifyTag(i).empty());
        }
        // A fresh opening of the written file reads the same.
        Cdx again;
        again.open((dir / (std::string(table) + ".CDX")).string(), true);
        MiniDbf dbf(fixtureDir() + "/" + table + ".DBF");
        Cdx theirs;
        theirs.open(copiedFixture(table) + "/" + table + ".CDX", true, true);
        ASSERT_EQ(again.tagCount(), theirs.tagCount());
        for (size_t i = 0; i < again.tagCount(); ++i) {
            EXPECT_EQ(again.tag(i).name, theirs.tag(i).name);
            EXPECT_EQ(again.tag(i).keyExpr, theirs.tag(i).keyExpr);
            EXPECT_EQ(again.tag(i).forExpr, theirs.tag(i).forExpr);
            EXPECT_EQ(again.tag(i).keyLength, theirs.tag(i).keyLength);
            EXPECT_EQ(again.tag(i).unique, theirs.tag(i).unique);
            EXPECT_EQ(again.tag(i).descending, theirs.tag(i).descending);
        }
    }
}

TEST(CdxBuild, BulkBuiltPagesHaveTheShapeOfTheOtherDriversBulkBuilds) {
    // Tags the other driver built in bulk: same parameters, levels, node and key counts.
    struct Case {
        const char* table;
        const char* tag;
        uint8_t fill;
    } cases[] = {{"BIG", "NAME", ' '},    {"BIG", "WHEN", 0},         {"EMPTY", "NAME", ' '},
                 {"EMPTY", "SALARY", 0},  {"DESCTAB", "CODE_D", ' '}, {"DESCTAB", "AMOUNT_D", 0},
                 {"DESCTAB", "FLAG", 0},  {"DESCTAB", "CODE_U", ' '}, {"DESCTAB", "POSAMT", ' '},
                 {"DESCTAB", "LIVE", ' '}};
    std::map<std::string, std::unique_ptr<Rebuilt>> built;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.tag);
        auto& r = built[c.table];
        if (!r) r = std::make_unique<Rebuilt>(c.table, tempDir(std::string("shape-") + c.table));
        int i = r->cdx.findTag(c.tag);
        ASSERT_GE(i, 0);
        EXPECT_EQ(rawShape(r->path, r->cdx.tag(i).headerOffset, c.fill), fixtureRawTag(c.table, c.tag));
    }
    // The directory of a fresh file, as the other driver writes it.
    EXPECT_EQ(rawShape(built["EMPTY"]->path, 0, ' '), fixtureRawTag("EMPTY", "TAG-DIRECTORY"));
    std::ifstream in(built["EMPTY"]->path, std::ios::binary);
    char head[24];
    in.read(head, sizeof head);
    EXPECT_EQ(std::string(head + 20, 4), "RCHB");
}

struct Grown {
    explicit Grown(const std::string& name, size_t keyLen, KeyType type, bool unique = false,
                   bool desc = false) {
        path = (tempDir(name) / "G.CDX").string();
        cdx.create(path, true);
        cdx.setFlushOnUnlock(false);
        TagSpec def;
        def.name = "T";
        def.keyExpr = "K";
        def.type = type;
        def.keyLength = keyLen;
        def.unique = unique;
        def.descending = desc;
        KeyBatch none(keyLen);
        cdx.addTag(def, none);
    }
    std::string path;
    Cdx cdx;
};

std::string randomKey(std::mt19937& rng, size_t len) {
    // Few letters and blank tails: long shared prefixes, duplicates and trailing fill.
    std::string k(len, ' ');
    size_t used = 1 + rng() % len;
    for (size_t i = 0; i < used; ++i)
        k[i] = "AAB C"[rng() % 5];
    return k;
}

TEST(CdxUpkeep, RandomInsertsAndRemovesKeepAValidTreeEqualToAModel) {
    struct Case {
        size_t keyLen;
        KeyType type;
        uint32_t maxRecno;
    } cases[] = {{12, KeyType::Character, 3000},
                 {34, KeyType::Character, 70000},
                 {8, KeyType::Numeric, 20000},
                 {1, KeyType::Logical, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyLen);
        Grown g("grow-" + std::to_string(c.keyLen), c.keyLen, c.type);
        std::mt19937 rng(static_cast<unsigned>(c.keyLen));
        Model model;
        auto makeKey = [&]() {
            if (c.type == KeyType::Numeric)
                return numberKey(static_cast<double>(static_cast<int>(rng() % 2000)) - 1000);
            if (c.type == KeyType::Logical) return std::string(rng() % 2 ? "T" : "F");
            return randomKey(rng, c.keyLen);
        };
        size_t peak = 0;
        for (int step = 0; step < 6000; ++step) {
            bool grow = step < 4000 ? rng() % 4 != 0 : rng() % 4 == 0;
            if (grow || model.empty()) {
                std::string k = makeKey();
                uint32_t r = 1 + rng() % c.maxRecno;
                bool fresh = model.emplace(k, r).second;
                ASSERT_EQ(g.cdx.insertKey(0, k, r), fresh);
            } else {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                ASSERT_TRUE(g.cdx.removeKey(0, it->first, it->second));
                ASSERT_FALSE(g.cdx.removeKey(0, it->first, it->second));
                model.erase(it);
            }
            peak = std::max(peak, model.size());
            if (step % 1000 == 999) {
                auto problems = g.cdx.verifyTag(0);
                ASSERT_TRUE(problems.empty()) << problems[0];
                ASSERT_EQ(walk(g.cdx, 0), Entries(model.begin(), model.end()));
            }
        }
        auto all = walk(g.cdx, 0);
        auto back = walk(g.cdx, 0, true);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(all, back);
        // The tree grew past one level on the way.
        EXPECT_GT(peak, 1000u);
        // Another opening reads the same; then empty it completely: one empty root leaf.
        Cdx other;
        other.open(g.path, true);
        other.setKeyType(0, c.type);
        EXPECT_EQ(walk(other, 0), all);
        for (auto& [k, r] : model)
            ASSERT_TRUE(g.cdx.removeKey(0, k, r));
        EXPECT_TRUE(g.cdx.verifyTag(0).empty());
        CdxCursor cur(g.cdx, 0);
        EXPECT_FALSE(cur.first());
        EXPECT_EQ(g.cdx.keyCount(0), 0u);
        // Freed pages are used again before the file grows.
        auto size = std::filesystem::file_size(g.path);
        for (int i = 0; i < 300; ++i)
            g.cdx.insertKey(0, makeKey(), static_cast<uint32_t>(i + 1));
        EXPECT_EQ(std::filesystem::file_size(g.path), size);
    }
}

// Pages change in place under a cursor of the same opening: the cursor goes on
// from its key, sees the entries that stayed exactly once, in order, and never
// an entry that was removed before it got there.
TEST(CdxUpkeep, ACursorWalksOnWhileItsOwnIndexSplitsAndMerges) {
    Grown g("walk-while-changing", 12, KeyType::Character);
    std::mt19937 rng(11);
    Model model;
    for (uint32_t r = 1; r <= 3000; ++r) {
        std::string k = randomKey(rng, 12);
        model.emplace(k, r);
        ASSERT_TRUE(g.cdx.insertKey(0, k, r));
    }
    const Model before = model;
    Model removed;
    CdxCursor cur(g.cdx, 0);
    Entries seen;
    uint32_t next = 10000;
    for (bool ok = cur.first(); ok; ok = cur.next()) {
        seen.emplace_back(std::string(cur.key()), cur.recno());
        ASSERT_EQ(removed.count(seen.back()), 0u) << "an entry removed earlier came back";
        for (int i = 0; i < 3; ++i) { // splits: new keys anywhere
            std::string k = randomKey(rng, 12);
            ASSERT_TRUE(g.cdx.insertKey(0, k, ++next));
            model.emplace(k, next);
        }
        for (int i = 0; i < 3 && model.size() > 1; ++i) { // merges: keys gone anywhere
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            if (it->first == seen.back().first && it->second == seen.back().second) continue;
            ASSERT_TRUE(g.cdx.removeKey(0, it->first, it->second));
            removed.insert(*it);
            model.erase(it);
        }
    }
    ASSERT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    ASSERT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    std::set<std::pair<std::string, uint32_t>> seenSet(seen.begin(), seen.end());
    for (const auto& e : before)
        if (!removed.count(e)) {
            EXPECT_EQ(seenSet.count(e), 1u) << e.first << " " << e.second;
        }
    EXPECT_TRUE(g.cdx.verifyTag(0).empty());
    EXPECT_EQ(walk(g.cdx, 0), Entries(model.begin(), model.end()));
}

// A mapped index whose opening may touch one stretch of the mapping reads and
// writes nearly every page with calls, beside the pages of that stretch that go
// through the mapping; what it wrote must still be read back, by itself and by
// another opening.
TEST(CdxUpkeep, PagesPastTheMappedHoldAreReadBackIntact) {
    Grown g("hold", 34, KeyType::Character);
    if (!g.cdx.mapped()) GTEST_SKIP() << "the scratch folder is not on a file system that is mapped";
    g.cdx.setMappedHold(64 << 10);
    std::mt19937 rng(7);
    Model model;
    for (int step = 0; step < 25000; ++step) {
        if (step % 5 == 4 && !model.empty()) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            ASSERT_TRUE(g.cdx.removeKey(0, it->first, it->second));
            model.erase(it);
        } else {
            std::string k(34, ' ');
            for (char& ch : k)
                ch = static_cast<char>('A' + rng() % 26);
            uint32_t r = 1 + rng() % 50000;
            ASSERT_EQ(g.cdx.insertKey(0, k, r), model.emplace(k, r).second);
        }
    }
    // Far more stretches than the opening may hold were touched.
    EXPECT_GT(std::filesystem::file_size(g.path), 8u * (64 << 10));
    EXPECT_TRUE(g.cdx.verifyTag(0).empty());
    EXPECT_EQ(walk(g.cdx, 0), Entries(model.begin(), model.end()));
    Cdx other;
    other.open(g.path, true);
    EXPECT_EQ(walk(other, 0), Entries(model.begin(), model.end()));
}

TEST(CdxUpkeep, BulkBuiltTagsTakeInsertsAndRemovesAtBothEnds) {
    auto dir = tempDir("bulk-then-grow");
    Cdx cdx;
    cdx.create((dir / "B.CDX").string(), false);
    cdx.setFlushOnUnlock(false);
    TagSpec def{"ID", "ID", "", KeyType::Numeric, 8, false, false};
    KeyBatch batch(8);
    Model model;
    for (uint32_t r = 1; r <= 20000; ++r) {
        batch.add(numberKey(r * 3.0), r);
        model.emplace(numberKey(r * 3.0), r);
    }
    cdx.addTag(def, batch);
    // Full leaves split on the first insert; the ends and the middle.
    for (double v : {0.0, 1.0, 60001.0, 30000.5, -5.0, 1e9}) {
        uint32_t r = 30000 + static_cast<uint32_t>(model.size());
        ASSERT_TRUE(cdx.insertKey(0, numberKey(v), r));
        model.emplace(numberKey(v), r);
    }
    for (uint32_t r = 1; r <= 20000; r += 2) {
        ASSERT_TRUE(cdx.removeKey(0, numberKey(r * 3.0), r));
        model.erase({numberKey(r * 3.0), r});
    }
    EXPECT_TRUE(cdx.verifyTag(0).empty());
    EXPECT_EQ(walk(cdx, 0), Entries(model.begin(), model.end()));
}

// On a file server nothing is mapped: a walk reads the leaves a build wrote in
// key order many pages to a call. What another writer changes ahead of the
// walk is still seen at its next step, the pages read ahead included.
TEST(CdxUpkeep, AWalkOnAFileServerSeesAnotherWritersChangesAhead) {
    struct Remote {
        Remote() { File::setTreatAsRemote(true); }
        ~Remote() { File::setTreatAsRemote(false); }
    } remote;
    auto dir = tempDir("remote-walk");
    const std::string path = (dir / "W.CDX").string();
    Model model;
    {
        Cdx cdx;
        cdx.create(path, true);
        KeyBatch batch(8);
        for (uint32_t r = 1; r <= 20000; ++r) {
            batch.add(numberKey(r * 3.0), r);
            model.emplace(numberKey(r * 3.0), r);
        }
        cdx.addTag(TagSpec{"ID", "ID", "", KeyType::Numeric, 8, false, false}, batch);
    }
    Cdx walker, writer;
    walker.open(path, true);
    writer.open(path, true);
    walker.setKeyType(0, KeyType::Numeric);
    writer.setKeyType(0, KeyType::Numeric);
    ASSERT_FALSE(walker.mapped());
    Entries seen;
    CdxCursor c(walker, 0);
    for (bool ok = c.first(); ok; ok = c.next()) {
        seen.emplace_back(std::string(c.key()), c.recno());
        const uint32_t at = c.recno();
        if (at % 997 != 0 || at > 19000) continue;
        // Just after the cursor, a few pages on, and one entry ahead taken away.
        for (double v : {at * 3.0 + 1, at * 3.0 + 600.5}) {
            const uint32_t r = 30000 + static_cast<uint32_t>(model.size());
            ASSERT_TRUE(writer.insertKey(0, numberKey(v), r));
            model.emplace(numberKey(v), r);
        }
        ASSERT_TRUE(writer.removeKey(0, numberKey((at + 400) * 3.0), at + 400));
        model.erase({numberKey((at + 400) * 3.0), at + 400});
    }
    EXPECT_EQ(seen, Entries(model.begin(), model.end()));
    EXPECT_TRUE(walker.verifyTag(0).empty());
}

TEST(CdxUpkeep, UniqueAndDescendingTags) {
    Grown u("unique", 4, KeyType::Character, true);
    EXPECT_TRUE(u.cdx.insertKey(0, "AB  ", 5));
    EXPECT_FALSE(u.cdx.insertKey(0, "AB  ", 2)); // the first row keeps the key
    EXPECT_TRUE(u.cdx.insertKey(0, "AC  ", 1));
    EXPECT_EQ(walk(u.cdx, 0), (std::vector<std::pair<std::string, uint32_t>>{{"AB  ", 5}, {"AC  ", 1}}));
    // Bulk build of a unique tag keeps the lowest record number of each key.
    KeyBatch b(4);
    for (uint32_t r : {9u, 3u, 7u})
        b.add("ZZ  ", r);
    u.cdx.addTag(TagSpec{"U2", "K", "", KeyType::Character, 4, true, false}, b);
    EXPECT_EQ(walk(u.cdx, 1), (std::vector<std::pair<std::string, uint32_t>>{{"ZZ  ", 3}}));

    Grown d("descending", 4, KeyType::Character, false, true);
    for (uint32_t r = 1; r <= 400; ++r)
        d.cdx.insertKey(0, r % 2 ? "AAAA" : "BBBB", r);
    auto order = walk(d.cdx, 0);
    ASSERT_EQ(order.size(), 400u);
    EXPECT_EQ(order.front(), std::make_pair(std::string("BBBB"), 400u));
    EXPECT_EQ(order[199], std::make_pair(std::string("BBBB"), 2u));
    EXPECT_EQ(order.back(), std::make_pair(std::string("AAAA"), 1u));
    CdxCursor c(d.cdx, 0);
    ASSERT_TRUE(c.seek("AAAA"));
    EXPECT_EQ(c.recno(), 399u);
}

TEST(CdxTags, AddReplaceAndDropTags) {
    auto dir = tempDir("tags");
    std::string path = (dir / "T.CDX").string();
    {
        Cdx cdx;
        cdx.create(path, false);
        for (const char* name : {"name", "Status", "PASSWORD"}) {
            KeyBatch b(4);
            b.add("abcd", 1);
            cdx.addTag(TagSpec{name, std::string(name) + "+X", "", KeyType::Character, 4, false, false}, b);
        }
        KeyBatch again(6);
        again.add("qwerty", 2);
        // Same name: replaced, and numbered after the others (creation order).
        cdx.addTag(TagSpec{"NAME", "NAME", "ACTIVE", KeyType::Character, 6, false, false}, again);
        ASSERT_EQ(cdx.tagCount(), 3u);
        EXPECT_EQ(cdx.tag(0).name, "STATUS");
        EXPECT_EQ(cdx.tag(2).name, "NAME");
        EXPECT_EQ(cdx.tag(2).forExpr, "ACTIVE");
        cdx.dropTag(static_cast<size_t>(cdx.findTag("password")));
        EXPECT_THROW(cdx.addTag(TagSpec{"TOOLONGNAME", "X", "", KeyType::Character, 4, false, false}, again),
                     CdxError);
        EXPECT_THROW(cdx.addTag(TagSpec{"BADLEN", "X", "", KeyType::Character, 0, false, false}, again),
                     CdxError);
        EXPECT_THROW(cdx.insertKey(0, "short", 1), CdxError);
    }
    Cdx cdx;
    cdx.open(path, true);
    ASSERT_EQ(cdx.tagCount(), 2u);
    EXPECT_EQ(cdx.tag(0).name, "STATUS");
    EXPECT_EQ(cdx.tag(1).name, "NAME");
    EXPECT_EQ(cdx.tag(1).keyLength, 6u);
    EXPECT_EQ(walk(cdx, 1), (std::vector<std::pair<std::string, uint32_t>>{{"qwerty", 2}}));
    EXPECT_EQ(walk(cdx, 0), (std::vector<std::pair<std::string, uint32_t>>{{"abcd", 1}}));
}

class CdxSharingModes : public ::testing::TestWithParam<bool> {};

TEST_P(CdxSharingModes, ASecondOpeningSeesChangesAtItsNextPositioning) {
    auto dir = tempDir(GetParam() ? "sharing-lockfree" : "sharing-locked");
    std::string path = copyFixture("EMP.CDX", dir);
    Cdx writer, reader;
    writer.open(path, true);
    reader.open(path, true);
    reader.setLockFreeReads(GetParam());
    writer.setFlushOnUnlock(false);
    size_t tag = static_cast<size_t>(reader.findTag("NAME_ID"));
    CdxCursor c(reader, tag);
    ASSERT_TRUE(c.seek("B001"));
    EXPECT_EQ(c.recno(), 1u);
    uint32_t before = writer.changeCounter();
    // A "renamed" row: its key moves.
    ASSERT_TRUE(writer.removeKey(tag, "B001", 1));
    ASSERT_TRUE(writer.insertKey(tag, "Z999", 1));
    EXPECT_EQ(writer.changeCounter(), before + 2);
    ASSERT_TRUE(c.seek("Z999"));
    EXPECT_EQ(c.recno(), 1u);
    EXPECT_TRUE(c.keyStartsWith("Z999"));
    ASSERT_TRUE(c.seek("B001"));
    EXPECT_NE(c.recno(), 1u);
    EXPECT_EQ(reader.changeCounter(), before + 2);
    // Both changes under one write lock: one counter step.
    {
        Cdx::WriteLock lock(writer);
        writer.removeKey(tag, "Z999", 1);
        writer.insertKey(tag, "B001", 1);
    }
    EXPECT_EQ(writer.changeCounter(), before + 3);
    // A cursor standing on an entry finds its way on after the tree changed under it.
    ASSERT_TRUE(c.seek("B001"));
    ASSERT_EQ(c.recno(), 1u);
    auto rest = walk(reader, tag);
    writer.insertKey(tag, "B001", 600);
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 600u);
    // An exclusive opening is refused while others have the file, and refuses them.
    Cdx excl;
    EXPECT_THROW(excl.open(path, false), CdxError);
    reader.close();
    writer.close();
    excl.open(path, false);
    Cdx late;
    EXPECT_THROW(late.open(path, true), CdxError);
}

INSTANTIATE_TEST_SUITE_P(LockFreeReads, CdxSharingModes, ::testing::Bool());

TEST(CdxUpkeep, AFailingDiskIsAnErrorNotACrash) {
    Grown g("diskfull", 10, KeyType::Character);
    for (uint32_t r = 1; r <= 200; ++r)
        g.cdx.insertKey(0, "K" + std::to_string(1000 + r) + "     ", r);
    File::failWritesAfter(1);
    EXPECT_THROW(g.cdx.insertKey(0, "NEWKEY    ", 999), CdxError);
    File::failWritesAfter(0);
    Cdx reread;
    reread.open(g.path, true);
    EXPECT_TRUE(reread.verifyTag(0).empty());
    EXPECT_EQ(reread.keyCount(0), 200u);
    // Writes failing part-way through splits: each time an error, and the file still
    // opens and walks to a result or an error afterwards.
    for (long n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        File::failWritesAfter(n);
        bool failed = false;
        try {
            Cdx::WriteLock lock(g.cdx);
            for (uint32_t r = 0; r < 400; ++r)
                g.cdx.insertKey(0, tp::padRight("S" + std::to_string(100000 + n * 1000 + r), 10), r);
        } catch (const CdxError&) {
            failed = true;
        }
        File::failWritesAfter(0);
        EXPECT_TRUE(failed);
        try {
            Cdx after;
            after.open(g.path, true);
            CdxCursor c(after, 0);
            size_t steps = 0;
            for (bool ok = c.first(); ok && steps < 100000; ok = c.next())
                ++steps;
            EXPECT_LT(steps, 100000u);
        } catch (const CdxError&) {
        }
    }
}

} // namespace

namespace {

// Four processes add and remove keys of one tag at once while this one walks and
// seeks; afterwards every key of every writer is there exactly once, in a sound tree.
TEST(CdxSharing, ConcurrentWritersInOtherProcessesLoseNothing) {
    auto dir = tempDir("concurrent");
    std::string path = (dir / "C.CDX").string();
    {
        Cdx cdx;
        cdx.create(path, true);
        KeyBatch none(12);
        cdx.addTag(TagSpec{"K", "K", "", KeyType::Character, 12, false, false}, none);
    }
    constexpr int kWriters = 4, kKeys = 400;
    auto keyOf = [](int w, int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c%05d-%d", "MAZB"[w], (i * 7919) % 10007, w);
        return tp::padRight(buf, 12);
    };
    std::vector<pid_t> kids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                Cdx cdx;
                cdx.open(path, true);
                cdx.setFlushOnUnlock(false);
                for (int i = 0; i < kKeys; ++i) {
                    uint32_t rec = static_cast<uint32_t>(w * 100000 + i + 1);
                    if (!cdx.insertKey(0, keyOf(w, i), rec)) rc = 2;
                    // Every third key is changed again: out with the old, in with the new.
                    if (i % 3 == 0) {
                        Cdx::WriteLock lock(cdx);
                        if (!cdx.removeKey(0, keyOf(w, i), rec)) rc = 3;
                        if (!cdx.insertKey(0, "X" + keyOf(w, i).substr(1), rec)) rc = 4;
                    }
                }
            } catch (...) {
                rc = 1;
            }
            _exit(rc);
        }
        kids.push_back(pid);
    }
    // Meanwhile: walks see strictly ordered entries, never an error.
    Cdx reader;
    reader.open(path, true);
    int walks = 0;
    for (bool running = true; running; ++walks) {
        auto w = walk(reader, 0);
        ASSERT_TRUE(std::is_sorted(w.begin(), w.end()));
        ASSERT_TRUE(std::adjacent_find(w.begin(), w.end()) == w.end()) << "an entry seen twice in one walk";
        CdxCursor c(reader, 0);
        c.seek("M");
        running = false;
        for (pid_t pid : kids)
            running = running || waitpid(pid, nullptr, WNOHANG) == 0;
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    Model model;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kKeys; ++i)
            model.emplace(i % 3 == 0 ? "X" + keyOf(w, i).substr(1) : keyOf(w, i), w * 100000 + i + 1);
    EXPECT_EQ(walk(reader, 0), Entries(model.begin(), model.end()));
    EXPECT_TRUE(reader.verifyTag(0).empty());
    EXPECT_GT(walks, 0);
    RecordProperty("walks", walks);
}

} // namespace

namespace {

TEST(CdxTags, ManyTagsSplitTheDirectoryAndKeepCreationOrder) {
    auto dir = tempDir("many-tags");
    std::string path = (dir / "M.CDX").string();
    std::vector<std::string> names;
    {
        Cdx cdx;
        cdx.create(path, false);
        cdx.setFlushOnUnlock(false);
        std::mt19937 rng(11);
        for (int i = 0; i < 120; ++i) {
            std::string name = "T" + std::to_string(rng() % 1000000) + "_" + std::to_string(i);
            name = name.substr(0, 10);
            if (cdx.findTag(name) >= 0) continue;
            KeyBatch b(4);
            b.add("k" + std::to_string(1000 + i).substr(1), static_cast<uint32_t>(i + 1));
            cdx.addTag(TagSpec{name, "K", "", KeyType::Character, 4, false, false}, b);
            names.push_back(name);
        }
    }
    Cdx cdx;
    cdx.open(path, true);
    ASSERT_EQ(cdx.tagCount(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(cdx.tag(i).name, names[i]);
        EXPECT_EQ(cdx.findTag(names[i]), static_cast<int>(i));
        EXPECT_EQ(cdx.keyCount(i), 1u);
    }
    // The directory no longer fits one page.
    std::ifstream in(path, std::ios::binary);
    std::string f((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(cdx::le16(reinterpret_cast<const uint8_t*>(f.data() + 0x400)), 1); // an interior root
}

} // namespace

namespace {

// More keys than a batch keeps in memory: sorted runs on file, merged by the build.
TEST(CdxBuild, LargeBatchesSpillToSortedRunsAndMergeInOrder) {
    auto dir = tempDir("spill");
    const size_t kl = 100;
    const size_t memory = 64 << 10;
    const uint32_t rows = static_cast<uint32_t>(memory / kl * 25 / 2); // twelve runs and a rest in memory
    for (bool unique : {false, true}) {
        SCOPED_TRACE(unique);
        KeyBatch batch(kl, memory);
        Model model;
        std::map<std::string, uint32_t> firstOfKey;
        std::mt19937 rng(5);
        for (uint32_t r = 1; r <= rows; ++r) {
            std::string k = tp::padRight("K" + std::to_string(rng() % 3000), kl);
            // Record numbers out of order, as a table's rows are after edits.
            uint32_t rec = (r * 7919u) % (rows + 1) + 1;
            batch.add(k, rec);
            model.emplace(k, rec);
            auto [it, fresh] = firstOfKey.emplace(k, rec);
            if (!fresh) it->second = std::min(it->second, rec);
        }
        ASSERT_EQ(batch.size(), rows);
        Cdx cdx;
        cdx.create((dir / "S.CDX").string(), false);
        cdx.setFlushOnUnlock(false);
        cdx.addTag(TagSpec{"S", "K", "", KeyType::Character, kl, unique, false}, batch);
        Entries want;
        if (unique)
            for (auto& [k, r] : firstOfKey)
                want.emplace_back(k, r);
        else
            want.assign(model.begin(), model.end());
        EXPECT_EQ(walk(cdx, 0), want);
        EXPECT_TRUE(cdx.verifyTag(0).empty());
    }
}

} // namespace
