#pragma once
// A map from index page offsets to cached pages. Open addressing with linear
// probing in two flat arrays: a lookup usually touches one cache line of keys,
// and adding an entry allocates nothing once the arrays have grown. The
// owner bounds it: when size() reaches its limit it calls evictSome(), which
// drops entries going round the table from where the last call stopped.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tp::table {

template <class V> class PageMap {
public:
    // Never a key: page offsets are multiples of 512.
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    V* find(uint32_t key) {
        if (size_ == 0 || key == kEmpty) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return &values_[i];
            if (keys_[i] == kEmpty) return nullptr;
        }
    }
    bool contains(uint32_t key) { return find(key) != nullptr; }

    // Adds or replaces the entry of `key`, which must not be kEmpty (callers
    // check a page offset before they cache anything under it).
    V& put(uint32_t key, V value) {
        if ((size_ + 1) * 2 > keys_.size()) grow();
        size_t i = home(key);
        while (keys_[i] != kEmpty && keys_[i] != key)
            i = (i + 1) & mask_;
        if (keys_[i] == kEmpty) {
            keys_[i] = key;
            ++size_;
        }
        values_[i] = std::move(value);
        return values_[i];
    }

    bool erase(uint32_t key) {
        if (size_ == 0 || key == kEmpty) return false;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) {
                eraseAt(i);
                return true;
            }
            if (keys_[i] == kEmpty) return false;
        }
    }

    // Empties the map and lets the arrays go: a cache is emptied whenever
    // another process changed the file, and is then refilled with the few
    // pages the next operation needs, so the arrays grow again from small.
    void clear() {
        std::vector<uint32_t>().swap(keys_);
        std::vector<V>().swap(values_);
        mask_ = 0;
        size_ = 0;
        hand_ = 0;
    }

    // Drops up to n entries; each one goes to onDrop(key, value) first.
    template <class F> void evictSome(size_t n, F&& onDrop) {
        while (n > 0 && size_ > 0) {
            hand_ &= mask_;
            if (keys_[hand_] == kEmpty) {
                ++hand_;
                continue;
            }
            onDrop(keys_[hand_], values_[hand_]);
            eraseAt(hand_); // another entry may move into this slot: looked at next
            --n;
        }
    }

    template <class F> void forEach(F&& f) {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != kEmpty) f(keys_[i], values_[i]);
    }

private:
    size_t home(uint32_t key) const {
        return static_cast<size_t>((static_cast<uint64_t>(key >> 9) * 0x9E3779B97F4A7C15ULL) >> 32) & mask_;
    }

    void grow() {
        std::vector<uint32_t> oldKeys(keys_.empty() ? 64 : keys_.size() * 2, kEmpty);
        std::vector<V> oldValues(oldKeys.size());
        oldKeys.swap(keys_);
        oldValues.swap(values_);
        mask_ = keys_.size() - 1;
        size_ = 0;
        hand_ = 0;
        for (size_t i = 0; i < oldKeys.size(); ++i)
            if (oldKeys[i] != kEmpty) put(oldKeys[i], std::move(oldValues[i]));
    }

    // Empties slot i and moves later entries of its probe run back, so every
    // entry stays reachable from its home slot without tombstones.
    void eraseAt(size_t i) {
        size_t j = i;
        for (;;) {
            j = (j + 1) & mask_;
            if (keys_[j] == kEmpty) break;
            const size_t k = home(keys_[j]);
            const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays) continue;
            keys_[i] = keys_[j];
            values_[i] = std::move(values_[j]);
            i = j;
        }
        keys_[i] = kEmpty;
        values_[i] = V{};
        --size_;
    }

    std::vector<uint32_t> keys_;
    std::vector<V> values_;
    size_t mask_ = 0;
    size_t size_ = 0;
    size_t hand_ = 0;
};

} // namespace tp::table
