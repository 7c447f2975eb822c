// Table driver figures on the employee and history layouts, with the data folder
// in memory (a tmpfs folder, argument 0) and on disk (argument 1). Counters named
// "per_op" are seconds per operation; "maxrss_MiB" is the process's peak so far
// (run one benchmark per process with --benchmark_filter to read it per case).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/table/table.h"

using namespace tp;
using namespace tp::table;
namespace fs = std::filesystem;

namespace {

// A write the benchmark needs: one that fails ends the run, since its figures would be of
// something else.
void must(bool ok, const char* what) {
    // Nothing shown catches the exception, so a failed step ends the whole process, not just one
    // benchmark.
    if (!ok) throw std::runtime_error(std::string("table_bench: ") + what + " failed");
}

// Both counts stay below 1,679,616, the number of distinct four-character ids that id4 can
// produce.
constexpr long kEmployees = 200000;
constexpr long kHistory = 1000000;

// Field name, type letter and width for each employee column; the function-local static is built
// once and returned by reference.
const std::vector<FieldDef>& employeeLayout() {
    static const std::vector<FieldDef> f = {
        {"NAME", 'C', 25, 0},      {"NAME_ID", 'C', 4, 0},     {"DEPT", 'C', 4, 0},
        {"PHONE", 'C', 12, 0},     {"USER_TYPE", 'C', 3, 0},   {"STATUS", 'C', 2, 0},
        {"RETURNTIME", 'C', 8, 0}, {"RETURNDATE", 'D', 8, 0},  {"UPDATED", 'C', 16, 0},
        {"COMMENTS", 'C', 250, 0}, {"PASSWORD", 'C', 12, 0},   {"SECURITY", 'C', 1, 0},
        {"OPTION1", 'C', 1, 0},    {"OPTION2", 'C', 1, 0},     {"OPTION3", 'C', 1, 0},
        {"OPTION4", 'C', 1, 0},    {"IP", 'C', 15, 0},         {"NTFY_EMAIL", 'C', 60, 0},
        {"NTFY_CELL", 'C', 60, 0}, {"NTFY_PAGER", 'C', 60, 0}, {"SMTP_SVR", 'C', 60, 0},
        {"SMTP_FROM", 'C', 60, 0}, {"SMTP_ACCT", 'C', 60, 0},  {"SMTP_PW", 'C', 60, 0},
        {"CHANGED_BY", 'C', 4, 0}};
    return f;
}

const std::vector<FieldDef>& historyLayout() {
    static const std::vector<FieldDef> f = {
        {"NAME_ID", 'C', 4, 0},    {"TRX_DATE", 'D', 8, 0},    {"TRX_TIME", 'C', 8, 0},
        {"RETURNDATE", 'D', 8, 0}, {"RETURNTIME", 'C', 10, 0}, {"STATUS", 'C', 2, 0},
        {"ELAPSED", 'N', 10, 0},   {"COMMENTS", 'C', 80, 0},   {"CHANGED_BY", 'C', 4, 0}};
    return f;
}

// Kind 0 is the tmpfs folder and kind 1 the disk folder, chosen through state.range(0). The
// process id keeps concurrent runs apart, and each call creates the folder if it is missing.
std::string folder(int kind) {
    const std::string base = kind == 0 ? "/dev/shm" : "/tmp";
    const std::string dir = base + "/tp-bench-" + std::to_string(::getpid());
    fs::create_directories(dir);
    return dir;
}

// Runs at process exit as a global's destructor; the error_code overload keeps a failed removal
// from throwing there. Calling folder(k) recreates each directory just before it is removed.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        for (int k = 0; k < 2; ++k)
            fs::remove_all(folder(k), ec);
    }
} cleanup;

// Writes n in base 36 from the last character backwards and drops anything above four digits;
// n=100 is 2*36+28, giving "002S".
std::string id4(long n) { // base-36, four characters: unique for 1.6 million rows
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, n /= 36)
        s[static_cast<size_t>(i)] = digits[n % 36];
    return s;
}

std::string nameOf(long n) {
    static const char* first[] = {"Anna",  "Bob",  "Carla", "Dev",  "Eve",
                                  "Fritz", "Gina", "Hal",   "Ines", "Jon"};
    static const char* last[] = {"Smith", "Nguyen", "Garcia", "Mueller", "Rossi", "Kowalski", "Ito", "Brown"};
    // The surname comes from (n*7)%8 and the first name from (n*13)%10, followed by a scrambled
    // id; n=1 gives "Brown, Dev 063Z", since 7919 = 6*1296+3*36+35.
    return std::string(last[(n * 7) % 8]) + ", " + first[(n * 13) % 10] + " " + id4(n * 7919 % 1679616);
}

