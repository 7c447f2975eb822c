// The set-up windows read their lists in steps from the event loop: on a slow file server a
// window opens at once and stays answering while its list fills, the list comes whole and in
// the window's order, the toolbar waits for it, and closing the window stops the reading.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/deptsetup.h"
#include "admin/empsetup.h"
#include "admin/statuscodessetup.h"
#include "frame/rebar.h"
#include "frame/session.h"
#include "platform/window/controls.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/slowfiles.h"
#include "tests/support/viewreaders.h"

using namespace tp;
using namespace tp::admin;
using tp::test::Row;

namespace {

QString numbered(const char* prefix, int n, int width) {
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

// Whether every button of the window's toolbar (Add, Edit, Delete) is enabled: `on`.
bool toolbarButtons(const window::DialogWindow& w, bool on) {
    auto* rebar = dynamic_cast<REBAR*>(w.toolBar());
    if (!rebar) return false;
    BandToolBar* bar = rebar->FINDTOOLBARHANDLE_(kMainToolbar);
    if (!bar || bar->buttonCount() == 0) return false;
    for (int i = 0; i < bar->buttonCount(); ++i)
        if (bar->buttonWidget(i)->isEnabled() != on) return false;
    return true;
}

struct SetupWindow {
    const char* name;
    std::function<std::unique_ptr<window::DialogWindow>()> open;
    const char* list;
    std::function<bool(const window::DialogWindow&)> filling;
    std::vector<QString> entries; // the list once whole, in its order
    // What else the window shows once its list is whole.
    std::function<void(window::DialogWindow&)> whole;
};

class SetupListsTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        folder.use();
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
        // Rows appended out of their order, so that the order shown is the window's own. The
        // employees of every other number are in "Art", the department that comes first.
        std::vector<Row> employees;
        for (int i = 0; i < kEmployees; ++i) {
            const int n = (i * 7) % kEmployees;
            employees.push_back({{"NAME_ID", std::to_string(2000 + n)},
                                 {"NAME", numbered("Emp ", n, 3).toStdString()},
                                 {"DEPT", std::string(n % 2 == 0 ? "50" : "1")},
                                 {"PASSWORD", "P" + std::to_string(n)}});
        }
        folder.addRows("EMPSERVER", employees);
        std::vector<Row> departments;
        for (int i = 0; i < kDepartments; ++i) {
            const int n = (i * 7) % kDepartments;
            departments.push_back(
                {{"DEPT_ID", std::to_string(n + 1)}, {"DEPT_NAME", numbered("Dept ", n, 2).toStdString()}});
        }
        // The program's collation, not the tag's bytes: "Éditions" with the E's, "zoo" with the Z's.
        departments.push_back({{"DEPT_ID", std::string("48")}, {"DEPT_NAME", std::string("zoo")}});
        departments.push_back({{"DEPT_ID", std::string("49")},
                               {"DEPT_NAME", std::string("\x90"
                                                         "ditions")}});
        departments.push_back({{"DEPT_ID", std::string("50")}, {"DEPT_NAME", std::string("Art")}});
        folder.addRows("DEPTSERVER", departments);
        std::vector<Row> codes;
        for (int i = 0; i < kCodes; ++i) {
            const int n = 10 + (i * 7) % kCodes;
            codes.push_back({{"S_ID", std::to_string(n)},
                             {"S_DESC", numbered("Code ", n, 2).toStdString()},
                             {"S_TYPE", std::string("2")}});
        }
        folder.addRows("STATCODE", codes);
    }
    void TearDown() override { loginSession() = LoginSession{}; }

    static constexpr int kEmployees = 300;
    static constexpr int kDepartments = 40;
    static constexpr int kCodes = 40;

