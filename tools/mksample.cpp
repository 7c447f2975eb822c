// mksample: writes the sample data folder that ships beside the program: the thirteen
// office tables and the three template tables, empty in their current layouts, the office
// tables indexed by the re-index, and one administrator who can log in.
//
//   mksample <folder>
//
// The administrator's password is read from the environment variable TP_ADMIN_PASSWORD:
// 1 to 12 printable characters without blanks, stored upper-cased, as the login compares it.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "admin/reindexer.h"
#include "data/datafolder.h"
#include "data/layouts.h"
#include "platform/runtime/text.h"
#include "platform/table/table.h"

namespace {

using tp::table::Table;

bool validPassword(const std::string& p) {
    if (p.empty() || p.size() > 12) return false;
    for (char c : p)
        if (c <= ' ' || c >= 127) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: mksample <folder>   (password in TP_ADMIN_PASSWORD)\n";
        return 2;
    }
    const std::string folder = argv[1];
    const char* env = std::getenv("TP_ADMIN_PASSWORD");
    const std::string password = env ? env : "";
    if (!validPassword(password)) {
        std::cerr << "mksample: TP_ADMIN_PASSWORD must be 1 to 12 printable characters without blanks\n";
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    auto& settings = tp::table::tableSettings();
    settings.searchPath = folder;
    settings.deletedHidden = true;

    std::string error;
    if (!tp::data::createOfficeTables(folder, true, &error)) {
        std::cerr << "mksample: " << error << "\n";
        return 1;
    }

    // The administrator: security level "1", in, no message checks.
    {
        Table emp;
        if (!emp.open(folder + "/Emp.dbf", {tp::table::ShareMode::Exclusive, false}) || !emp.append() ||
            !emp.fieldPut("NAME", std::string("Administrator")) ||
            !emp.fieldPut("NAME_ID", std::string("1001")) || !emp.fieldPut("STATUS", std::string("A ")) ||
            !emp.fieldPut("PASSWORD", tp::upper(password)) || !emp.fieldPut("OPTION1", std::string("0")) ||
            !emp.fieldPut("OPTION2", std::string("1")) || !emp.commit()) {
            std::cerr << "mksample: " << emp.errorText() << "\n";
            return 1;
        }
    }

    // The tags are made by the re-index, as everywhere else.
    const auto failures = tp::admin::reindexAll();
    for (const auto& f : failures)
        std::cerr << "mksample: " << f.table->fileName << ": " << f.reason << "\n";
    if (!failures.empty()) return 1;
    std::cout << "sample data folder " << folder << "\n";
    return 0;
}
