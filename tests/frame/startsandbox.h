#pragma once
// A temporary home for start-up tests: a scratch folder, the registry store and the user's
// data location inside it, and the test clock. Nothing of the real user's is touched.
#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/runtime/clock.h"
#include "tests/support/files.h"

namespace tp::test {

struct StartSandbox {
    std::string root;
    std::string config;
    std::string data;
    std::string previousFolder;

    StartSandbox() {
        char tmpl[] = "/tmp/tp-start-XXXXXX";
        root = ::mkdtemp(tmpl);
        config = root + "/config";
        data = root + "/userdata";
        std::filesystem::create_directories(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, QString::fromStdString(config));
        previousFolder = std::filesystem::current_path().string();
        tp::setClockOverride([] { return tp::DateTime{tp::Date::fromYmd(2026, 3, 14), 13, 5, 7}; });
    }
    ~StartSandbox() {
        tp::setClockOverride({});
        std::error_code ec;
        std::filesystem::current_path(previousFolder, ec);
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    StartSandbox(const StartSandbox&) = delete;
    StartSandbox& operator=(const StartSandbox&) = delete;

    std::string folder(const std::string& name) const {
        std::string path = root + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    // A folder that start-up takes as a data folder: it holds a table (an empty file of a
    // table's name is enough for the check; nothing here opens it).
    std::string dataFolder(const std::string& name) const {
        const std::string path = folder(name);
        std::ofstream(path + "/history.dbf");
        return path;
    }
    // The file holding the current user's registry values.
    std::string registryFile() const { return config + "/Tallyport/HKEY_CURRENT_USER.conf"; }
};

using tp::test::fileBytes;

inline void writeWholeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace tp::test
