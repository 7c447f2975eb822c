#pragma once
// What start-up tells a user whose data folder cannot be used: the folder it tried and what
// was missing there, on the screen and on standard error; and the handler that reports every
// other table that fails to open while the program runs.
#include <QString>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/officeserver.h"
#include "platform/table/table.h"

class QWidget;

namespace tp {

// The folder through which the program opens its tables: the data folder of "-D", else the
// current folder.
std::string tableFolder();

// Why a folder cannot be the data folder: it does not exist, is no folder, cannot be read, is
// empty, or holds none of the office tables. Empty when it holds at least one of them.
std::string dataFolderProblem(const std::string& folder);

// Why this program cannot write in a folder (make, rename and remove files there, as the
// re-index does): the system's reason ("Read-only file system", "Permission denied"); empty
// when it can.
std::string folderWriteProblem(const std::string& folder);

// What index mode says, in one line, about a data folder it cannot write: nothing was
// re-indexed, the folder, and why.
std::string indexModeFolderText(const std::string& folder, const std::string& why);

// The lines added below an error about a table that could not be opened: the folder tried and
// what was wrong there.
QString startupErrorDetails(const std::string& folder, const std::string& problem);

// What a start-up problem most likely comes from; it decides the advice the error gives.
enum class StartupCause {
    DataFolder,  // the folder is no data folder, or a table is missing from it
    Index,       // an index is missing, lacks a tag or cannot be read
    InUse,       // another workstation or program holds the table for itself
    NotWritable, // the folder or the table cannot be written (a read-only mount)
    NoRights,    // this account may not read or write the folder or a file in it
    Other,
};

// The cause of what dataFolderProblem() finds: NoRights where the folder is there but this
// account may not look into it, else DataFolder.
StartupCause dataFolderCause(const std::string& folder);

// The name of the account the program runs under.
std::string accountName();

// What this account lacks to use `path` (a folder: list it, open, make, rename and remove its
// files; a file: read and write it), and whose it is to change: the account, the path, read,
// write or pass through. Where the path cannot even be reached, the folder on the way that
// stops it is named, with the one right missing there: to pass through it.
QString missingRightsText(const std::string& path);

// The heading of the error that ends the program: "An error has occurred when attempting to
// open " and what (`the Employee file`, `a Tallyport data file`).
QString startupErrorHeading(const QString& what);

// The error that ends the program when its tables cannot be used at start: the heading and
// the problem first, then the advice that fits the cause (the data folder's only where the
// folder is the likely cause; for missing rights, those on `path`, or on the folder when it is
// empty), then the folder tried.
QString startupErrorText(const QString& what, const std::string& problem, StartupCause cause,
                         const std::string& folder, const std::string& path = {});

// Why the board cannot start on this machine's desktop session, found before Qt starts (Qt
// would abort with a core dump instead); empty when it can. `platform` is what QT_QPA_PLATFORM
// or a "-platform" argument names (empty: Qt's choice of X11 or Wayland; a list separated by
// ";" is tried in turn), `display` and `waylandDisplay` the DISPLAY and WAYLAND_DISPLAY of the
// environment. A local X11 display that nothing serves counts as none.
// `namedBy` says where the platform came from, so that the message names what the user set.
enum class PlatformNamedBy { Environment, Argument };
std::string desktopProblem(const std::string& platform, PlatformNamedBy namedBy, const std::string& display,
                           const std::string& waylandDisplay);

// Shows a start-up error (unless in index mode, given `indexModeLog`) and writes it as one
// line on standard error (or on `indexModeLog`). The line is written first, so that a job's
// log holds it even while the box waits.
void reportStartupError(QWidget* owner, const QString& text, std::ostream* indexModeLog = nullptr);

// One text as a single line: line breaks and runs of blanks become one blank, and a line that
// ends without a stop (a command, a path) before one that begins a sentence gets one, so that
// two sentences do not run together.
std::string oneLine(const QString& text);

// The desktop menu's entry of the installed program (<prefix>/share/applications/tallyport.desktop
// for the program in <prefix>/lib/tallyport); empty where there is none (a program run from its
// build).
std::string desktopEntryPath();
// The data folder that a desktop entry's Exec line gives after -D: empty when it gives none;
// nothing when the entry cannot be read.
std::optional<std::string> desktopEntryDataFolder(const std::string& entryPath);

// A table open that failed, as the open-error handler saw it.
struct OpenFailure {
    std::string file;
    table::Status status = table::Status::NotOpen;
    std::string text; // the driver's words: the file and the reason
};

// While it lives, an open that fails is recorded here instead of being reported: the guarded
// opens of start-up (the layout check, the login) give their own message. The program's
// handler is back in force afterwards.
class GuardedOpen {
public:
    GuardedOpen();
    ~GuardedOpen();
    GuardedOpen(const GuardedOpen&) = delete;
    GuardedOpen& operator=(const GuardedOpen&) = delete;
    // The last failure seen (passed-over opens of a table held by another workstation do not
    // reach it).
    const std::optional<OpenFailure>& failure() const { return failure_; }
    void record(const OpenFailure& failure) { failure_ = failure; }

private:
    GuardedOpen* previous_;
    std::optional<OpenFailure> failure_;
};

// The error for a table that could not be opened while the program runs on: which table, that
// the program goes on without it, the data folder and the reason.
QString openFailureText(const OpenFailure& failure);

// The cause of a table open that failed, by the driver's status.
StartupCause causeOf(const OpenFailure& failure);

// The office tables whose index file is missing or lacks a tag the program orders by, one line
// each, the index named as it stands in the folder ("history.dbf: no index file history.cdx",
// "Dept.dbf: index Dept.cdx has no tag DEPT_NAME"). A table that cannot be opened is left out: its own open
// reports it; so is an index already named for the re-index, which the table driver reports itself.
std::vector<std::string> missingIndexes();

// The tables the start has opened, kept open for its later steps, so that on a slow file
// server one opening of a table serves the layout check, the login, the index check, the status
// codes and the start view's first window rather than one opening each. Kept only while the
// start runs: an open table holds no lock, but it keeps another workstation's re-index out, so
// the start closes them before a box waits for the user and once the start view is open.
class OpenedTables {
public:
    // `wanted`: the table classes that the start's later steps use (the index check keeps only
    // those).
    explicit OpenedTables(std::vector<std::string> wanted = {});
    ~OpenedTables();
    OpenedTables(const OpenedTables&) = delete;
    OpenedTables& operator=(const OpenedTables&) = delete;

