// The employee set-up: ids never given twice, deletes that take every grant along (and
// nothing under a refused lock), passwords that stay unique, upper case and out of sight,
// the last super user kept, saves that find their employee or say why not, no lock held
// while a box is up, and the security level the window asks for itself.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "admin/empsetup.h"
#include "admin/windows.h"
#include "data/ids.h"
#include "data/tables.h"
#include "frame/login.h"
#include "frame/session.h"
#include "frame/windowmakers.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"
#include "tests/admin/wholelists.h"
#include "tests/data/idlockholder.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/walk.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::admin;
using tp::test::DataFolder;
using tp::test::Row;

namespace {

const QString kLockToUpdate =
    QStringLiteral("Unable to lock record to update changes. Please try again later.");

struct Employee {
    std::string nameId, name, password, dept, option1, option2, phone;
};

// The employees that are not marked deleted, in record order.
std::vector<Employee> liveEmployees() {
    data::EMPSERVER e;
    std::vector<Employee> out;
    e.SETORDER(0);
    for (e.GOTOP(); !e.EOF_(); tp::test::step(e))
        out.push_back({trim(e.NAME_ID()), trim(e.NAME()), trimRight(e.PASSWORD()), trim(e.DEPT()),
                       trim(e.OPTION1()), trim(e.OPTION2()), trim(e.PHONE())});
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
    for (t.GOTOP(); !t.EOF_(); tp::test::step(t))
        out.push_back(trim(t.NAME_ID()) + ">" + trim(t.ACCESS_ID()));
    return out;
}

class EmpSetupTest : public tp::test::GuiTest {
protected:
    tp::test::WholeListsAtOnce wholeLists;
    void SetUp() override {
        folder.use();
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
        folder.addRows("DEPTSERVER", {{{"DEPT_ID", "1"}, {"DEPT_NAME", "Sales"}},
                                      {{"DEPT_ID", "2"}, {"DEPT_NAME", "Accounts"}}});
        boxes.onShow([this](const tp::test::RecordedBox& box) { probeLocks(box); });
    }
    // No box is up while the window holds a lock: another workstation gets the table's id
    // lock and every employee row at once. Tests that hold a lock themselves switch it off.
    void TearDown() override { EXPECT_EQ(heldAtBox, std::vector<std::string>{}); }
    void probeLocks(const tp::test::RecordedBox& box) {
        const auto wait = data::idLockWait();
        data::setIdLockWait(std::chrono::milliseconds(0));
        data::EMPSERVER other;
        if (!data::IdLock(other).held()) heldAtBox.push_back("id lock: " + box.text.toStdString());
        data::setIdLockWait(wait);
        other.SETORDER(0);
        for (other.GOTOP(); !other.EOF_(); tp::test::step(other)) {
            if (!other.RLOCK()) heldAtBox.push_back(trim(other.NAME()) + ": " + box.text.toStdString());
            EXPECT_TRUE(other.UNLOCK());
        }
    }

    // The window reads its lists from the event loop once it is up.
    static void waitForLists(EMPSETUP& w) {
        EXPECT_TRUE(tp::test::waitUntil([&] { return !w.filling(); }));
    }

    static QLineEdit* edit(EMPSETUP& w, const char* name) {
        return w.control<QLineEdit>(QString::fromLatin1(name));
    }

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

    static void chooseLevel(EMPSETUP& w, const char* button) {
        w.control<QRadioButton>(QString::fromLatin1(button))->setChecked(true);
    }
    static std::string levelOf(const std::string& name) {
        const auto e = findByName(liveEmployees(), name);
        return e ? e->option2 : "<gone>";
    }

    DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
    std::vector<std::string> heldAtBox;
};

TEST_F(EmpSetupTest, IdsRunFrom1001AndAreNeverGivenAgain) {
    {
        EMPSETUP w(nullptr);
        waitForLists(w);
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
    waitForLists(w);
    EXPECT_EQ(w.NEXTEMPNO(), "1041");
    add(w, QStringLiteral("Dee"), QStringLiteral("dee1"));
    EXPECT_EQ(findByName(liveEmployees(), "Dee")->nameId, "1041");

    // One stray employee at "9999" leaves no id above it: the lowest id never used anywhere is
    // given (1002 is deleted, 1040 lives on in the history).
    {
        data::EMPSERVER other; // another workstation, while the window is open
        ASSERT_TRUE(other.APPEND());
        other.NAME(std::string("Zed"));
        other.NAME_ID(std::string("9999"));
        EXPECT_TRUE(other.COMMIT());
        EXPECT_TRUE(other.UNLOCK());
    }
    boxes.clear();
    add(w, QStringLiteral("Eve"), QStringLiteral("eve1"));
    EXPECT_EQ(boxes.count(), 1u) << "only the save question";
    ASSERT_TRUE(findByName(liveEmployees(), "Eve"));
    EXPECT_EQ(findByName(liveEmployees(), "Eve")->nameId, "1004");
    EXPECT_EQ(w.NEXTEMPNO(), "1005");
}

TEST_F(EmpSetupTest, NewEmployeeTakesTheFormAndLastSaveDefaults) {
    EMPSETUP w(nullptr);
    waitForLists(w);
    w.BUTTON_ADD();
    EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("CBMINUTES"))->value().toString(),
              QStringLiteral("0"));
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
    EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"))->value().toString(),
              QStringLiteral("2"));
    EXPECT_EQ(w.control<window::RadioGroup>(QStringLiteral("RBGSECURITY"))->value(), QStringLiteral("3"));
}

TEST_F(EmpSetupTest, PasswordsStayUniqueUpperCaseAndOutOfSight) {
    folder.addRows("EMPSERVER",
                   {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "ANNPW"}, {"OPTION2", ""}},
                    {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "BOBPW"}}});
    folder.addRow("EMPSERVER", {{"NAME", "Old"}, {"NAME_ID", "1003"}, {"PASSWORD", "OLDPW"}}, true);
    EMPSETUP w(nullptr);
    waitForLists(w);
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
    LoginInputs login;
    login.commandLine.password = "annpw";
    EXPECT_EQ(runLogin(nullptr, login), LoginOutcome::LoggedIn) << "the login no longer works";
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1001");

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
    waitForLists(w);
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
    boxes.onShow({}); // the test itself holds a row below
    // Another workstation holds Bob's row.
    data::EMPSERVER other;
    other.SETORDER(std::string("NAME_ID"));
    ASSERT_TRUE(other.SEEK(table::Value(std::string("1002"))));
    ASSERT_TRUE(other.RLOCK());

    EMPSETUP w(nullptr);
    waitForLists(w);
    select(w, QStringLiteral("Bob"));
    w.BUTTON_DELETE();
    const std::string file = folder.tableFile("EMPSERVER");
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to delete it. Please try again later."),
        file));
    EXPECT_TRUE(findByName(liveEmployees(), "Bob"));
    EXPECT_EQ(liveGrants<data::MSGUSERSSERVER>().size(), 1u);
    EXPECT_EQ(liveGrants<data::CALUSERSSERVER>().size(), 1u);

    select(w, QStringLiteral("Bob"));
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MPHONE"), QStringLiteral("123"));
    w.BUTTON_SAVE();
    EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text, kLockToUpdate, file));
    EXPECT_TRUE(w.control(QStringLiteral("MPHONE"))->isEnabled()) << "Save left edit mode";
    EXPECT_TRUE(other.UNLOCK());
    w.BUTTON_SAVE();
    data::EMPSERVER check;
    check.SETORDER(std::string("NAME_ID"));
    ASSERT_TRUE(check.SEEK(table::Value(std::string("1002"))));
    EXPECT_EQ(trim(check.PHONE()), "123");
}

