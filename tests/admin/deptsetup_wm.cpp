// The department set-up's add and rename dialog under a real window manager, typed into with keys
// that come through the X server (xdotool) as soon as the dialog is up, as a person types: the
// name typed is the name the dialog holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>

#include "admin/deptsetup.h"
#include "data/tables.h"
#include "frame/session.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"
#include "tests/admin/wholelists.h"
#include "tests/support/datafolder.h"
#include "tests/support/walk.h"
#include "tests/support/windowmanager.h"

using namespace tp;
using namespace tp::admin;
using namespace tp::test;

namespace {

class EditDeptTyping : public WindowManagerTest {
protected:
    WholeListsAtOnce wholeLists;
    void SetUp() override {
        WindowManagerTest::SetUp();
        if (IsSkipped()) return;
        folder.use();
        folder.addRow("DEPTSERVER", {{"DEPT_ID", "1"}, {"DEPT_NAME", "Accounts"}});
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
        setup = std::make_unique<DEPTSETUP>(nullptr);
        setup->show();
        ASSERT_TRUE(waitUntilManaged(setup.get()));
    }
    void TearDown() override {
        setup.reset();
        loginSession() = LoginSession{};
    }

    static void type(const QString& text) {
        QProcess p;
        p.start(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
        ASSERT_TRUE(p.waitForStarted()) << "xdotool did not start";
        ASSERT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Runs `open`, which shows the dialog modal; types `text` the moment the desktop has made
    // the dialog the active window, then presses Ok. The name the dialog held then.
    QString typeOnceUp(const std::function<void()>& open, const QString& text) {
        QString held = QStringLiteral("(the dialog did not show)");
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<EDITDEPT*>(QApplication::activeModalWidget());
            if (!dialog) {
                waitUntil(
                    [] { return qobject_cast<EDITDEPT*>(QApplication::activeModalWidget()) != nullptr; });
                dialog = qobject_cast<EDITDEPT*>(QApplication::activeModalWidget());
            }
            if (!dialog) return;
            waitUntil([&] { return activeWindow() == dialog->winId() && dialog->isActiveWindow(); });
            type(text);
            waitUntil([] { return false; }, 200); // the last keys handled
            held = dialog->MDEPT();
            dialog->BUTTON_OK();
        });
        open();
        return held;
    }

    DataFolder folder;
    std::unique_ptr<DEPTSETUP> setup;
};

} // namespace

TEST_F(EditDeptTyping, ANameTypedAtOnceIsTheNameAdded) {
    EXPECT_EQ(typeOnceUp([&] { setup->BUTTON_DEPT_ADD(); }, QStringLiteral("Sales")).toStdString(), "Sales");
    data::DEPTSERVER d;
    d.SETORDER(std::string("DEPT_NAME"));
    bool found = false;
    for (d.GOTOP(); !d.EOF_(); test::step(d))
        found = found || trimRight(d.DEPT_NAME()) == "Sales";
    EXPECT_TRUE(found) << "no department Sales was added";
}

TEST_F(EditDeptTyping, ANameTypedAtOnceReplacesTheOldOneInARename) {
    auto* list = setup->control<window::ListBox>(QStringLiteral("LBDEPT"));
    ASSERT_TRUE(list->selectText(QStringLiteral("Accounts")));
    EXPECT_EQ(typeOnceUp([&] { setup->BUTTON_DEPT_EDIT(); }, QStringLiteral("Finance")).toStdString(),
              "Finance");
}
