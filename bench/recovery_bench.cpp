// What an opening pays after a change left half done, and what other
// workstations wait meanwhile: the employee table of the tests (six tags)
// grown to 30,000, 90,000 and 300,000 rows, opened with a journal that cannot
// be used beside it (every row is checked), with a mark that names another
// index (the index is checked again), and with neither. Besides the time of
// the opening, a prober (another workstation's writer) takes and lets go of
// the index write lock all the while: "lock_wait_max_ms" is the longest it
// found the lock held, and so the longest a writer elsewhere waits.
//
// Run with TP_BENCH_DIR set to choose the data folder (default: a tmpfs
// folder, /dev/shm).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/file.h"
#include "platform/table/table.h"

using namespace tp::table;
namespace fs = std::filesystem;

namespace {

const std::string kBase = std::string(TP_SOURCE_DIR) + "/tests/fixtures/repro/table2/base/";

std::string benchDir() {
    const char* env = std::getenv("TP_BENCH_DIR");
    fs::path dir = env && *env ? env : "/dev/shm";
    dir /= "tp-recovery-bench-" + std::to_string(::getpid());
    fs::create_directories(dir);
    return dir.string();
}

std::string readAll(const std::string& path) {
    File f;
    std::string bytes;
    if (!f.open(path, OpenMode::ReadOnly)) return bytes;
    bytes.resize(static_cast<size_t>(f.size()));
    f.readAt(0, bytes.data(), bytes.size());
    return bytes;
}

void writeAll(const std::string& path, const std::string& bytes) {
    File f;
    if (!f.create(path, false) || !f.writeAt(0, bytes.data(), bytes.size()))
        throw std::runtime_error("cannot write " + path + ": " + f.error());
}

// A folder holding the base table grown to `rows` rows (each base row again
// under other names and ids), indexed anew with the base index's tags.
// Made once per size and copied for each run.
std::string grownFolder(uint32_t rows) {
    static std::map<uint32_t, std::string> made;
    if (auto it = made.find(rows); it != made.end()) return it->second;
    const std::string folder = benchDir() + "/grown-" + std::to_string(rows);
    fs::create_directories(folder);
    std::string dbf = readAll(kBase + "emp.dbf");
    const size_t headerLength = static_cast<uint8_t>(dbf[8]) | static_cast<uint8_t>(dbf[9]) << 8;
    const size_t rowLength = static_cast<uint8_t>(dbf[10]) | static_cast<uint8_t>(dbf[11]) << 8;
    const uint32_t baseRows = static_cast<uint32_t>((dbf.size() - headerLength) / rowLength);
    const std::string base = dbf.substr(headerLength, size_t{baseRows} * rowLength);
    dbf.resize(headerLength);
    dbf.reserve(headerLength + size_t{rows} * rowLength + 1);
    for (uint32_t r = 0; r < rows; ++r) {
        std::string row = base.substr(size_t{r % baseRows} * rowLength, rowLength);
        const std::string tag = std::to_string(r);
        row.replace(1 + 30 - tag.size() - 1, tag.size() + 1, " " + tag); // NAME's tail
        row.replace(31, 4, tp::padLeft(std::to_string(r % 10000), 4));   // NAME_ID
        dbf += row;
    }
    dbf += '\x1A';
    for (int i = 0; i < 4; ++i)
        dbf[4 + static_cast<size_t>(i)] = static_cast<char>(rows >> (8 * i));
    writeAll(folder + "/emp.dbf", dbf);
    writeAll(folder + "/emp.cdx", readAll(kBase + "emp.cdx"));
    Table t;
    if (!t.open(folder + "/emp.dbf", {ShareMode::Exclusive, false})) throw std::runtime_error(t.errorText());
    std::vector<Table::OrderRequest> orders;
    for (size_t i = 0; i < t.index()->tagCount(); ++i) {
        const TagInfo tag = t.index()->tag(i);
        orders.push_back({tag.name, tag.keyExpr, tag.forExpr, tag.unique, tag.descending});
    }
    if (!t.createOrders(orders)) throw std::runtime_error(t.errorText());
    if (!t.close()) throw std::runtime_error(t.errorText());
    made[rows] = folder;
    return folder;
}

// Another workstation's writer: takes the index write lock, lets it go at
// once, and again, until stopped; the longest it found the lock held.
class Prober {
public:
    explicit Prober(const std::string& index) : thread_([this, index] { run(index); }) {}
    ~Prober() { stop(); }
    double stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return longestMs_;
    }

private:
    void run(const std::string& index) {
        File f;
        if (!f.open(index, OpenMode::ReadWrite)) return;
        using Clock = std::chrono::steady_clock;
        bool held = false;
        Clock::time_point since;
        while (!done_) {
            const Clock::time_point now = Clock::now();
            if (f.lock(0x7FFFFFFE, 1, true)) {
                f.unlock(0x7FFFFFFE, 1);
                if (held)
                    longestMs_ =
                        std::max(longestMs_, std::chrono::duration<double, std::milli>(now - since).count());
                held = false;
            } else if (!held) {
                held = true;
                since = now;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::atomic<bool> done_{false};
    double longestMs_ = 0;
    std::thread thread_;
};

enum class Left { Nothing, UnusableJournal, MarkOfAnotherIndex };

void openingAfter(benchmark::State& state, Left left) {
    const uint32_t rows = static_cast<uint32_t>(state.range(0));
    const std::string grown = grownFolder(rows);
    const std::string folder = benchDir() + "/run";
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::copy(grown, folder);
        if (left == Left::UnusableJournal) writeAll(folder + "/.tp-journal.emp.cdx", "");
        if (left == Left::MarkOfAnotherIndex)
            writeAll(folder + "/.tp-reindex.emp.cdx",
                     "This index needs the re-index: planted\nindex: none\n");
        Prober prober(folder + "/emp.cdx");
        state.ResumeTiming();
        Table t;
        if (!t.open(folder + "/emp.dbf", {ShareMode::Shared, false}))
            state.SkipWithError(t.errorText().c_str());
        state.PauseTiming();
        longest = std::max(longest, prober.stop());
        if (!t.close()) state.SkipWithError(t.errorText().c_str());
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["lock_wait_max_ms"] = longest;
    fs::remove_all(folder);
}

void BM_OpeningWithNothingLeft(benchmark::State& state) {
    openingAfter(state, Left::Nothing);
}
void BM_OpeningAfterAnUnusableJournal(benchmark::State& state) {
    openingAfter(state, Left::UnusableJournal);
}
void BM_OpeningANamedIndexThatChanged(benchmark::State& state) {
    openingAfter(state, Left::MarkOfAnotherIndex);
}

} // namespace

BENCHMARK(BM_OpeningWithNothingLeft)
    ->Arg(30000)
    ->Arg(90000)
    ->Arg(300000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpeningAfterAnUnusableJournal)
    ->Arg(30000)
    ->Arg(90000)
    ->Arg(300000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpeningANamedIndexThatChanged)
    ->Arg(30000)
    ->Arg(90000)
    ->Arg(300000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
