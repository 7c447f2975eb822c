// The table-step benchmark: the same employee-like and history-like tables, byte for byte,
// and the same steps in the same order as the other DBFCDX driver it is compared with
// (bench/STEPS.md has the whole definition; bench/gencheck.py checks the files a run leaves).
//
//   tablesteps [--remote] <fresh-folder> [emp-rows=200000] [hist-rows=1000000]
//              [create|index|append|hist]
//
// --remote runs the driver as it runs on a network file system: no file is mapped, every
// read, write and lock is a call, as on a workstation whose data folder is on a file server.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/runtime/date.h"
#include "platform/table/file.h"
#include "platform/table/table.h"

using namespace tp;
using namespace tp::table;

namespace {

// ---- the generator -----------------------------------------------------------------------

struct Lcg {
    // The generator's whole state. The constructor keeps only the low 31 bits of the seed. Each
    // run starts from a fixed seed, so the same seed always gives the same rows.
    uint32_t s = 0;
    explicit Lcg(uint32_t seed) : s(seed & 0x7FFFFFFFu) {}
    // Advances the state, then scales the 31-bit state into [0, n) as (s*n)>>31. Because s is
    // below 2^31, the result is always below n. Example: s = 0x40000000 (half of 2^31) and n = 26
    // give 13. With n = 0 the result is 0.
    uint32_t r(uint32_t n) {
        // The multiply wraps modulo 2^32, and the mask then reduces the state modulo 2^31.
        s = (s * 1103515245u + 12345u) & 0x7FFFFFFFu;
        return static_cast<uint32_t>((static_cast<uint64_t>(s) * n) >> 31);
    }
    // Makes k capital letters, using one draw per letter. A k of zero or less gives an empty
    // string.
    std::string upper(int k) {
        std::string out;
        for (int i = 0; i < k; ++i)
            out.push_back(static_cast<char>('A' + r(26)));
        return out;
    }
};

// The name tables are picked with r(24) and r(20). Each table's size must match its draw, or an
// index would run past the end.
const char* const kSurname[24] = {"Smith",    "Johnson", "Williams", "Brown",   "Jones",  "Garcia",
                                  "Miller",   "Davis",   "Martinez", "Lopez",   "Wilson", "Anderson",
                                  "Thomas",   "Taylor",  "Moore",    "Jackson", "Martin", "Lee",
                                  "Thompson", "White",   "Harris",   "Clark",   "Lewis",  "Walker"};
const char* const kFirst[20] = {"James",    "Mary",    "John",    "Patricia", "Robert",
                                "Jennifer", "Michael", "Linda",   "David",    "Elizabeth",
                                "William",  "Barbara", "Richard", "Susan",    "Joseph",
                                "Jessica",  "Thomas",  "Sarah",   "Charles",  "Karen"};
// Each status is two characters, to fill the 2-wide STATUS field. The update steps cycle through
// these four in order.
const char* const kStatus[4] = {"A ", "B ", "C ", "D "};
const char* const kPhrase[8] = {"In a meeting",
                                "Out to lunch",
                                "At the dentist",
                                "Working from home today",
                                "Visiting a customer site downtown",
                                "On vacation, back next week",
                                "Training session all afternoon",
                                "Call my cell phone if urgent"};

// Formats one number into a 32-byte buffer. Any longer output would be cut short. The uint32_t
// values passed in convert to long.
std::string fmt(const char* f, long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Gives a four-digit key from a row number, wrapping modulo 10000. Rows 1 and 8999 give "1001" and
// "9999", and row 9000 gives "0000". So in 200000 rows each key appears 20 times.
std::string nameId(long i) {
    return fmt("%04ld", (1000 + i) % 10000);
}

// Lowers ASCII capitals only. Every other byte is left as it is.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Builds "HH:MM:00". For example, h = 9 and m = 5 give "09:05:00".
std::string hhmm00(uint32_t h, uint32_t m) {
    return fmt("%02ld", h) + ":" + fmt("%02ld", m) + ":00";
}

// The 25 EMP fields. Their order matches the slots of empRow, which put stores at position slot+1.
// The vector is built once, on the first call.
const std::vector<FieldDef>& empFields() {
    static const std::vector<FieldDef> f = {
        {"NAME", 'C', 25, 0},      {"NAME_ID", 'C', 4, 0},    {"DEPT", 'C', 4, 0},
        {"PHONE", 'C', 12, 0},     {"STATUS", 'C', 2, 0},     {"RETURNTIME", 'C', 8, 0},
        {"RETURNDATE", 'D', 8, 0}, {"COMMENTS", 'C', 250, 0}, {"UPDATED", 'C', 14, 0},
        {"CHANGED_BY", 'C', 4, 0}, {"PASSWORD", 'C', 12, 0},  {"OPTION1", 'C', 1, 0},
        {"OPTION2", 'C', 1, 0},    {"EMAIL", 'C', 60, 0},     {"PAGER", 'C', 60, 0},
        {"CELL", 'C', 60, 0},      {"ALERT1", 'L', 1, 0},     {"ALERT2", 'L', 1, 0},
        {"ALERT3", 'L', 1, 0},     {"SMTP_ACCT", 'C', 60, 0}, {"SMTP_SRV", 'C', 60, 0},
        {"SMTP_USER", 'C', 30, 0}, {"SMTP_PW", 'C', 30, 0},   {"EXTRA1", 'C', 20, 0},
        {"EXTRA2", 'C', 20, 0}};
    return f;
}

// The 8 HISTORY fields, in the same order as the slots of histRow.
const std::vector<FieldDef>& histFields() {
    static const std::vector<FieldDef> f = {{"NAME_ID", 'C', 4, 0},    {"TRX_DATE", 'D', 8, 0},
                                            {"TRX_TIME", 'C', 8, 0},   {"RETURNTIME", 'C', 8, 0},
                                            {"RETURNDATE", 'D', 8, 0}, {"STATUS", 'C', 2, 0},
                                            {"COMMENTS", 'C', 80, 0},  {"CHANGED_BY", 'C', 4, 0}};
    return f;
}

// One generated row: the values in field order (text, dates and logicals).
using Row = std::vector<Value>;

// Every draw happens in a fixed order, including those whose value ends up unused. Adding,
// removing or reordering a g.r call shifts every later row, and the files would no longer match
// byte for byte.
Row empRow(Lcg& g, long i) {
    static const Date base = Date::fromYmd(2024, 1, 1);
    // ns and nf are kept so that the email and SMTP user agree with the name.
    const uint32_t ns = g.r(24), nf = g.r(20), nn = g.r(1000);
    Row row(25);
    row[0] = std::string(kSurname[ns]) + ", " + kFirst[nf] + " " + fmt("%ld", nn);
    row[1] = nameId(i);
    row[2] = fmt("%02ld", 1 + g.r(40));
    row[3] = "555-" + fmt("%04ld", g.r(10000));
    row[4] = std::string(kStatus[g.r(4)]);
    // All four values are drawn even when nr is 0, so the draws do not depend on the branch. When
    // nr is 0 (one time in three), the row gets an empty return time and an empty date.
    const uint32_t nr = g.r(3), nh = g.r(24), nm = g.r(60), nd = g.r(1500);
    row[5] = nr == 0 ? std::string() : hhmm00(nh, nm);
    row[6] = nr == 0 ? Date() : base + nd;
    // One phrase repeated nk times, with nk from 0 to 4. Zero copies leave COMMENTS empty.
    const uint32_t np = g.r(8), nk = g.r(5);
    std::string comments;
    for (uint32_t k = 0; k < nk; ++k)
        comments += std::string(kPhrase[np]) + "; ";
    row[7] = comments;
    const uint32_t ud = g.r(700), uh = g.r(24), um = g.r(60), us = g.r(60);
    // UPDATED is 14 characters: the 8-digit date followed by hhmmss.
    row[8] = (base + ud).dtos() + fmt("%02ld", uh) + fmt("%02ld", um) + fmt("%02ld", us);
    row[9] = fmt("%04ld", g.r(10000));
    const std::string password = g.upper(8);
    row[10] = password;
    row[11] = std::string(g.r(2) == 0 ? "N" : "Y");
    row[12] = std::string(g.r(2) == 0 ? "N" : "Y");
    // The row number i makes each address distinct, even when two rows share a first name and
    // surname.
    const std::string email = lower(kFirst[nf]) + "." + lower(kSurname[ns]) + fmt("%ld", i) + "@example.com";
    row[13] = email;
    row[14] = std::string();
    const uint32_t c1 = g.r(1000), c2 = g.r(10000);
    row[15] = "555-" + fmt("%03ld", c1) + "-" + fmt("%04ld", c2);
    row[16] = g.r(2) == 1;
    row[17] = g.r(2) == 1;
    row[18] = g.r(2) == 1;
    // One row in four gets SMTP settings. These reuse the email address and the lowercased
    // password.
    const bool smtp = g.r(4) == 0;
    row[19] = smtp ? email : std::string();
    row[20] = std::string(smtp ? "smtp.example.com" : "");
    row[21] = smtp ? lower(kFirst[nf]) + fmt("%ld", i) : std::string();
    row[22] = smtp ? lower(password) : std::string();
    row[23] = std::string();
    row[24] = std::string();
    return row;
}

// The date advances one day every 400 rows. Within a day, each of the 400 slots gets 216 seconds,
// and 400 × 216 = 86400, so TRX_TIME rises with j and stays inside the day. Example: j = 400 falls
// in slot 399, which covers 86184–86399 s, i.e. 23:56:24 to 23:59:59. Then j = 401 starts the next
// day at slot 0.
Row histRow(Lcg& g, long j) {
    static const Date base = Date::fromYmd(2016, 1, 1);
    Row row(8);
    row[0] = fmt("%04ld", g.r(10000));
    const Date trx = base + (j - 1) / 400;
    row[1] = trx;
    const long sec = ((j - 1) % 400) * 216 + g.r(216);
    row[2] = fmt("%02ld", sec / 3600) + ":" + fmt("%02ld", sec / 60 % 60) + ":" + fmt("%02ld", sec % 60);
    // Half the rows (nr of 1) get a return time. Their return date falls 0 to 2 days after the
    // transaction.
    const uint32_t nr = g.r(2), nh = g.r(24), nm = g.r(60), nd = g.r(3);
    row[3] = nr == 0 ? std::string() : hhmm00(nh, nm);
    row[4] = nr == 0 ? Date() : trx + nd;
    row[5] = std::string(kStatus[g.r(4)]);
    // The #j suffix makes each comment distinct. The longest phrase (33 characters) plus " #" and
    // seven digits still fits the 80-wide field.
    row[6] = std::string(kPhrase[g.r(8)]) + " #" + fmt("%ld", j);
    row[7] = fmt("%04ld", g.r(10000));
    return row;
}

// ---- timing and output -------------------------------------------------------------------

double nowMs() {
    // The monotonic clock, in milliseconds, so the spans are not moved by changes to wall time.
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Set in main when BENCH_MARK is in the environment.
bool markSteps = false;

// The result of access is ignored. All the call leaves is a system call whose path names the step
// edge, which a trace of the process's system calls can show.
void mark(const char* edge, const std::string& name) {
    if (!markSteps) return;
    const std::string path = std::string("/bench-mark/") + edge + ":" + name;
    (void)::access(path.c_str(), F_OK);
}

// Runs one timed step and prints its line.
void step(const std::string& name, long rows, const std::function<void()>& work) {
    // The begin and end marks sit outside the timed span, and printing happens after it. A step
    // holding inner steps still counts their printing. Example: 2000 ms over 200000 rows gives
    // per_op_us=10.000. With rows of zero, the per-op value is 0.
    mark("begin", name);
    const double t0 = nowMs();
    work();
    const double ms = nowMs() - t0;
    mark("end", name);
    std::printf("STEP %s rows=%ld ms=%.1f per_op_us=%.3f\n", name.c_str(), rows, ms,
                rows > 0 ? ms * 1000.0 / static_cast<double>(rows) : 0.0);
    std::fflush(stdout);
    // With BENCH_CLOCK set, each step's span on the monotonic clock goes to standard
    // error, so that a profile taken on that clock (perf record -k CLOCK_MONOTONIC)
    // can be cut into steps (bench/perfsteps.py).
    if (std::getenv("BENCH_CLOCK"))
        std::fprintf(stderr, "SPAN %s %.6f %.6f\n", name.c_str(), t0 / 1e3, (t0 + ms) / 1e3);
}

// Failed checks are counted and do not stop the run. finish turns any failures into exit code 3.
int failedChecks = 0;

void check(const std::string& what, bool ok) {
    std::printf("CHECK %s %s\n", what.c_str(), ok ? "ok" : "FAIL");
    std::fflush(stdout);
    if (!ok) ++failedChecks;
}

// Exits with 2. When a table is given, its error text follows the message.
[[noreturn]] void die(const std::string& what, const Table* t = nullptr) {
    std::fprintf(stderr, "tablesteps: %s%s%s\n", what.c_str(), t ? ": " : "",
                 t ? t->errorText().c_str() : "");
    std::exit(2);
}

// VmHWM is the process's peak resident size and VmRSS its current resident size. Each stays "0" if
// the file cannot be read or its line is missing.
void memLine() {
    std::ifstream in("/proc/self/status");
    std::string line, hwm = "0", rss = "0";
    while (std::getline(in, line)) {
        auto value = [&](const char* key, std::string& out) {
            // rfind at position 0 is a prefix test: it matches only a line that starts with the
            // key.
            if (line.rfind(key, 0) != 0) return;
            std::string v = line.substr(std::strlen(key));
            const auto a = v.find_first_not_of(" \t");
            const auto b = v.find(" kB");
            // Takes the number between the leading blanks and " kB".
            out = v.substr(a, b == std::string::npos ? std::string::npos : b - a);
        };
        value("VmHWM:", hwm);
        value("VmRSS:", rss);
    }
    std::printf("MEM VmHWM=%skB VmRSS=%skB\n", hwm.c_str(), rss.c_str());
}

// Positions are 1-based here. Any field that is not stored ends the run.
void put(Table& t, int pos, const Value& v) {
    if (!t.fieldPut(pos, v)) die("field " + std::to_string(pos) + " not stored", &t);
}

void open(Table& t, const std::string& path, ShareMode share) {
    OpenOptions o;
    o.share = share;
    if (!t.open(path, o)) die("cannot open " + path, &t);
}

// ---- the steps ---------------------------------------------------------------------------

struct Run {
    // stop names the last stage to run. When it is empty, all stages run.
    std::string dir;
    long empRows = 200000;
    long histRows = 1000000;
    std::string stop;

    std::string emp() const { return dir + "/EMP.DBF"; }
    std::string hist() const { return dir + "/HISTORY.DBF"; }

    // Times generating the rows alone, with the same seeds that createEmp and history use. The
    // driver's steps can then be read against the cost of making their data. The rows are thrown
    // away.
    void generators() {
        step("gen_emp", empRows, [&] {
            Lcg g(1001);
            for (long i = 1; i <= empRows; ++i)
                (void)empRow(g, i);
        });
        step("gen_hist", histRows, [&] {
            Lcg g(7007);
            for (long j = 1; j <= histRows; ++j)
                (void)histRow(g, j);
        });
    }

    // Seed 1001 must match generators and the password rebuild in seeks. That rebuild relies on
    // reproducing exactly these rows.
    void createEmp() {
        step("create", empRows, [&] {
            std::string error;
            if (!Table::create(emp(), empFields(), &error)) die("cannot create EMP: " + error);
            Table t;
            open(t, emp(), ShareMode::Exclusive);
            Lcg g(1001);
            for (long i = 1; i <= empRows; ++i) {
                if (!t.append()) die("append", &t);
                const Row row = empRow(g, i);
                for (int f = 0; f < 25; ++f)
                    put(t, f + 1, row[static_cast<size_t>(f)]);
            }
            if (!t.close()) die("close", &t);
        });
    }

    // Five tags, each given as a name and a key expression. The outer step counts five passes over
    // the rows, and each inner step times one tag.
    void indexEmp() {
        static const char* const tags[5][2] = {{"NAME", "NAME"},
                                               {"STATUS", "STATUS+NAME"},
                                               {"PASSWORD", "PASSWORD"},
                                               {"DEPT", "DEPT+NAME"},
                                               {"NAME_ID", "NAME_ID"}};
        step("index", empRows * 5, [&] {
            Table t;
            open(t, emp(), ShareMode::Exclusive);
            for (const auto& tag : tags)
                step(std::string("index.") + tag[0], empRows, [&] {
                    if (!t.createOrder(tag[0], tag[1])) die(std::string("tag ") + tag[0], &t);
                });
            if (!t.close()) die("close", &t);
        });
    }

    // k runs from 1 to empRows, and row k was written with nameId(k). So every key exists and all
    // 100000 seeks should hit. seeks runs before any appends.
    void seeks(Table& t) {
        t.setOrder("NAME_ID");
        long found = 0;
        step("seek.NAME_ID", 100000, [&] {
            Lcg g(2002);
            for (long s = 0; s < 100000; ++s) {
                const long k = 1 + g.r(static_cast<uint32_t>(empRows));
                if (t.seek(Value(nameId(k)))) {
                    (void)t.fieldBytes(1);
                    ++found;
                }
            }
        });
        check("seek.NAME_ID found=" + std::to_string(found), found == 100000);

        // The passwords of the table's rows, for the odd seeks: eight letters each, in one
        // block, so that the benchmark's own memory stays small beside the driver's.
        std::string passwords;
        // Regenerating the rows from seed 1001 reproduces createEmp's sequence exactly. Row i's
        // password then starts at offset (i-1)*8.
        passwords.reserve(static_cast<size_t>(empRows) * 8);
        {
            Lcg g(1001);
            for (long i = 1; i <= empRows; ++i)
                passwords += std::get<std::string>(empRow(g, i)[10]);
        }
        t.setOrder("PASSWORD");
        found = 0;
        step("seek.PASSWORD", 100000, [&] {
            Lcg g(3003);
            for (long s = 1; s <= 100000; ++s) {
                std::string key;
                // Odd s picks the password of row r+1, which always hits. Even s builds seven
                // letters and a digit. Passwords are all letters, so these always miss, and half
                // of the 100000 seeks (50000) are found.
                if (s % 2 == 1) {
                    key = passwords.substr(static_cast<size_t>(g.r(static_cast<uint32_t>(empRows))) * 8, 8);
                } else {
                    key = g.upper(7);
                    key.push_back(static_cast<char>('0' + g.r(10)));
                }
                if (t.seek(Value(key))) {
                    (void)t.fieldBytes(1);
                    ++found;
                }
            }
        });
        check("seek.PASSWORD found=" + std::to_string(found), found == 50000);
    }

    // The walk should meet exactly empRows rows. It runs before the appends add more.
    void walk(Table& t) {
        t.setOrder("NAME");
        long rows = 0;
        step("walk.NAME", empRows, [&] {
            for (t.goTop(); !t.eof();) {
                (void)t.fieldBytes(1);
                ++rows;
                if (!t.skip(1)) die("skip", &t);
            }
        });
        check("walk.NAME rows=" + std::to_string(rows), rows == empRows);
    }

    // Uses natural order to go to record numbers. hardCommit holds for this step only and goes
    // back to true afterwards. base continues the numbering: the first run writes 1–20000 and the
    // second 20001–40000.
    void updates(Table& t, const char* name, uint32_t seed, long base, bool hard) {
        t.setOrder(0);
        tableSettings().hardCommit = hard;
        step(name, 20000, [&] {
            Lcg g(seed);
            for (long j = 1; j <= 20000; ++j) {
                const long k = 1 + g.r(static_cast<uint32_t>(empRows));
                const uint32_t p = g.r(8);
                if (!t.goTo(k) || !t.rlock()) die("update lock", &t);
                const std::string status = t.fieldBytes(5);
                int next = 0;
                // Cycles A→B→C→D→A. For example, "B " has index 1, so next is 2, giving "C ". A
                // status matching none of the four becomes "A ".
                for (int s = 0; s < 4; ++s)
                    if (status == kStatus[s]) next = (s + 1) % 4;
                put(t, 5, std::string(kStatus[next]));
                put(t, 8, "upd " + fmt("%05ld", base + j) + " " + kPhrase[p]);
                if (!t.commit()) die("update commit", &t);
                if (!t.unlock()) die("update unlock", &t);
            }
        });
        tableSettings().hardCommit = true;
    }

    // The order of the puts is the order of the draws, which fixes each value. NAME_ID comes from
    // the new record number: record 200001 gives (201001)%10000, i.e. "1001".
    void appends(Table& t, const char* name, uint32_t seed, bool hard) {
        tableSettings().hardCommit = hard;
        step(name, 20000, [&] {
            Lcg g(seed);
            for (long j = 1; j <= 20000; ++j) {
                if (!t.append()) die("append", &t);
                const long i = t.recNo();
                const uint32_t ns = g.r(24), nf = g.r(20), nn = g.r(1000);
                put(t, 1, std::string(kSurname[ns]) + ", " + kFirst[nf] + " " + fmt("%ld", nn));
                put(t, 2, nameId(i));
                put(t, 5, std::string(kStatus[g.r(4)]));
                put(t, 11, g.upper(8));
                put(t, 3, fmt("%02ld", 1 + g.r(40)));
                if (!t.commit()) die("append commit", &t);
                if (!t.unlock()) die("append unlock", &t);
            }
        });
        tableSettings().hardCommit = true;
    }

    // One shared open serves every step. Seeks and the walk come first because their checks count
    // only the created rows. The two append steps add 40000 rows, which the last check expects.
    void shared() {
        Table t;
        open(t, emp(), ShareMode::Shared);
        seeks(t);
        walk(t);
        updates(t, "update.hc_on", 4004, 0, true);
        updates(t, "update.hc_off", 4005, 20000, false);
        appends(t, "append.hc_on", 6006, true);
        appends(t, "append.hc_off", 6007, false);
        check("append rows=" + std::to_string(t.lastRec()), t.lastRec() == empRows + 40000);
        if (!t.close()) die("close", &t);
    }

    // Seed 7007 must match generators. The NAME_ID tag joins the 4-character id, the 8-digit date
    // and the 8-character time.
    void history() {
        step("hist_create", histRows, [&] {
            std::string error;
            if (!Table::create(hist(), histFields(), &error)) die("cannot create HISTORY: " + error);
            Table t;
            open(t, hist(), ShareMode::Exclusive);
            Lcg g(7007);
            for (long j = 1; j <= histRows; ++j) {
                if (!t.append()) die("append", &t);
                const Row row = histRow(g, j);
                for (int f = 0; f < 8; ++f)
                    put(t, f + 1, row[static_cast<size_t>(f)]);
            }
            if (!t.close()) die("close", &t);
        });
        step("hist_index", histRows * 2, [&] {
            Table t;
            open(t, hist(), ShareMode::Exclusive);
            step("hist_index.NAME_ID", histRows, [&] {
                if (!t.createOrder("NAME_ID", "NAME_ID+DTOS(TRX_DATE)+TRX_TIME")) die("tag NAME_ID", &t);
            });
            step("hist_index.TRX_DATE", histRows, [&] {
                if (!t.createOrder("TRX_DATE", "DTOS(TRX_DATE)")) die("tag TRX_DATE", &t);
            });
            if (!t.close()) die("close", &t);
        });
    }

    void deleteAndPack() {
        // Every tenth record (10, 20, ...) is marked. Example: 240000 rows give 24000 marks and
        // leave 216000 after the pack. The table opened in the delete step is packed and closed in
        // the pack step.
        const long total = empRows + 40000;
        Table t;
        step("delete", total / 10, [&] {
            open(t, emp(), ShareMode::Exclusive);
            t.setOrder(0);
            // Each mark written back as the other driver's move writes it (a move of ours writes
            // nothing): by the unlock, which holds no lock here and flushes nothing.
            for (long r = 10; r <= total; r += 10)
                if (!t.goTo(r) || !t.deleteRecord() || !t.unlock()) die("delete", &t);
            if (!t.commit()) die("delete commit", &t);
        });
        step("pack", total - total / 10, [&] {
            if (!t.pack()) die("pack", &t);
            if (!t.close()) die("close", &t);
        });
        // Reopened shared to confirm that the row count and all five tags survived the pack.
        Table again;
        open(again, emp(), ShareMode::Shared);
        const long left = again.lastRec();
        check("pack rows=" + std::to_string(left), left == total - total / 10);
        bool tags = again.orderCount() == 5;
        // orderPos above zero means the tag was found.
        for (const char* tag : {"NAME", "STATUS", "PASSWORD", "DEPT", "NAME_ID"})
            tags = tags && again.orderPos(tag) > 0;
        check("tags=" + std::to_string(again.orderCount()), tags);
        if (!again.close()) die("close", &again);
    }

    // The stages must run in this order, since each uses files the earlier ones left. Stopping
    // early still prints the memory line.
    int all() {
        generators();
        createEmp();
        if (stop == "create") return finish();
        indexEmp();
        if (stop == "index") return finish();
        shared();
        if (stop == "append") return finish();
        history();
        if (stop == "hist") return finish();
        deleteAndPack();
        return finish();
    }

    int finish() {
        memLine();
        return failedChecks ? 3 : 0;
    }
};

int usage() {
    std::fprintf(stderr, "usage: tablesteps [--remote] <fresh-folder> [emp-rows=200000] [hist-rows=1000000] "
                         "[create|index|append|hist]\n");
    return 2;
}

} // namespace

// --remote is recognised only as the first argument.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--remote") {
        File::setTreatAsRemote(true);
        args.erase(args.begin());
    }
    // Any other option (--help among them) is no folder to run in.
    if (args.empty() || args.size() > 4 || args[0].rfind('-', 0) == 0) return usage();
    Run run;
    run.dir = args[0];
    try {
        // std::stol rejects a value with no leading digits, or one out of range, and either leads
        // to usage. Text after the digits, as in "12abc", is ignored.
        if (args.size() > 1) run.empRows = std::stol(args[1]);
        if (args.size() > 2) run.histRows = std::stol(args[2]);
    } catch (const std::exception&) {
        return usage();
    }
    if (args.size() > 3) run.stop = args[3];
    // The upper bound keeps empRows within uint32_t, which the draws cast it to, since 2e9 is
    // below 2^32.
    if (run.empRows < 1 || run.histRows < 1 || run.empRows > 2000000000L ||
        !(run.stop.empty() || run.stop == "create" || run.stop == "index" || run.stop == "append" ||
          run.stop == "hist"))
        return usage();
    std::error_code ec;
    // The folder must be missing or empty. If the check itself fails into ec, the code moves on to
    // creating the folder.
    if (std::filesystem::exists(run.dir, ec) && !std::filesystem::is_empty(run.dir, ec)) {
        std::fprintf(stderr, "tablesteps: %s is not a fresh folder\n", run.dir.c_str());
        return 2;
    }
    std::filesystem::create_directories(run.dir, ec);
    if (ec) {
        std::fprintf(stderr, "tablesteps: cannot make %s: %s\n", run.dir.c_str(), ec.message().c_str());
        return 2;
    }
    // These table settings are made once, before any table opens. The update and append steps
    // restore hardCommit to this same true.
    markSteps = std::getenv("BENCH_MARK") != nullptr;
    tableSettings().deletedHidden = false;
    tableSettings().hardCommit = true;
    return run.all();
}
