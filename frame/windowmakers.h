#pragma once
// How the main window opens the windows of the other subsystems without knowing them: each
// subsystem registers a maker under its window class's name ("EMPEXPLORER", "COMPANYSETUP",
// ...) from its own folder, and the main window's commands look the maker up. A window whose
// maker is not registered is not opened. Also the operations those windows call back on the
// main window and on each other.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "platform/window/dialog.h"

namespace tp {

class OpenedTables;

// Who owns a window a command opens: the main window, or the application (a window of its own).
enum class WindowOwner { MainWindow, Application };

struct WindowRequest {
    WindowOwner ownerKind = WindowOwner::MainWindow;
    QWidget* owner = nullptr; // the main window; null when the application owns the window
    // The window the request comes from (the main window), which the new window opens over
    // also when the application owns it.
    QWidget* openedFrom = nullptr;
    // The show state to show the window in; none: shown plainly (a modal dialog runs then).
    std::optional<window::ShowState> showState{};
    // A further constructor argument some windows take: the employee whose messages or
    // calendar are shown (empty: the logged-in user's, as their row is when the window reads it).
    std::string employeeId{};
    // The employee's name as the list the employee was picked from showed it (screen text): a
    // window opened on a picked row acts only while the row of that id still carries it. Empty:
    // the id alone (the user's own, or one not picked from a list).
    QString employeeName{};
    // Tables the start has open already, which the window may take rather than open them again
    // (its first Sign In/Out); null otherwise.
    OpenedTables* opened = nullptr;
};

// Creates the window with the request's owner and arguments and shows it as asked. A modal
// window returns once it has closed (then the result is null); a window that stays open is
// returned.
using WindowMaker = std::function<QWidget*(const WindowRequest&)>;

// Registers (or replaces) the maker of a window class; an empty maker removes it.
void registerWindowMaker(const std::string& windowClass, WindowMaker maker);
// The maker of a window class; null when none is registered.
const WindowMaker* findWindowMaker(const std::string& windowClass);

// The two ways a window made by class name is shown. A dialog that refuses to open (the
// windows that change shared data check the user's level themselves) is closed on return
// from its constructor and shows nothing.
// Before a window is first shown: over the middle of the window it was asked from (its owner,
// else the window the request came from), where the user looks, and wholly on the screen; on
// the screen's middle when the request names neither.
void placeOverOpener(QWidget& window, const WindowRequest& request);
// Modal and placed over the window it was asked from (placeOverOpener), as the report windows
// open; returns once it has closed (null).
template <class Dialog> QWidget* showModalCentred(const WindowRequest& request) {
    Dialog dialog(request.owner);
    if (!dialog.isClosed()) {
        placeOverOpener(dialog, request);
        dialog.SHOW();
    }
    return nullptr;
}
// Modal when the request names no show state (returns null once it has closed); otherwise shown
// in that state beside its owner and deleted when it closes (returns the window).
template <class Dialog> QWidget* showOnOwner(const WindowRequest& request) {
    auto* dialog = new Dialog(request.owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (dialog->isClosed()) {
        dialog->deleteLater();
        return nullptr;
    }
    if (!request.showState) {
        dialog->SHOW();
        return nullptr;
    }
    dialog->SHOW(*request.showState);
    return dialog;
}

// Never modal: shown in the request's show state (normally when it names none) beside its
// owner and deleted when it closes; returns the window.
template <class Dialog> QWidget* showBeside(const WindowRequest& request) {
    auto* dialog = new Dialog(request.owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (dialog->isClosed()) {
        dialog->deleteLater();
        return nullptr;
    }
    dialog->SHOW(request.showState.value_or(window::ShowState::Normal));
    return dialog;
}

// Puts a maker in place for its lifetime (a test's spy): it wins over the registered maker,
// also over one registered while it lives (the program's start registers every subsystem's
// makers), and the registered maker answers again once it is gone.
class ScopedWindowMaker {
public:
    ScopedWindowMaker(std::string windowClass, WindowMaker maker);
    ~ScopedWindowMaker();
    ScopedWindowMaker(const ScopedWindowMaker&) = delete;
    ScopedWindowMaker& operator=(const ScopedWindowMaker&) = delete;

private:
    std::string class_;
};

// A window that shows the tables anew when asked (the status board after a sign in/out).
class RefreshableWindow {
public:
    virtual ~RefreshableWindow() = default;
    virtual void REFRESH() = 0;
};

// What the windows opened from the main window call back on it.
class MainWindowCalls {
public:
    virtual ~MainWindowCalls() = default;
    // Runs a command as the main window's menu would; false when it is none of the main
    // window's commands (the caller then handles it itself).
    virtual bool MENUCOMMAND(unsigned id) = 0;
    virtual void SIGNIN() = 0;
    virtual void STATUSBOARD_VIEWMESSAGES(const std::string& nameId) = 0;
    virtual void STATUSBOARD_VIEWEMPLOYEECALENDAR(const std::string& nameId) = 0;
    // The one status board; the board sets none when it closes.
    virtual QWidget* OWIN() const = 0;
    virtual void OWIN(QWidget* board) = 0;
    // The exit dialog's answer: true lets the main window close.
    virtual void OKTOEXIT(bool ok) = 0;
    virtual void FILEEXIT() = 0;
};

} // namespace tp
