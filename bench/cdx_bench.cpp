// Compound index speed on the employee layout: bulk build of the five employee
// tags on 200,000 rows, seeks (half of them missing), a full ordered walk, and
// key upkeep of a changed row. Run with TP_BENCH_DIR set to choose the data
// folder (default: a tmpfs folder, /dev/shm); the disk figures come from a run
// with TP_BENCH_DIR on a disk folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/expr.h"

using namespace tp::table;

namespace {

constexpr uint32_t kRows = 200000;

std::string benchDir() {
    const char* env = std::getenv("TP_BENCH_DIR");
    std::filesystem::path dir = env && *env ? env : "/dev/shm";
    dir /= "tp-cdx-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Rows of the employee table's indexed fields, stored flat as a table's records are:
// NAME C25, STATUS C2, PASSWORD C12, DEPT C4, NAME_ID C4.
constexpr int kWidths[] = {25, 2, 12, 4, 4};
constexpr int kOffsets[] = {0, 25, 27, 39, 43};
constexpr int kRowLen = 47;

struct Rows {
    std::vector<char> data;
    std::string_view field(uint32_t row, int f) const {
        return {data.data() + static_cast<size_t>(row) * kRowLen + kOffsets[f],
                static_cast<size_t>(kWidths[f])};
    }
    std::string name(uint32_t r) const { return std::string(field(r, 0)); }
    std::string password(uint32_t r) const { return std::string(field(r, 2)); }
    std::string nameId(uint32_t r) const { return std::string(field(r, 4)); }
    std::string status(uint32_t r) const { return std::string(field(r, 1)); }
    std::string dept(uint32_t r) const { return std::string(field(r, 3)); }
    Rows() {
        std::mt19937 rng(1);
        const char* first[] = {"ANNA", "BOB", "EVE", "IAN", "INES", "JOHN", "MARY", "OMAR", "PETER", "ZOE"};
        const char* last[] = {"SMITH",      "NGUYEN",   "MUELLER", "ABBOTT",
                              "DE LA CRUZ", "VAN DIJK", "ITO",     "JONES"};
        data.reserve(static_cast<size_t>(kRows) * kRowLen);
        for (uint32_t r = 0; r < kRows; ++r) {
            std::string n = std::string(last[rng() % 8]) + ", " + first[rng() % 10] + " " +
                            char('A' + rng() % 26) + std::to_string(rng() % 1000);
            std::string pw;
            for (int i = 0; i < 8; ++i)
                pw += "abcdefghijkmnopqrstuvwxyz0123456789"[rng() % 35];
            char id[5];
            std::snprintf(id, sizeof id, "%c%02u%c", 'A' + r % 26, r / 26 % 100, '0' + r / 2600 % 10);
            std::string row = tp::padRight(n, 25) + std::string(1, "IOH"[rng() % 3]) + "N" +
                              tp::padRight(pw, 12) + tp::padRight("D" + std::to_string(rng() % 40), 4) +
                              std::string(id, 4);
            data.insert(data.end(), row.begin(), row.end());
        }
    }
};

const Rows& rows() {
    static Rows r;
    return r;
}

// A row context for key expressions over the in-memory rows.
class RowCtx : public ExprContext {
public:
    int fieldIndex(std::string_view n) const override {
        static const char* names[] = {"NAME", "STATUS", "PASSWORD", "DEPT", "NAME_ID"};
        for (int i = 0; i < 5; ++i)
            if (n == names[i]) return i;
        return -1;
    }
    FieldInfo fieldInfo(int i) const override {
        static const int widths[] = {25, 2, 12, 4, 4};
        return {ValueType::Character, widths[i], 0};
    }
    ExprValue fieldValue(int i) const override {
        return ExprValue::ofText(std::string(rows().field(row, i)));
    }
    bool deleted() const override { return false; }
    uint32_t recno() const override { return row + 1; }
    uint32_t row = 0;
};

const char* kTags[][2] = {{"NAME", "NAME"},
                          {"STATUS", "STATUS+NAME"},
                          {"PASSWORD", "PASSWORD"},
                          {"DEPT", "DEPT+NAME"},
                          {"NAME_ID", "NAME_ID"}};

// Builds the five tags into a new file: expressions evaluated per row, keys sorted, pages written.
// Each tag (name, expression) over rows 0..rows-1 of ctx, built in bulk into cdx.
template <class Ctx, class Tags> void buildTags(Cdx& cdx, Ctx& ctx, const Tags& tags, uint32_t rows) {
    for (auto& t : tags) {
        Expr e = Expr::parse(t[1]);
        e.bind(ctx);
        ctx.row = 0;
        size_t kl = keyLengthOf(e.evaluate(ctx));
        KeyBatch batch(kl);
        for (ctx.row = 0; ctx.row < rows; ++ctx.row)
            batch.add(indexKey(e.evaluate(ctx), kl), ctx.row + 1);
        cdx.addTag(TagSpec{t[0], t[1], "", KeyType::Character, kl, false, false}, batch);
    }
}

void buildFive(const std::string& path, bool shared) {
    Cdx cdx;
    cdx.create(path, shared);
    cdx.setFlushOnUnlock(false);
    RowCtx ctx;
    buildTags(cdx, ctx, kTags, kRows);
}

void reportPeak(benchmark::State& state) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peakRSS_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_BulkBuildFiveTags(benchmark::State& state) {
    rows();
    std::string dir = benchDir();
    for (auto _ : state) {
        buildFive(dir + "/EMP.CDX", false);
    }
    state.counters["rows"] = kRows;
    reportPeak(state);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BulkBuildFiveTags)->Unit(benchmark::kMillisecond)->Iterations(3);

// The index side alone: keys already made, sort and write one tag.
void BM_BulkBuildOneTagFromKeys(benchmark::State& state) {
    const Rows& r = rows();
    std::string dir = benchDir();
    KeyBatch batch(29);
    for (uint32_t i = 0; i < kRows; ++i)
        batch.add(r.dept(i) + r.name(i), i + 1);
    for (auto _ : state) {
        Cdx cdx;
        cdx.create(dir + "/ONE.CDX", false);
        cdx.addTag(TagSpec{"DEPT", "DEPT+NAME", "", KeyType::Character, 29, false, false}, batch);
    }
    reportPeak(state);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BulkBuildOneTagFromKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Built {
    Built() : dir(benchDir()), path(dir + "/EMP.CDX") { buildFive(path, true); }
    ~Built() { std::filesystem::remove_all(dir); }
    std::string dir, path;
};

Built& built() {
    static Built b;
    return b;
}

// 100,000 seeks, half of them for values that are not there; opened shared (index lock each time).
void seekBench(benchmark::State& state, const char* tagName) {
    Cdx cdx;
    cdx.open(built().path, true);
    size_t tag = static_cast<size_t>(cdx.findTag(tagName));
    const Rows& r = rows();
    int col = std::string(tagName) == "PASSWORD" ? 2 : 4;
    std::vector<std::string> values;
    std::mt19937 rng(3);
    for (int i = 0; i < 100000; ++i) {
        std::string v = tp::trimRight(r.field(rng() % kRows, col));
        if (i % 2) v += "~"; // not in the tag
        values.push_back(v);
    }
    CdxCursor c(cdx, tag);
    size_t found = 0;
    for (auto _ : state) {
        for (const std::string& v : values)
            found += c.seek(v) && c.keyStartsWith(v);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * values.size());
    state.counters["us_per_seek"] = benchmark::Counter(
        static_cast<double>(state.iterations() * values.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    reportPeak(state);
}
void BM_Seek_NAME_ID(benchmark::State& state) {
    seekBench(state, "NAME_ID");
}
void BM_Seek_PASSWORD(benchmark::State& state) {
    seekBench(state, "PASSWORD");
}
BENCHMARK(BM_Seek_NAME_ID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_PASSWORD)->Unit(benchmark::kMillisecond);

// A full walk of the NAME order, shared: every step takes the index read lock.
void BM_WalkNameOrder(benchmark::State& state) {
    Cdx cdx;
    cdx.open(built().path, true);
    size_t tag = static_cast<size_t>(cdx.findTag("NAME"));
    uint64_t steps = 0;
    for (auto _ : state) {
        CdxCursor c(cdx, tag);
        for (bool ok = c.first(); ok; ok = c.next())
            ++steps;
    }
    state.SetItemsProcessed(static_cast<int64_t>(steps));
    state.counters["us_per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    reportPeak(state);
}
BENCHMARK(BM_WalkNameOrder)->Unit(benchmark::kMillisecond);

// A row whose NAME changed: its key leaves and re-enters three tags under one write lock
// (counter bump, no flush), as a commit does.
void BM_KeyUpkeepOfARenamedRow(benchmark::State& state) {
    Cdx cdx;
    cdx.open(built().path, true);
    cdx.setFlushOnUnlock(false);
    const Rows& r = rows();
    size_t tName = cdx.findTag("NAME"), tStatus = cdx.findTag("STATUS"), tDept = cdx.findTag("DEPT");
    std::mt19937 rng(5);
    uint64_t n = 0;
    std::unordered_map<uint32_t, std::string> renamedRows; // rows renamed so far
    for (auto _ : state) {
        uint32_t row = rng() % kRows;
        std::string renamed = tp::padRight("RENAMED " + std::to_string(rng() % 100000), 25);
        auto it = renamedRows.find(row);
        std::string current = it != renamedRows.end() ? it->second : r.name(row);
        Cdx::WriteLock lock(cdx);
        cdx.removeKey(tName, current, row + 1);
        cdx.insertKey(tName, renamed, row + 1);
        cdx.removeKey(tStatus, r.status(row) + current, row + 1);
        cdx.insertKey(tStatus, r.status(row) + renamed, row + 1);
        cdx.removeKey(tDept, r.dept(row) + current, row + 1);
        cdx.insertKey(tDept, r.dept(row) + renamed, row + 1);
        renamedRows[row] = renamed;
        ++n;
    }
    state.SetItemsProcessed(static_cast<int64_t>(n));
    reportPeak(state);
}
BENCHMARK(BM_KeyUpkeepOfARenamedRow)->Unit(benchmark::kMicrosecond);

// The history layout: 1,000,000 rows appended over the years (dates rising), three
// tags from their key expressions. Rows are made on the fly so that the figure is
// the index's memory, not the benchmark's.
class HistoryRow : public ExprContext {
public:
    int fieldIndex(std::string_view n) const override {
        static const char* names[] = {"NAME_ID", "TRX_DATE", "TRX_TIME", "STATUS"};
        for (int i = 0; i < 4; ++i)
            if (n == names[i]) return i;
        return -1;
    }
    FieldInfo fieldInfo(int i) const override {
        static const FieldInfo info[] = {{ValueType::Character, 4, 0},
                                         {ValueType::Date, 8, 0},
                                         {ValueType::Character, 8, 0},
                                         {ValueType::Character, 2, 0}};
        return info[i];
    }
    ExprValue fieldValue(int i) const override {
        uint32_t h = row * 2654435761u;
        switch (i) {
        case 0: {
            uint32_t n = (h >> 8) % 1000;
            char id[4] = {static_cast<char>('A' + h % 26), static_cast<char>('0' + n / 100),
                          static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
            return ExprValue::ofText(std::string(id, 4));
        }
        case 1:
            return ExprValue::ofDate(tp::Date::fromYmd(2010, 1, 1).addDays(row / 300));
        case 2: {
            uint32_t hh = row % 300 / 30 + 8, mm = row % 30 * 2, ss = h % 60;
            char t[8] = {static_cast<char>('0' + hh / 10), static_cast<char>('0' + hh % 10), ':',
                         static_cast<char>('0' + mm / 10), static_cast<char>('0' + mm % 10), ':',
                         static_cast<char>('0' + ss / 10), static_cast<char>('0' + ss % 10)};
            return ExprValue::ofText(std::string(t, 8));
        }
        default:
            return ExprValue::ofText(std::string(1, "ABIO"[h % 4]) + " ");
        }
    }
    bool deleted() const override { return false; }
    uint32_t recno() const override { return row + 1; }
    uint32_t row = 0;
};

void BM_BulkBuildHistoryTags(benchmark::State& state) {
    constexpr uint32_t rowsN = 1000000;
    std::string dir = benchDir();
    const char* tags[][2] = {{"NAME_ID", "NAME_ID+DTOS(TRX_DATE)+TRX_TIME"},
                             {"TRX_DATE", "DTOS(TRX_DATE)+TRX_TIME"},
                             {"STATUS", "STATUS+DToS(TRX_DATE)+TRX_TIME"}};
    for (auto _ : state) {
        Cdx cdx;
        cdx.create(dir + "/HISTORY.CDX", false);
        cdx.setFlushOnUnlock(false);
        HistoryRow ctx;
        buildTags(cdx, ctx, tags, rowsN);
    }
    state.counters["rows"] = rowsN;
    reportPeak(state);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BulkBuildHistoryTags)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
