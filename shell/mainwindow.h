#pragma once
#include <iosfwd>
// The main window: caption, status bar with its clock, the main toolbar restricted by the
// user's rights and the company's options, the tray icon it hides into when minimised, the
// new-message check, the exit question at close and at the end of the desktop session, and
// the commands that open the windows of the other subsystems (commands.cpp). The program runs
// as long as this window (runEventLoop).
#include <QPointer>
#include <QShortcut>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "frame/login.h"
#include "frame/menus.h"
#include "frame/rebar.h"
#include "frame/tray.h"
#include "frame/windowmakers.h"
#include "platform/window/frame.h"

namespace tp {

class DataTablesCheck;
class OpenedTables;
class TableOpening;

class STANDARDSHELLWINDOW : public window::ShellWindow,
                            public window::MenuCommandHandler,
                            public MainWindowCalls,
                            public TrayMessageReceiver,
                            public ChevronMenuOwner,
                            public ToolbarMenuOwner,
                            public ChevronSubmenuOwner {
    Q_OBJECT
public:
    // The window timer of the new-message check.
    static constexpr int MessageCheckTimer = 1;
    static inline const QString HelpFile = QStringLiteral("TALLYPORT.HLP");

    // When the construction checks the tables: at once, or in steps that the caller runs
    // (checkDataTablesStep), from the event loop so that the windows paint in between.
    enum class TablesCheck { Now, InSteps };

    // Builds the window (not shown) and runs checkDataTables(indexModeLog), unless `check` says
    // the caller runs it in steps.
    explicit STANDARDSHELLWINDOW(QWidget* owner = nullptr, std::ostream* indexModeLog = nullptr,
                                 TablesCheck check = TablesCheck::Now);
    ~STANDARDSHELLWINDOW() override;

    // Runs the table layout upgrade and check; returns dataTablesReady. With `indexModeLog`
    // (index mode, a job with nobody at the screen) the upgrade shows no box: its notices and
    // errors go to that stream and it leaves the re-index to index mode's own run. `told`: the
    // tables whose failure index mode has reported already (CHECKDATATABLES).
    bool checkDataTables(std::ostream* indexModeLog = nullptr, std::vector<std::string> told = {});
    // The same in steps: each call does the next part (one table); true once the check has
    // ended, and dataTablesReady() then holds its verdict. With `opened`, the tables it opens
    // stay open there for the start's later steps.
    bool checkDataTablesStep(OpenedTables* opened = nullptr);
    // False when the layout upgrade found the data folder unusable (the error has been
    // shown): the program must end.
    bool dataTablesReady() const { return dataTablesReady_; }

    // The main toolbar with its three drop-down menus, then SETSECURITY.
    STANDARDSHELLWINDOW& CREATEREBAR();
    void SETSECURITY();
    REBAR* rebar() const { return rebar_; }
    MENUFILE* setupMenu() const { return OMENUFILE_.get(); }
    MENUPOPUPHELP* helpMenu() const { return OMENU2_.get(); }
    MENUREPORTS* reportsMenu() const { return OMENUREPORTS_.get(); }

    // One tick of the new-message check: with unread messages for the logged-in user, the
    // window comes back in front, stays on top and says so; the check is re-armed after.
    void messageCheckTick();

    // Whether a close request has been granted.
    bool hasClosed() const { return closed_; }
    // Runs the program's event loop until this window has closed; the exit code (0). Nothing
    // else ends it: not the closing of the last window on screen, which with this window in
    // the notification area is any notice.
    int runEventLoop();

    // Asked for every close request: true lets the window close.
    bool QUERYCLOSE();
    // The desktop session ends: the exit question as a reminder; its answer holds nothing up.
    void QUERYENDSESSION();
    // The session manager announces the end of the desktop session. The first announcement
    // shows the reminder (QUERYENDSESSION) when someone is logged in, AutoClose is off and
    // `askToInteract` (the manager's leave to show a window) says yes; true when it was shown,
    // and the caller then hands the screen back. From then on the window closes without a
    // question (the session's end closes it) for the rest of the run.
    bool sessionEnding(const std::function<bool()>& askToInteract);

    // ---- commands (commands.cpp) ----
    bool MENUCOMMAND(unsigned id) override;
    // Sign In/Out for the exit question's "Change my status": its tables open as for
    // signInInSteps, and it returns once the dialog has closed (or the opening was stopped).
    // Nothing while another Sign In/Out opens.
    void SIGNIN() override;
    // The Sign In/Out command of the toolbar, menu and keys: its tables open one a turn of the
    // event loop, under the busy pointer, and then the dialog opens on them. A second request
    // while they open does nothing (false); a close of this window stops the opening.
    bool signInInSteps();
    // Whether signInInSteps has its tables opening, or its dialog open.
    bool signInOpening() const;
    // The start view's Sign In/Out: on the employee and message tables the start has kept open
    // in `opened`, where it has them.
    void signInOn(OpenedTables* opened);
    void STATUSBOARD();
    void MESSAGES();
    void SCHEDULE();
    void RESOURCES();
    void STATUSBOARD_VIEWMESSAGES(const std::string& nameId) override;
    void STATUSBOARD_VIEWEMPLOYEECALENDAR(const std::string& nameId) override;
    // The login; with nobody logged in (outside index mode) all tables close and the window
    // closes without a question.
    LoginOutcome LOGINSCREEN(const LoginInputs& inputs, OpenedTables* opened = nullptr);
    // Index mode: the unattended re-index, then the window closes; the exit status of the
    // re-index (0 when every table was indexed). Otherwise the re-index dialog; 0.
    int INDEXFILES();
    void HELPMENU_ONLINEHELP();
    void FILEEXIT() override;

    QWidget* OWIN() const override { return OWIN_; }
    // Emptied as the board closes: the status bar's texts were the board's, and go with it.
    void OWIN(QWidget* board) override;
    bool OKTOEXIT() const { return OKTOEXIT_; }
    void OKTOEXIT(bool ok) override { OKTOEXIT_ = ok; }

    // ---- toolbar menus ----
    void ONCHEVRONMENU(const QString& band, int firstHidden, const QPoint& point) override;
    void ONTOOLBARMENU(unsigned id, const QPoint& point) override;
    std::unique_ptr<QMenu> ONCHEVRONMENUGETSUBMENU(unsigned id) override;

    // The tray icon's mouse actions. The window comes back from the notification area with
    // the windows that went there with it.
    void trayMessage(unsigned message, int mouseMessage) override;

    // A popup shown for a drop-down or the chevron (the last one), for tests.
    QMenu* lastPopup() const { return lastPopup_; }

protected:
    bool menuCommand(const window::MenuCommand& command) override { return MENUCOMMAND(command.id); }
    void windowTimer(int id) override;
    void changeEvent(QEvent* event) override;
    // The exposure of its native window (see backFromTray).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    MenuResource* dropDownOf(unsigned id) const;
    // Alt and the letter a drop-down button's caption marks, and the keys of its menu's own
    // accelerator table, open that button's menu; a key of the window's accelerator table
    // keeps its own command.
    void bindDropDownKeys();
    void hideIntoTray();
    // Shows the window from the notification area in its normal state (a tray click first
    // shows it minimised, as the icon's owner always did), then the windows that went with it.
    // Until the desktop shows it again, the minimise it reports is the one that took it into
    // the notification area, told late: it takes the window nowhere.
    void backFromTray(bool minimisedFirst);
    void openWindow(const char* windowClass, WindowOwner owner, std::optional<window::ShowState> show,
                    const std::string& employeeId = {}, OpenedTables* opened = nullptr);
    bool askToExit();

    std::unique_ptr<MENUFILE> OMENUFILE_;
    std::unique_ptr<MENUPOPUPHELP> OMENU2_;
    std::unique_ptr<MENUREPORTS> OMENUREPORTS_;
    std::unique_ptr<ZETTRAYOBJECT> tray_;
    QPointer<QWidget> OWIN_;
    bool OKTOEXIT_ = true;
    bool dataTablesReady_ = false;
    std::unique_ptr<DataTablesCheck> check_; // the check in steps while it runs
    std::unique_ptr<TableOpening> signInOpening_;
    bool noticeOpen_ = false;
    bool sessionEnding_ = false;
    bool closed_ = false;
    REBAR* rebar_ = nullptr;
    std::unique_ptr<EMPTYSHELLMENU_ACCELERATOR> accelerators_;
    std::vector<QPointer<QShortcut>> dropDownKeys_;
    QPointer<QMenu> lastPopup_;
    bool quitOnLastWindowClosed_ = true; // the application's setting before this window
    bool eventLoopRunning_ = false;
    bool comingBack_ = false; // from the notification area, until the desktop shows it
};

} // namespace tp
