#pragma once
// A main window on a fresh data folder, with a logged-in user, scripted message boxes and a
// notification area that exists (or not, as the test says).
#include <QApplication>

#include <memory>

#include "frame/options.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "frame/tray.h"
#include "frame/windowmakers.h"
#include "platform/runtime/clock.h"
#include "platform/window/services.h"
#include "shell/commands.h"
#include "shell/mainwindow.h"
#include "tests/frame/startsandbox.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/servicedoubles.h"
#include "tests/support/signedin.h"

namespace tp::test {

// A notification area that is there, as on most desktops.
class DesktopTray : public tp::window::RecordingTray {
public:
    bool available() const override { return present; }
    bool present = true;
};

class ShellTest : public GuiTest {
protected:
    void SetUp() override {
        folder.use();
        folder.addRow("EMPSERVER", {{"NAME", "Ann Example"}, {"NAME_ID", "1001"}, {"PASSWORD", "SECRET"}});
        programOptions() = ProgramOptions{};
        loginSession() = LoginSession{};
        logIn("1");
        tp::window::setTray(&tray);
    }
    void TearDown() override {
        main.reset();
        tp::window::setTray(nullptr);
        loginSession() = LoginSession{};
        programOptions() = ProgramOptions{};
    }

    void logIn(const std::string& level, int minutes = 5) {
        EXPECT_TRUE(tp::test::logInFromRow("1001", "SECRET"));
        LoginSession& s = loginSession();
        s.SecurityLevel = level;
        s.MessageCheckMinutes = minutes;
    }

    // Closes every window but the main one, and takes back the window makers the program put in
    // place (the other tests of this program register the windows they need themselves), with
    // the clock and the status codes a test may have set.
    void closeWindowsAndForgetMakers() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible()) w->close();
        QApplication::processEvents();
        setClockOverride({});
        StatusCodeTable().clear();
        for (const CommandRow& row : commandTable())
            if (*row.window) registerWindowMaker(row.window, {});
        for (const char* other : {"EMPEXPLORER", "SIGNINFORM", "MESSAGEFORM", "REMARKSADMIN", "EDITREMARKS",
                                  "EXITTALLYPORT", "MEXPLORER", "SCHEDULERBROWSER"})
            registerWindowMaker(other, {});
    }

    // The window a test is after among those on the screen; null when none is.
    template <class Window> static Window* shown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<Window*>(w); window && window->isVisible()) return window;
        return nullptr;
    }

    // The main window as start-up leaves it after the login: menu bar, shown, toolbar.
    STANDARDSHELLWINDOW& build(bool toolbar = true) {
        main = std::make_unique<STANDARDSHELLWINDOW>();
        (new MAINMENU())->attachTo(main.get());
        main->SHOW(tp::window::ShowState::Normal);
        if (toolbar) main->CREATEREBAR();
        return *main;
    }

    StartSandbox sandbox;
    DataFolder folder;
    ScriptedMessageBoxes boxes;
    DesktopTray tray;
    std::unique_ptr<STANDARDSHELLWINDOW> main;
};

} // namespace tp::test
