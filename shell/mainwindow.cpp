#include "shell/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QWindow>

#include "admin/reindex.h"
#include "frame/helpers.h"
#include "frame/messagecount.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/tableopening.h"
#include "frame/upgrade.h"
#include "platform/runtime/text.h"
#include "platform/window/services.h"
#include "resources/icons/icons.h"
#include "resources/menus/ids.h"
#include "shell/commands.h"

namespace tp {

namespace {

bool nobodyLoggedIn() {
    return !loginSession().loggedIn();
}

} // namespace

STANDARDSHELLWINDOW::STANDARDSHELLWINDOW(QWidget* owner, std::ostream* indexModeLog, TablesCheck check)
    : window::ShellWindow(owner) {
    // The program ends when this window closes (runEventLoop), not when the last window on
    // screen closes: with this window in the notification area, that is any notice.
    quitOnLastWindowClosed_ = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    setStatusBarShown(true);
    setClockShown(true);
    setWindowIcon(AAAICON().icon());
    // A frame window opens at the desktop's default size: three quarters of the screen. It is
    // placed now, in the middle of the screen, rather than wherever the desktop puts it once it
    // shows: the boxes that come before that (the upgrade's, the login's) open over its middle.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(area.size() * 3 / 4);
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    const ProgramOptions& options = programOptions();
    setWindowTitle(options.CompanyName.empty()
                       ? QStringLiteral("TALLYPORT v") + QString::fromStdString(options.ProgramVersion)
                       : QString::fromStdString(options.CompanyName));
    // F1 shows the contents of the program's help.
    setHelpFile(HelpFile);

    if (check == TablesCheck::Now) checkDataTables(indexModeLog);

    tray_ = std::make_unique<ZETTRAYOBJECT>(this, AAAICON().icon(), QStringLiteral("Tallyport"));
    TrayIcon = tray_.get();

    // The end of the desktop session shows the exit question once, as a reminder, when the
    // session manager lets the program interact; it then hands the screen back at once.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(
            app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) {
                if (sessionEnding([&manager] { return manager.allowsInteraction(); })) manager.release();
            },
            Qt::DirectConnection);
    }
}

STANDARDSHELLWINDOW::~STANDARDSHELLWINDOW() {
    if (TrayIcon == tray_.get()) TrayIcon = nullptr;
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed_);
}

namespace {

// What the layout upgrade runs after a rebuild. Index mode re-indexes every table right after
// the check: the upgrade leaves it to that.
std::function<void(QWidget*)> reindexAfterRebuild(std::ostream* indexModeLog) {
    if (indexModeLog) return {};
    return [](QWidget* w) { admin::reindexAfterUpgrade(w); };
}

} // namespace

bool STANDARDSHELLWINDOW::checkDataTables(std::ostream* indexModeLog, std::vector<std::string> told) {
    dataTablesReady_ =
        CHECKDATATABLES(this, reindexAfterRebuild(indexModeLog), indexModeLog, std::move(told));
    return dataTablesReady_;
}

bool STANDARDSHELLWINDOW::checkDataTablesStep(OpenedTables* opened) {
    if (!check_)
        check_ = std::make_unique<DataTablesCheck>(this, reindexAfterRebuild(nullptr), nullptr,
                                                   std::vector<std::string>{}, opened);
    if (!check_->step()) return false;
    dataTablesReady_ = check_->ready();
    check_.reset();
    return true;
}

STANDARDSHELLWINDOW& STANDARDSHELLWINDOW::CREATEREBAR() {
    OMENUFILE_ = std::make_unique<MENUFILE>();
    OMENU2_ = std::make_unique<MENUPOPUPHELP>();
    OMENUREPORTS_ = std::make_unique<MENUREPORTS>();
    for (MenuResource* m :
         {static_cast<MenuResource*>(OMENUFILE_.get()), static_cast<MenuResource*>(OMENU2_.get()),
          static_cast<MenuResource*>(OMENUREPORTS_.get())})
        m->setTarget(this);
    // Without a menu bar the window's own keys reach the commands.
    if (!menu()) {
        accelerators_ = std::make_unique<EMPTYSHELLMENU_ACCELERATOR>();
        setAccelerators(*accelerators_);
    }
    delete rebar_;
    rebar_ = createRebar(this, mainToolbarItems());
    // The window has no other control: Tab goes along the buttons, Space or Enter presses one.
    rebar_->setKeyboardReachable(true);
    bindDropDownKeys();
    SETSECURITY();
    return *this;
}