// Another workstation keeps the employee table's id lock: Save gives up after a few seconds
// with the lock text, keeps the edit, and goes through once the lock is free. Meanwhile the
// program goes on painting (its events are handled) under the wait cursor.
TEST_F(EmpSetupTest, ASaveDoesNotWaitForeverForAnIdLockHeldElsewhere) {
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}},
                                 {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "B"}}});
    boxes.onShow({}); // the other workstation keeps the id lock through the boxes
    EMPSETUP w(nullptr);
    waitForLists(w);
    tp::test::IdLockHolder other(TP_IDLOCK_HELPER, folder.path(), "EMPSERVER");
    ASSERT_TRUE(other.holding());
    select(w, QStringLiteral("Bob"));
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MPHONE"), QStringLiteral("555"));
    bool saving = false;
    std::optional<Qt::CursorShape> cursorWhileWaiting;
    QTimer::singleShot(100, &w, [&] {
        if (saving && QGuiApplication::overrideCursor())
            cursorWhileWaiting = QGuiApplication::overrideCursor()->shape();
    });
    saving = true;
    w.BUTTON_SAVE();
    saving = false;
    ASSERT_TRUE(cursorWhileWaiting) << "nothing was handled while the save waited";
    EXPECT_EQ(*cursorWhileWaiting, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text, kLockToUpdate, folder.tableFile("EMPSERVER")));
    EXPECT_TRUE(w.control(QStringLiteral("MPHONE"))->isEnabled()) << "Save left edit mode";
    EXPECT_EQ(findByName(liveEmployees(), "Bob")->nameId, "1002");
    data::EMPSERVER check;
    check.SETORDER(std::string("NAME_ID"));
    ASSERT_TRUE(check.SEEK(table::Value(std::string("1002"))));
    EXPECT_EQ(trim(check.PHONE()), "");

    other.release();
    w.BUTTON_SAVE();
    ASSERT_TRUE(check.SEEK(table::Value(std::string("1002"))));
    EXPECT_EQ(trim(check.PHONE()), "555");
}

// The office keeps one employee at level 1 (a blank level counts as 1; deleted rows do not).
TEST_F(EmpSetupTest, TheLastSuperUserIsNeitherDeletedNorLowered) {
    folder.addRows("EMPSERVER",
                   {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}, {"OPTION2", "1"}},
                    {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "B"}, {"OPTION2", ""}},
                    {{"NAME", "Cid"}, {"NAME_ID", "1003"}, {"PASSWORD", "C"}, {"OPTION2", "2"}}});
    folder.addRow("EMPSERVER", {{"NAME", "Old"}, {"NAME_ID", "1004"}, {"PASSWORD", "O"}, {"OPTION2", "1"}},
                  true);
    EMPSETUP w(nullptr);
    waitForLists(w);
    // Of two super users one may step down.
    select(w, QStringLiteral("Ann"));
    w.BUTTON_EDIT();
    chooseLevel(w, "RBLEVEL2");
    w.BUTTON_SAVE();
    EXPECT_EQ(levelOf("Ann"), "2");

    // Bob is the last one now.
    boxes.clear();
    select(w, QStringLiteral("Bob"));
    w.BUTTON_EDIT();
    chooseLevel(w, "RBLEVEL3");
    w.BUTTON_SAVE();
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().text, EMPSETUP::lastSuperUserText(false));
    EXPECT_EQ(levelOf("Bob"), "");
    EXPECT_TRUE(w.control(QStringLiteral("MPHONE"))->isEnabled()) << "Save left edit mode";
    w.BUTTON_CANCEL();
    select(w, QStringLiteral("Bob"));
    w.BUTTON_DELETE();
    EXPECT_EQ(boxes.last().text, EMPSETUP::lastSuperUserText(true));
    EXPECT_EQ(levelOf("Bob"), "");

    // Other levels come and go; once Ann is level 1 again Bob may go.
    select(w, QStringLiteral("Cid"));
    w.BUTTON_DELETE();
    EXPECT_EQ(levelOf("Cid"), "<gone>");
    select(w, QStringLiteral("Ann"));
    w.BUTTON_EDIT();
    chooseLevel(w, "RBLEVEL1");
    w.BUTTON_SAVE();
    select(w, QStringLiteral("Bob"));
    w.BUTTON_DELETE();
    EXPECT_EQ(levelOf("Bob"), "<gone>");
    EXPECT_EQ(levelOf("Ann"), "1");
}

