#include "frame/startupcheck.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <iostream>
#include <memory>
#include <pwd.h>
#include <span>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "data/factory.h"
#include "data/layouts.h"
#include "frame/helpers.h"
#include "frame/rebar.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/table/cdx.h"
#include "platform/table/dbserver.h"
#include "platform/table/fieldspec.h"
#include "resources/menus/ids.h"

namespace tp {

namespace {

GuardedOpen* activeGuard = nullptr;
bool handlerInstalled = false;
std::ostream* handlerStream = nullptr;

// A folder as it is named to the user and the system: without the separator that ends it
// (the current folder when empty).
std::string folderName(const std::string& folder) {
    std::string f = folder.empty() ? std::string(".") : folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return f;
}

// Every failed open comes here: to the guarded open that is running, else to the program's
// report.
table::OpenErrorAnswer onOpenError(const std::string& file, table::Status status, const std::string& text);

// Whether an X server answers on a local display (":0", ":1.0", "unix:2"): its socket, abstract
// or in /tmp/.X11-unix, takes a connection. A display on another host is taken as served.
// Whether a program listening on the Unix socket at `name` (in the abstract namespace, or a
// file) takes a connection.
bool socketServed(const std::string& name, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (name.size() + offset >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

bool x11DisplayServed(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix" && host.rfind('/', 0) != 0) return true;
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    // A display given as a socket's path (launchd's "/private/tmp/...:0") is that path.
    const std::string path = host.rfind('/', 0) == 0 ? display : "/tmp/.X11-unix/X" + number;
    return socketServed(path, true) || socketServed(path, false);
}

// The Wayland display's socket is the path WAYLAND_DISPLAY gives, or that name in the
// session's XDG_RUNTIME_DIR; a socket the session handed over (WAYLAND_SOCKET) is taken as
// served.
bool waylandDisplayServed(const std::string& display) {
    if (!sys::environmentVariable("WAYLAND_SOCKET").empty()) return true;
    if (display.rfind('/', 0) == 0) return socketServed(display, false);
    const std::string runtime = sys::environmentVariable("XDG_RUNTIME_DIR");
    return !runtime.empty() && socketServed(runtime + "/" + display, false);
}

} // namespace

std::string tableFolder() {
    return table::tableSettings().searchPath;
}

std::string dataFolderProblem(const std::string& folder) {
    const std::string path = folderName(folder);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "the folder does not exist";
        return std::string("the folder cannot be reached: ") + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "this is a file, not a folder";
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::string("the folder cannot be read: ") + std::strerror(errno);
    bool empty = true;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    if (empty) return "the folder is empty";
    for (const data::TableLayout& t : data::officeTables())
        if (!table::findNoCase(path, std::string(t.fileName)).empty()) return {};
    return "the folder holds none of the Tallyport tables (such as history.dbf and Emp.dbf)";
}

StartupCause dataFolderCause(const std::string& folder) {
    const std::string path = folderName(folder);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == EACCES ? StartupCause::NoRights : StartupCause::DataFolder;
    if (S_ISDIR(st.st_mode) && ::access(path.c_str(), R_OK | X_OK) != 0 && errno == EACCES)
        return StartupCause::NoRights;
    return StartupCause::DataFolder;
}

std::string accountName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    return "uid " + std::to_string(::geteuid());
}

namespace {

// Whether this account may read and write `path` (a folder: also pass through it).
bool mayUse(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno != EACCES;
    return ::access(path.c_str(), S_ISDIR(st.st_mode) ? R_OK | W_OK | X_OK : R_OK | W_OK) == 0;
}

// Of a table file, its index files and its folder, the first this account may not use: a
// table opens with its index, and writes journals beside it.
std::string firstUnusable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return path;
    std::vector<std::string> candidates{path};
    for (const std::string& index : table::indexFilesBeside(path))
        candidates.push_back(index);
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        candidates.push_back(slash == 0 ? std::string("/") : path.substr(0, slash));
    for (const std::string& c : candidates)
        if (!mayUse(c)) return c;
    return path;
}

} // namespace

// The folder that holds a file.
std::string folderOf(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

// The name of a group, or its number where it has none.
std::string groupName(gid_t gid) {
    if (const group* g = ::getgrgid(gid); g && g->gr_name) return g->gr_name;
    return std::to_string(gid);
}

// Whether the running program has the rights of the group: whether the account was in it when
// it logged in.
bool programInGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) !=
           groups.begin() + std::max(got, 0);
}

