#pragma once
// Sorting the keys of bulk index builds. A key is held as one flat entry: its
// bytes, then its record number big-endian, so that comparing two entries byte
// by byte orders them by key and then by record, and no two entries of one tag
// are equal. Entries are sorted in place by radix, in segments on worker
// threads inside the driver, and the sorted segments and runs are merged once.
//
// Every result is the same whatever the number of threads: the order of the
// entries is total, and workers only ever sort memory that is theirs alone
// until the calling thread waits for them. Workers never read or write a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace tp::table::keysort {

// Longest entry: the longest key (240 bytes) and a record number.
constexpr size_t kMaxWidth = 244;

// Sorts n entries of `width` bytes in place, ascending by their bytes; with
// `scratch` (room for n entries) faster, by moving them out and back.
void sortEntries(uint8_t* entries, size_t n, size_t width, uint8_t* scratch = nullptr);

// How many threads a build may use, the calling one included; 0 (the default)
// chooses from the processors (at most four: a workstation runs more than us).
void setThreads(unsigned n);
unsigned threads();

// Memory of a build: reserved whole, resident only as far as it is used
// (memory never touched costs nothing), and handed back whole at the end.
// Sizes in whole huge pages (kHugePage) become resident fastest.
constexpr size_t kHugePage = size_t(2) << 20;

class Block {
public:
    Block() = default;
    explicit Block(size_t bytes); // throws std::bad_alloc
    ~Block();
    Block(Block&& o) noexcept;
    Block& operator=(Block&& o) noexcept;
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

class Workers;

// Jobs run on the shared worker threads (or at once on the calling thread when
// the builds may use only one), and waited for together.
class TaskGroup {
public:
    TaskGroup();
    ~TaskGroup(); // waits for the jobs still running
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    void run(std::function<void()> job);
    // Returns when every job is done; runs jobs no worker has taken yet itself.
    void wait();

    struct State;

private:
    std::shared_ptr<Workers> workers_;
    std::unique_ptr<State> state_;
};

// The next entry of a sorted stream: a block of entries in memory, or a run in
// a temporary file read back in pieces.
struct Source {
    const uint8_t* at = nullptr;  // the current entry
    const uint8_t* end = nullptr; // end of what is in memory
    uint64_t head = 0;            // the current entry's first eight bytes as a number (merging)
    // Runs on file: where the rest lies and the room it is read into.
    std::FILE* file = nullptr;
    uint64_t next = 0; // file offset of the first entry not yet read
    uint64_t left = 0; // entries not yet read
    uint8_t* buffer = nullptr;
    size_t capacity = 0; // entries each half of the buffer takes (it has room for twice as many)
    bool second = false; // the half read into last
};

// Merges sorted sources into one ascending stream (a tree of losers: one
// comparison per level for each entry).
class Merger {
public:
    Merger(std::vector<Source> sources, size_t width);
    // The next entry, or nullptr at the end; it stays valid until the call
    // after the next one (the entry before is there to compare with).
    const uint8_t* next();

private:
    bool less(uint32_t a, uint32_t b) const;
    void advance(Source& s);
    std::vector<Source> sources_;
    std::vector<uint32_t> tree_; // [0] the winner, [1..k) the loser at each node
    size_t width_;
    size_t k_;
    const uint8_t* held_ = nullptr; // entry handed out: its source moves on at the next call
};

// Reads the next piece of a run on file into the half of its buffer not read
// into last, so that the entry handed out before stays; throws CdxError.
void refill(Source& s, size_t width);

} // namespace tp::table::keysort
