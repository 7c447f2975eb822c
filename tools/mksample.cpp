// mksample: writes the sample data folder that ships beside the program: the thirteen
// office tables and the three template tables, empty in their current layouts, the office
// tables indexed by the re-index, and one administrator who can log in.
//
//   mksample <folder>
//
// The administrator's password is read from the environment variable TP_ADMIN_PASSWORD
// (1 to 12 printable characters without blanks; stored upper-cased, as the login compares it), so that
// it does not show in the list of running processes.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "admin/reindexer.h"
#include "data/layouts.h"
#include "platform/runtime/text.h"
#include "platform/table/fieldspec.h"
#include "platform/table/table.h"

namespace {

using tp::table::Table;

std::vector<tp::table::FieldDef> fieldDefs(const tp::data::TableLayout& layout) {
    std::vector<tp::table::FieldDef> defs;
    for (const auto& f : layout.fields)
        defs.push_back({std::string(f.name), f.type, f.width, f.decimals});
    return defs;
}

bool validPassword(const std::string& p) {
    if (p.empty() || p.size() > 12) return false;
    for (char c : p)
        if (c <= ' ' || c >= 127) return false;
    return true;
}

// Removes a file of the folder whatever the case of its name.
void removeNoCase(const std::string& folder, const std::string& name) {
    const std::string found = tp::table::findNoCase(folder, name);
    std::error_code ec;
    if (!found.empty()) std::filesystem::remove(found, ec);
}

std::string stemOf(std::string_view file) {
    return std::string(file.substr(0, file.rfind('.')));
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
    auto make = [&](std::string_view fileName, const tp::data::TableLayout& layout) {
        removeNoCase(folder, std::string(fileName));
        removeNoCase(folder, stemOf(fileName) + ".CDX");
        if (!Table::create(folder + "/" + std::string(fileName), fieldDefs(layout), &error)) {
            std::cerr << "mksample: " << error << "\n";
            return false;
        }
        return true;
    };
    for (const auto& t : tp::data::officeTables())
        if (!make(t.fileName, t)) return 1;
    for (const auto& t : tp::data::templateTables())
        if (!make(t.fileName, *t.layout)) return 1;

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
