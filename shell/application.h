#pragma once
// The application object's own operations: START runs the whole start-up, the login and
// the event loop; SETUPDEFAULTS sets the run-time settings and the program options.
#include <QElapsedTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/login.h"
#include "frame/startup.h"
#include "platform/report/job.h"
#include "platform/table/file.h"
#include "shell/mainwindow.h"

namespace tp {

class MissingIndexCheck;
class OpenedTables;
class StartingWindow;

class TallyportApp {
public:
    // The program's arguments after its path.
    explicit TallyportApp(std::vector<std::string> arguments);
    ~TallyportApp();
    TallyportApp(const TallyportApp&) = delete;
    TallyportApp& operator=(const TallyportApp&) = delete;

    // Runs start-up, login and the event loop on the running application; returns the exit
    // code when the program ends: 0 after a normal run or the unattended re-index, 1 when
    // nobody logged in. Outside index mode the event loop runs from the start: the data folder
    // opens in steps from it (openingSteps), the login among them.
    int START();
    void SETUPDEFAULTS();

    const CommandLine& commandLine() const { return commandLine_; }
    // The main window while the program runs; null before START and after it.
    STANDARDSHELLWINDOW* mainWindow() const { return mainWindow_.get(); }
    std::optional<LoginOutcome> loginOutcome() const { return loginOutcome_; }
    // The start view chosen after the login (normal mode only).
    std::optional<StartView> startView() const { return startView_; }

    // Id of the main window's new-message timer.
    static constexpr int MessageCheckTimer = STANDARDSHELLWINDOW::MessageCheckTimer;

private:
    // The steps of START.
    // Index mode, without an event loop: the check, the re-index, the exit code. A data folder
    // the job cannot write is one line, and nothing is tried.
    int startIndexMode();
    // Builds the main window, which checks the data folder. In index mode a folder whose tables
    // fail the check is re-indexed and checked again: the exit code when that run was all there
    // was to do.
    std::optional<int> createMainWindow();
    // The opening of the data folder outside index mode, as steps that the event loop runs one
    // after another (each returns true once done): the tables' check, the main window shown,
    // the login, the indexes, the toolbar and the status codes.
    std::deque<std::function<bool()>> openingSteps();
    // After the last step: the missing indexes named, the start view, the message check.
    void opened();
    // Gives up the start (an error has been shown, or nobody logged in): the event loop ends.
    void endStart();
    // The login; true when someone is logged in.
    bool logIn();
    // Opens what the user's start view names.
    void openStartView();
    // Closes every table and the main window; returns `code`.
    int finish(int code);

    CommandLine commandLine_;
    std::unique_ptr<StartingWindow> starting_;
    std::unique_ptr<STANDARDSHELLWINDOW> mainWindow_;
    std::unique_ptr<report::SlicedJob> opening_;
    std::deque<std::function<bool()>> openSteps_;
    std::unique_ptr<MissingIndexCheck> missing_;
    // The tables the opening has open, each opened once for every step and the start view's
    // Sign In/Out; empty once the start view is open.
    std::unique_ptr<OpenedTables> opened_;
    // While the folder opens (but not while the login waits for the user), one listing of the
    // folder serves the name lookups of every table's opening.
    std::unique_ptr<table::File::ListingScope> listings_;
    QElapsedTimer shownAt_;
    std::optional<LoginOutcome> loginOutcome_;
    std::optional<StartView> startView_;
};

// What shows while the program opens its data folder at start: in a small window until the
// main window shows, then in the main window's status bar until the start view is open.
QString openingDataFolderText();

// Takes the date order and separator and the morning suffix from the user's locale.
void takeLocaleFormats();

// Makes SIGTERM (and SIGINT) end the program as closing its windows would: open dialogs and
// the main window close (without the exit question, as at the end of a desktop session that
// allows no interaction), and the event loop returns. Call once the application exists.
void quitOnTerminationSignals();

} // namespace tp
