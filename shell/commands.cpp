/*
 * Dispatches the main window's commands from one static table, whose rows give each command id a
 * kind, the window class its maker is registered under, the owner, the show state and an
 * administrators-only flag. MENUCOMMAND finds the row for an id and acts on its kind.
 * Window-opening commands go through openWindow, which fills a WindowRequest and hands it to the
 * registered maker, so nothing opens until registerSubsystemWindows has run. Sign In/Out opens its
 * tables in steps through a TableOpening that the window keeps, and the status board is kept in
 * OWIN_ and brought back rather than built twice.
 */
#include "shell/commands.h"

#include <QEventLoop>
#include <QPointer>

#include <iostream>

#include "admin/reindex.h"
#include "admin/windows.h"
#include "board/windows.h"
#include "booking/windows.h"
#include "calendar/windows.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/tableopening.h"
#include "frame/windows.h"
#include "messages/windows.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/window/services.h"
#include "reports/windows.h"
#include "resources/menus/ids.h"
#include "shell/mainwindow.h"

namespace tp {

using window::ShowState;

namespace {

// Plain leaves the show state to the window's maker (no value); State3 asks for a centred window.
constexpr std::optional<ShowState> Plain = std::nullopt;
constexpr std::optional<ShowState> State3 = ShowState::Centered;
constexpr WindowOwner Main = WindowOwner::MainWindow;
constexpr WindowOwner App = WindowOwner::Application;

// Builds an OpenWindow row; administration defaults to false, so only the setup, re-index and
// purge rows pass true.
CommandRow opens(unsigned id, const char* operation, const char* window, WindowOwner owner,
                 std::optional<ShowState> show, bool administration = false) {
    return {id, CommandKind::OpenWindow, operation, window, owner, show, administration};
}

// Builds a row that opens no window: no window class, main window owner, no show state, never
// administrators-only, and "" as operation unless one is given.
CommandRow act(unsigned id, CommandKind kind, const char* operation = "") {
    return {id, kind, operation, "", Main, Plain, false};
}

} // namespace

const std::vector<CommandRow>& commandTable() {
    // A function-local static, built on the first call and kept for the program's life, so
    // findCommand can hand out pointers into it. HelpAbout and HelpAboutTallyport are two ids for
    // the same HELPABOUT window.
    static const std::vector<CommandRow> table = {
        act(cmd::SignIn, CommandKind::SignIn, "SIGNIN"),
        act(cmd::StatusBoard, CommandKind::StatusBoard, "STATUSBOARD"),
        opens(cmd::Resources, "RESOURCES", "RESOURCEEXPLORER", Main, Plain),
        opens(cmd::Messages, "MESSAGES", "MEXPLORER", Main, Plain),
        opens(cmd::Scheduler, "SCHEDULE", "SCHEDULERBROWSER", Main, Plain),
        act(cmd::SetupDropDown, CommandKind::DropDown),
        act(cmd::HelpDropDown, CommandKind::DropDown),
        opens(cmd::CompanySetup, "FILEMENU_COMPANYSETUP", "COMPANYSETUP", Main, State3, true),
        opens(cmd::DeptSetup, "FILEMENU_DEPTSETUP", "DEPTSETUP", App, State3, true),
        opens(cmd::EmployeeSetup, "FILEMENU_EMPLOYEESETUP", "EMPSETUP", App, State3, true),
        opens(cmd::StatusCodeSetup, "FILEMENU_STATUSCODESSETUP", "STATUSCODESSETUP", App, State3, true),
        opens(cmd::ResourceSetup, "FILEMENU_RESOURCES", "RESOURCEFORM", App, State3, true),
        opens(cmd::ReindexFiles, "FILEMENU_REINDEXFILES", "REINDEXFILES", Main, State3, true),
        opens(cmd::PurgeHistory, "FILEMENU_PURGEHISTORY", "PURGE_HISTORY", Main, Plain, true),
        opens(cmd::PurgeBookings, "FILEMENU_PURGEBOOKINGS", "PURGEBOOKINGS", Main, Plain, true),
        opens(cmd::Preferences, "FILEMENU_USERSETTINGS", "USERSETTINGS", Main, State3),
        opens(cmd::CalendarGrantAccess, "FILEMENU_CALENDARUSERS", "CALENDARUSERS", App, State3),
        opens(cmd::CalendarGrantedToYou, "FILEMENU_YOURACCESSLIST", "YOURACCESSLIST", App, State3),
        opens(cmd::MessageGrantAccess, "FILEMENU_MESSAGEUSERS", "MSGUSERACCESS", App, State3),
        opens(cmd::MessageGrantedToYou, "FILEMENU_MSGYOURACCESSLIST", "MSGYOURACCESSLIST", App, State3),
        opens(cmd::ReportEmployeeList, "REPORTMENU_EMPLIST", "REPORT_EMPLIST", Main, State3),
        opens(cmd::ReportEmployeesByDept, "REPORTMENU_DEPTEMPLIST", "REPORT_DEPTEMPLIST", Main, State3),
        opens(cmd::ReportStatusByEmployee, "REPORTMENU_STATUSBYEMPLOYEE", "RPTSTATUSBYEMPLOYEE", Main,
              State3),
        opens(cmd::ReportStatusByDept, "REPORTMENU_STATUSBYDEPT", "RPTSTATUSBYGROUP", Main, State3),
        opens(cmd::ReportStatusByCode, "REPORTMENU_STATUSBYSTATUSCODE", "RPTSTATUSBYSTATUSCODE", Main,
              State3),
        opens(cmd::ReportHistory, "REPORTMENU_HISTORYLOG", "REPORT_HISTORYLOG", Main, State3),
        opens(cmd::ReportFutureCalendar, "REPORTMENU_FUTURECALENDARBYEMPLOYEE", "RPTFUTURECALENDARBYEMPLOYEE",
              Main, State3),
        act(cmd::HelpContents, CommandKind::HelpIndex),
        opens(cmd::HelpHomePage, "HELPMENU_ONLINEHELP", "HELPONLINE", Main, Plain),
        opens(cmd::HelpAbout, "", "HELPABOUT", Main, Plain),
        act(cmd::FileExit, CommandKind::FileExit, "FILEEXIT"),
        opens(cmd::HelpAboutTallyport, "", "HELPABOUT", Main, Plain),
        act(cmd::WindowCloseAll, CommandKind::Nothing),
        act(cmd::PrintKey, CommandKind::Nothing),
        act(cmd::CloseKey, CommandKind::Nothing),
        act(cmd::HelpKey, CommandKind::Nothing),
        act(cmd::ReportsDropDown, CommandKind::Nothing),
    };
    return table;
}

const CommandRow* findCommand(unsigned id) {
    // A linear search that returns the first row with the id; the table is small and is searched
    // once per command.
    for (const CommandRow& row : commandTable())
        if (row.id == id) return &row;
    return nullptr;
}

void registerSubsystemWindows() {
    registerFrameWindows();
    board::registerWindows();
    messages::registerWindows();
    calendar::registerWindows();
    booking::registerWindows();
    admin::registerWindows();
    reports::registerWindows();
}

// ---- The main window's commands ---------------------------------------------------------------

bool STANDARDSHELLWINDOW::MENUCOMMAND(unsigned id) {
    const CommandRow* row = findCommand(id);
    // False only for an unknown id. Every known id returns true, even when it is refused or does
    // nothing, so the caller treats it as handled.
    if (!row) return false;
    // Greyed menu entries are not the only guard: a key or a copied menu could still send these.
    if (row->administration && !isSuperUser()) return true;
    switch (row->kind) {
    case CommandKind::OpenWindow:
        openWindow(row->window, row->owner, row->showState);
        break;
    case CommandKind::SignIn:
        signInInSteps();
        break;
    case CommandKind::StatusBoard:
        STATUSBOARD();
        break;
    case CommandKind::DropDown:
        // rebar_ is null until CREATEREBAR has run, and a drop-down sent before then is dropped.
        if (rebar_) rebar_->OPENDROPDOWN(id);
        break;
    case CommandKind::HelpIndex:
        window::help().show(HelpFile, QStringLiteral("HelpIndex"));
        break;
    case CommandKind::FileExit:
        FILEEXIT();
        break;
    case CommandKind::Nothing:
        break;
    }
    return true;
}

void STANDARDSHELLWINDOW::openWindow(const char* windowClass, WindowOwner owner,
                                     std::optional<window::ShowState> show, const std::string& employeeId,
                                     OpenedTables* opened) {
    // A class without a registered maker opens nothing and reports nothing.
    const WindowMaker* maker = findWindowMaker(windowClass);
    if (!maker) return;
    WindowRequest request;
    request.ownerKind = owner;
    // An Application-owned window gets no owner widget, but openedFrom still names this window.
    request.owner = owner == WindowOwner::MainWindow ? this : nullptr;
    request.openedFrom = this;
    request.showState = show;
    request.employeeId = employeeId;
    // When not null, these are tables already open for the dialog, as the Sign In/Out opening
    // passes them.
    request.opened = opened;
    (*maker)(request);
}

void STANDARDSHELLWINDOW::SIGNIN() {
    // The caller (the exit question) goes on once the dialog has closed: the tables open in
    // steps as for the toolbar, and the event loop turns meanwhile. It takes no input then, so
    // that the exit question, still on screen, cannot be answered under a Sign In/Out that is
    // about to open; the dialog's own loop takes input as usual.
    if (!signInInSteps()) return;
    // QPointer, because the opening may be destroyed while the local loop runs; the destroyed
    // connection then ends the wait as well.
    QPointer<TableOpening> opening = signInOpening_.get();
    QEventLoop wait;
    connect(opening, &TableOpening::finished, &wait, &QEventLoop::quit);
    connect(opening, &QObject::destroyed, &wait, &QEventLoop::quit);
    // When the opening has already finished inside start, finished fired before the connection
    // existed, and waiting then would never end; busy() guards against that.
    if (opening && opening->busy()) wait.exec(QEventLoop::ExcludeUserInputEvents);
}

bool STANDARDSHELLWINDOW::signInInSteps() {
    // Refused while one opens: a second click opens no second dialog.
    if (!signInOpening_) signInOpening_ = std::make_unique<TableOpening>();
    // The callback runs once both tables are open, with them passed in, so the dialog does not
    // open them again.
    return signInOpening_->start({"EMPSERVER", "MESSAGESERVER"},
                                 [this](OpenedTables& opened) { signInOn(&opened); });
}

bool STANDARDSHELLWINDOW::signInOpening() const {
    return signInOpening_ && signInOpening_->busy();
}

void STANDARDSHELLWINDOW::signInOn(OpenedTables* opened) {
    // The dialog is modal: its maker returns once it has closed and been released.
    openWindow("SIGNINFORM", WindowOwner::MainWindow, std::nullopt, {}, opened);
    // Only a board that is a RefreshableWindow is refreshed; with no board, or another kind, the
    // cast gives null and nothing happens.
    if (auto* board = dynamic_cast<RefreshableWindow*>(OWIN_.data())) board->REFRESH();
}

void STANDARDSHELLWINDOW::STATUSBOARD() {
    if (OWIN_) {
        // An open board comes back from the task bar too.
        if (OWIN_->isMinimized()) OWIN_->setWindowState(OWIN_->windowState() & ~Qt::WindowMinimized);
        OWIN_->show();
        OWIN_->raise();
        OWIN_->activateWindow();
        return;
    }
    const WindowMaker* maker = findWindowMaker("EMPEXPLORER");
    if (!maker) return;
    WindowRequest request;
    request.owner = this;
    // The made window is stored in OWIN_, and the next call raises it instead of making another.
    OWIN_ = (*maker)(request);
}

void STANDARDSHELLWINDOW::MESSAGES() {
    openWindow("MEXPLORER", WindowOwner::MainWindow, std::nullopt);
}

void STANDARDSHELLWINDOW::SCHEDULE() {
    openWindow("SCHEDULERBROWSER", WindowOwner::MainWindow, std::nullopt);
}

void STANDARDSHELLWINDOW::RESOURCES() {
    openWindow("RESOURCEEXPLORER", WindowOwner::MainWindow, std::nullopt);
}

void STANDARDSHELLWINDOW::STATUSBOARD_VIEWMESSAGES(const std::string& nameId) {
    // nameId becomes the request's employeeId, which the maker receives with the request.
    openWindow("MEXPLORER", WindowOwner::MainWindow, std::nullopt, nameId);
}

void STANDARDSHELLWINDOW::STATUSBOARD_VIEWEMPLOYEECALENDAR(const std::string& nameId) {
    openWindow("SCHEDULERBROWSER", WindowOwner::MainWindow, std::nullopt, nameId);
}

void STANDARDSHELLWINDOW::HELPMENU_ONLINEHELP() {
    openWindow("HELPONLINE", WindowOwner::MainWindow, std::nullopt);
}

LoginOutcome STANDARDSHELLWINDOW::LOGINSCREEN(const LoginInputs& inputs, OpenedTables* opened) {
    const LoginOutcome outcome = runLogin(this, inputs, opened);
    // Outside index mode a failed or cancelled login closes every table and then the main window;
    // the outcome is still returned to the caller.
    if (!loginSession().loggedIn() && !programOptions().IndexMode) {
        table::DBCLOSEALL();
        FILEEXIT();
    }
    return outcome;
}

int STANDARDSHELLWINDOW::INDEXFILES() {
    if (programOptions().IndexMode) {
        // In index mode the re-index runs at once and writes its report to standard error. The
        // window then closes, and the job's code becomes the result.
        const int code = admin::runIndexMode(this, std::cerr);
        FILEEXIT();
        return code;
    }
    // Outside index mode the dialog is modeless and deletes itself when closed, and 0 returns at
    // once without waiting for the dialog.
    auto* dialog = new admin::REINDEXFILES(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SHOW();
    return 0;
}

} // namespace tp