// Whether the system's list of groups puts the account in the group now.
bool accountListedInGroup(gid_t gid) {
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw || !pw->pw_name) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// What gives this account the rights it lacks on `at` (whose status is `st`) in the data
// folder `folder`: the office's accounts share the folder through its group, so the advice
// names that group, and whether the account must be put in it, must log in again to have its
// rights, or whether the group itself lacks them on the file or folder.
QString officeGroupAdvice(const std::string& at, const struct stat& st, const std::string& folder) {
    const QString account = QString::fromStdString(accountName());
    const QString commands =
        QStringLiteral("chgrp -R %1 %2; chmod 2770 %2; find %2 -type f -exec chmod 660 {} +");
    struct stat folderStat {};
    if (st.st_uid == ::geteuid() || ::stat(folder.c_str(), &folderStat) != 0)
        return QStringLiteral(
            "Every workstation's account must be able to read and write every file of the data "
            "folder and to make, rename and remove files in it: have the folder's owner give this "
            "account those rights, then start Tallyport again.");
    const QString group = QString::fromStdString(groupName(folderStat.st_gid));
    const QString path = QString::fromStdString(folder);
    if (folderStat.st_gid == 0)
        return QStringLiteral("The data folder ") + path +
               QStringLiteral(
                   " belongs to the group root: the office's accounts share it through a group of their "
                   "own. Have the administrator give the folder and every file in it the office's group, "
                   "group-writable, as root where the folder lies (the path is the one this computer "
                   "reaches it by): ") +
               commands.arg(QStringLiteral("<group>"), path) +
               QStringLiteral(", and put every workstation's account in that group; an account has a "
                              "group's rights from its next login.");
    if (programInGroup(folderStat.st_gid))
        return QStringLiteral("The account is in the data folder's group, ") + group +
               QStringLiteral(", but ") + QString::fromStdString(at) +
               QStringLiteral(" does not give that group read and write rights (a file copied in by "
                              "hand keeps its copier's group and mode). Have the administrator give the "
                              "group its rights on the whole folder again, as root where the folder lies "
                              "(the path is the one this computer reaches it by): ") +
               commands.arg(group, path) + QStringLiteral(", then start Tallyport again.");
    if (accountListedInGroup(folderStat.st_gid))
        return QStringLiteral("The account ") + account +
               QStringLiteral(" was put in the data folder's group, ") + group +
               QStringLiteral(", after it logged in: an account has a group's rights from its next "
                              "login on. Log out and in again, then start Tallyport again.");
    return QStringLiteral("The office's accounts share the data folder through its group, ") + group +
           QStringLiteral(": have the administrator put the account ") + account +
           QStringLiteral(" in that group, as root: usermod -a -G ") + group + QStringLiteral(" ") + account +
           QStringLiteral(". An account has a group's rights from its next login on: log out and in "
                          "again after that, then start Tallyport again.");
}

