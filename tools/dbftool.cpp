// dbftool: a small command-line tool for the tables of a data folder.
//
//   dbftool create TABLE FIELD... [--overwrite]   FIELD = NAME:TYPE:WIDTH[:DECIMALS]
//   dbftool create TABLE --layout FILE [--overwrite]   one "NAME TYPE WIDTH [DECIMALS]" a line
//   dbftool dump TABLE [--show-passwords]   password fields and their tags' keys masked unless asked
//   dbftool stress TABLE --updates N --appends N [--id TEXT] [--keep FIELD] [--seed N] [--nosync]
//   dbftool index TABLE TAG=EXPR [--for COND] [--unique] [--descending] ...   build tags in bulk
//   dbftool check TABLE [--wait MS]   every tag against the table; "ERROR" each problem,
//                            "REINDEX row N" each row whose keys a re-index puts right;
//                            "NOTE" a row cut short at the file's end (not a row: no error), a
//                            header count that lags the rows (an append ended before it), a
//                            row another program held locked and kept changing over the wait
//                            for it (MS, 2000 by default): not checked; exit status below
//   dbftool pack TABLE       remove the rows marked deleted, rebuild the tags
//   dbftool session TABLE [--exclusive] [--readonly]   commands on standard input (see runSession)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/runtime/text.h"
#include "platform/table/dump.h"
#include "platform/table/table.h"

using namespace tp;
using namespace tp::table;

namespace {

// The exit statuses of `check`; 2 is every command's wrong use.
constexpr int kCheckSound = 0, kCheckDamage = 1, kUsage = 2, kCheckNotWhole = 3;

void printUsage(std::ostream& out) {
    out << "usage:\n"
           "  dbftool create TABLE NAME:TYPE:WIDTH[:DEC]... [--overwrite]\n"
           "  dbftool create TABLE --layout FILE [--overwrite]\n"
           "  dbftool dump TABLE [--show-passwords]\n"
           "  dbftool stress TABLE --updates N --appends N [--id TEXT] [--keep FIELD] [--seed N] "
           "[--nosync]\n"
           "  dbftool index TABLE TAG=EXPR [--for COND] [--unique] [--descending] ...\n"
           "  dbftool check TABLE [--wait MS]\n"
           "  dbftool pack TABLE\n"
           "  dbftool session TABLE [--exclusive] [--readonly]\n"
           "exit status: 0 done; 1 failed; 2 wrong use. check: 0 every row checked and sound; 1 damage\n"
           "found (ERROR lines; REINDEX names the rows a re-index puts right), or the table could not be\n"
           "checked; 3 nothing wrong found, but not every row could be checked (a NOTE line names each\n"
           "row another program kept locked and was still changing over the wait, MS milliseconds,\n"
           "2000 by default): check again once it is free. A wrong row another program keeps locked\n"
           "and does not change over the wait is damage.\n";
}

int usage() {
    printUsage(std::cerr);
    return kUsage;
}

bool parseLong(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

// "NAME:C:30", "SALARY:N:10:2" (also with commas or blanks between the parts).
bool parseFieldSpec(std::string text, FieldDef& f, std::string& error) {
    for (char& c : text)
        if (c == ':' || c == ',' || c == '\t') c = ' ';
    std::istringstream in(text);
    std::string name, type, width, dec;
    in >> name >> type >> width >> dec;
    long w = 0, d = 0;
    if (name.empty() || type.size() != 1 || (!width.empty() && !parseLong(width, w)) ||
        (!dec.empty() && !parseLong(dec, d))) {
        error = "bad field '" + text + "' (NAME:TYPE:WIDTH[:DECIMALS])";
        return false;
    }
    f.name = name;
    f.type = type[0];
    f.width = static_cast<int>(w);
    f.decimals = static_cast<int>(d);
    return true;
}

int cmdCreate(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    CreateOptions options;
    std::vector<FieldDef> fields;
    std::string error;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--overwrite") {
            options.overwrite = true;
        } else if (args[i] == "--layout" && i + 1 < args.size()) {
            std::ifstream in(args[++i]);
            if (!in) {
                std::cerr << "dbftool: cannot read " << args[i] << "\n";
                return 1;
            }
            std::string line;
            while (std::getline(in, line)) {
                line = trim(line);
                if (line.empty() || line[0] == '#') continue;
                FieldDef f;
                if (!parseFieldSpec(line, f, error)) {
                    std::cerr << "dbftool: " << error << "\n";
                    return 1;
                }
                fields.push_back(f);
            }
        } else {
            FieldDef f;
            if (!parseFieldSpec(args[i], f, error)) {
                std::cerr << "dbftool: " << error << "\n";
                return 1;
            }
            fields.push_back(f);
        }
    }
    if (!Table::create(args[0], fields, &error, options)) {
        std::cerr << "dbftool: " << error << "\n";
        return 1;
    }
    return 0;
}

