// Table openings as the program's windows make them, one after another, for counting what each
// costs on a file server:
//
//   openings [--remote] [--batch] <data-folder> [CLASS...]   (default: EMPSERVER HISTORY MESSAGESERVER)
//
// --remote runs the driver as on a network file system (no file mapped), as tablesteps does;
// --batch makes the openings one batch (a File::ListingScope over them all, as the start-up
// holds over its table steps).
// Each opening constructs the table class (shared, with its index, in its first order, at its
// first row, as a window's table is opened) and closes it again, outside any batch of openings.
// Output: one line per opening, `STEP open.<CLASS> rows=1 ms=<total> per_op_us=<x> calls=<n>`
// (`calls`: the calls the table layer made to the file system); with BENCH_MARK set, each
// opening is marked as the table steps mark theirs (an access() of /bench-mark/begin:<name> and
// /bench-mark/end:<name>), so that sshfs_calls.py or syscalls.py can count per opening.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/tables.h"
#include "platform/table/file.h"
#include "platform/table/table.h"

namespace {

bool markSteps = false;

void mark(const char* edge, const std::string& name) {
    if (!markSteps) return;
    const std::string path = std::string("/bench-mark/") + edge + ":" + name;
    (void)::access(path.c_str(), F_OK);
}

using Opener = std::function<bool()>;

template <class T> Opener opener() {
    return [] {
        auto t = std::make_unique<T>();
        const bool open = t->isOpen();
        if (!t->CLOSE()) return false;
        return open;
    };
}

Opener openerFor(const std::string& name) {
    using namespace tp::data;
    if (name == "EMPSERVER") return opener<EMPSERVER>();
    if (name == "HISTORY") return opener<HISTORY>();
    if (name == "MESSAGESERVER") return opener<MESSAGESERVER>();
    if (name == "DEPTSERVER") return opener<DEPTSERVER>();
    if (name == "STATCODE") return opener<STATCODE>();
    if (name == "CALENDAR") return opener<CALENDAR>();
    if (name == "BOOKINGSSERVER") return opener<BOOKINGSSERVER>();
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool batch = false;
    while (!args.empty() && (args[0] == "--remote" || args[0] == "--batch")) {
        if (args[0] == "--remote") tp::table::File::setTreatAsRemote(true);
        if (args[0] == "--batch") batch = true;
        args.erase(args.begin());
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: openings [--remote] [--batch] <data-folder> [CLASS...]\n");
        return 2;
    }
    markSteps = std::getenv("BENCH_MARK") != nullptr;
    tp::table::TableSettings& ts = tp::table::tableSettings();
    ts.exclusiveByDefault = false;
    ts.deletedHidden = true;
    std::string folder = args[0];
    if (folder.back() != '/') folder += '/';
    ts.searchPath = folder;
    std::vector<std::string> classes(args.begin() + 1, args.end());
    if (classes.empty()) classes = {"EMPSERVER", "HISTORY", "MESSAGESERVER"};
    long calls = 0;
    tp::table::File::setCallHook([&] { ++calls; });
    int rc = 0;
    std::optional<tp::table::File::ListingScope> scope;
    if (batch) scope.emplace();
    for (const std::string& name : classes) {
        const Opener open = openerFor(name);
        if (!open) {
            std::fprintf(stderr, "openings: no table class %s here\n", name.c_str());
            return 2;
        }
        const std::string step = "open." + name;
        const long before = calls;
        const auto start = std::chrono::steady_clock::now();
        mark("begin", step);
        const bool opened = open();
        mark("end", step);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("STEP %s rows=1 ms=%.1f per_op_us=%.1f calls=%ld\n", step.c_str(), ms, ms * 1000,
                    calls - before);
        if (!opened) {
            std::printf("CHECK %s FAIL\n", step.c_str());
            rc = 3;
        }
    }
    return rc;
}
