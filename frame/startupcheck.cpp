#include "frame/startupcheck.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <sys/stat.h>

#include "data/layouts.h"
#include "frame/helpers.h"
#include "frame/upgrade.h"
#include "platform/table/dbserver.h"
#include "platform/table/fieldspec.h"

namespace tp {

namespace {

GuardedOpen* activeGuard = nullptr;
bool handlerInstalled = false;
std::ostream* handlerStream = nullptr;

// Every failed open comes here: to the guarded open that is running, else to the program's
// report.
table::OpenErrorAnswer onOpenError(const std::string& file, table::Status status, const std::string& text);

} // namespace

std::string tableFolder() {
    return table::tableSettings().searchPath;
}

std::string dataFolderProblem(const std::string& folder) {
    std::string path = folder.empty() ? std::string(".") : folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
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

QString startupErrorDetails(const std::string& folder, const std::string& problem) {
    return QStringLiteral("\r\n \r\nData folder tried: ") + QString::fromStdString(folder) +
           QStringLiteral("\r\nProblem: ") + QString::fromStdString(problem);
}

std::string oneLine(const QString& text) {
    return text.simplified().toStdString();
}

void reportStartupError(QWidget* owner, const QString& text, std::ostream* unattended) {
    std::ostream& out = unattended ? *unattended : std::cerr;
    out << "tallyport: " << oneLine(text) << std::endl;
    if (!unattended) ERROR(owner, text);
}

QString openFailureText(const OpenFailure& failure) {
    // The program goes on: advice to start it again would not fit.
    const QString file = QFileInfo(QString::fromStdString(failure.file)).fileName();
    return QStringLiteral("The table ") + (file.isEmpty() ? QStringLiteral("(unnamed)") : file) +
           QStringLiteral(" could not be opened. Tallyport goes on without it: what needs that table "
                          "stays empty or unavailable until it can be opened.") +
           startupErrorDetails(tableFolder(), failure.text);
}

GuardedOpen::GuardedOpen() : previous_(activeGuard) {
    activeGuard = this;
    table::setOpenErrorHandler(onOpenError);
}

GuardedOpen::~GuardedOpen() {
    activeGuard = previous_;
    if (!activeGuard && !handlerInstalled) table::setOpenErrorHandler({});
}

void installOpenErrorHandler(std::ostream* unattended) {
    handlerInstalled = true;
    handlerStream = unattended;
    table::setOpenErrorHandler(onOpenError);
    // An index named for the re-index is told once: a line on standard error, and on the
    // screen once the code that opened the table is done (it may hold a lock of another).
    table::setReindexNoticeHandler([](const std::string& text) {
        (handlerStream ? *handlerStream : std::cerr) << "tallyport: " << text << std::endl;
        if (handlerStream) return;
        const QString shown = QString::fromStdString(text) +
                              QStringLiteral("\r\n \r\nThe re-index runs from File, Administration, \"Reindex Files...\", "
                                             "or with INDEX on the command line.");
        QTimer::singleShot(0, qApp, [shown] { ERROR(QApplication::activeWindow(), shown); });
    });
}

void removeOpenErrorHandler() {
    handlerInstalled = false;
    handlerStream = nullptr;
    table::setReindexNoticeHandler({});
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
