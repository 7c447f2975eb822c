/*
 * Drives the exit question through a main-window double whose close event opens it by its
 * registered maker and accepts the close only when okToExit is still true afterwards. A
 * DialogRunner queues steps that act on the dialog while it is modal, and closeWith runs one close
 * under that runner and reports whether the window went. The tests cover each answer, a sign-in
 * started from the question before the status codes are loaded, a second close after No, the
 * dialog's texts, and a rendered picture of it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <optional>
#include <vector>

#include "frame/exitdialog.h"
#include "frame/statuscodes.h"
#include "frame/windowmakers.h"
#include "frame/windows.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/mainwindowdouble.h"

using namespace tp;
using tp::test::DialogRunner;

namespace {

// The main window as the exit question sees it: its close asks the question through the
// registered maker and closes only on the answer.
class FakeMainWindow : public tp::test::MainWindowDouble {
public:
    // Runs the double's own SIGNIN first, which is where the SIGNIN entry in the expected event
    // lists comes from.
    void SIGNIN() override {
        MainWindowDouble::SIGNIN();
        // The exit question is still up while the sign in/out dialog runs.
        exitDialogOpenDuringSignIn = QApplication::activeModalWidget() != nullptr;
    }
    // Sends the file-exit command through close(), so it takes the same closeEvent path and asks
    // the same question.
    void FILEEXIT() override { close(); }

    // Set only inside SIGNIN, and checked only in the Change my status case.
    bool exitDialogOpenDuringSignIn = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Starts at true so a dialog that never writes okToExit, as when its close box shuts it,
        // lets the window close; the buttons overwrite it, as the recorded OKTOEXIT events show.
        okToExit = true;
        // Looked up by name among the makers that SetUp registers; a missing maker fails the test
        // and the question is never asked.
        const WindowMaker* maker = findWindowMaker("EXITTALLYPORT");
        ASSERT_NE(maker, nullptr);
        WindowRequest request;
        request.owner = this;
        (*maker)(request);
        // okToExit is read after the maker call returns, so it holds the answer; rejecting the
        // event keeps the window shown.
        event->setAccepted(okToExit);
    }
};

class ExitDialogTest : public tp::test::GuiTest {
protected:
    // Registers the frame's window makers so closeEvent can find EXITTALLYPORT by name.
    void SetUp() override { registerFrameWindows(); }

    // Closes the main window, answering the question with the steps; true when it closed.
    bool closeWith(FakeMainWindow& window, DialogRunner& runner) {
        // Stays false if the runner fails before window.close() returns, so a broken run also
        // reads as not closed.
        bool closed = false;
        EXPECT_TRUE(runner.run([&] { closed = window.close(); })) << runner.error().toStdString();
        EXPECT_TRUE(runner.closedBySteps());
        return closed;
    }
};

TEST_F(ExitDialogTest, TheAnswerDecidesWhetherTheMainWindowCloses) {
    struct Case {
        const char* button; // nullptr: the close box
        bool closes;
        std::vector<std::string> events;
    };
    // Each row gives the button the step clicks, whether the window should close, and the exact
    // events in order; Change my status records SIGNIN before its OKTOEXIT true.
    const std::vector<Case> cases = {
        {"BUTTON_YES", true, {"OKTOEXIT true"}},
        {"BUTTON_NO", false, {"OKTOEXIT false"}},
        {"BUTTON_CHANGESTATUS", true, {"SIGNIN", "OKTOEXIT true"}},
        {nullptr, true, {}}, // the close box leaves the answer as the main window set it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "close box");
        // A fresh window for each row keeps events and okToExit from carrying over between cases.
        FakeMainWindow window;
        window.show();
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            if (c.button)
                tp::test::click(d, c.button);
            else
                d.close();
        });
        EXPECT_EQ(closeWith(window, runner), c.closes);
        EXPECT_EQ(window.events, c.events);
        // Visibility is checked as well, since a rejected close leaves the window shown.
        EXPECT_EQ(window.isVisible(), !c.closes);
        if (c.button && std::string(c.button) == "BUTTON_CHANGESTATUS") {
            EXPECT_TRUE(window.exitDialogOpenDuringSignIn);
        }
    }
}

// Asked while the program starts, before it has read the status codes: the sign in/out dialog
// that "Change my status" opens offers them all the same.
TEST_F(ExitDialogTest, ChangeMyStatusBeforeTheStatusCodesAreReadReadsThem) {
    tp::test::DataFolder folder;
    folder.use();
    folder.addRow("STATCODE", {{"S_ID", "10"}, {"S_DESC", "Lunch"}, {"S_TYPE", "2"}, {"S_ICON", 6.0}});
    // Emptying the table puts the program in its state before the status codes are read; the one
    // STATCODE row added above, S_ID 10, is what SIGNIN should then find.
    StatusCodeTable().clear();
    struct Reader : FakeMainWindow {
        void SIGNIN() override {
            FakeMainWindow::SIGNIN();
            // Reads the table from inside SIGNIN, while the exit question is still open, so the
            // list shows what was loaded on the way there.
            for (const StatusCodeRow& row : StatusCodeTable())
                offered.push_back(row.S_ID);
        }
        std::vector<std::string> offered;
    } window;
    window.show();
    DialogRunner runner;
    runner.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_CHANGESTATUS")); });
    EXPECT_TRUE(closeWith(window, runner));
    EXPECT_EQ(window.offered, (std::vector<std::string>{"A ", "B ", "10"})); // In, Out, then the stored one
    // Clears again so later tests do not start with the row read from this folder.
    StatusCodeTable().clear();
}

TEST_F(ExitDialogTest, NoKeepsTheWindowAndALaterCloseAsksAgain) {
    FakeMainWindow window;
    window.show();
    DialogRunner no;
    no.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_NO")); });
    // No leaves the window open, and the same window then gets a second close.
    EXPECT_FALSE(closeWith(window, no));
    DialogRunner yes;
    yes.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_YES")); });
    EXPECT_TRUE(closeWith(window, yes));
    // Both answers land in one event list, showing the second close asked again instead of reusing
    // the first answer.
    EXPECT_EQ(window.events, (std::vector<std::string>{"OKTOEXIT false", "OKTOEXIT true"}));
}

TEST_F(ExitDialogTest, ShowsTheQuestionAndTheReminder) {
    FakeMainWindow window;
    DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Exit Tallyport"));
        EXPECT_EQ(tp::test::textOf(d, "ODCFIXEDTEXT1"), QStringLiteral("Are you sure you want to exit?"));
        EXPECT_EQ(tp::test::textOf(d, "BUTTON_YES"), QStringLiteral("Yes"));
        EXPECT_EQ(tp::test::textOf(d, "BUTTON_NO"), QStringLiteral("No"));
        EXPECT_EQ(tp::test::textOf(d, "BUTTON_CHANGESTATUS"), QStringLiteral("Change my status"));
        EXPECT_EQ(tp::test::control(d, "BUTTON_CHANGESTATUS")->toolTip(),
                  QStringLiteral("Display the Sign In/Out Screen"));
        // Yes is the default button, so Enter answers Yes.
        EXPECT_TRUE(dynamic_cast<QPushButton*>(tp::test::control(d, "BUTTON_YES"))->isDefault());
        d.close();
    });
    // The dialog is built and shown directly, with no main-window close, so only its contents are
    // under test.
    ASSERT_TRUE(runner.run([&] {
        EXITTALLYPORT dialog(&window);
        dialog.SHOW();
    })) << runner.error().toStdString();
}

TEST_F(ExitDialogTest, RendersToAPicture) {
    const QString folderPath = QStringLiteral(TP_BINARY_DIR "/dialog-images");
    std::filesystem::create_directories(folderPath.toStdString());
    // grab renders the dialog without showing it; the PNG is written under the build tree's
    // dialog-images folder.
    EXITTALLYPORT dialog(nullptr);
    const QImage image = dialog.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(folderPath + QStringLiteral("/exittallyport.png")));
}

} // namespace