TEST_F(EmpSetupTest, DeletingYourselfAsksTwiceAndTheLastSuperUserStays) {
    folder.addRows("EMPSERVER",
                   {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}},
                    {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "B"}, {"OPTION2", "3"}},
                    {{"NAME", "Cid"}, {"NAME_ID", "1003"}, {"PASSWORD", "C"}, {"OPTION2", "1"}}});
    ASSERT_TRUE(tp::test::logInFromRow("1001", "A"));
    EMPSETUP w(nullptr);
    waitForLists(w);
    select(w, QStringLiteral("Ann"));
    boxes.script({true, false});
    w.BUTTON_DELETE();
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().text, EMPSETUP::deleteYourselfText());
    // Enter on the second question must not delete: No is its default, unlike the first one's.
    EXPECT_EQ(boxes.boxes().front().kind, window::MessageKind::YesNo);
    EXPECT_EQ(boxes.last().kind, window::MessageKind::YesNoDefaultNo);
    EXPECT_EQ(levelOf("Ann"), "");

    // Someone else is asked once.
    boxes.clear();
    select(w, QStringLiteral("Bob"));
    w.BUTTON_DELETE();
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(levelOf("Bob"), "<gone>");

    // Yes twice: Ann goes, Cid is still at level 1.
    select(w, QStringLiteral("Ann"));
    boxes.script({true, true});
    w.BUTTON_DELETE();
    EXPECT_EQ(levelOf("Ann"), "<gone>");

    // Cid, the last one, is refused after both questions.
    boxes.clear();
    ASSERT_TRUE(tp::test::logInFromRow("1003", "C"));
    select(w, QStringLiteral("Cid"));
    boxes.script({true, true});
    w.BUTTON_DELETE();
    ASSERT_EQ(boxes.count(), 3u);
    EXPECT_EQ(boxes.last().text, EMPSETUP::lastSuperUserText(true));
    EXPECT_EQ(levelOf("Cid"), "1");
}