QString missingRightsText(const std::string& path) {
    // The nearest folder on the way that this account may not pass stops everything below it.
    const std::string named = firstUnusable(path);
    std::string at = named;
    struct stat st {};
    while (::stat(at.c_str(), &st) != 0 && errno == EACCES) {
        const size_t slash = at.find_last_of('/', at.size() > 1 ? at.size() - 2 : 0);
        if (slash == std::string::npos || slash == 0) break;
        at.resize(slash);
    }
    const QString account = QString::fromStdString(accountName());
    if (at != named) {
        // A folder above the data folder: the account needs only to pass through it, not to
        // read or write it.
        return QStringLiteral("The account ") + account +
               QStringLiteral(" may not pass through the folder ") + QString::fromStdString(at) +
               QStringLiteral(" (its search right, x) on the way to ") + QString::fromStdString(path) +
               QStringLiteral(". Every workstation's account must be able to pass through each folder above "
                              "the data folder: have that folder's owner give this account (or its group, "
                              "or every account) that right, then start Tallyport again.");
    }
    const bool folder = S_ISDIR(st.st_mode);
    // What is missing, in the words of what the account would do: a folder is read (listed),
    // written (files made in it) and passed through; a file read and written.
    QStringList lacks;
    if (::access(at.c_str(), R_OK) != 0) lacks << QStringLiteral("read");
    if (::access(at.c_str(), W_OK) != 0) lacks << QStringLiteral("write");
    if (folder && ::access(at.c_str(), X_OK) != 0) lacks << QStringLiteral("pass through");
    QString right = lacks.isEmpty() ? QStringLiteral("read or write") : lacks.takeLast();
    if (!lacks.isEmpty()) right = lacks.join(QStringLiteral(", ")) + QStringLiteral(" and ") + right;
    return QStringLiteral("The account ") + account + QStringLiteral(" may not ") + right +
           (folder ? QStringLiteral(" the folder ") : QStringLiteral(" the file ")) +
           QString::fromStdString(at) + QStringLiteral(". ") +
           officeGroupAdvice(at, st, folder ? at : folderOf(at));
}

std::string folderWriteProblem(const std::string& folder) {
    if (::access(folderName(folder).c_str(), W_OK | X_OK) == 0) return {};
    return std::strerror(errno);
}

std::string indexModeFolderText(const std::string& folder, const std::string& why) {
    return "nothing was re-indexed: the data folder " + folderName(folder) + " cannot be written (" + why +
           ")";
}

QString startupErrorDetails(const std::string& folder, const std::string& problem) {
    return QStringLiteral("\r\n \r\nData folder tried: ") + QString::fromStdString(folder) +
           QStringLiteral("\r\nProblem: ") + QString::fromStdString(problem);
}

QString startupErrorHeading(const QString& what) {
    return QStringLiteral("An error has occurred when attempting to open ") + what;
}

namespace {

// The folder as it goes after -D in a command the user can paste: without a trailing
// separator, in single quotes where the shell would split or read it.
QString folderArgument(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    const bool plain =
        !f.empty() && f.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+,:@") == std::string::npos;
    if (plain) return QString::fromStdString(f);
    std::string quoted = "'";
    for (char c : f)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return QString::fromStdString(quoted + "'");
}

// What to do about each cause. Lines end with CR LF: the message box breaks lines there.
QString adviceFor(StartupCause cause, const std::string& folder) {
    const QString indent = QStringLiteral("             ");
    switch (cause) {
    case StartupCause::DataFolder: {
        // Started from the desktop menu, the user typed no -D: the entry holds it.
        const std::string entry = desktopEntryPath();
        return QStringLiteral("Most likely Tallyport was not started on its data folder: it uses the folder "
                              "given after -D, and without -D the folder it was started in.\r\n \r\n"
                              "Started from a command line, give the folder that holds the Tallyport "
                              "tables after -D, as in\r\n \r\n") +
               indent +
               QStringLiteral("tallyport -D /path/to/the/data/folder\r\n \r\n"
                              "Started from the desktop menu, the menu's entry (") +
               (entry.empty() ? QStringLiteral("tallyport.desktop in the share/applications folder of the "
                                               "installed program")
                              : QString::fromStdString(entry)) +
               QStringLiteral(") names the folder after -D in its Exec line, or starts Tallyport in the "
                              "home folder without one. The administrator sets that folder when "
                              "installing Tallyport (TP_DATA_FOLDER, then the install again).\r\n \r\n"
                              "Then start Tallyport again.");
    }
    case StartupCause::Index:
        return QStringLiteral("The re-index rebuilds the indexes. Run it while no workstation has the tables "
                              "open:\r\n \r\n") +
               indent + QStringLiteral("tallyport -D ") + folderArgument(folder) +
               QStringLiteral(" INDEX\r\n \r\nthen start Tallyport again.");
    case StartupCause::InUse:
        return QStringLiteral(
            "Another workstation or program holds the table for itself (a re-index, a table "
            "conversion, a backup). Wait until it is done, or close it, then start Tallyport "
            "again.");
    case StartupCause::NotWritable:
        return QStringLiteral(
            "Tallyport writes to its tables: the data folder and its files must be writable (the "
            "folder may be mounted read-only). Have that changed, then start Tallyport again.");
    case StartupCause::NoRights:
        break; // needs the path: see startupErrorText
    case StartupCause::Other:
        break;
    }
    return QStringLiteral("Please make the appropriate changes and then try starting Tallyport again.");
}

} // namespace