std::string passwordOf(long n) {
    // Ten characters, within the twelve-wide PASSWORD field; the trailing id4(n) keeps every
    // password distinct.
    return "PW" + id4(n * 104729 % 1679616) + id4(n);
}

void employeeRow(Table& t, long n) {
    // Fills only these columns of the current row. DEPT runs "0" to "39", and every third row gets
    // STATUS "B ".
    t.fieldPut("NAME", nameOf(n));
    t.fieldPut("NAME_ID", id4(n));
    t.fieldPut("DEPT", std::to_string(n % 40));
    t.fieldPut("STATUS", std::string(n % 3 ? "A " : "B "));
    t.fieldPut("PASSWORD", passwordOf(n));
    t.fieldPut("COMMENTS", std::string("back after lunch"));
    t.fieldPut("OPTION2", std::string("3"));
}

void prepare(const std::string& dir) {
    // tableSettings is process-wide, so each benchmark calls this for its own folder before it
    // opens tables.
    tableSettings().searchPath = dir;
    tableSettings().exclusiveByDefault = false;
    tableSettings().deletedHidden = true;
}

// The 200,000-row employee table (no index) in the folder, made once.
void employeeTable(const std::string& dir) {
    // Once the file exists it is reused as it stands, with whatever rows earlier benchmarks in the
    // process appended.
    if (fs::exists(dir + "/EMP.DBF")) return;
    must(Table::create(dir + "/EMP.DBF", employeeLayout()), "create");
    Table t;
    t.open(dir + "/EMP.DBF", {ShareMode::Exclusive, false});
    for (long n = 1; n <= kEmployees; ++n) {
        must(t.append(), "append");
        employeeRow(t, n);
    }
    must(t.close(), "close");
}

void indexedEmployees(const std::string& dir) {
    employeeTable(dir);
    // The tags are built only when the index file is absent; STATUS and DEPT add NAME to their
    // keys.
    if (fs::exists(dir + "/EMP.cdx")) return;
    Table t;
    t.open(dir + "/EMP.DBF", {ShareMode::Exclusive, false});
    must(t.createOrder("NAME", "NAME"), "createOrder");
    must(t.createOrder("STATUS", "STATUS+NAME"), "createOrder");
    must(t.createOrder("PASSWORD", "PASSWORD"), "createOrder");
    must(t.createOrder("DEPT", "DEPT+NAME"), "createOrder");
    must(t.createOrder("NAME_ID", "NAME_ID"), "createOrder");
}

void finish(benchmark::State& state, double ops) {
    // The rate counter divides ops times iterations by the elapsed time, and kInvert turns that
    // into seconds per operation: 200,000 appends in 0.5 s give 2.5 microseconds. ru_maxrss is in
    // kB on Linux and is the whole process's peak so far.
    state.counters["per_op"] =
        benchmark::Counter(ops, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    state.counters["maxrss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_AppendEmployeesExclusive(benchmark::State& state) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    const std::string path = dir + "/APPEND.DBF";
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from a fresh empty table, and creating it is left out of the time;
        // opening, the appends and the close are timed.
        fs::remove(path);
        must(Table::create(path, employeeLayout()), "create");
        state.ResumeTiming();
        Table t;
        t.open(path, {ShareMode::Exclusive, false});
        for (long n = 1; n <= kEmployees; ++n) {
            must(t.append(), "append");
            employeeRow(t, n);
        }
        must(t.close(), "close");
    }
    finish(state, kEmployees);
}

void BM_WalkEmployeesNatural(benchmark::State& state) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    employeeTable(dir);
    Table t;
    t.open(dir + "/EMP.DBF", {ShareMode::Shared, true});
    long rows = 0;
    for (auto _ : state) {
        // Reset on each pass, so rows ends as the count of one full walk, which is the ops per
        // iteration.
        rows = 0;
        for (t.goTop(); !t.eof();) {
            benchmark::DoNotOptimize(t.fieldBytes(1));
            ++rows;
            must(t.skip(), "skip");
        }
    }
    finish(state, static_cast<double>(rows));
}

