// In-place radix sorting of flat key entries, the worker threads that sort
// segments while the calling thread reads on, and the merge of sorted runs.
#include "platform/table/keysort.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/mman.h>

#include "platform/table/cdx.h"

namespace tp::table::keysort {

namespace {

// An entry of N to 2N bytes as two overlapping moves of N.
template <size_t N> inline void copyOverlapping(uint8_t* to, const uint8_t* from, size_t w) {
    uint8_t head[N], tail[N];
    std::memcpy(head, from, N);
    std::memcpy(tail, from + w - N, N);
    std::memcpy(to, head, N);
    std::memcpy(to + w - N, tail, N);
}

// Copies one entry. Entries are 5 to 244 bytes; the common short ones move as
// words of a size the compiler knows, not through a call.
inline void copyEntry(uint8_t* to, const uint8_t* from, size_t w) {
    if (w <= 8)
        copyOverlapping<4>(to, from, w);
    else if (w <= 16)
        copyOverlapping<8>(to, from, w);
    else if (w <= 32)
        copyOverlapping<16>(to, from, w);
    else if (w <= 64)
        copyOverlapping<32>(to, from, w);
    else
        std::memcpy(to, from, w);
}

// Eight entry bytes from depth d as one number that orders like the bytes
// (past the entry's end: zero).
inline uint64_t wordAt(const uint8_t* e, size_t w, size_t d) {
    uint64_t v = 0;
    if (w - d >= 8) {
        std::memcpy(&v, e + d, 8);
    } else {
        uint8_t b[8] = {};
        std::memcpy(b, e + d, w - d);
        std::memcpy(&v, b, 8);
    }
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// Below this many entries a bucket is sorted by comparing.
constexpr size_t kSmall = 64;

// Few entries: their next eight bytes as numbers, sorted by insertion, the
// bytes after those compared only on a tie; then the entries put in that order.
void smallSort(uint8_t* a, size_t n, size_t w, size_t d) {
    struct Item {
        uint64_t word;
        uint32_t at;
    };
    Item items[kSmall];
    for (size_t i = 0; i < n; ++i)
        items[i] = {wordAt(a + i * w, w, d), static_cast<uint32_t>(i)};
    const size_t restAt = d + 8;
    auto less = [&](const Item& x, const Item& y) {
        if (x.word != y.word) return x.word < y.word;
        return restAt < w && std::memcmp(a + x.at * w + restAt, a + y.at * w + restAt, w - restAt) < 0;
    };
    bool moved = false;
    for (size_t i = 1; i < n; ++i) {
        if (!less(items[i], items[i - 1])) continue;
        moved = true;
        const Item x = items[i];
        size_t j = i;
        do {
            items[j] = items[j - 1];
            --j;
        } while (j > 0 && less(x, items[j - 1]));
        items[j] = x;
    }
    if (!moved) return;
    uint8_t sorted[kSmall * kMaxWidth];
    for (size_t i = 0; i < n; ++i)
        copyEntry(sorted + i * w, a + items[i].at * w, w);
    std::memcpy(a, sorted, n * w);
}

// Whether entries [0, n) already ascend by their bytes from depth d: one look
// along them, which stops at the first pair out of order.
bool inOrder(const uint8_t* a, size_t n, size_t w, size_t d) {
    for (size_t i = 1; i < n; ++i)
        if (std::memcmp(a + (i - 1) * w + d, a + i * w + d, w - d) >= 0) return false;
    return true;
}

// The entries counted by their byte at depth d: the bucket sizes and where
// each bucket starts, the lowest and highest byte present and the largest bucket.
struct Counts {
    uint32_t count[256];
    size_t first[256];
    size_t lo, hi, largest;
};

// False when every entry has the same byte there (nothing to move).
bool countBytes(const uint8_t* a, size_t n, size_t w, size_t d, Counts& c) {
    std::memset(c.count, 0, sizeof c.count);
    for (size_t i = 0; i < n; ++i)
        ++c.count[a[i * w + d]];
    c.lo = 0;
    c.hi = 255;
    while (c.count[c.lo] == 0)
        ++c.lo;
    while (c.count[c.hi] == 0)
        --c.hi;
    c.largest = c.lo;
    for (size_t b = c.lo, at = 0; b <= c.hi; ++b) {
        if (c.count[b] > c.count[c.largest]) c.largest = b;
        c.first[b] = at;
        at += c.count[b];
    }
    return c.lo != c.hi;
}

// American flag sort: the entries are counted by their byte at depth d, moved
// into their buckets in place, and each bucket sorted on by the next byte. A
// byte that is the same in all entries (blank tails, fixed punctuation) costs
// one counting pass and no moves. The largest bucket is sorted by the loop,
// the others by recursion, so the stack stays shallow.
void radixSort(uint8_t* a, size_t n, size_t w, size_t d) {
    Counts c;
    size_t next[256], end[256];
    uint8_t held[kMaxWidth], other[kMaxWidth];
    while (n > kSmall && d < w) {
        if (!countBytes(a, n, w, d, c)) {
            ++d;
            continue;
        }
        for (size_t b = c.lo; b <= c.hi; ++b) {
            next[b] = c.first[b];
            end[b] = c.first[b] + c.count[b];
        }
        for (size_t b = c.lo; b <= c.hi; ++b) {
            while (next[b] < end[b]) {
                uint8_t* x = a + next[b] * w;
                size_t to = x[d];
                if (to == b) {
                    ++next[b];
                    continue;
                }
                // Carry the entry to its bucket and take up the one it displaces,
                // until one that belongs here comes round.
                copyEntry(held, x, w);
                do {
                    uint8_t* y = a + next[to]++ * w;
                    copyEntry(other, y, w);
                    copyEntry(y, held, w);
                    copyEntry(held, other, w);
                    to = held[d];
                } while (to != b);
                copyEntry(x, held, w);
                ++next[b];
            }
        }
        // Recurse into every bucket but the largest, which the loop takes on.
        for (size_t b = c.lo; b <= c.hi; ++b)
            if (b != c.largest && c.count[b] > 1) radixSort(a + c.first[b] * w, c.count[b], w, d + 1);
        a += c.first[c.largest] * w;
        n = c.count[c.largest];
        ++d;
    }
    if (n > 1 && d < w) smallSort(a, n, w, d);
}

// The same with room beside the entries: each pass spreads them into the
// scratch by their byte at depth d and copies them back, which moves each
// entry once with no chain of dependent moves, and keeps entries of equal
// bytes in the order they came (a bucket that arrived in order stays so, and
// the look along it spares its sort).
void radixSortStable(uint8_t* a, uint8_t* scratch, size_t n, size_t w, size_t d) {
    Counts c;
    size_t next[256];
    while (n > kSmall && d < w) {
        if (inOrder(a, n, w, d)) return;
        if (!countBytes(a, n, w, d, c)) {
            ++d;
            continue;
        }
        std::copy(c.first + c.lo, c.first + c.hi + 1, next + c.lo);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* x = a + i * w;
            copyEntry(scratch + next[x[d]]++ * w, x, w);
        }
        std::memcpy(a, scratch, n * w);
        for (size_t b = c.lo; b <= c.hi; ++b)
            if (b != c.largest && c.count[b] > 1)
                radixSortStable(a + c.first[b] * w, scratch, c.count[b], w, d + 1);
        a += c.first[c.largest] * w;
        n = c.count[c.largest];
        ++d;
    }
    if (n > 1 && d < w) smallSort(a, n, w, d);
}

unsigned& threadSetting() {
    static unsigned n = 0;
    return n;
}

} // namespace

void sortEntries(uint8_t* entries, size_t n, size_t width, uint8_t* scratch) {
    // Keys often come in order already (a history written day by day).
    if (inOrder(entries, n, width, 0)) return;
    if (scratch)
        radixSortStable(entries, scratch, n, width, 0);
    else
        radixSort(entries, n, width, 0);
}

void setThreads(unsigned n) {
    threadSetting() = n;
}

unsigned threads() {
    if (threadSetting() != 0) return threadSetting();
    // Helpers only on processors that are idle: on a busy machine they would
    // take time from the thread that reads the table, which the build waits on.
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    double load[1] = {cores};
    if (::getloadavg(load, 1) != 1) return 1;
    const double idle = cores - load[0] - 0.5;
    return 1 + static_cast<unsigned>(std::clamp(idle, 0.0, 3.0));
}

// ---------------------------------------------------------------- memory

namespace {

constexpr size_t kSmallPage = 4096;

} // namespace

Block::Block(size_t bytes) {
    // Aligned to huge pages: one fault makes two megabytes resident where small
    // pages take one each (on a virtual machine, each a trip to the host). Only
    // the whole huge pages inside the size asked for are advised, so that what
    // becomes resident never passes it.
    size_ = (std::max<size_t>(bytes, 1) + kSmallPage - 1) / kSmallPage * kSmallPage;
    void* p = ::mmap(nullptr, size_ + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* raw = static_cast<uint8_t*>(p);
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    data_ = reinterpret_cast<uint8_t*>((at + kHugePage - 1) / kHugePage * kHugePage);
    // Give back the unaligned ends of the reservation.
    if (data_ > raw) ::munmap(raw, static_cast<size_t>(data_ - raw));
    const uint8_t* end = raw + size_ + kHugePage;
    if (end > data_ + size_) ::munmap(data_ + size_, static_cast<size_t>(end - (data_ + size_)));
#ifdef MADV_HUGEPAGE
    // A hint: small pages when the system has none to give.
    if (const size_t whole = bytes / kHugePage * kHugePage) ::madvise(data_, whole, MADV_HUGEPAGE);
#endif
}

Block::~Block() {
    if (data_) ::munmap(data_, size_);
}

Block::Block(Block&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
}

Block& Block::operator=(Block&& o) noexcept {
    if (this != &o) {
        if (data_) ::munmap(data_, size_);
        data_ = o.data_;
        size_ = o.size_;
        o.data_ = nullptr;
        o.size_ = 0;
    }
    return *this;
}

// ---------------------------------------------------------------- workers

struct TaskGroup::State {
    size_t running = 0; // jobs posted and not yet finished (under the workers' lock)
    std::condition_variable done;
};

// The worker threads of the builds running at one time: made by the first
// task group that needs them and ended with the last, so that no thread stays
// behind in the program (nor in a process forked from it) between builds.
class Workers {
public:
    explicit Workers(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { loop(); });
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void post(TaskGroup::State* group, std::function<void()> job) {
        {
            std::lock_guard<std::mutex> g(m_);
            ++group->running;
            jobs_.push_back({group, std::move(job)});
        }
        cv_.notify_one();
    }

    // Until the group's jobs are done: runs those still queued here, on the
    // calling thread, then waits for those the workers took. On a busy
    // machine the caller so never waits for a worker that has no processor.
    void finish(TaskGroup::State* group) {
        std::unique_lock<std::mutex> g(m_);
        for (;;) {
            auto it =
                std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.group == group; });
            if (it == jobs_.end()) break;
            std::function<void()> job = std::move(it->run);
            jobs_.erase(it);
            g.unlock();
            job();
            g.lock();
            --group->running;
        }
        group->done.wait(g, [&] { return group->running == 0; });
    }

