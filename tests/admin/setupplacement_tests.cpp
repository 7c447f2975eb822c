// The set-up windows open over the window they were opened from, wherever that stands, and
// wholly on the screen: also those the application owns, which have no owner to open over.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <string>

#include "admin/windows.h"
#include "frame/session.h"
#include "frame/windowmakers.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

namespace {

class SetupPlacementTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        folder.use();
        tp::loginSession() = tp::LoginSession{};
        tp::loginSession().SecurityLevel = "1";
        tp::admin::registerWindows();
    }
    void TearDown() override { tp::loginSession() = tp::LoginSession{}; }

    tp::test::DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST_F(SetupPlacementTest, ASetUpWindowOpensOverItsOwnerWhollyOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // As the main window asks for them: Company Set-up owned by it, the others by the application.
    const struct {
        const char* windowClass;
        bool ownedByMain;
    } windows[] = {
        {"COMPANYSETUP", true}, {"DEPTSETUP", false}, {"EMPSETUP", false}, {"STATUSCODESSETUP", false}};
    for (const auto& [windowClass, ownedByMain] : windows) {
        for (const QPoint& corner : {area.topLeft() + QPoint(10, 10), area.bottomRight() - QPoint(10, 10)}) {
            SCOPED_TRACE(std::string(windowClass) + " " + std::to_string(corner.x()) + "," +
                         std::to_string(corner.y()));
            QWidget owner;
            tp::test::showCentredOn(owner, corner);
            const QPoint middle = owner.frameGeometry().center();
            const tp::WindowMaker* maker = tp::findWindowMaker(windowClass);
            ASSERT_NE(maker, nullptr);
            QRect placed;
            tp::test::DialogRunner runner;
            runner.then([&](QDialog& d) {
                placed = d.frameGeometry();
                d.reject();
            });
            tp::WindowRequest request;
            request.owner = ownedByMain ? &owner : nullptr;
            request.openedFrom = &owner;
            ASSERT_TRUE(runner.run([&] { (*maker)(request); })) << runner.error().toStdString();
            EXPECT_TRUE(area.contains(placed))
                << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
            EXPECT_TRUE(placed.contains(middle))
                << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        }
    }
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