// Save writes the employee on view, whatever else changed in the row meanwhile; one deleted
// at another workstation gets nothing, and the window says so.
TEST_F(EmpSetupTest, ASaveReachesTheEmployeeOnViewOrSaysItWasDeleted) {
    const std::vector<long> recs =
        folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}},
                                     {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "B"}},
                                     {{"NAME", "Cid"}, {"NAME_ID", "1003"}, {"PASSWORD", "C"}}});
    const auto elsewhere = [](long recno, const std::function<void(data::EMPSERVER&)>& change) {
        data::EMPSERVER other;
        other.GOTO(recno);
        ASSERT_TRUE(other.RLOCK());
        change(other);
        EXPECT_TRUE(other.COMMIT());
        EXPECT_TRUE(other.UNLOCK());
    };
    EMPSETUP w(nullptr);
    waitForLists(w);
    select(w, QStringLiteral("Bob"));
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MPHONE"), QStringLiteral("555"));
    elsewhere(recs[1], [](data::EMPSERVER& e) { e.STATUS_("B "); }); // Bob signs out
    w.BUTTON_SAVE();
    data::EMPSERVER check;
    check.GOTO(recs[1]);
    EXPECT_EQ(trim(check.PHONE()), "555");
    EXPECT_EQ(trim(check.STATUS_()), "B");

    select(w, QStringLiteral("Bob"));
    w.BUTTON_EDIT();
    tp::test::typeText(w, QStringLiteral("MPHONE"), QStringLiteral("777"));
    elsewhere(recs[1], [](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
    w.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, QStringLiteral("This employee has been deleted at another workstation."));
    check.GOTO(recs[1]);
    EXPECT_EQ(trim(check.PHONE()), "555") << "written into the deleted row";
    EXPECT_FALSE(w.control(QStringLiteral("MPHONE"))->isEnabled());
    EXPECT_FALSE(w.control<window::ListBox>(QStringLiteral("LBEMP"))->selectText(QStringLiteral("Bob")));

    // A delete of an employee deleted elsewhere says the same.
    select(w, QStringLiteral("Cid"));
    elsewhere(recs[2], [](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
    w.BUTTON_DELETE();
    EXPECT_EQ(boxes.last().text, EMPSETUP::deletedElsewhereText());
    EXPECT_EQ(liveEmployees().size(), 1u);
}

// Two administrators edit one employee at once (two openings of the window): a save writes only
// what was changed in its own window, so both changes stay; when both changed the same field the
// second save writes nothing, says so and shows what is stored now.
// A super user who renames themselves (or changes their password) here goes on being known by what
// they saved: their next own action is not refused as if another program had changed them. Only a
// save of their own row that landed moves the session; someone else's rename, or a save refused
// because their row changed elsewhere meanwhile, leaves it as it was.
TEST_F(EmpSetupTest, AnOwnRenameThatLandedCarriesTheSessionAlong) {
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}, {"OPTION2", "1"}},
                                 {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "B"}}});
    struct Case {
        const char* what;
        const char* edited; // the employee edited in the window
        const char* newName;
        const char* newPassword; // empty: not typed
        bool changedElsewhere;   // another workstation renamed the row after the window read it
        const char* sessionName; // as the session knows the user afterwards
        const char* sessionKey;
        OwnRow own; // the user's own row, as the next own action finds it
    };
    const std::vector<Case> cases = {
        {"her own name", "Ann", "Ann Smith", "", false, "Ann Smith", "A", OwnRow::Same},
        {"her own name and password", "Ann", "Ann Jones", "newpw", false, "Ann Jones", "NEWPW", OwnRow::Same},
        {"someone else's name", "Bob", "Robert", "", false, "Ann", "A", OwnRow::Same},
        {"her own name, refused", "Ann", "Ann Smith", "", true, "Ann", "A", OwnRow::Lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tp::test::logInFromRow("1001", "A"));
        loginSession().SecurityLevel = "1";
        {
            EMPSETUP w(nullptr);
            waitForLists(w);
            select(w, QString::fromLatin1(c.edited));
            w.BUTTON_EDIT();
            tp::test::typeText(w, QStringLiteral("MNAME"), QString::fromLatin1(c.newName));
            if (c.newPassword[0])
                tp::test::typeText(w, QStringLiteral("MPASSWORD"), QString::fromLatin1(c.newPassword));
            if (c.changedElsewhere)
                tp::test::changeElsewhere<data::EMPSERVER>(
                    1, [](data::EMPSERVER& e) { e.NAME(std::string("Ann X")); });
            boxes.clear();
            w.BUTTON_SAVE();
            EXPECT_EQ(boxes.count(), c.changedElsewhere ? 2u : 1u);
        }
        EXPECT_EQ(trim(tp::test::SessionAccess::nameId()), "1001");
        EXPECT_EQ(tp::test::SessionAccess::name(), c.sessionName);
        EXPECT_EQ(tp::test::SessionAccess::key(), c.sessionKey);
        data::EMPSERVER employees;
        EXPECT_EQ(seekOwnRow(employees), c.own);
        EXPECT_TRUE(employees.CLOSE());
        // Put back for the next case.
        tp::test::changeElsewhere<data::EMPSERVER>(1, [](data::EMPSERVER& e) {
            e.NAME(std::string("Ann"));
            e.PASSWORD(std::string("A"));
        });
        tp::test::changeElsewhere<data::EMPSERVER>(2, [](data::EMPSERVER& e) { e.NAME(std::string("Bob")); });
    }
}

