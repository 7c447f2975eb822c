#pragma once
// The re-index window "Reindex Data Files": one progress check box per group of tables, the
// run over all thirteen tables, its error boxes and final notice, and the unattended run of
// index mode.
#include <QPointer>
#include <QWidgetList>

#include <functional>
#include <iosfwd>
#include <vector>

#include "admin/reindexer.h"
#include "platform/window/dialog.h"

namespace tp::admin {

// An owner that can end the program as its File menu's "Exit" does.
class FileExitOwner {
public:
    virtual ~FileExitOwner() = default;
    virtual void FILEEXIT() = 0;
};

// Whether a window of the program other than the main window (and `self`) is open: the
// re-index does not start while one is, because it takes the tables out of their hands.
// Without a main window given, the program's frame windows (window::ShellWindow without a
// parent) count as the main window.
bool otherWindowsOpen(const QWidgetList& topLevels, const QWidget* mainWindow, const QWidget* self = nullptr);

// What the user is told when other windows are open.
QString closeOtherWindowsText();

// The final notice, the run's only box: "Indexing Complete!" after a run in which every table
// was indexed; otherwise each table that could not be, with why, and what to do about those in
// use elsewhere.
QString completionText(const std::vector<admin::ReindexFailure>& failures);

// What the user is told about a table that could not be re-indexed: the table's own text
// when another workstation or program held it; otherwise what is wrong with the file.
QString indexFailureText(const admin::ReindexFailure& failure);

// The layout half: the controls of dialog resource "_DLGREINDEX".
class DLGREINDEX_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit DLGREINDEX_(QWidget* owner);
};

class REINDEXFILES : public DLGREINDEX_ {
    Q_OBJECT
public:
    // Built on the owner, not shown.
    explicit REINDEXFILES(QWidget* owner);

    // While set, the run shows no error box and no final notice.
    bool ISAUTOINDEXING = false;

    // Runs the whole re-index (unless other windows of the program are open and the run is
    // not automatic: then it says so and changes nothing).
    REINDEXFILES& STARTINDEXING();
    // The unattended run: no messages, the dialog ends, then the owner's FILEEXIT when it
    // has one.
    REINDEXFILES& AUTOINDEX();
    // Closes the window without showing anything further.
    void ENDWINDOW();

    // The program's main window, which may stay open during the run; by default the owner's
    // window (a dialog owned by the application should be told).
    void setMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }

    // The tables of the last run that could not be indexed.
    const std::vector<admin::ReindexFailure>& failures() const { return failures_; }
    // Whether the last STARTINDEXING ran (false when it refused to start).
    bool ran() const { return ran_; }
    // Called at the end of every run with its failures (before the dialog ends).
    void onRunEnded(std::function<void(const std::vector<admin::ReindexFailure>&)> fn) {
        onRunEnded_ = std::move(fn);
    }

public slots:
    void BUTTON_OK();
    void BUTTON_CANCEL();

private:
    void tick(size_t table);
    void done(size_t table);

    std::vector<admin::ReindexFailure> failures_;
    QPointer<QWidget> mainWindow_;
    bool ran_ = false;
    std::function<void(const std::vector<admin::ReindexFailure>&)> onRunEnded_;
};

// After the layout upgrade at start: the run on `owner` with its error boxes and final
// notice, the dialog never shown, then ended.
void reindexAfterUpgrade(QWidget* owner);

// Index mode: the unattended re-index on `owner` (which may be null). Each table that could
// not be indexed is one line on `err` (and, when asked, in `failures`). Returns the program's
// exit status: 0 when every table was indexed, 1 otherwise.
int runIndexMode(QWidget* owner, std::ostream& err, std::vector<admin::ReindexFailure>* failures = nullptr);

} // namespace tp::admin
