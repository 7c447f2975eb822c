// mksample: writes a data folder: the thirteen office tables and the three template tables,
// empty in their current layouts, the office tables indexed by the re-index, and one
// administrator who can log in. The build writes the sample folder beside the program with it;
// an office's administrator writes the office's first data folder with it.
//
//   mksample [--replace] <folder>
//
// A folder that already holds tables is refused unless --replace is given: run by hand on an
// office's folder, it would otherwise empty every table.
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

constexpr const char* kAdminName = "Administrator";
constexpr const char* kAdminId = "1001";

bool validPassword(const std::string& p) {
    if (p.empty() || p.size() > 12) return false;
    for (char c : p)
        if (c <= ' ' || c >= 127) return false;
    return true;
}

// Whether the folder has a table file (".dbf" in any case).
bool holdsTables(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string ext = entry.path().extension().string();
        if (tp::upper(ext) == ".DBF") return true;
    }
    return false;
}

// Makes the folder and the folders above it that are missing. Those above it are made open to
// pass through for every account (rwxr-xr-x), whatever the umask: the office's accounts reach
// the data folder through them, and the rights recipe gives only the data folder itself to the
// office's group. The data folder gets the umask's mode until that recipe sets it.
bool makeFolders(const std::filesystem::path& folder, std::error_code& ec) {
    namespace fs = std::filesystem;
    fs::path target = fs::absolute(folder, ec).lexically_normal();
    if (ec) return false;
    if (!target.has_filename()) target = target.parent_path(); // a trailing separator
    fs::path at;
    for (const fs::path& part : target) {
        at /= part;
        if (fs::exists(at, ec)) continue;
        if (ec || !fs::create_directory(at, ec)) return false;
        if (at != target) {
            fs::permissions(at,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                            ec);
            if (ec) return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool replace = argc == 3 && std::string(argv[1]) == "--replace";
    if (argc != 2 && !replace) {
        std::cerr << "usage: mksample [--replace] <folder>   (password in TP_ADMIN_PASSWORD)\n";
        return 2;
    }
    const std::string folder = argv[argc - 1];
    const char* env = std::getenv("TP_ADMIN_PASSWORD");
    const std::string password = env ? env : "";
    if (password.empty()) {
        std::cerr << "mksample: TP_ADMIN_PASSWORD is not set: it gives the administrator's password "
                     "(1 to 12 printable characters without blanks)\n";
        return 2;
    }
    if (!validPassword(password)) {
        std::cerr << "mksample: TP_ADMIN_PASSWORD must be 1 to 12 printable characters without blanks\n";
        return 2;
    }
    std::error_code ec;
    if (!replace && holdsTables(folder)) {
        std::cerr << "mksample: " << folder
                  << " already holds tables; nothing was written (--replace empties them)\n";
        return 1;
    }
    if (!makeFolders(folder, ec)) {
        std::cerr << "mksample: the folder " << folder << " could not be made: " << ec.message() << "\n";
        return 1;
    }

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
            !emp.fieldPut("NAME", std::string(kAdminName)) ||
            !emp.fieldPut("NAME_ID", std::string(kAdminId)) || !emp.fieldPut("STATUS", std::string("A ")) ||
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
    std::cout << "data folder " << folder << ": " << tp::data::officeTables().size()
              << " tables, indexed, empty but for the administrator \"" << kAdminName << "\" (id " << kAdminId
              << ")\n";
    // The templates look like stray copies; an administrator who tidies them away loses the
    // conversion of older tables at start.
    std::cout << "templates, empty in the current layouts, from which the program converts an "
                 "older table at start (keep them in the folder):";
    const char* separator = " ";
    for (const auto& t : tp::data::templateTables()) {
        std::cout << separator << t.fileName << " for " << t.layout->fileName;
        separator = ", ";
    }
    std::cout << "\n";
    return 0;
}