TEST_F(EmpSetupTest, TwoOpeningsEditingOneEmployeeKeepBothChangesOrTheSecondIsRefused) {
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}},
                                 {{"NAME", "Bob"},
                                  {"NAME_ID", "1002"},
                                  {"PASSWORD", "B"},
                                  {"DEPT", "1"},
                                  {"OPTION2", "2"},
                                  {"PHONE", "100"}}});
    EMPSETUP first(nullptr);
    EMPSETUP second(nullptr);
    waitForLists(first);
    waitForLists(second);
    const auto editBob = [](EMPSETUP& w) {
        select(w, QStringLiteral("Bob"));
        w.BUTTON_EDIT();
    };
    editBob(first);
    editBob(second);
    tp::test::choose(first, QStringLiteral("LBDEPARTMENT"), QStringLiteral("Accounts"));
    first.BUTTON_SAVE();
    chooseLevel(second, "RBLEVEL3");
    second.BUTTON_SAVE();
    auto bob = findByName(liveEmployees(), "Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->dept, "2") << "the second save put the first one's department back";
    EXPECT_EQ(bob->option2, "3");
    EXPECT_EQ(bob->phone, "100");
    EXPECT_EQ(second.control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"))->value().toString(),
              QStringLiteral("2"))
        << "the window shows what is stored after its save";

    // A password, a name and a phone from the two windows: all kept.
    editBob(first);
    editBob(second);
    tp::test::typeText(first, QStringLiteral("MPASSWORD"), QStringLiteral("newpw"));
    first.BUTTON_SAVE();
    tp::test::typeText(second, QStringLiteral("MNAME"), QStringLiteral("Robert"));
    second.BUTTON_SAVE();
    bob = findByName(liveEmployees(), "Robert");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->password, "NEWPW");

    // Both change the phone: the second is refused and shows the first one's phone.
    boxes.clear();
    select(first, QStringLiteral("Bob")); // its list was built before the rename; the row is read anew
    EXPECT_EQ(edit(first, "MNAME")->text(), QStringLiteral("Robert"));
    first.BUTTON_EDIT();
    select(second, QStringLiteral("Robert"));
    second.BUTTON_EDIT();
    tp::test::typeText(first, QStringLiteral("MPHONE"), QStringLiteral("111"));
    first.BUTTON_SAVE();
    tp::test::typeText(second, QStringLiteral("MPHONE"), QStringLiteral("222"));
    chooseLevel(second, "RBLEVEL1");
    QString phoneOnViewAtBox;
    boxes.onShow([&](const tp::test::RecordedBox& box) {
        probeLocks(box);
        phoneOnViewAtBox = edit(second, "MPHONE")->text();
    });
    second.BUTTON_SAVE();
    ASSERT_EQ(boxes.count(), 3u);
    EXPECT_EQ(boxes.last().text, EMPSETUP::changedElsewhereText());
    EXPECT_EQ(phoneOnViewAtBox, QStringLiteral("111")) << "the box spoke of values no longer on view";
    bob = findByName(liveEmployees(), "Robert");
    EXPECT_EQ(bob->phone, "111");
    EXPECT_EQ(bob->option2, "3") << "part of a refused save was written";
    EXPECT_EQ(edit(second, "MPHONE")->text(), QStringLiteral("111"));
    EXPECT_EQ(second.control<window::RadioGroup>(QStringLiteral("RBGSECURITY"))->value(),
              QStringLiteral("3"));
    EXPECT_FALSE(edit(second, "MPHONE")->isEnabled());
    // Edited again from what is stored, it goes through.
    second.BUTTON_EDIT();
    tp::test::typeText(second, QStringLiteral("MPHONE"), QStringLiteral("222"));
    second.BUTTON_SAVE();
    EXPECT_EQ(findByName(liveEmployees(), "Robert")->phone, "222");
}