    bool wanted(std::string_view className) const;
    // Keeps an open table; one that is not open is dropped.
    void keep(std::unique_ptr<data::OfficeServer> server);
    // Keeps a table whose opening failed (and has been reported): take() hands it over as it
    // is, so that its user goes on with a table that is not open, as after an opening of its
    // own, rather than trying again and reporting the failure a second time.
    void keepFailed(std::unique_ptr<data::OfficeServer> server);
    // The kept table of that class, handed over in the order and on the row an opening leaves
    // (set again only where a user of it moved it), or the one whose opening failed; null when
    // none is kept or it was closed meanwhile.
    std::unique_ptr<data::OfficeServer> take(std::string_view className);
    template <class Server> std::unique_ptr<Server> take(std::string_view className) {
        std::unique_ptr<data::OfficeServer> server = take(className);
        if (auto* typed = dynamic_cast<Server*>(server.get())) {
            server.release();
            return std::unique_ptr<Server>(typed);
        }
        return nullptr;
    }
    // Closes every table kept.
    void closeAll();
    bool empty() const { return kept_.empty() && failed_.empty(); }

private:
    struct Opening {
        std::string className;
        int order = 0; // as the opening left it
        long record = 0;
    };
    std::vector<std::string> wanted_;
    std::vector<std::unique_ptr<data::OfficeServer>> kept_;
    std::vector<std::unique_ptr<data::OfficeServer>> failed_;
    // Noted when a class is first kept.
    std::vector<Opening> openings_;
};

// missingIndexes in steps, one table each (an opening, which on a slow file server takes a
// while), for a caller that runs them from the event loop so that the windows paint between.
// With `opened`, a table kept there serves rather than a new opening, and a table opened here
// that it wants is kept there.
class MissingIndexCheck {
public:
    explicit MissingIndexCheck(OpenedTables* opened = nullptr) : opened_(opened) {}
    // Looks at the next table; true once every table has been looked at.
    bool step();
    // The lines so far: all of them once step() has returned true.
    const std::vector<std::string>& lines() const { return lines_; }
    // The tables this account may not use (read and write), in the same way.
    const std::vector<OpenFailure>& unusable() const { return unusable_; }

private:
    OpenedTables* opened_;
    size_t next_ = 0;
    std::vector<std::string> lines_;
    std::vector<OpenFailure> unusable_;
};

// The error that names the tables this account may not use, with what it lacks and who
// gives it (missingRightsText of the first); the program goes on.
QString unusableTablesText(const std::vector<OpenFailure>& failures);

// The error that names them, with the re-index as the remedy; the program goes on.
QString missingIndexesText(const std::vector<std::string>& lines, const std::string& folder);

// Installs the program's open-error handler: a table that fails to open for any reason but
// another workstation holding it shows openFailureText (nothing further is tried; the
// caller sees a table that is not open), or, with `indexModeLog`, writes it as one line there.
void installOpenErrorHandler(std::ostream* indexModeLog = nullptr);
// Removes it again (the end of START, and tests).
void removeOpenErrorHandler();

} // namespace tp
