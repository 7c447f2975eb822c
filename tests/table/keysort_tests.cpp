// Sorting and merging the flat key entries of bulk builds, and builds that
// come out byte for byte the same whatever threads and memory they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "platform/table/cdx.h"
#include "platform/table/cdx_internal.h"
#include "platform/table/keysort.h"
#include "tests/table/index_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

enum class Shape { Random, FewLetters, Ascending, Descending, OneKey };

// n entries of width w: a key of w - 4 bytes, then a record number big-endian
// (distinct, in shuffled order unless the shape orders the keys).
std::vector<uint8_t> makeEntries(size_t n, size_t w, Shape shape, std::mt19937& rng) {
    const size_t kl = w - 4;
    std::vector<uint32_t> recnos(n);
    for (size_t i = 0; i < n; ++i)
        recnos[i] = static_cast<uint32_t>(i * 7 + 1);
    if (shape != Shape::Ascending && shape != Shape::Descending)
        std::shuffle(recnos.begin(), recnos.end(), rng);
    std::vector<uint8_t> out(n * w);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* e = out.data() + i * w;
        switch (shape) {
        case Shape::Random:
            for (size_t b = 0; b < kl; ++b)
                e[b] = static_cast<uint8_t>(rng());
            break;
        case Shape::FewLetters: { // long shared prefixes, duplicates and blank tails
            std::memset(e, ' ', kl);
            const size_t used = 1 + rng() % kl;
            for (size_t b = 0; b < used; ++b)
                e[b] = "AAB C"[rng() % 5];
            break;
        }
        case Shape::Ascending:
        case Shape::Descending: {
            const size_t v = shape == Shape::Ascending ? i : n - i;
            std::memset(e, '0', kl);
            for (size_t b = kl, x = v; b-- > 0 && x; x /= 10)
                e[b] = static_cast<uint8_t>('0' + x % 10);
            break;
        }
        case Shape::OneKey:
            std::memset(e, 'K', kl);
            break;
        }
        cdx::putBe32(e + kl, recnos[i]);
    }
    return out;
}

std::vector<std::string> rows(const uint8_t* e, size_t n, size_t w) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i)
        out.emplace_back(reinterpret_cast<const char*>(e + i * w), w);
    return out;
}

TEST(KeySort, EntriesComeOutInByteOrderWhateverTheirWidthCountAndShape) {
    std::mt19937 rng(11);
    for (size_t w : {5, 8, 12, 16, 24, 29, 33, 70, 244})
        for (size_t n : {0, 1, 2, 64, 65, 3000})
            for (Shape shape :
                 {Shape::Random, Shape::FewLetters, Shape::Ascending, Shape::Descending, Shape::OneKey}) {
                SCOPED_TRACE("width " + std::to_string(w) + ", " + std::to_string(n) + " entries, shape " +
                             std::to_string(static_cast<int>(shape)));
                const std::vector<uint8_t> input = makeEntries(n, w, shape, rng);
                std::vector<std::string> want = rows(input.data(), n, w);
                std::sort(want.begin(), want.end());
                std::vector<uint8_t> inPlace = input, moved = input, scratch(n * w);
                keysort::sortEntries(inPlace.data(), n, w);
                keysort::sortEntries(moved.data(), n, w, scratch.data());
                EXPECT_EQ(rows(inPlace.data(), n, w), want);
                EXPECT_EQ(rows(moved.data(), n, w), want);
            }
}

TEST(KeySort, MergerInterleavesRunsInMemoryAndOnFile) {
    std::mt19937 rng(12);
    const size_t w = 13;
    for (size_t k : {1, 2, 3, 7}) {
        SCOPED_TRACE(std::to_string(k) + " sources");
        const size_t n = 500;
        std::vector<uint8_t> all = makeEntries(n, w, Shape::FewLetters, rng);
        std::vector<std::string> want = rows(all.data(), n, w);
        std::sort(want.begin(), want.end());
        // Each entry goes to one source; each source sorted; the last one stays empty.
        std::vector<std::vector<uint8_t>> parts(k + 1);
        for (size_t i = 0; i < n; ++i) {
            std::vector<uint8_t>& part = parts[rng() % k];
            part.insert(part.end(), all.begin() + static_cast<long>(i * w),
                        all.begin() + static_cast<long>((i + 1) * w));
        }
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::vector<keysort::Source> sources;
        std::vector<std::vector<uint8_t>> rooms;
        for (size_t p = 0; p < parts.size(); ++p) {
            std::vector<uint8_t>& part = parts[p];
            const size_t count = part.size() / w;
            keysort::sortEntries(part.data(), count, w);
            keysort::Source s;
            if (p % 2 == 0) { // in memory
                s.at = part.data();
                s.end = part.data() + part.size();
            } else { // on file, read back a few entries at a time
                const long off = std::ftell(file);
                if (!part.empty()) {
                    ASSERT_EQ(std::fwrite(part.data(), 1, part.size(), file), part.size());
                }
                s.file = file;
                s.next = static_cast<uint64_t>(off);
                s.left = count;
                s.capacity = 1 + p % 3;
                rooms.emplace_back(2 * s.capacity * w);
                s.buffer = rooms.back().data();
            }
            sources.push_back(s);
        }
        ASSERT_EQ(std::fflush(file), 0);
        keysort::Merger merger(std::move(sources), w);
        std::vector<std::string> got;
        const uint8_t* before = nullptr;
        while (const uint8_t* e = merger.next()) {
            // The entry handed out before is still there.
            if (before) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(before), w), got.back());
            }
            got.emplace_back(reinterpret_cast<const char*>(e), w);
            before = e;
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(merger.next(), nullptr); // and stays at the end
        std::fclose(file);
    }
}