// An employee put into a department holds the department's row while being written: a
// department deleted meanwhile is refused, one being deleted right now waits for another try.
TEST_F(EmpSetupTest, ADepartmentDeletedOrHeldElsewhereIsNotGivenToAnEmployee) {
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}, {"DEPT", "1"}}});
    folder.addRow("DEPTSERVER", {{"DEPT_ID", "3"}, {"DEPT_NAME", "Stores"}});
    boxes.onShow({}); // the test holds a department row below
    EMPSETUP w(nullptr);
    waitForLists(w);
    select(w, QStringLiteral("Ann"));
    w.BUTTON_EDIT();
    tp::test::choose(w, QStringLiteral("LBDEPARTMENT"), QStringLiteral("Stores"));
    data::DEPTSERVER other; // another administrator deletes "Stores", then holds "Accounts"
    other.SETORDER(std::string("DEPT"));
    ASSERT_TRUE(other.SEEK(table::Value(std::string("3   "))));
    ASSERT_TRUE(other.RLOCK());
    EXPECT_TRUE(other.DELETE());
    EXPECT_TRUE(other.UNLOCK());
    w.BUTTON_SAVE();
    EXPECT_EQ(boxes.last().text, EMPSETUP::departmentDeletedText());
    EXPECT_EQ(findByName(liveEmployees(), "Ann")->dept, "1");
    EXPECT_TRUE(w.control(QStringLiteral("LBDEPARTMENT"))->isEnabled()) << "the edit goes on";
    EXPECT_EQ(w.control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"))->findText(QStringLiteral("Stores")),
              -1);

    ASSERT_TRUE(other.SEEK(table::Value(std::string("2   "))));
    ASSERT_TRUE(other.RLOCK());
    tp::test::choose(w, QStringLiteral("LBDEPARTMENT"), QStringLiteral("Accounts"));
    w.BUTTON_SAVE();
    EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text, kLockToUpdate, folder.tableFile("DEPTSERVER")));
    EXPECT_EQ(findByName(liveEmployees(), "Ann")->dept, "1");
    EXPECT_TRUE(other.UNLOCK());
    w.BUTTON_SAVE();
    EXPECT_EQ(findByName(liveEmployees(), "Ann")->dept, "2");
}

TEST_F(EmpSetupTest, NamelessRowsGoWhenTheListIsBuilt) {
    folder.addRows("EMPSERVER",
                   {{{"NAME", "Ann"}, {"NAME_ID", "1001"}}, {{"NAME", ""}, {"NAME_ID", "1002"}}});
    EMPSETUP w(nullptr);
    waitForLists(w);
    EXPECT_EQ(w.control<window::ListBox>(QStringLiteral("LBEMP"))->count(), 1);
    ASSERT_EQ(liveEmployees().size(), 1u);
    EXPECT_EQ(liveEmployees().front().name, "Ann");
}