void BM_BuildFiveEmployeeTags(benchmark::State& state) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    employeeTable(dir);
    for (auto _ : state) {
        // Copying, removing the old index and opening are untimed; the five builds and the close
        // that writes them out are timed as one op.
        state.PauseTiming();
        fs::copy_file(dir + "/EMP.DBF", dir + "/BUILD.DBF", fs::copy_options::overwrite_existing);
        fs::remove(dir + "/BUILD.cdx");
        Table t;
        t.open(dir + "/BUILD.DBF", {ShareMode::Exclusive, false});
        state.ResumeTiming();
        must(t.createOrder("NAME", "NAME"), "createOrder");
        must(t.createOrder("STATUS", "STATUS+NAME"), "createOrder");
        must(t.createOrder("PASSWORD", "PASSWORD"), "createOrder");
        must(t.createOrder("DEPT", "DEPT+NAME"), "createOrder");
        must(t.createOrder("NAME_ID", "NAME_ID"), "createOrder");
        must(t.close(), "close");
    }
    finish(state, 1);
}

void seekBench(benchmark::State& state, const char* tag, std::string (*keyOf)(long)) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    indexedEmployees(dir);
    Table t;
    t.open(dir + "/EMP.DBF", {ShareMode::Shared, true});
    t.setOrder(tag);
    // The fixed seed makes every run seek the same 100,000 keys. Odd-numbered keys end in '#',
    // which neither id4 nor passwordOf produces, so those seeks miss: "002S" becomes "002#".
    std::mt19937 rng(1);
    std::vector<std::string> keys;
    for (int i = 0; i < 100000; ++i) {
        // rng()%kEmployees+1 picks row numbers 1 to 200,000, the same range employeeRow was filled
        // with.
        std::string k = keyOf(static_cast<long>(rng() % kEmployees) + 1);
        if (i % 2) k[k.size() - 1] = '#'; // half of them are missing
        keys.push_back(k);
    }
    // The seek results are summed across iterations only so that the calls are kept.
    long found = 0;
    for (auto _ : state)
        for (const auto& k : keys)
            found += t.seek(k);
    benchmark::DoNotOptimize(found);
    finish(state, static_cast<double>(keys.size()));
}

void BM_SeekNameId(benchmark::State& state) {
    seekBench(state, "NAME_ID", id4);
}
void BM_SeekPassword(benchmark::State& state) {
    seekBench(state, "PASSWORD", passwordOf);
}

// A full walk in NAME order reading NAME at each step.
void walkNameOrder(benchmark::State& state, ShareMode share) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    indexedEmployees(dir);
    Table t;
    // The opening mode is the only difference between the two NAME-order walk benchmarks.
    t.open(dir + "/EMP.DBF", {share, true});
    t.setOrder("NAME");
    long rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (t.goTop(); !t.eof();) {
            benchmark::DoNotOptimize(t.fieldBytes(1));
            ++rows;
            must(t.skip(), "skip");
        }
    }
    finish(state, static_cast<double>(rows));
}

void BM_WalkNameOrder(benchmark::State& state) {
    walkNameOrder(state, ShareMode::Shared);
}
// The same walk with the table to itself (as the re-index has it): no locks.
void BM_WalkNameOrderExclusive(benchmark::State& state) {
    walkNameOrder(state, ShareMode::Exclusive);
}

// Shared updates of STATUS and COMMENTS under a row lock, each committed;

// Appends n employee rows one at a time in a shared opening, each committed
// and unlocked as the program does; rows are numbered on from `last`.
void sharedAppends(benchmark::State& state, Table& t, long n, long last) {
    // Each append is committed and unlocked before the next one, and `last` keeps counting across
    // iterations, so no NAME_ID repeats.
    for (auto _ : state)
        for (long i = 0; i < n; ++i) {
            must(t.append(), "append");
            employeeRow(t, ++last);
            must(t.commit(), "commit");
            must(t.unlock(), "unlock");
        }
}
// argument 1 says whether COMMIT flushes to the disk.
void BM_SharedUpdates(benchmark::State& state) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    indexedEmployees(dir);
    tableSettings().hardCommit = state.range(1) != 0;
    // Argument 1 also sets the amount of work: 2,000 updates when commits flush, 20,000 otherwise.
    // Rows are picked with seed 2 and each is locked, changed, committed and unlocked in that
    // order.
    const long n = state.range(1) ? 2000 : 20000;
    Table t;
    t.open(dir + "/EMP.DBF", {ShareMode::Shared, false});
    std::mt19937 rng(2);
    for (auto _ : state)
        for (long i = 0; i < n; ++i) {
            t.goTo(static_cast<long>(rng() % kEmployees) + 1);
            must(t.rlock(), "rlock");
            t.fieldPut("STATUS", std::string(i % 2 ? "A " : "C "));
            t.fieldPut("COMMENTS", "update " + std::to_string(i));
            must(t.commit(), "commit");
            must(t.unlock(), "unlock");
        }
    // Set back to true afterwards, so this benchmark's setting does not carry into later
    // benchmarks in the process.
    tableSettings().hardCommit = true;
    finish(state, static_cast<double>(n));
}

