#include "frame/serverclock.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/options.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"

namespace tp {

namespace {

bool isFourDigits(std::string_view id) {
    if (id.size() != 4) return false;
    for (char c : id)
        if (c < '0' || c > '9') return false;
    return true;
}

// A probe name that no other probe, of this or another workstation, uses at the same time.
std::string uniqueProbeName(std::string_view nameId) {
    std::string prefix = isFourDigits(nameId) ? std::string(nameId) : std::string("CLOCK");
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "-%08llX%08X",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64() & 0xffffffffu),
                  static_cast<unsigned>(::getpid()));
    return prefix + suffix + ".XML";
}

} // namespace

// ---- XML ---------------------------------------------------------------------------------------

XML::XML(std::string fileName) {
    if (!fileName.empty()) FILENAME = std::move(fileName);
}

XML::~XML() {
    CLOSEFILE();
}

XML& XML::CREATEFILE(std::string fileName) {
    CLOSEFILE();
    if (fileName.empty()) {
        DateTime now = clockNow();
        fileName = std::to_string(now.hour * 3600 + now.minute * 60 + now.second) + ".XML";
    }
    FILENAME = std::move(fileName);
    NHANDLE = ::open(FILENAME.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return *this;
}

bool XML::createNew(const std::string& fileName) {
    CLOSEFILE();
    FILENAME = fileName;
    NHANDLE = ::open(FILENAME.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return NHANDLE >= 0;
}

void XML::writeLine(std::string_view line) {
    if (NHANDLE < 0) return;
    std::string text(line);
    text += "\r\n";
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(NHANDLE, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

XML& XML::STARTXMLWRITE() {
    writeLine("<?xml version=\"1.0\"?>");
    writeLine("<record>");
    return *this;
}

XML& XML::WRITETAG(std::string_view tag, std::optional<std::string_view> value) {
    std::string name = upper(tag);
    std::string text = value ? trim(*value) : std::string();
    writeLine("<" + name + ">" + text + "</" + name + ">");
    return *this;
}

XML& XML::WRITETAG(std::string_view tag, const Date& value) {
    return WRITETAG(tag, std::optional<std::string_view>(DTOC(value)));
}

XML& XML::ENDXMLWRITE() {
    writeLine("</record>");
    return *this;
}

XML& XML::CLOSEFILE() {
    if (NHANDLE >= 0) ::close(NHANDLE);
    NHANDLE = -1;
    return *this;
}

XML& XML::LOADFILE(std::string fileName) {
    FILENAME = std::move(fileName);
    std::ifstream in(FILENAME, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    FILECONTENTS = text.str();
    return *this;
}

std::string XML::GETTAG(std::string_view tag) const {
    const std::string name = upper(tag);
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    size_t at = FILECONTENTS.find(open);
    if (at == std::string::npos) return " ";
    size_t start = at + open.size();
    size_t end = FILECONTENTS.find(close);
    if (end == std::string::npos || end <= start) return " ";
    std::string value = trim(std::string_view(FILECONTENTS).substr(start, end - start));
    return value.empty() ? " " : value;
}

// ---- SERVERDATETIME ----------------------------------------------------------------------------

SERVERDATETIME::SERVERDATETIME(std::string_view nameId) {
    probe(nameId, programOptions().DataPath);
}

SERVERDATETIME::SERVERDATETIME(std::string_view nameId, const std::string& folder) {
    probe(nameId, folder);
}

void SERVERDATETIME::probe(std::string_view nameId, const std::string& folder) {
    const DateTime now = clockNow();
    std::optional<struct timespec> stamp;

    // A name of our own, created afresh: a file or link planted under it is never written
    // through, and no other workstation's probe is read or erased.
    XML writer;
    std::string path;
    for (int attempt = 0; attempt < 4 && writer.handle() < 0; ++attempt) {
        path = folder + uniqueProbeName(nameId);
        if (!writer.createNew(path) && errno != EEXIST) break;
    }
    if (writer.handle() >= 0) {
        writer.STARTXMLWRITE()
            .WRITETAG("NAME_ID", std::optional<std::string_view>(nameId))
            .WRITETAG("STATUS_DATE", now.date)
            .WRITETAG("STATUS_TIME",
                      std::optional<std::string_view>(timeHHMMSS(now.hour, now.minute, now.second)));
        writer.ENDXMLWRITE();
        // The stamp of our own file, taken through its descriptor after the data reached the
        // file server.
        struct stat st {};
        if (::fsync(writer.handle()) == 0 && ::fstat(writer.handle(), &st) == 0) stamp = st.st_mtim;
        writer.CLOSEFILE();
        ::unlink(path.c_str());
    }

    struct tm local {};
    if (stamp && ::localtime_r(&stamp->tv_sec, &local)) {
        CURRENTDATE = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        CURRENTTIME = timeHHMM(local.tm_hour, local.tm_min);
        fromServer_ = !CURRENTDATE.isEmpty();
    }
    if (!fromServer_) {
        CURRENTDATE = now.date;
        CURRENTTIME = timeHHMM(now.hour, now.minute);
    }
}

} // namespace tp