    std::vector<SetupWindow> windows() const {
        std::vector<QString> employees, departments{QStringLiteral("Art")}, codes{"In", "Out"}, inArt;
        for (int n = 0; n < kEmployees; ++n)
            employees.push_back(numbered("Emp ", n, 3));
        for (int n = 0; n < kEmployees; n += 2)
            inArt.push_back(numbered("Emp ", n, 3));
        for (int n = 0; n < kDepartments; ++n)
            departments.push_back(numbered("Dept ", n, 2));
        departments.push_back(QStringLiteral("Éditions"));
        departments.push_back(QStringLiteral("zoo"));
        for (int n = 10; n < 10 + kCodes; ++n)
            codes.push_back(numbered("Code ", n, 2));
        return {
            {"EMPSETUP", [] { return std::make_unique<EMPSETUP>(nullptr); }, "LBEMP",
             [](const window::DialogWindow& w) { return static_cast<const EMPSETUP&>(w).filling(); },
             employees,
             [](window::DialogWindow& w) {
                 // The first employee selected and on view, with the department.
                 EXPECT_EQ(w.control<window::ListBox>(QStringLiteral("LBEMP"))->currentRow(), 0);
                 EXPECT_EQ(w.control<QLineEdit>(QStringLiteral("MNAME"))->text(), QStringLiteral("Emp 000"));
                 EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"))->currentText(),
                           QStringLiteral("Art"));
                 EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"))->count(),
                           kDepartments + 3);
             }},
            {"DEPTSETUP", [] { return std::make_unique<DEPTSETUP>(nullptr); }, "LBDEPT",
             [](const window::DialogWindow& w) { return static_cast<const DEPTSETUP&>(w).filling(); },
             departments,
             [inArt](window::DialogWindow& w) {
                 // The first department selected, and its employees read in steps too, whole.
                 auto& setup = static_cast<DEPTSETUP&>(w);
                 EXPECT_EQ(w.control<window::ListBox>(QStringLiteral("LBDEPT"))->currentText(), "Art");
                 ASSERT_TRUE(tp::test::waitUntil([&] { return !setup.fillingEmployees(); }, 60000));
                 EXPECT_EQ(tp::test::listBoxTexts(*w.control<window::ListBox>(QStringLiteral("LBEMPLOYEES"))),
                           inArt);
             }},
            {"STATUSCODESSETUP", [] { return std::make_unique<STATUSCODESSETUP>(nullptr); }, "LISTBOXSTATUS",
             [](const window::DialogWindow& w) { return static_cast<const STATUSCODESSETUP&>(w).filling(); },
             codes,
             [](window::DialogWindow& w) {
                 EXPECT_EQ(w.control<window::ListBox>(QStringLiteral("LISTBOXSTATUS"))->currentRow(), 0);
             }},
        };
    }

    tp::test::DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST_F(SetupListsTest, OnASlowFileServerEachSetUpWindowOpensAtOnceAndFillsItsListInSteps) {
    for (const SetupWindow& c : windows()) {
        SCOPED_TRACE(c.name);
        tp::test::SlowFileServer server(20);
        std::unique_ptr<window::DialogWindow> w = c.open();
        auto* list = w->control<window::ListBox>(QString::fromLatin1(c.list));
        // Back to the caller after the first slice: the list not yet whole, and saying so.
        EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
        EXPECT_TRUE(c.filling(*w));
        EXPECT_LT(list->count(), static_cast<int>(c.entries.size()));
        EXPECT_EQ(list->cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(toolbarButtons(*w, false));
        w->show();
        ASSERT_TRUE(tp::test::waitUntil([&] { return !c.filling(*w); }, 60000));
        EXPECT_EQ(tp::test::listBoxTexts(*list), c.entries);
        EXPECT_NE(list->cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(toolbarButtons(*w, true));
        c.whole(*w);
        EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
        EXPECT_EQ(boxes.count(), 0u);
        w->close();
    }
}

TEST_F(SetupListsTest, ClosingASetUpWindowWhileItsListFillsStopsTheReading) {
    for (const SetupWindow& c : windows()) {
        SCOPED_TRACE(c.name);
        tp::test::SlowFileServer server(20);
        std::unique_ptr<window::DialogWindow> w = c.open();
        w->show();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        auto* list = w->control<window::ListBox>(QString::fromLatin1(c.list));
        ASSERT_TRUE(c.filling(*w));
        w->close();
        EXPECT_FALSE(c.filling(*w));
        const long calls = server.calls();
        const int read = list->count();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(server.calls(), calls);
        EXPECT_EQ(list->count(), read);
        EXPECT_LT(read, static_cast<int>(c.entries.size()));
    }
}

// An entry chosen while the list fills goes on view and stays chosen; the window's table, moved
// to show it, does not disturb the reading: every entry comes once, in order.
TEST_F(SetupListsTest, AnEntryChosenWhileTheListFillsStaysChosenAndTheListComesWholeOnce) {
    struct Chosen {
        const char* window;
        const char* shows; // the edit that shows the entry chosen
    };
    for (const auto& [name, shows] : {Chosen{"EMPSETUP", "MNAME"}, Chosen{"STATUSCODESSETUP", "MSTATUS"}}) {
        SCOPED_TRACE(name);
        std::vector<SetupWindow> all = windows();
        const SetupWindow& c = *std::find_if(
            all.begin(), all.end(), [&](const SetupWindow& w) { return std::string(w.name) == name; });
        tp::test::SlowFileServer server(20);
        std::unique_ptr<window::DialogWindow> w = c.open();
        w->show();
        auto* list = w->control<window::ListBox>(QString::fromLatin1(c.list));
        ASSERT_TRUE(tp::test::waitUntil([&] { return list->count() >= 5 || !c.filling(*w); }, 60000));
        ASSERT_TRUE(c.filling(*w));
        // As a click does it: the window shows the entry (and moves its table to read it).
        list->setCurrentRow(3);
        const QString chosen = list->currentItem()->text();
        EXPECT_EQ(w->control<QLineEdit>(QString::fromLatin1(shows))->text(), chosen);
        ASSERT_TRUE(tp::test::waitUntil([&] { return !c.filling(*w); }, 60000));
        EXPECT_EQ(tp::test::listBoxTexts(*list), c.entries);
        EXPECT_EQ(list->currentRow(), 3);
        EXPECT_EQ(w->control<QLineEdit>(QString::fromLatin1(shows))->text(), chosen);
        w->close();
    }
}

} // namespace