void BM_SharedAppends(benchmark::State& state) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    indexedEmployees(dir);
    tableSettings().hardCommit = state.range(1) != 0;
    const long n = state.range(1) ? 2000 : 20000;
    Table t;
    t.open(dir + "/EMP.DBF", {ShareMode::Shared, false});
    // Numbering starts past 400,000, so the new NAME_IDs never collide with the table's ids for
    // rows 1 to 200,000.
    sharedAppends(state, t, n, kEmployees * 2);
    tableSettings().hardCommit = true;
    finish(state, static_cast<double>(n));
}

// The same appends on a table without index: the table's own share of the cost.
void BM_SharedAppendsNoIndex(benchmark::State& state) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    // Removed and recreated on each call, so the table starts empty every run and has no index to
    // maintain.
    const std::string path = dir + "/NOINDEX.DBF";
    fs::remove(path);
    must(Table::create(path, employeeLayout()), "create");
    tableSettings().hardCommit = false;
    const long n = 20000;
    Table t;
    t.open(path, {ShareMode::Shared, false});
    sharedAppends(state, t, n, 0);
    tableSettings().hardCommit = true;
    finish(state, static_cast<double>(n));
}

// 1,000,000 history rows appended, then their three tags built in bulk (timed).
void BM_HistoryTags(benchmark::State& state) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    const std::string path = dir + "/HISTORY.DBF";
    // Built once per folder; each iteration of the loop below only rebuilds the index file.
    if (!fs::exists(path)) {
        must(Table::create(path, historyLayout()), "create");
        Table t;
        t.open(path, {ShareMode::Exclusive, false});
        for (long n = 1; n <= kHistory; ++n) {
            must(t.append(), "append");
            // NAME_ID cycles through 5,000 ids, and TRX_DATE moves on one day every 300 rows.
            t.fieldPut("NAME_ID", id4(n % 5000));
            t.fieldPut("TRX_DATE", Date::fromYmd(2020, 1, 1) + n / 300);
            // Takes the last two base-36 digits of each part and pads to the eight-wide field;
            // n=100 gives "2S:14   ".
            t.fieldPut("TRX_TIME", id4(n % 1440).substr(2) + ":" + id4(n % 60).substr(2) + "   ");
            t.fieldPut("STATUS", std::string(n % 3 ? "A " : "B "));
            t.fieldPut("CHANGED_BY", id4(n % 5000));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(dir + "/HISTORY.cdx");
        Table t;
        t.open(path, {ShareMode::Exclusive, false});
        state.ResumeTiming();
        // Three composite keys, each ending in the date text and then TRX_TIME.
        must(t.createOrder("NAME_ID", "NAME_ID+DTOS(TRX_DATE)+TRX_TIME"), "createOrder");
        must(t.createOrder("TRX_DATE", "DTOS(TRX_DATE)+TRX_TIME"), "createOrder");
        must(t.createOrder("STATUS", "STATUS+DToS(TRX_DATE)+TRX_TIME"), "createOrder");
        must(t.close(), "close");
    }
    finish(state, 1);
}

void BM_PackEmployees(benchmark::State& state) {
    const std::string dir = folder(static_cast<int>(state.range(0)));
    prepare(dir);
    indexedEmployees(dir);
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(dir + "/EMP.DBF", dir + "/PACK.DBF", fs::copy_options::overwrite_existing);
        fs::copy_file(dir + "/EMP.cdx", dir + "/PACK.cdx", fs::copy_options::overwrite_existing);
        Table t;
        t.open(dir + "/PACK.DBF", {ShareMode::Exclusive, false});
        // Marks rows 10, 20 and so on up to 200,000, which is 20,000 deleted rows for pack to
        // drop, all of it untimed.
        for (long r = 10; r <= kEmployees; r += 10) {
            t.goTo(r);
            must(t.deleteRecord(), "deleteRecord");
        }
        t.goTop();
        state.ResumeTiming();
        // Only pack and the close are timed.
        must(t.pack(), "pack");
        must(t.close(), "close");
    }
    finish(state, 1);
}

} // namespace

// Argument 0 picks tmpfs or disk, and the fixed iteration counts make slow cases run a known
// number of times.
BENCHMARK(BM_AppendEmployeesExclusive)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkEmployeesNatural)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFiveEmployeeTags)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekNameId)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekPassword)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkNameOrder)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkNameOrderExclusive)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
// Each pair is folder kind and hard commit: memory without flush, disk without flush, and disk
// with flush.
BENCHMARK(BM_SharedUpdates)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedAppends)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedAppendsNoIndex)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryTags)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackEmployees)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
