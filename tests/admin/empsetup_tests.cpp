// The employee set-up: ids never given twice, deletes that take every grant along (and
// nothing under a refused lock), passwords that stay unique, upper case and out of sight,
// and the security level the window asks for itself.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include <optional>
#include <string>
#include <vector>

#include "admin/empsetup.h"
#include "admin/windows.h"
#include "data/tables.h"
#include "frame/session.h"
#include "frame/windowmakers.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

using namespace tp;
using tp::test::DataFolder;
using tp::test::Row;

namespace {

struct Employee {
    std::string nameId, name, password, dept, option1, option2;
};

// The employees that are not marked deleted, in record order.
std::vector<Employee> liveEmployees() {
    data::EMPSERVER e;
    std::vector<Employee> out;
    e.SETORDER(0);
    for (e.GOTOP(); !e.EOF_(); e.SKIP(1))
        out.push_back({trim(e.NAME_ID()), trim(e.NAME()), trimRight(e.PASSWORD()), trim(e.DEPT()), trim(e.OPTION1()),
                       trim(e.OPTION2())});
    return out;
}

std::optional<Employee> findByName(const std::vector<Employee>& all, const std::string& name) {
    for (const Employee& e : all)
        if (e.name == name) return e;
    return std::nullopt;
}

// Live grant rows of a grant table as "owner>grantee".
template <class Table> std::vector<std::string> liveGrants() {
    Table t;
    std::vector<std::string> out;
    t.SETORDER(0);
    for (t.GOTOP(); !t.EOF_(); t.SKIP(1))
        out.push_back(trim(t.NAME_ID()) + ">" + trim(t.ACCESS_ID()));
    return out;
}

class EmpSetupTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        folder.use();
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
        folder.addRows("DEPTSERVER", {{{"DEPT_ID", "1"}, {"DEPT_NAME", "Sales"}},
                                      {{"DEPT_ID", "2"}, {"DEPT_NAME", "Accounts"}}});
    }

    static QLineEdit* edit(EMPSETUP& w, const char* name) { return w.control<QLineEdit>(QString::fromLatin1(name)); }

    // Add through the window: name, password, department text; answers Yes to the save.
    static void add(EMPSETUP& w, const QString& name, const QString& password, const QString& dept = {}) {
        w.BUTTON_ADD();
        tp::test::typeText(w, QStringLiteral("MNAME"), name);
        tp::test::typeText(w, QStringLiteral("MPASSWORD"), password);
        if (!dept.isEmpty()) tp::test::choose(w, QStringLiteral("LBDEPARTMENT"), dept);
        w.BUTTON_SAVE();
    }

    static void select(EMPSETUP& w, const QString& name) {
        auto* list = w.control<window::ListBox>(QStringLiteral("LBEMP"));
        ASSERT_TRUE(list->selectText(name)) << name.toStdString();
        w.SHOWEMPDETAIL();
    }

    DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST_F(EmpSetupTest, IdsRunFrom1001AndAreNeverGivenAgain) {
    {
        EMPSETUP w(nullptr);
        EXPECT_EQ(w.NEXTEMPNO(), "1001");
        add(w, QStringLiteral("Ann"), QStringLiteral("ann1"));
        add(w, QStringLiteral("Bob"), QStringLiteral("bob1"));
        select(w, QStringLiteral("Bob"));
        w.BUTTON_DELETE();
        add(w, QStringLiteral("Cid"), QStringLiteral("cid1"));
    }
    auto all = liveEmployees();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(findByName(all, "Ann")->nameId, "1001");
    EXPECT_EQ(findByName(all, "Cid")->nameId, "1003") << "the deleted 1002 was given again";
    EXPECT_FALSE(findByName(all, "Bob"));

    // An id that only the history log still names (its employee packed away) is not reused either.
    folder.addRow("HISTORY", {{"NAME_ID", "1040"}, {"STATUS_", "A "}});
    EMPSETUP w(nullptr);
    EXPECT_EQ(w.NEXTEMPNO(), "1041");
    add(w, QStringLiteral("Dee"), QStringLiteral("dee1"));
    EXPECT_EQ(findByName(liveEmployees(), "Dee")->nameId, "1041");
}

