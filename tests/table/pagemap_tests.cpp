// The page cache's map: random adds, replacements, removals and evictions
// checked against a standard map, so a probe run broken by a removal shows up
// as an entry that can no longer be found (or one that comes back).
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/table/pagemap.h"

using tp::table::PageMap;

namespace {

void expectSame(PageMap<int>& m, const std::map<uint32_t, int>& model) {
    ASSERT_EQ(m.size(), model.size());
    for (const auto& [k, v] : model) {
        const int* got = m.find(k);
        ASSERT_NE(got, nullptr) << "page " << k;
        EXPECT_EQ(*got, v) << "page " << k;
    }
    size_t seen = 0;
    m.forEach([&](uint32_t k, int v) {
        ++seen;
        auto it = model.find(k);
        ASSERT_NE(it, model.end()) << "page " << k << " should be gone";
        EXPECT_EQ(it->second, v);
    });
    EXPECT_EQ(seen, model.size());
}

} // namespace

TEST(PageMap, AgreesWithAStandardMapThroughAddsRemovalsAndEvictions) {
    std::mt19937 rng(7);
    PageMap<int> m;
    std::map<uint32_t, int> model;
    // Few distinct pages, so probe runs are long and removals move entries back.
    auto page = [&] { return static_cast<uint32_t>(rng() % 3000) * 512; };
    for (int step = 0; step < 60000; ++step) {
        const unsigned op = rng() % 10;
        const uint32_t k = page();
        if (op < 5) {
            m.put(k, step);
            model[k] = step;
        } else if (op < 8) {
            EXPECT_EQ(m.erase(k), model.erase(k) == 1);
        } else if (op < 9) {
            const int* got = m.find(k);
            auto it = model.find(k);
            ASSERT_EQ(got != nullptr, it != model.end());
            if (got) {
                EXPECT_EQ(*got, it->second);
            }
        } else {
            const size_t before = m.size();
            size_t dropped = 0;
            m.evictSome(5, [&](uint32_t key, int& v) {
                auto it = model.find(key);
                ASSERT_NE(it, model.end());
                EXPECT_EQ(it->second, v);
                model.erase(it);
                ++dropped;
            });
            EXPECT_EQ(dropped, std::min<size_t>(5, before));
        }
        if (step % 5000 == 0) expectSame(m, model);
    }
    expectSame(m, model);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.find(512), nullptr);
    m.put(512, 1); // usable again after clear
    EXPECT_EQ(*m.find(512), 1);
}

TEST(PageMap, OffsetZeroIsAKeyLikeAnyOther) {
    PageMap<int> m;
    EXPECT_EQ(m.find(0), nullptr);
    m.put(0, 5);
    m.put(512, 6);
    ASSERT_NE(m.find(0), nullptr);
    EXPECT_EQ(*m.find(0), 5);
    EXPECT_TRUE(m.erase(0));
    EXPECT_FALSE(m.erase(0));
    EXPECT_EQ(*m.find(512), 6);
}