int cmdDump(const std::vector<std::string>& args) {
    DumpOptions options;
    std::vector<std::string> names;
    for (const std::string& a : args) {
        if (a == "--show-passwords")
            options.showPasswords = true;
        else
            names.push_back(a);
    }
    if (names.size() != 1) return usage();
    std::string error;
    if (!dumpTable(names[0], std::cout, &error, options)) {
        std::cerr << "dbftool: " << error << "\n";
        return 1;
    }
    return 0;
}

std::string randomText(std::mt19937& rng, int width) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::uniform_int_distribution<int> len(1, std::max(1, width));
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    std::string s(static_cast<size_t>(len(rng)), ' ');
    for (char& c : s)
        c = letters[pick(rng)];
    return s;
}

// Changes every field but the kept one: numbers count up by one (so the sum of a
// numeric field counts the updates), text and dates get random values, logicals flip.
bool changeRow(Table& t, std::mt19937& rng, int keep, bool fresh) {
    for (int i = 1; i <= t.fieldCount(); ++i) {
        if (i == keep) continue;
        const TableField* f = t.fieldInfo(i);
        bool good = true;
        switch (f->type) {
        case 'C':
            good = t.fieldPut(i, randomText(rng, f->width));
            break;
        case 'N':
        case 'F':
            if (!fresh) good = t.fieldPut(i, std::get<double>(t.fieldGet(i)) + 1);
            break;
        case 'D': {
            std::uniform_int_distribution<int> day(0, 20000);
            good = t.fieldPut(i, Date::fromYmd(1970, 1, 1) + day(rng));
            break;
        }
        case 'L':
            good = t.fieldPut(i, !std::get<bool>(t.fieldGet(i)));
            break;
        default:
            break;
        }
        if (!good) {
            std::cerr << "dbftool: " << t.errorText() << "\n";
            return false;
        }
    }
    return true;
}

int cmdStress(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    long updates = 0, appends = 0, seed = static_cast<long>(::getpid());
    std::string id = std::to_string(::getpid()), keepName;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--updates" && hasValue) {
            if (!parseLong(args[++i], updates) || updates < 0) return usage();
        } else if (a == "--appends" && hasValue) {
            if (!parseLong(args[++i], appends) || appends < 0) return usage();
        } else if (a == "--seed" && hasValue) {
            if (!parseLong(args[++i], seed)) return usage();
        } else if (a == "--id" && hasValue) {
            id = args[++i];
        } else if (a == "--keep" && hasValue) {
            keepName = args[++i];
        } else if (a == "--nosync") {
            tableSettings().hardCommit = false;
        } else {
            return usage();
        }
    }
    Table t;
    if (!t.open(args[0], {ShareMode::Shared, false})) {
        std::cerr << "dbftool: " << t.errorText() << "\n";
        return 1;
    }
    int keep = 0;
    if (!keepName.empty()) {
        keep = t.fieldPos(keepName);
        if (keep == 0) {
            std::cerr << "dbftool: no field " << keepName << "\n";
            return 1;
        }
    } else {
        for (int i = 1; i <= t.fieldCount() && keep == 0; ++i)
            if (t.fieldInfo(i)->type == 'C') keep = i;
    }
    std::mt19937 rng(static_cast<unsigned>(seed));
    long doneUpdates = 0, doneAppends = 0, lockFails = 0;
    while (doneUpdates < updates || doneAppends < appends) {
        const long rows = t.lastRec();
        bool doAppend = doneAppends < appends &&
                        (doneUpdates >= updates || rows == 0 ||
                         std::uniform_int_distribution<long>(0, updates + appends - 1)(rng) < appends);
        if (doAppend) {
            if (!t.append()) {
                std::cerr << "dbftool: append failed: " << t.errorText() << "\n";
                return 1;
            }
            ++doneAppends;
            if (keep > 0) t.fieldPut(keep, id + ":" + std::to_string(doneAppends));
            if (!changeRow(t, rng, keep, true)) return 1;
        } else {
            if (rows == 0) break;
            t.goTo(std::uniform_int_distribution<long>(1, rows)(rng));
            if (!t.rlock()) {
                if (++lockFails > 1000000) {
                    std::cerr << "dbftool: cannot get a row lock\n";
                    return 1;
                }
                continue;
            }
            if (!t.skip(0)) { // read the row again now that it is ours
                std::cerr << "dbftool: " << t.errorText() << "\n";
                return 1;
            }
            if (!changeRow(t, rng, keep, false)) return 1;
            ++doneUpdates;
        }
        if (!t.commit()) {
            std::cerr << "dbftool: commit failed: " << t.errorText() << "\n";
            return 1;
        }
        if (!t.unlock()) {
            std::cerr << "dbftool: unlock failed: " << t.errorText() << "\n";
            return 1;
        }
    }
    if (!t.close()) {
        std::cerr << "dbftool: " << t.errorText() << "\n";
        return 1;
    }
    std::cout << "stress updates=" << doneUpdates << " appends=" << doneAppends << " lockfails=" << lockFails
              << "\n";
    return 0;
}

