// libFuzzer target: a table and its index from the input are opened, walked in
// every order, sought, checked, dumped and written. Every input must end in a
// result or a clear error; the sanitizers report anything else.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "tools/fuzz/table_fuzz_input.h"

using namespace tp::table;

namespace {

std::string folder() {
    static const std::string dir = [] {
        const char* base = std::getenv("TP_FUZZ_DIR");
        std::string d = std::string(base ? base : "/tmp") + "/tp-fuzz-" + std::to_string(::getpid());
        std::string cmd = "mkdir -p '" + d + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return d;
    }();
    return dir;
}

void put(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

void exercise(const std::string& path) {
    {
        Table t;
        if (!t.open(path, {ShareMode::Shared, true})) return;
        const long rows = t.lastRec();
        for (int order = 0; order <= t.orderCount(); ++order) {
            t.setOrder(order);
            long steps = 0;
            // A read refused in a damaged file ends the walk: it is an answer, not a fault.
            for (t.goTop(); !t.eof() && steps <= rows + 2 && t.skip();)
                ++steps;
            if (steps > rows + 1) std::abort(); // a walk that visits a row twice
            for (t.goBottom(); !t.bof() && steps-- > 0 && t.skip(-1);) {
            }
            t.seek(std::string("A"));
            t.seek(std::string(""), true);
        }
        std::vector<std::string> problems;
        checkOpenTable(t, problems);
        struct NullBuf : std::streambuf {
            int overflow(int c) override { return c; }
        } nb;
        std::ostream sink(&nb);
        try {
            dumpOpenTable(t, sink);
        } catch (const std::exception&) {
        }
    }
    Table t;
    if (!t.open(path, {ShareMode::Shared, false})) return;
    // A damaged input may refuse any change; what must never happen is a refusal that does not
    // say why, which a window would take for a change that landed.
    const auto looked = [&t](bool done) {
        if (!done && t.status() == Status::Ok) std::abort();
        return done;
    };
    int text = 0;
    for (int i = 1; i <= t.fieldCount() && text == 0; ++i)
        if (t.fieldInfo(i)->type == 'C') text = i;
    if (t.goTo(1) && t.rlock() && text > 0) {
        t.fieldPut(text, std::string("FUZZED"));
        looked(t.commit());
    }
    if (looked(t.append()) && text > 0) {
        t.fieldPut(text, std::string("NEW ROW"));
        looked(t.commit());
    }
    if (t.goTo(1) && t.rlock() && looked(t.deleteRecord())) looked(t.commit());
    looked(t.unlock());
    looked(t.close());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tableSettings().hardCommit = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view dbf, cdx;
    if (!tp::table::fuzz::unpackInput(data, size, dbf, cdx)) return 0;
    const std::string dir = folder();
    put(dir + "/F.DBF", dbf);
    put(dir + "/F.CDX", cdx);
    exercise(dir + "/F.DBF");
    return 0;
}