QString startupErrorText(const QString& what, const std::string& problem, StartupCause cause,
                         const std::string& folder, const std::string& path) {
    QString why = QString::fromStdString(problem).trimmed();
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return startupErrorHeading(what) + QStringLiteral(": ") + why + QStringLiteral(".\r\n \r\n") +
           (cause == StartupCause::NoRights ? missingRightsText(path.empty() ? folderName(folder) : path)
                                            : adviceFor(cause, folder)) +
           QStringLiteral("\r\n \r\nData folder tried: ") + QString::fromStdString(folder);
}

std::string desktopProblem(const std::string& platform, PlatformNamedBy namedBy, const std::string& display,
                           const std::string& waylandDisplay) {
    const std::string indexMode = ": the board needs an X11 or Wayland display. Index mode needs none: "
                                  "tallyport -D <folder> INDEX";
    if (platform.empty() && display.empty() && waylandDisplay.empty())
        return "no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)" + indexMode;
    // Left to itself, Qt tries Wayland first where WAYLAND_DISPLAY is set, then X11.
    const std::string tried = !platform.empty() ? platform : waylandDisplay.empty() ? "xcb" : "wayland;xcb";
    // The platforms in the order Qt tries them; the first that can start is taken.
    std::string missing;
    const auto add = [&missing](const std::string& why) { missing += (missing.empty() ? "" : "; ") + why; };
    size_t from = 0;
    while (from <= tried.size()) {
        const size_t end = std::min(tried.find(';', from), tried.size());
        const std::string entry = tried.substr(from, end - from);
        const std::string name = lower(trim(entry.substr(0, entry.find(':'))));
        from = end + 1;
        if (name.empty()) continue;
        if (name == "xcb") {
            if (display.empty())
                add("DISPLAY is not set");
            else if (!x11DisplayServed(display))
                add("nothing serves the X11 display " + display + " that DISPLAY names");
            else
                return {};
            continue;
        }
        if (name.rfind("wayland", 0) == 0) {
            if (waylandDisplay.empty())
                add("WAYLAND_DISPLAY is not set");
            else if (!waylandDisplayServed(waylandDisplay))
                add("nothing serves the Wayland display " + waylandDisplay + " that WAYLAND_DISPLAY names");
            else
                return {};
            continue;
        }
        return {}; // a platform that needs no display session (offscreen, vnc, eglfs, ...)
    }
    if (missing.empty()) return {};
    if (platform.empty()) return "no desktop session (" + missing + ")" + indexMode;
    const std::string named =
        namedBy == PlatformNamedBy::Argument ? "-platform " + platform : "QT_QPA_PLATFORM=" + platform;
    return "no desktop session (" + named + ", but " + missing + ")" + indexMode;
}

std::string oneLine(const QString& text) {
    QString out;
    for (const QString& part : text.split(QLatin1Char('\n'))) {
        const QString line = part.simplified();
        if (line.isEmpty()) continue;
        if (!out.isEmpty()) {
            if (line.front().isUpper() && !QStringLiteral(".:!?;,").contains(out.back()))
                out += QLatin1Char('.');
            out += QLatin1Char(' ');
        }
        out += line;
    }
    return out.toStdString();
}