struct TagRequest {
    std::string name, key, cond;
    bool unique = false, descending = false;
};

int cmdIndex(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage();
    std::vector<TagRequest> tags;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--for" && i + 1 < args.size() && !tags.empty()) {
            tags.back().cond = args[++i];
        } else if (a == "--unique" && !tags.empty()) {
            tags.back().unique = true;
        } else if (a == "--descending" && !tags.empty()) {
            tags.back().descending = true;
        } else if (auto eq = a.find('='); eq != std::string::npos && eq > 0 && a[0] != '-') {
            TagRequest r;
            r.name = a.substr(0, eq);
            r.key = a.substr(eq + 1);
            tags.push_back(r);
        } else {
            return usage();
        }
    }
    Table t;
    if (!t.open(args[0], {ShareMode::Exclusive, false})) {
        std::cerr << "dbftool: " << t.errorText() << "\n";
        return 1;
    }
    std::vector<Table::OrderRequest> orders;
    for (const TagRequest& r : tags)
        orders.push_back({r.name, r.key, r.cond, r.unique, r.descending});
    if (!t.createOrders(orders)) {
        std::cerr << "dbftool: " << t.errorText() << "\n";
        return 1;
    }
    if (!t.close()) {
        std::cerr << "dbftool: " << t.errorText() << "\n";
        return 1;
    }
    return 0;
}

int cmdCheck(const std::vector<std::string>& args) {
    long waitMs = kHeldRowWaitMs;
    if (args.size() == 3 && args[1] == "--wait") {
        if (!parseLong(args[2], waitMs) || waitMs < 0) return usage();
    } else if (args.size() != 1) {
        return usage();
    }
    Table t;
    if (!t.open(args[0], {ShareMode::Shared, true})) {
        std::cerr << "dbftool: " << t.errorText() << "\n";
        return kCheckDamage;
    }
    std::vector<std::string> problems;
    std::set<long> reindex;
    std::vector<std::string> notes;
    checkOpenTable(t, problems, &reindex, &notes, waitMs);
    if (!t.reindexNeeded().empty()) std::cerr << "dbftool: " << t.reindexNeeded() << "\n";
    for (const auto& p : problems)
        std::cout << "ERROR " << p << "\n";
    for (long r : reindex)
        std::cout << "REINDEX row " << r << "\n";
    for (const auto& n : notes)
        std::cout << "NOTE " << n << "\n";
    if (const std::string note = tableEndNote(t); !note.empty()) std::cout << "NOTE " << note << "\n";
    std::cout << "CHECK " << baseFileName(t.path()) << " rows=" << t.lastRec() << " tags=" << t.orderCount()
              << " errors=" << problems.size() << " unchecked=" << notes.size() << "\n";
    if (!problems.empty()) return kCheckDamage;
    return notes.empty() ? kCheckSound : kCheckNotWhole;
}

