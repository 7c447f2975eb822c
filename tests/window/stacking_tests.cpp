// The window library under a real window manager: while a frame window stays on top, every
// other window of the program that opens comes up above it (owned by it or by the application,
// modeless or modal), a modal one is the active window, and hiding the frame window and showing
// it again keeps its native window, so its owned windows keep their owner.
#include "platform/window/dialog.h"
#include "platform/window/frame.h"
#include "tests/support/windowmanager.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

using namespace tp::window;
using namespace tp::test;

namespace {

const DialogResource& smallDialog() {
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("_StackProbe");
        d.width = 120;
        d.height = 50;
        d.caption = QStringLiteral("Probe");
        d.controls = {{.id = 100,
                       .kind = ControlKind::Edit,
                       .name = QStringLiteral("MFIELD"),
                       .rect = {10, 10, 60, 12}}};
        return d;
    }();
    return r;
}

class StackingTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        if (IsSkipped()) return;
        main = std::make_unique<ShellWindow>();
        main->setWindowTitle(QStringLiteral("Main"));
        main->resize(600, 400);
        main->SHOW(ShowState::Normal);
        ASSERT_TRUE(waitUntilManaged(main.get()));
    }
    void TearDown() override {
        if (main) setStayOnTop(main.get(), false);
        main.reset();
    }

    // Runs `check` while `dialog` runs modally, once the desktop manages it.
    void whileModal(DialogWindow& dialog, const std::function<void()>& check) {
        bool checked = false;
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(waitUntilManaged(&dialog));
            waitUntil([&] { return activeWindow() == dialog.winId(); }, 2000);
            check();
            checked = true;
            dialog.endDialog(0);
        });
        dialog.SHOW();
        EXPECT_TRUE(checked);
    }

    std::unique_ptr<ShellWindow> main;
};

} // namespace

TEST_F(StackingTest, WindowsOpenedWhileTheFrameStaysOnTopComeUpAboveIt) {
    setStayOnTop(main.get(), true);
    const WId mainId = main->winId();

    // A window the frame owns and one of the application's own, both modeless.
    auto* owned = new ShellWindow(main.get());
    owned->setWindowTitle(QStringLiteral("Owned"));
    owned->resize(300, 200);
    owned->show();
    ShellWindow appOwned;
    appOwned.setWindowTitle(QStringLiteral("Application's"));
    appOwned.resize(300, 200);
    appOwned.show();
    ASSERT_TRUE(waitUntilManaged(owned));
    ASSERT_TRUE(waitUntilManaged(&appOwned));
    EXPECT_TRUE(stackedAbove(owned, main.get()));
    EXPECT_TRUE(stackedAbove(&appOwned, main.get()));
    EXPECT_TRUE(isStayOnTop(&appOwned));

    // Modal dialogs, owned by the frame and by the application: above everything, and active.
    for (QWidget* owner : {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(nullptr)}) {
        DialogWindow dialog(owner, smallDialog());
        whileModal(dialog, [&] {
            EXPECT_TRUE(stackedAbove(&dialog, main.get()));
            EXPECT_TRUE(stackedAbove(&dialog, &appOwned));
            EXPECT_TRUE(stackedAbove(&dialog, owned));
            EXPECT_EQ(activeWindow(), dialog.winId());
        });
    }
    EXPECT_EQ(main->winId(), mainId);

    // Off again: the windows that took the state from the frame lose it with it.
    setStayOnTop(main.get(), false);
    EXPECT_FALSE(isStayOnTop(&appOwned));
    EXPECT_FALSE(isStayOnTop(owned));
}

// Whether the frame stays on top or not, its modal dialog comes up above every window of the
// program without lifting the frame over the others, while it is up and after it has gone.
TEST_F(StackingTest, AModalDialogOfTheFrameLeavesTheOtherWindowsAboveIt) {
    for (const bool onTop : {false, true}) {
        SCOPED_TRACE(onTop ? "frame on top" : "frame as any window");
        setStayOnTop(main.get(), onTop);
        ShellWindow owned(main.get());
        owned.setWindowTitle(QStringLiteral("Owned"));
        owned.resize(300, 200);
        ShellWindow appOwned;
        appOwned.setWindowTitle(QStringLiteral("Application's"));
        appOwned.resize(300, 200);
        for (ShellWindow* w : {&owned, &appOwned}) {
            w->show();
            ASSERT_TRUE(waitUntilManaged(w));
            ASSERT_TRUE(stackedAbove(w, main.get()));
        }
        DialogWindow dialog(main.get(), smallDialog());
        whileModal(dialog, [&] {
            EXPECT_EQ(activeWindow(), dialog.winId());
            for (ShellWindow* w : {&owned, &appOwned}) {
                EXPECT_TRUE(stackedAbove(&dialog, w));
                EXPECT_TRUE(stackedAbove(w, main.get())) << w->windowTitle().toStdString();
            }
        });
        waitUntil([] { return false; }, 300); // whatever the desktop does as the dialog goes
        for (ShellWindow* w : {&owned, &appOwned})
            EXPECT_TRUE(stackedAbove(w, main.get())) << w->windowTitle().toStdString() << " after the dialog";
    }
}

TEST_F(StackingTest, HidingAndShowingTheFrameKeepsItsNativeWindowAndItsOwnedWindows) {
    setStayOnTop(main.get(), true);
    auto* owned = new ShellWindow(main.get());
    owned->resize(300, 200);
    owned->show();
    ASSERT_TRUE(waitUntilManaged(owned));
    const WId mainId = main->winId();
    QWindow* const native = main->windowHandle();

    // The trip into the notification area and back.
    main->SHOW(ShowState::Minimized);
    waitUntil([] { return false; }, 100);
    main->hide();
    main->SHOW(ShowState::Minimized);
    main->SHOW(ShowState::Normal);
    ASSERT_TRUE(waitUntilManaged(main.get()));

    EXPECT_EQ(main->winId(), mainId);
    EXPECT_EQ(main->windowHandle(), native);
    EXPECT_EQ(owned->windowHandle()->transientParent(), main->windowHandle());
    EXPECT_TRUE(isStayOnTop(main.get()));
    DialogWindow dialog(main.get(), smallDialog());
    whileModal(dialog, [&] {
        EXPECT_TRUE(stackedAbove(&dialog, main.get()));
        EXPECT_EQ(activeWindow(), dialog.winId());
    });
}