TEST_F(EmpSetupTest, NewEmployeeTakesTheFormAndLastSaveDefaults) {
    EMPSETUP w(nullptr);
    w.BUTTON_ADD();
    EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("CBMINUTES"))->value().toString(), QStringLiteral("0"));
    EXPECT_FALSE(w.control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"))->value().isValid());
    EXPECT_EQ(w.control<window::RadioGroup>(QStringLiteral("RBGSECURITY"))->value(), QStringLiteral("1"));
    tp::test::typeText(w, QStringLiteral("MNAME"), QStringLiteral("  Ann Lee  "));
    tp::test::typeText(w, QStringLiteral("MPASSWORD"), QStringLiteral("secret"));
    tp::test::choose(w, QStringLiteral("LBDEPARTMENT"), QStringLiteral("Accounts"));
    w.control<QRadioButton>(QStringLiteral("RBLEVEL3"))->setChecked(true);
    w.BUTTON_SAVE();
    const auto ann = findByName(liveEmployees(), "Ann Lee");
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->password, "SECRET");
    EXPECT_EQ(ann->dept, "2");
    EXPECT_EQ(ann->option1, "0");
    EXPECT_EQ(ann->option2, "3");
    // The next new employee starts with the department and level of that save.
    w.BUTTON_ADD();
    EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"))->value().toString(), QStringLiteral("2"));
    EXPECT_EQ(w.control<window::RadioGroup>(QStringLiteral("RBGSECURITY"))->value(), QStringLiteral("3"));
}

TEST_F(EmpSetupTest, PasswordsStayUniqueUpperCaseAndOutOfSight) {
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "ANNPW"}, {"OPTION2", ""}},
                                 {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "BOBPW"}}});
    folder.addRow("EMPSERVER", {{"NAME", "Old"}, {"NAME_ID", "1003"}, {"PASSWORD", "OLDPW"}}, true);
    EMPSETUP w(nullptr);
    select(w, QStringLiteral("Ann"));
    EXPECT_EQ(w.control<window::RadioGroup>(QStringLiteral("RBGSECURITY"))->value(), QStringLiteral("1"))
        << "a blank level shows as level 1";
    w.BUTTON_EDIT();
    EXPECT_TRUE(edit(w, "MPASSWORD")->isVisible() || !w.isVisible());
    EXPECT_EQ(edit(w, "MPASSWORD")->text(), QString()) << "the stored password reached the window";

    // Editing without typing a password keeps the stored one.
    tp::test::typeText(w, QStringLiteral("MPHONE"), QStringLiteral("555-1234"));
    w.BUTTON_SAVE();
    EXPECT_EQ(boxes.count(), 1u) << "only the save question";
    EXPECT_EQ(findByName(liveEmployees(), "Ann")->password, "ANNPW");

    // Another employee's password is refused, and the window stays in edit mode.
    boxes.clear();
    select(w, QStringLiteral("Ann"));
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MPASSWORD"), QStringLiteral("bobpw"));
    w.BUTTON_SAVE();
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().text, EMPSETUP::passwordInUseText());
    EXPECT_TRUE(w.control(QStringLiteral("MNAME"))->isEnabled());
    EXPECT_EQ(findByName(liveEmployees(), "Ann")->password, "ANNPW");

    // A password held only by a deleted row is free; typed in lower case it is stored in capitals.
    tp::test::typeText(w, QStringLiteral("MPASSWORD"), QStringLiteral("oldpw"));
    w.BUTTON_SAVE();
    EXPECT_EQ(findByName(liveEmployees(), "Ann")->password, "OLDPW");
    EXPECT_FALSE(w.control(QStringLiteral("MNAME"))->isEnabled());

    // A new employee must have one.
    boxes.clear();
    w.BUTTON_ADD();
    tp::test::typeText(w, QStringLiteral("MNAME"), QStringLiteral("Cid"));
    w.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, EMPSETUP::passwordMissingText());
    EXPECT_FALSE(findByName(liveEmployees(), "Cid"));
}

