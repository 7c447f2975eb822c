#pragma once
// Test helpers: a temporary folder, a settings location inside it, files, and
// second processes.
#include <QSettings>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tp::testing {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/tp-system-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Points every settings store of this process, and of the processes it starts,
// into a temporary folder: the real user's settings are never touched.
struct SettingsSandbox : TempDir {
    std::string user = file("user-config");
    std::string system = file("system-config");
    SettingsSandbox() {
        ::setenv("XDG_CONFIG_HOME", user.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(user));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, QString::fromStdString(system));
    }
    // The file in which the current user's registry values are kept.
    std::string currentUserFile() const { return user + "/Tallyport/HKEY_CURRENT_USER.conf"; }
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Starts a program; its standard output goes to `outFile` when one is given.
inline pid_t startProcess(const std::vector<std::string>& args, const std::string& outFile = {}) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!outFile.empty()) {
            int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::close(fd);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit code, or -1 when the process did not end normally.
inline int waitProcess(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProcessResult {
    int exitCode;
    std::string output;
};

inline ProcessResult runProcess(const std::vector<std::string>& args, const std::string& scratchDir) {
    std::string out = scratchDir + "/process-output";
    int rc = waitProcess(startProcess(args, out));
    return {rc, readFile(out)};
}

} // namespace tp::testing