std::string desktopEntryPath() {
    const std::string program = sys::programFolder();
    if (program.empty()) return {};
    // <prefix>/lib/tallyport: the entry is <prefix>/share/applications/tallyport.desktop.
    const QFileInfo entry(QString::fromStdString(program) +
                          QStringLiteral("/../../share/applications/tallyport.desktop"));
    if (!entry.exists()) return {};
    return entry.canonicalFilePath().toStdString();
}

std::optional<std::string> desktopEntryDataFolder(const std::string& entryPath) {
    QFile file(QString::fromStdString(entryPath));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::string value;
    while (!file.atEnd()) {
        const std::string line = file.readLine().toStdString();
        if (line.rfind("Exec=", 0) == 0) {
            value = line.substr(5);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                value.pop_back();
            break;
        }
    }
    // The escapes of the file's string values first, then the line's own quoting of arguments
    // (in double quotes a backslash takes the next character as it is; "%%" is one "%").
    std::string exec;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            c = value[++i];
            c = c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        exec += c;
    }
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size())
                current += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == ' ') {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            if (c == '"')
                quoted = true;
            else
                current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(current);
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-D" || arguments[i] == "-d") {
            std::string folder;
            for (size_t at = 0; at < arguments[i + 1].size(); ++at) {
                folder += arguments[i + 1][at];
                if (arguments[i + 1][at] == '%' && at + 1 < arguments[i + 1].size() &&
                    arguments[i + 1][at + 1] == '%')
                    ++at;
            }
            return folder;
        }
    return std::string();
}

void reportStartupError(QWidget* owner, const QString& text, std::ostream* indexModeLog) {
    std::ostream& out = indexModeLog ? *indexModeLog : std::cerr;
    out << "tallyport: " << oneLine(text) << std::endl;
    if (!indexModeLog) ERROR(owner, text);
}

QString openFailureText(const OpenFailure& failure) {
    // The program goes on: advice to start it again would not fit.
    const QString file = QFileInfo(QString::fromStdString(failure.file)).fileName();
    return QStringLiteral("The table ") + (file.isEmpty() ? QStringLiteral("(unnamed)") : file) +
           QStringLiteral(" could not be opened. Tallyport goes on without it: what needs that table "
                          "stays empty or unavailable until it can be opened.") +
           (failure.status == table::Status::AccessDenied
                ? QStringLiteral("\r\n \r\n") + missingRightsText(failure.file)
                : QString()) +
           startupErrorDetails(tableFolder(), failure.text);
}

StartupCause causeOf(const OpenFailure& failure) {
    switch (failure.status) {
    case table::Status::NotFound:
        return StartupCause::DataFolder;
    case table::Status::InUse:
        return StartupCause::InUse;
    case table::Status::BadIndex:
        return StartupCause::Index;
    case table::Status::AccessDenied:
        return StartupCause::NoRights;
    case table::Status::ReadOnly:
        return StartupCause::NotWritable;
    default:
        return StartupCause::Other;
    }
}

std::vector<std::string> missingIndexes() {
    MissingIndexCheck check;
    while (!check.step()) {
    }
    return check.lines();
}

OpenedTables::OpenedTables(std::vector<std::string> wanted) : wanted_(std::move(wanted)) {}

OpenedTables::~OpenedTables() {
    closeAll();
}

bool OpenedTables::wanted(std::string_view className) const {
    return std::find(wanted_.begin(), wanted_.end(), className) != wanted_.end();
}

void OpenedTables::keep(std::unique_ptr<data::OfficeServer> server) {
    if (!server || !server->isOpen()) return;
    const std::string className(server->layout().className);
    const bool noted = std::any_of(openings_.begin(), openings_.end(),
                                   [&](const Opening& o) { return o.className == className; });
    if (!noted) openings_.push_back({className, server->INDEXORD(), server->RECNO()});
    kept_.push_back(std::move(server));
}