TEST_F(EmpSetupTest, DeleteTakesEveryGrantAlongBeyondTheFirst2000Rows) {
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}},
                                 {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "B"}}});
    std::vector<Row> filler;
    for (int i = 0; i < 2100; ++i)
        filler.push_back({{"NAME_ID", std::to_string(3000 + i)}, {"ACCESS_ID", "1001"}});
    folder.addRows("MSGUSERSSERVER", filler);
    folder.addRows("MSGUSERSSERVER", {{{"NAME_ID", "9999"}, {"ACCESS_ID", "1002"}},
                                      {{"NAME_ID", "1002"}, {"ACCESS_ID", "1001"}},
                                      {{"NAME_ID", "1001"}, {"ACCESS_ID", "1020"}}});
    folder.addRows("CALUSERSSERVER", {{{"NAME_ID", "1002"}, {"ACCESS_ID", "1001"}},
                                      {{"NAME_ID", "1001"}, {"ACCESS_ID", "1002"}},
                                      {{"NAME_ID", "1001"}, {"ACCESS_ID", "1003"}}});
    EMPSETUP w(nullptr);
    select(w, QStringLiteral("Bob"));
    w.BUTTON_DELETE();
    EXPECT_EQ(boxes.boxes().front().text, QStringLiteral("Ok to delete Employee: Bob?"));
    EXPECT_FALSE(findByName(liveEmployees(), "Bob"));
    const auto msg = liveGrants<data::MSGUSERSSERVER>();
    EXPECT_EQ(msg.size(), 2101u);
    for (const std::string& g : msg)
        EXPECT_TRUE(g.find("1002") == std::string::npos) << g;
    EXPECT_EQ(msg.back(), "1001>1020");
    EXPECT_EQ(liveGrants<data::CALUSERSSERVER>(), std::vector<std::string>{"1001>1003"});
}

TEST_F(EmpSetupTest, RefusedLocksChangeNothingAndSaySo) {
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}},
                                 {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "B"}}});
    folder.addRow("MSGUSERSSERVER", {{"NAME_ID", "1002"}, {"ACCESS_ID", "1001"}});
    folder.addRow("CALUSERSSERVER", {{"NAME_ID", "1001"}, {"ACCESS_ID", "1002"}});
    // Another workstation holds Bob's row.
    data::EMPSERVER other;
    other.SETORDER(std::string("NAME_ID"));
    ASSERT_TRUE(other.SEEK(table::Value(std::string("1002"))));
    ASSERT_TRUE(other.RLOCK());

    EMPSETUP w(nullptr);
    select(w, QStringLiteral("Bob"));
    w.BUTTON_DELETE();
    EXPECT_EQ(boxes.last().text, EMPSETUP::lockToDeleteText());
    EXPECT_TRUE(findByName(liveEmployees(), "Bob"));
    EXPECT_EQ(liveGrants<data::MSGUSERSSERVER>().size(), 1u);
    EXPECT_EQ(liveGrants<data::CALUSERSSERVER>().size(), 1u);

    select(w, QStringLiteral("Bob"));
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MPHONE"), QStringLiteral("123"));
    w.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."));
    EXPECT_TRUE(w.control(QStringLiteral("MPHONE"))->isEnabled()) << "Save left edit mode";
    other.UNLOCK();
    w.BUTTON_SAVE();
    data::EMPSERVER check;
    check.SETORDER(std::string("NAME_ID"));
    ASSERT_TRUE(check.SEEK(table::Value(std::string("1002"))));
    EXPECT_EQ(trim(check.PHONE()), "123");
}

TEST_F(EmpSetupTest, NamelessRowsGoWhenTheListIsBuilt) {
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}}, {{"NAME", ""}, {"NAME_ID", "1002"}}});
    EMPSETUP w(nullptr);
    EXPECT_EQ(w.control<window::ListBox>(QStringLiteral("LBEMP"))->count(), 1);
    ASSERT_EQ(liveEmployees().size(), 1u);
    EXPECT_EQ(liveEmployees().front().name, "Ann");
}

TEST_F(EmpSetupTest, OnlyLevelOneMayOpenIt) {
    loginSession().SecurityLevel = "2";
    EMPSETUP w(nullptr);
    EXPECT_TRUE(w.refused());
    EXPECT_TRUE(w.isClosed());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);

    // Through the main window's maker: no window comes up.
    admin::registerWindows();
    const WindowMaker* maker = findWindowMaker("EMPSETUP");
    ASSERT_NE(maker, nullptr);
    tp::test::DialogRunner runner;
    EXPECT_FALSE(runner.run([&] { (*maker)(WindowRequest{}); }, 500));
}

} // namespace
