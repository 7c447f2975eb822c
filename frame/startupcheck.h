#pragma once
// What start-up tells a user whose data folder cannot be used: the folder it tried and what
// was missing there, on the screen and on standard error; and the handler that reports every
// other table that fails to open while the program runs.
#include <QString>

#include <iosfwd>
#include <optional>
#include <string>

#include "platform/table/table.h"

class QWidget;

namespace tp {

// The folder through which the program opens its tables: the data folder of "-D", else the
// current folder.
std::string tableFolder();

// Why a folder cannot be the data folder: it does not exist, is no folder, cannot be read, is
// empty, or holds none of the office tables. Empty when it holds at least one of them.
std::string dataFolderProblem(const std::string& folder);

// The lines added below a start-up error: the folder tried and what was wrong there.
QString startupErrorDetails(const std::string& folder, const std::string& problem);

// Shows a start-up error (unless `unattended`) and writes it as one line on standard error
// (or on `unattended`, index mode's stream). The line is written first, so that a job's log
// holds it even while the box waits.
void reportStartupError(QWidget* owner, const QString& text, std::ostream* unattended = nullptr);

// One text as a single line: line breaks and runs of blanks become one blank.
std::string oneLine(const QString& text);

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

// Installs the program's open-error handler: a table that fails to open for any reason but
// another workstation holding it shows openFailureText (nothing further is tried; the
// caller sees a table that is not open), or, with `unattended`, writes it as one line there.
void installOpenErrorHandler(std::ostream* unattended = nullptr);
// Removes it again (the end of START, and tests).
void removeOpenErrorHandler();

} // namespace tp