int cmdPack(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage();
    Table t;
    if (!t.open(args[0], {ShareMode::Exclusive, false}) || !t.pack()) {
        std::cerr << "dbftool: " << t.errorText() << "\n";
        return 1;
    }
    std::cout << "PACK " << baseFileName(t.path()) << " rows=" << t.lastRec() << "\n";
    return 0;
}

// One table opening driven line by line from standard input, so that tests can
// play a second workstation. Each command answers one line:
//   rlock N | lock N | flock | unlock | append | goto N | put FIELD TEXT | get FIELD
//   delete | recall | commit | order TAG | seek TEXT (answers the row found, 0 when none)
//   lastrec | recno | close | quit
int runSession(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    OpenOptions o;
    o.share = ShareMode::Shared;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--exclusive")
            o.share = ShareMode::Exclusive;
        else if (args[i] == "--readonly")
            o.readOnly = true;
        else
            return usage();
    }
    Table t;
    const bool opened = t.open(args[0], o);
    std::cout << "open " << (opened ? 1 : 0) << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, arg;
        in >> cmd;
        std::getline(in >> std::ws, arg);
        long n = 0;
        std::string answer;
        if (cmd == "rlock" && parseLong(arg, n)) {
            t.goTo(n);
            answer = t.rlock() ? "1" : "0";
        } else if (cmd == "lock" && parseLong(arg, n)) {
            answer = t.lockRecord(n) ? "1" : "0";
        } else if (cmd == "flock") {
            answer = t.flock() ? "1" : "0";
        } else if (cmd == "unlock") {
            answer = t.unlock() ? "1" : "0";
        } else if (cmd == "append") {
            answer = t.append() ? std::to_string(t.recNo()) : "0";
        } else if (cmd == "goto" && parseLong(arg, n)) {
            answer = t.goTo(n) ? "1" : "0";
        } else if (cmd == "put") {
            auto sp = arg.find(' ');
            std::string field = arg.substr(0, sp), text = sp == std::string::npos ? "" : arg.substr(sp + 1);
            answer = t.fieldPutBytes(t.fieldPos(field), text) ? "1" : "0";
        } else if (cmd == "get") {
            answer = t.fieldBytes(t.fieldPos(arg));
        } else if (cmd == "commit") {
            // 1: landed (on a refused flush the change is in the file all the same; the line
            // on standard error says the disk did not confirm it).
            answer = t.commit() ? "1" : "0";
            if (!t.unflushed().empty()) std::cerr << "dbftool: " << t.unflushed() << std::endl;
        } else if (cmd == "delete") {
            answer = t.deleteRecord() ? "1" : "0";
        } else if (cmd == "recall") {
            answer = t.recall() ? "1" : "0";
        } else if (cmd == "order") {
            answer = t.setOrder(arg) ? "1" : "0";
        } else if (cmd == "seek") {
            t.seek(arg);
            answer = t.found() ? std::to_string(t.recNo()) : "0";
        } else if (cmd == "lastrec") {
            answer = std::to_string(t.lastRec());
        } else if (cmd == "recno") {
            answer = std::to_string(t.recNo());
        } else if (cmd == "close") {
            answer = t.close() ? "1" : "0";
        } else if (cmd == "quit") {
            break;
        } else {
            answer = "?";
        }
        std::cout << answer << std::endl;
    }
    return 0;
}

int runCommand(const std::string& cmd, const std::vector<std::string>& args) {
    if (cmd == "create") return cmdCreate(args);
    if (cmd == "dump") return cmdDump(args);
    if (cmd == "stress") return cmdStress(args);
    if (cmd == "session") return runSession(args);
    if (cmd == "index") return cmdIndex(args);
    if (cmd == "check") return cmdCheck(args);
    if (cmd == "pack") return cmdPack(args);
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        printUsage(std::cout);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // A damaged file may show itself in the middle of any command: it ends
    // with the reason and a failure exit, never with an abort.
    try {
        return runCommand(cmd, args);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "dbftool: " << e.what() << "\n";
    } catch (...) {
        std::cout.flush();
        std::cerr << "dbftool: unexpected failure\n";
    }
    return 1;
}