    static std::shared_ptr<Workers> acquire(unsigned count) {
        static std::mutex m;
        static std::weak_ptr<Workers> current;
        std::lock_guard<std::mutex> g(m);
        std::shared_ptr<Workers> w = current.lock();
        if (!w) {
            w = std::make_shared<Workers>(count);
            current = w;
        }
        return w;
    }

private:
    struct Job {
        TaskGroup::State* group;
        std::function<void()> run;
    };

    void loop() {
        std::unique_lock<std::mutex> g(m_);
        for (;;) {
            cv_.wait(g, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            g.unlock();
            job.run();
            g.lock();
            if (--job.group->running == 0) job.group->done.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

TaskGroup::TaskGroup() : state_(std::make_unique<State>()) {
    const unsigned n = threads();
    if (n > 1) workers_ = Workers::acquire(n - 1);
}

TaskGroup::~TaskGroup() {
    wait();
}

void TaskGroup::run(std::function<void()> job) {
    if (workers_)
        workers_->post(state_.get(), std::move(job));
    else
        job();
}

void TaskGroup::wait() {
    if (workers_) workers_->finish(state_.get());
}

// ---------------------------------------------------------------- merging

void refill(Source& s, size_t width) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(s.left, s.capacity));
    s.second = !s.second;
    uint8_t* into = s.buffer + (s.second ? s.capacity * width : 0);
    s.at = s.end = into;
    if (n == 0) return;
    const size_t bytes = n * width;
    if (fseeko(s.file, static_cast<off_t>(s.next), SEEK_SET) != 0 ||
        std::fread(into, 1, bytes, s.file) != bytes)
        throw CdxIoError("cannot read keys back from a temporary file", errno);
    s.next += bytes;
    s.left -= n;
    s.end = into + bytes;
}

Merger::Merger(std::vector<Source> sources, size_t width)
    : sources_(std::move(sources)), width_(width), k_(sources_.size()) {
    for (Source& s : sources_) {
        if (s.at == s.end && s.file) refill(s, width_);
        if (s.at != s.end) s.head = wordAt(s.at, width_, 0);
    }
    tree_.assign(std::max<size_t>(k_, 1), 0);
    if (k_ < 2) return;
    // Play the tournament from the leaves up: winners climb, losers stay.
    std::vector<uint32_t> winner(2 * k_);
    for (size_t i = 0; i < k_; ++i)
        winner[k_ + i] = static_cast<uint32_t>(i);
    for (size_t i = k_ - 1; i >= 1; --i) {
        const uint32_t a = winner[2 * i], b = winner[2 * i + 1];
        const bool aFirst = less(a, b);
        winner[i] = aFirst ? a : b;
        tree_[i] = aFirst ? b : a;
    }
    tree_[0] = winner[1];
}

bool Merger::less(uint32_t a, uint32_t b) const {
    const Source& x = sources_[a];
    const Source& y = sources_[b];
    if (x.at == x.end) return false; // an exhausted source loses to everything
    if (y.at == y.end) return true;
    if (x.head != y.head) return x.head < y.head;
    for (size_t d = 8; d < width_; d += 8) {
        const uint64_t a = wordAt(x.at, width_, d), b = wordAt(y.at, width_, d);
        if (a != b) return a < b;
    }
    return false;
}

void Merger::advance(Source& s) {
    s.at += width_;
    if (s.at == s.end && s.file && s.left) refill(s, width_);
    if (s.at != s.end) s.head = wordAt(s.at, width_, 0);
}

const uint8_t* Merger::next() {
    if (k_ == 0) return nullptr;
    uint32_t w = tree_[0];
    if (held_) {
        held_ = nullptr;
        advance(sources_[w]);
        // Replay the winner's way up.
        for (size_t i = (w + k_) / 2; i >= 1; i /= 2)
            if (less(tree_[i], w)) std::swap(tree_[i], w);
        tree_[0] = w;
    }
    const Source& s = sources_[w];
    if (s.at == s.end) return nullptr;
    held_ = s.at;
    return held_;
}

} // namespace tp::table::keysort