void OpenedTables::keepFailed(std::unique_ptr<data::OfficeServer> server) {
    if (server) failed_.push_back(std::move(server));
}

std::unique_ptr<data::OfficeServer> OpenedTables::take(std::string_view className) {
    auto ofClass = [&](const auto& server) { return server->layout().className == className; };
    const auto it = std::find_if(kept_.begin(), kept_.end(), ofClass);
    if (it == kept_.end()) {
        const auto failed = std::find_if(failed_.begin(), failed_.end(), ofClass);
        if (failed == failed_.end()) return nullptr;
        std::unique_ptr<data::OfficeServer> server = std::move(*failed);
        failed_.erase(failed);
        return server;
    }
    std::unique_ptr<data::OfficeServer> server = std::move(*it);
    kept_.erase(it);
    // Closed meanwhile (every table closes before a re-index): its user opens it anew.
    if (!server->isOpen()) return nullptr;
    // Handed over as a new opening would be: a user of it before (the login) may have moved it.
    for (const Opening& o : openings_) {
        if (o.className != className) continue;
        if (server->INDEXORD() != o.order || server->RECNO() != o.record) {
            server->SETORDER(o.order);
            server->GOTOP();
        }
    }
    return server;
}

void OpenedTables::closeAll() {
    // Kept for the start's readings: whoever wrote through one committed and looked at it.
    for (const auto& server : kept_)
        (void)server->CLOSE();
    kept_.clear();
    failed_.clear();
}

bool MissingIndexCheck::step() {
    const std::span<const data::TableLayout> tables = data::officeTables();
    if (next_ >= tables.size()) return true;
    const data::TableLayout& layout = tables[next_++];
    std::unique_ptr<data::OfficeServer> server = opened_ ? opened_->take(layout.className) : nullptr;
    if (!server) {
        GuardedOpen guard; // a table that cannot be opened is reported where it is used
        server = data::makeServer(layout.className);
        // ... and, when this account lacks the rights, at start as well: a table the office's
        // group may read but not write would otherwise go unnoticed until someone needs it.
        if (guard.failure() && guard.failure()->status == table::Status::AccessDenied)
            unusable_.push_back(*guard.failure());
    }
    if (!server || !server->isOpen()) return next_ >= tables.size();
    // What the start's later steps use stays open for them, whatever this check finds.
    struct KeepWanted {
        OpenedTables* opened;
        std::unique_ptr<data::OfficeServer>& server;
        ~KeepWanted() {
            if (opened && opened->wanted(server->layout().className)) opened->keep(std::move(server));
        }
    } keepWanted{opened_, server};
    table::Table& t = server->table();
    const std::string file = table::baseFileName(t.path());
    if (!t.reindexNeeded().empty()) return next_ >= tables.size();
    // The index named as it stands in the folder, or as the re-index will write it.
    if (!t.hasIndex()) {
        lines_.push_back(file + ": no index file " + table::baseFileName(table::indexFileFor(t.path())));
        return next_ >= tables.size();
    }
    std::vector<std::string> absent;
    for (const data::TagLayout& tag : layout.tags) {
        bool found = false;
        for (int n = 1; n <= t.orderCount() && !found; ++n)
            found = equalsNoCase(t.orderName(n), tag.name);
        if (!found) absent.emplace_back(tag.name);
    }
    if (!absent.empty()) {
        std::string names;
        for (const std::string& a : absent)
            names += (names.empty() ? "" : ", ") + a;
        lines_.push_back(file + ": index " + table::baseFileName(t.index()->path()) + " has no tag" +
                         (absent.size() > 1 ? "s " : " ") + names);
    }
    return next_ >= tables.size();
}