void STANDARDSHELLWINDOW::bindDropDownKeys() {
    for (const QPointer<QShortcut>& key : dropDownKeys_)
        delete key.data();
    dropDownKeys_.clear();
    auto taken = [this](const QKeySequence& key) {
        if (const window::AcceleratorData* table = accelerators())
            for (const window::AcceleratorEntry& entry : table->entries)
                if (QKeySequence(entry.key) == key) return true;
        return false;
    };
    for (const BandItem& item : mainToolbarItems()) {
        if (item.kind != ButtonKind::DropDown) continue;
        std::vector<QKeySequence> keys;
        if (const QKeySequence mnemonic = QKeySequence::mnemonic(item.caption); !mnemonic.isEmpty())
            keys.push_back(mnemonic);
        if (const MenuResource* menu = dropDownOf(item.id); menu && menu->data().accelerator)
            for (const window::AcceleratorEntry& entry : menu->data().accelerator->entries)
                keys.emplace_back(entry.key);
        for (const QKeySequence& key : keys) {
            if (taken(key)) continue;
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, id = item.id] {
                if (rebar_) rebar_->OPENDROPDOWN(id);
            });
            dropDownKeys_.emplace_back(shortcut);
        }
    }
}

void STANDARDSHELLWINDOW::SETSECURITY() {
    if (!isSuperUser() && OMENUFILE_) {
        // The Administration submenu entry itself, then each of its items: the commands that
        // only administrators reach.
        OMENUFILE_->disableEntry(cmd::AdministrationMenu);
        for (const CommandRow& row : commandTable())
            if (row.administration) OMENUFILE_->disableEntry(row.id);
    }
    if (!rebar_) return;
    const ProgramOptions& options = programOptions();
    if (!options.CalendarEnabled) rebar_->DISABLEITEM(cmd::Scheduler);
    if (!options.ResourcesEnabled) rebar_->DELETEITEM(cmd::Resources);
}

void STANDARDSHELLWINDOW::windowTimer(int) {
    // The main window runs no other timer: every tick is the message check.
    messageCheckTick();
}

void STANDARDSHELLWINDOW::messageCheckTick() {
    if (noticeOpen_) return;
    // The user as their row is now, said nothing of from a timer: an id another program has
    // given to someone else counts that person's messages, which are none of the user's.
    const SignedInUser me = checkSignedInUser();
    // A count that could not be read is no news: the next tick counts again.
    if (!me || COUNTMESSAGES(me.nameId).value_or(0) == 0) return;
    const bool fromTray = !isVisible();
    if (fromTray) {
        if (tray_) tray_->HIDE();
        backFromTray(false);
    } else if (isMinimized()) {
        // Minimised without a notification area to hide into: back on screen all the same.
        SHOW(window::ShowState::Normal);
    }
    killWindowTimer(MessageCheckTimer);
    // From here on the program's other windows, open or opened later, stay on top with it, in
    // the order they stand in now: before the raise, which the desktop carries out by restacking
    // the windows this one owns in an order of its own.
    window::setStayOnTop(this, true);
    raise();
    // Those that went into the notification area with it come back above it.
    if (fromTray) showOwnedWindows();
    // A modal dialog open over the window keeps the keyboard: activating its owner goes to it,
    // as a click on the owner would.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    } else {
        activateWindow();
    }
    noticeOpen_ = true;
    NOTICE(this, QStringLiteral("You have new messages."));
    noticeOpen_ = false;
    const int minutes = loginSession().MessageCheckMinutes;
    if (minutes > 0) setWindowTimer(MessageCheckTimer, minutes * 60000);
}

void STANDARDSHELLWINDOW::trayMessage(unsigned message, int mouseMessage) {
    if (message != TrayCallbackMessage) return;
    if (mouseMessage == window::TrayLeftButtonDown) {
        if (isVisible()) return;
    } else if (mouseMessage != window::TrayRightButtonDown) {
        return;
    }
    if (isVisible()) {
        // On screen: minimised, which takes it into the notification area, and straight back.
        SHOW(window::ShowState::Minimized);
        SHOW(window::ShowState::Normal);
        return;
    }
    backFromTray(true);
    showOwnedWindows();
}

void STANDARDSHELLWINDOW::backFromTray(bool minimisedFirst) {
    comingBack_ = true;
    // It went into the notification area from the screen, so its native window exists.
    if (QWindow* native = windowHandle()) native->installEventFilter(this);
    if (minimisedFirst) SHOW(window::ShowState::Minimized);
    SHOW(window::ShowState::Normal);
}

bool STANDARDSHELLWINDOW::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        comingBack_ = false;
    return window::ShellWindow::eventFilter(watched, event);
}