TEST_F(EmpSetupTest, OnlyLevelOneMayOpenIt) {
    loginSession().SecurityLevel = "2";
    EMPSETUP w(nullptr);
    waitForLists(w);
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

// A save the table refuses (every write failing as on a full disk, another program holding the
// index past the wait): the
// employee on file stays as it was, one box names the cause, the window stays in edit mode
// with what was typed, and the same Save goes through once the table takes changes again.
TEST_F(EmpSetupTest, ASaveTheTableRefusesKeepsTheEditAndNamesTheCause) {
    using tp::test::WriteFault;
    boxes.onShow({}); // the held index stops the probe's own opening
    for (const WriteFault fault : {WriteFault::WritesFail, WriteFault::LockHeld}) {
        SCOPED_TRACE(tp::test::faultName(fault));
        DataFolder own; // each case on a folder of its own
        own.use();
        own.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"PASSWORD", "A"}},
                                  {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "B"}}});
        EMPSETUP w(nullptr);
        waitForLists(w);
        select(w, QStringLiteral("Bob"));
        w.BUTTON_EDIT();
        tp::test::typeText(w, QStringLiteral("MNAME"), QStringLiteral("Bob Brown"));
        tp::test::typeText(w, QStringLiteral("MPHONE"), QStringLiteral("555"));
        const std::string path = data::EMPSERVER().table().path();
        boxes.clear();
        {
            tp::test::WriteFaultOn on(fault, path);
            w.BUTTON_SAVE();
        }
        ASSERT_FALSE(boxes.boxes().empty());
        EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
        EXPECT_EQ(boxes.last().text, notSavedText(EMPSETUP::notSavedWhat(QStringLiteral("Bob Brown")),
                                                  {tp::test::causeOf(fault), path, {}}));
        EXPECT_EQ(std::count_if(
                      boxes.boxes().begin(), boxes.boxes().end(),
                      [](const tp::test::RecordedBox& b) { return b.kind == window::MessageKind::Error; }),
                  1);
        EXPECT_TRUE(findByName(liveEmployees(), "Bob"));
        EXPECT_FALSE(findByName(liveEmployees(), "Bob Brown"));
        EXPECT_EQ(findByName(liveEmployees(), "Bob")->phone, "");
        EXPECT_TRUE(w.control(QStringLiteral("MPHONE"))->isEnabled()) << "Save left edit mode";
        EXPECT_EQ(edit(w, "MNAME")->text(), QStringLiteral("Bob Brown"));
        w.BUTTON_SAVE();
        ASSERT_TRUE(findByName(liveEmployees(), "Bob Brown"));
        EXPECT_EQ(findByName(liveEmployees(), "Bob Brown")->phone, "555");
    }
}

// The file server refuses a read part-way through the employee list: the error box says the list
// could not be read whole, and nothing that needs the whole list is done on it (an employee not
// listed could be added a second time): Add, Edit and Delete read it again first, and act only
// once that reading is whole.
TEST_F(EmpSetupTest, AListThatCouldNotBeReadWholeTakesNoAddEditOrDelete) {
    std::vector<Row> many;
    for (int i = 0; i < 60; ++i)
        many.push_back({{"NAME_ID", std::to_string(1001 + i)},
                        {"NAME", "Name " + std::to_string(100 + i)},
                        {"PASSWORD", "PW" + std::to_string(i)}});
    folder.addRows("EMPSERVER", many);
    // The box's own check of the locks reads the tables: the fault ends as the box comes.
    boxes.onShow([this](const tp::test::RecordedBox& box) {
        table::File::failReadsAfter(0);
        probeLocks(box);
    });
    EMPSETUP w(nullptr);
    waitForLists(w);
    auto* list = w.control<window::ListBox>(QStringLiteral("LBEMP"));
    ASSERT_EQ(list->count(), 60);
    boxes.clear();
    table::File::failReadsAfter(20);
    w.BUILDEMPLISTBOX();
    waitForLists(w);
    table::File::failReadsAfter(0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("could not be read whole")))
        << boxes.last().text.toStdString();
    EXPECT_LT(list->count(), 60);
    // Each step's reading refused again: said, and nothing done.
    table::File::failReadsAfter(20);
    w.BUTTON_ADD();
    waitForLists(w);
    EXPECT_FALSE(w.control(QStringLiteral("MNAME"))->isEnabled()) << "an add on a list not whole";
    EXPECT_EQ(boxes.count(), 2u);
    list->setCurrentRow(0);
    table::File::failReadsAfter(20);
    w.BUTTON_DELETE();
    waitForLists(w);
    table::File::failReadsAfter(0);
    EXPECT_EQ(liveEmployees().size(), 60u);
    ASSERT_EQ(boxes.count(), 3u) << "a delete asked on a list not whole";
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("could not be read whole")))
        << boxes.last().text.toStdString();
    // The step's reading whole: the window acts.
    w.BUTTON_ADD();
    waitForLists(w);
    EXPECT_EQ(list->count(), 60);
    EXPECT_TRUE(w.control(QStringLiteral("MNAME"))->isEnabled());
}