QString unusableTablesText(const std::vector<OpenFailure>& failures) {
    QString list;
    for (const OpenFailure& f : failures)
        list += QStringLiteral("      ") + QFileInfo(QString::fromStdString(f.file)).fileName() +
                QStringLiteral("\r\n");
    return QStringLiteral("This account may not use these tables, so what needs them stays empty or "
                          "unavailable:\r\n \r\n") +
           list + QStringLiteral(" \r\n") +
           (failures.empty() ? QString() : missingRightsText(failures.front().file)) +
           startupErrorDetails(tableFolder(), failures.empty() ? std::string() : failures.front().text);
}

QString missingIndexesText(const std::vector<std::string>& lines, const std::string& folder) {
    QString list;
    for (const std::string& line : lines)
        list += QStringLiteral("      ") + QString::fromStdString(line) + QStringLiteral("\r\n");
    return QStringLiteral("These indexes are missing or incomplete:\r\n \r\n") + list +
           QStringLiteral(
               " \r\nWhat reads through them (lists, searches, reports) fails or stays empty until the "
               "re-index has rebuilt them: ") +
           toolbarCommandPath(cmd::ReindexFiles) +
           QStringLiteral(", or\r\n \r\n"
                          "             tallyport -D ") +
           folderArgument(folder) +
           QStringLiteral(" INDEX\r\n \r\nwhile no other workstation has the tables open.");
}

GuardedOpen::GuardedOpen() : previous_(activeGuard) {
    activeGuard = this;
    table::setOpenErrorHandler(onOpenError);
}

GuardedOpen::~GuardedOpen() {
    activeGuard = previous_;
    if (!activeGuard && !handlerInstalled) table::setOpenErrorHandler({});
}

void installOpenErrorHandler(std::ostream* indexModeLog) {
    handlerInstalled = true;
    handlerStream = indexModeLog;
    table::setOpenErrorHandler(onOpenError);
    // An index named for the re-index is told once: a line on standard error, and on the
    // screen once the code that opened the table is done (it may hold a lock of another).
    table::setReindexNoticeHandler([](const std::string& text) {
        (handlerStream ? *handlerStream : std::cerr) << "tallyport: " << text << std::endl;
        if (handlerStream) return;
        const QString shown =
            QString::fromStdString(text) + QStringLiteral("\r\n \r\nThe re-index runs from ") +
            toolbarCommandPath(cmd::ReindexFiles) + QStringLiteral(", or with INDEX on the command line.");
        QTimer::singleShot(0, qApp, [shown] { ERROR(QApplication::activeWindow(), shown); });
    });
    // A change in the file whose flush the file server refused landed: its window goes on as
    // for any change that did (the history row follows its status change; nothing is taken
    // back), and the user is told, once the code that changed the table is done (it may hold a
    // lock), that it is not to be made again. Refusals close together make one box.
    table::setUnflushedNoticeHandler([](const std::string& path, int osError, const std::string& text) {
        (handlerStream ? *handlerStream : std::cerr) << "tallyport: " << text << std::endl;
        if (handlerStream) return;
        static bool queued = false;
        if (queued) return;
        queued = true;
        // The system's words for the refusal where it gave a number (the driver's name paths).
        const QString shown =
            unflushedText(data::fileFailure(path, osError, osError ? std::strerror(osError) : text));
        QTimer::singleShot(0, qApp, [shown] {
            queued = false;
            ERROR(QApplication::activeWindow(), shown);
        });
    });
}

void removeOpenErrorHandler() {
    handlerInstalled = false;
    handlerStream = nullptr;
    table::setReindexNoticeHandler({});
    table::setUnflushedNoticeHandler({});
    if (!activeGuard) table::setOpenErrorHandler({});
}

namespace {

// The program has one handler; what it does depends on the guard that runs, if any.
table::OpenErrorAnswer onOpenError(const std::string& file, table::Status status, const std::string& text) {
    const OpenFailure failure{file, status, text};
    if (activeGuard) {
        activeGuard->record(failure);
    } else if (handlerInstalled) {
        reportStartupError(QApplication::activeWindow(), openFailureText(failure), handlerStream);
    }
    return table::OpenErrorAnswer::Ignore;
}

} // namespace

} // namespace tp