void STANDARDSHELLWINDOW::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Once the state change is complete (showing minimised shows the window after it).
        QMetaObject::invokeMethod(this, &STANDARDSHELLWINDOW::hideIntoTray, Qt::QueuedConnection);
    }
    window::ShellWindow::changeEvent(event);
}

void STANDARDSHELLWINDOW::hideIntoTray() {
    // Into the notification area only where the desktop has one: elsewhere a hidden window
    // could not be brought back.
    if (comingBack_ || !isMinimized() || !isVisible() || !tray_ || !window::tray().available()) return;
    // The windows it owns go with it (the desktop may have minimised them with it already),
    // and come back with it.
    hideWithOwnedWindows();
    tray_->SHOW();
}

bool STANDARDSHELLWINDOW::askToExit() {
    OKTOEXIT_ = true;
    if (const WindowMaker* exitDialog = findWindowMaker("EXITTALLYPORT")) {
        WindowRequest request;
        request.owner = this;
        (*exitDialog)(request);
    } else {
        OKTOEXIT_ =
            YESORNO(this, QStringLiteral("Exit Tallyport"), QStringLiteral("Are you sure you want to exit?"));
    }
    return OKTOEXIT_;
}

bool STANDARDSHELLWINDOW::QUERYCLOSE() {
    if (programOptions().IndexMode || programOptions().AutoClose || nobodyLoggedIn()) return true;
    // The session is ending: the reminder has had its turn, and nothing holds the end up.
    if (sessionEnding_) return true;
    return askToExit();
}

void STANDARDSHELLWINDOW::QUERYENDSESSION() {
    if (programOptions().AutoClose || nobodyLoggedIn()) return;
    askToExit();
}

bool STANDARDSHELLWINDOW::sessionEnding(const std::function<bool()>& askToInteract) {
    const bool first = !sessionEnding_;
    sessionEnding_ = true;
    // Only one reminder, and only with the session manager's leave: shown without it, the
    // reminder is taken down again as the session goes on ending.
    if (!first || programOptions().AutoClose || nobodyLoggedIn() || !askToInteract()) return false;
    QUERYENDSESSION();
    return true;
}

void STANDARDSHELLWINDOW::closeEvent(QCloseEvent* event) {
    // A Sign In/Out still opening its tables does not open over the exit question, nor after it.
    if (signInOpening_) signInOpening_->stop();
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    closed_ = true;
    killWindowTimer(MessageCheckTimer);
    if (tray_) tray_->HIDE();
    window::ShellWindow::closeEvent(event);
    // The program's end: its event loop returns (start-up then closes the tables). Outside it
    // (a close during start-up) there is no loop to end, and asking would end the next one.
    if (eventLoopRunning_) QCoreApplication::exit(0);
}

int STANDARDSHELLWINDOW::runEventLoop() {
    eventLoopRunning_ = true;
    const int code = QCoreApplication::exec();
    eventLoopRunning_ = false;
    return code;
}

void STANDARDSHELLWINDOW::OWIN(QWidget* board) {
    if (!board && OWIN_) {
        setStatusText({});
        setPermanentText({});
    }
    OWIN_ = board;
}

void STANDARDSHELLWINDOW::FILEEXIT() {
    close();
}

MenuResource* STANDARDSHELLWINDOW::dropDownOf(unsigned id) const {
    switch (id) {
    case cmd::SetupDropDown:
        return OMENUFILE_.get();
    case cmd::HelpDropDown:
        return OMENU2_.get();
    case cmd::ReportsDropDown:
        return OMENUREPORTS_.get();
    default:
        return nullptr;
    }
}

void STANDARDSHELLWINDOW::ONTOOLBARMENU(unsigned id, const QPoint& point) {
    MenuResource* menu = dropDownOf(id);
    if (!menu) return;
    QMenu* entries = menu->dropDown();
    lastPopup_ = entries;
    if (rebar_) rebar_->pressWhileOpen(id, entries);
    // The menu runs until the user chooses an entry or leaves it, as a drop-down menu does: a
    // caller that pressed the button itself (a key sending the button's id) lets go after it.
    menu->showAsPopup(this, point);
}

void STANDARDSHELLWINDOW::ONCHEVRONMENU(const QString& band, int firstHidden, const QPoint& point) {
    if (!rebar_) return;
    if (std::unique_ptr<QMenu> menu = rebar_->CREATECHEVRONMENU(band, firstHidden))
        lastPopup_ = showPopupMenu(std::move(menu), point);
}

std::unique_ptr<QMenu> STANDARDSHELLWINDOW::ONCHEVRONMENUGETSUBMENU(unsigned id) {
    MenuResource* menu = dropDownOf(id);
    if (!menu) return nullptr;
    return CLONEMENU(menu->dropDown());
}

} // namespace tp
