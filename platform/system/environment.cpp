#include "platform/system/environment.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/paths.h"

namespace tp::sys {

std::string environmentVariable(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::string(v) : std::string();
}

bool hasEnvironmentVariable(std::string_view name) {
    return std::getenv(std::string(name).c_str()) != nullptr;
}

std::string programFolder() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) {
            const std::string exe(buf.data(), static_cast<size_t>(n));
            return exe.find('/') == std::string::npos ? std::string() : folderOf(exe);
        }
        buf.resize(buf.size() * 2);
    }
}

std::string currentFolder() {
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
}

std::optional<DateTime> fileEntryTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    time_t t = st.st_mtime;
    struct tm local {};
    if (!::localtime_r(&t, &local)) return std::nullopt;
    DateTime dt;
    dt.date = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    dt.hour = local.tm_hour;
    dt.minute = local.tm_min;
    dt.second = local.tm_sec;
    return dt;
}

char pathSeparator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

} // namespace tp::sys