// Sets the threads of builds for a test and puts the setting back.
struct Threads {
    explicit Threads(unsigned n) { keysort::setThreads(n); }
    ~Threads() { keysort::setThreads(0); }
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keys as a table's rows give them, in record order: random with duplicates,
// in order (equal keys in record order), or in order up to row `turn` and
// falling after it.
std::vector<std::string> rowKeys(int kind, size_t rows, size_t kl, size_t turn = 0) {
    std::mt19937 rng(13 + kind);
    std::vector<std::string> keys;
    for (size_t r = 0; r < rows; ++r) {
        std::string k;
        if (kind == 0)
            k = "K" + std::to_string(rng() % 700);
        else if (kind == 1 || r < turn)
            k = std::to_string(100000 + r / 3);
        else
            k = std::to_string(100000 - r);
        keys.push_back(tp::padRight(k, kl));
    }
    return keys;
}

// A tag built from the keys; the file's bytes and what a walk gives.
std::pair<std::string, std::vector<std::pair<std::string, uint32_t>>>
build(const std::vector<std::string>& keys, bool unique, unsigned threads, size_t memory) {
    Threads t(threads);
    const size_t kl = keys.front().size();
    const std::string path = (tempDir("keysort-build") / "T.CDX").string();
    KeyBatch batch(kl, memory);
    for (size_t r = 0; r < keys.size(); ++r)
        batch.add(keys[r], static_cast<uint32_t>(r + 1));
    Cdx cdx;
    cdx.create(path, false);
    cdx.setFlushOnUnlock(false);
    cdx.addTag(TagSpec{"S", "K", "", KeyType::Character, kl, unique, false}, batch);
    EXPECT_TRUE(cdx.verifyTag(0).empty());
    std::vector<std::pair<std::string, uint32_t>> walked;
    CdxCursor c(cdx, 0);
    for (bool ok = c.first(); ok; ok = c.next())
        walked.emplace_back(std::string(c.key()), c.recno());
    cdx.close();
    return {fileBytes(path), walked};
}

TEST(KeySort, BuildsAreTheSameWhateverTheThreadsAndMemory) {
    const size_t kl = 10, rows = 6000;
    for (int kind = 0; kind < 3; ++kind)
        for (bool unique : {false, true}) {
            SCOPED_TRACE("keys of kind " + std::to_string(kind) + (unique ? ", unique" : ""));
            const std::vector<std::string> keys = rowKeys(kind, rows, kl, rows * 3 / 4);
            // The entries a walk must give: by key then record, in a unique tag the
            // first record of each key.
            std::vector<std::pair<std::string, uint32_t>> want;
            std::set<std::pair<std::string, uint32_t>> model;
            for (size_t r = 0; r < rows; ++r)
                model.emplace(keys[r], static_cast<uint32_t>(r + 1));
            for (const auto& e : model)
                if (!unique || want.empty() || want.back().first != e.first) want.push_back(e);
            const auto reference = build(keys, unique, 1, KeyBatch::kMemoryBytes);
            EXPECT_EQ(reference.second, want);
            // Small batches spill runs to file (and pieces sort through a share of the room).
            for (unsigned threads : {1u, 2u, 4u})
                for (size_t memory : {size_t(2000), size_t(30000), KeyBatch::kMemoryBytes}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(memory) + " bytes");
                    EXPECT_TRUE(build(keys, unique, threads, memory).first == reference.first)
                        << "the files differ";
                }
        }
}

TEST(KeySort, ABatchOfFewThreadsSortsOnMoreSharedWorkers) {
    // The workers are shared by the builds running at one time and counted by
    // the first: a batch that chose fewer threads later (a busier machine)
    // may see more of its pieces sorted at once than it has room for.
    const size_t kl = 10;
    const std::vector<std::string> keys = rowKeys(0, 20000, kl);
    const auto reference = build(keys, false, 1, KeyBatch::kMemoryBytes);
    Threads four(4);
    keysort::TaskGroup holder; // keeps three workers while the batch below runs
    for (int round = 0; round < 5; ++round)
        EXPECT_TRUE(build(keys, false, 2, 60000).first == reference.first) << "the files differ";
}

TEST(KeySort, KeysLeavingTheirOrderPastWhatABatchSortsInPlaceComeOutWhole) {
    // Keys in order fill a small batch (857 entries, 572 held for sorting, the
    // rest room for four threads, pieces of 71) past the part it holds for
    // sorting; the first one out of order may end a piece there, on any row.
    const size_t kl = 10, memory = 12000;
    for (size_t turn = 580; turn < 580 + 72; ++turn) {
        SCOPED_TRACE("in order up to row " + std::to_string(turn));
        const std::vector<std::string> keys = rowKeys(2, turn + 100, kl, turn);
        const auto reference = build(keys, false, 1, memory);
        EXPECT_EQ(reference.second.size(), keys.size());
        EXPECT_TRUE(build(keys, false, 4, memory).first == reference.first) << "the files differ";
    }
}

} // namespace
