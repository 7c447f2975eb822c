// The department set-up: ids as numbers, the add and rename dialog (its picture, its locks
// released), deletes refused while an employee belongs (and only then: "1" is not "10"),
// nothing selected, refused locks, the desktop's name order, and the level it asks for.
#include <gtest/gtest.h>

#include <memory>

#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "admin/deptsetup.h"
#include "data/tables.h"
#include "frame/rebar.h"
#include "frame/session.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/file.h"
#include "platform/window/controls.h"
#include "tests/admin/wholelists.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/walk.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::admin;
using tp::test::Row;

namespace {

// "id:name" of the departments not marked deleted, in record order.
std::vector<std::string> liveDepartments() {
    data::DEPTSERVER d;
    std::vector<std::string> out;
    d.SETORDER(0);
    for (d.GOTOP(); !d.EOF_(); tp::test::step(d))
        out.push_back(trim(d.DEPT_ID()) + ":" + trimRight(d.DEPT_NAME()));
    return out;
}

Row dept(const std::string& id, const std::string& name) {
    return {{"DEPT_ID", id}, {"DEPT_NAME", name}};
}

class DeptSetupTest : public tp::test::GuiTest {
protected:
    tp::test::WholeListsAtOnce wholeLists;
    void SetUp() override {
        folder.use();
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
    }

    static window::ListBox* list(DEPTSETUP& w, const char* name = "LBDEPT") {
        return w.control<window::ListBox>(QString::fromLatin1(name));
    }
    static void select(DEPTSETUP& w, const QString& name) {
        ASSERT_TRUE(list(w)->selectText(name)) << name.toStdString();
        w.BUILDEMPLISTBOX();
    }
    static QStringList texts(window::ListBox* l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // Adds through the dialog, as typed.
    static void add(DEPTSETUP& w, const QString& typed) {
        EDITDEPT d(&w);
        d.server = w.departments();
        d.adding = true;
        tp::test::typeText(d, QStringLiteral("MDEPT"), typed);
        d.BUTTON_OK();
    }

    tp::test::DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST_F(DeptSetupTest, IdsCountAsNumbersAndAddReleasesItsLocks) {
    {
        DEPTSETUP w(nullptr);
        add(w, QStringLiteral("first"));
        EXPECT_EQ(liveDepartments(), std::vector<std::string>{"1:First"}) << "first letter upper-cased";
    }
    for (int i = 2; i <= 9; ++i)
        folder.addRow("DEPTSERVER", dept(std::to_string(i), "D" + std::to_string(i)));
    DEPTSETUP w(nullptr);
    add(w, QStringLiteral("a name much longer than twenty-nine characters"));
    add(w, QStringLiteral("Eleventh"));
    const auto all = liveDepartments();
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(all[9], "10:A name much longer than twent");
    EXPECT_EQ(all[10], "11:Eleventh");
    // Nothing stays locked: another workstation can take the new row at once.
    data::DEPTSERVER other;
    other.SETORDER(std::string("DEPT"));
    ASSERT_TRUE(other.SEEK(table::Value(std::string("11  "))));
    EXPECT_TRUE(other.RLOCK());
    EXPECT_TRUE(other.UNLOCK());

    // Past "9999" no four-character id is left, and the dialog says so.
    {
        data::DEPTSERVER last; // another workstation, while the window is open
        ASSERT_TRUE(last.APPEND());
        last.DEPT_ID(std::string("9999"));
        last.DEPT_NAME(std::string("Last"));
        EXPECT_TRUE(last.COMMIT());
        EXPECT_TRUE(last.UNLOCK());
    }
    add(w, QStringLiteral("One more"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("No more department numbers are free."));
    EXPECT_EQ(liveDepartments().size(), 12u);
}

TEST_F(DeptSetupTest, RenameWritesTheNameAndReleasesItsLocks) {
    folder.addRows("DEPTSERVER", {dept("1", "Sales"), dept("2", "Accounts")});
    DEPTSETUP w(nullptr);
    select(w, QStringLiteral("Sales"));
    tp::test::DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MDEPT")), QStringLiteral("Sales"));
        tp::test::typeText(d, QStringLiteral("MDEPT"), QStringLiteral("sales and support"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    ASSERT_TRUE(runner.run([&] { w.BUTTON_DEPT_EDIT(); })) << runner.error().toStdString();
    EXPECT_EQ(liveDepartments(), (std::vector<std::string>{"1:Sales and support", "2:Accounts"}));
    EXPECT_EQ(texts(list(w)), (QStringList{QStringLiteral("Accounts"), QStringLiteral("Sales and support")}));
    data::DEPTSERVER other;
    EXPECT_TRUE(other.RLOCK());
}

TEST_F(DeptSetupTest, DeleteIsRefusedOnlyWhileAnEmployeeOfThatVeryDepartmentExists) {
    folder.addRows("DEPTSERVER", {dept("1", "Sales"), dept("10", "Tenth")});
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"DEPT", "10"}}});
    DEPTSETUP w(nullptr);
    select(w, QStringLiteral("Sales"));
    EXPECT_EQ(list(w, "LBEMPLOYEES")->count(), 0) << "department 10's employee listed under 1";
    EXPECT_EQ(w.control<QLabel>(QStringLiteral("TXTEMPLOYEES"))->text(),
              QStringLiteral("Employees in Sales"));
    select(w, QStringLiteral("Tenth"));
    EXPECT_EQ(texts(list(w, "LBEMPLOYEES")), QStringList{QStringLiteral("Ann")});

    w.BUTTON_DEPT_DELETE();
    EXPECT_EQ(boxes.last().text, DEPTSETUP::employeesText());
    select(w, QStringLiteral("Sales"));
    w.BUTTON_DEPT_DELETE();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to delete department: Sales?"));
    EXPECT_EQ(liveDepartments(), std::vector<std::string>{"10:Tenth"});
}

// The file server refuses one read of a delete, each in turn: a department whose employees could
// not be read is never taken for an empty one. The department stays, and a box says the deletion
// was not saved and why; or the delete is refused for its employee, as it would be with no fault.
TEST_F(DeptSetupTest, ADepartmentWhoseEmployeesCouldNotBeReadIsNeverDeleted) {
    folder.addRows("DEPTSERVER", {dept("1", "Sales"), dept("10", "Tenth")});
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"DEPT", "1"}}});
    DEPTSETUP w(nullptr);
    select(w, QStringLiteral("Sales"));
    int refused = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 200);
        SCOPED_TRACE("read " + std::to_string(n) + " refused");
        boxes.clear();
        table::File::failReadsAfter(n, 1);
        w.BUTTON_DEPT_DELETE();
        const bool readAll = table::File::readFaultPending();
        table::File::failReadsAfter(0);
        EXPECT_EQ(liveDepartments(), (std::vector<std::string>{"1:Sales", "10:Tenth"}));
        ASSERT_EQ(boxes.count(), 1u);
        if (boxes.last().text != DEPTSETUP::employeesText()) {
            ++refused;
            EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Input/output error")))
                << boxes.last().text.toStdString();
        }
        if (readAll) break;
    }
    EXPECT_GT(refused, 0);
}

// Another workstation moves an employee into the department while the question is up: the
// answer is followed by a second look, with the department's row locked, and the delete is
// refused. No lock is held while the question waits.
TEST_F(DeptSetupTest, ADeleteLooksForEmployeesAgainAfterTheAnswer) {
    folder.addRows("DEPTSERVER", {dept("1", "Sales"), dept("2", "Accounts")});
    folder.addRow("EMPSERVER", {{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"DEPT", "2"}});
    DEPTSETUP w(nullptr);
    select(w, QStringLiteral("Sales"));
    bool heldDuringQuestion = false;
    boxes.onShow([&](const tp::test::RecordedBox& box) {
        if (box.kind != window::MessageKind::YesNo) return;
        data::DEPTSERVER rows;
        for (rows.GOTOP(); !rows.EOF_(); tp::test::step(rows)) {
            if (!rows.RLOCK()) heldDuringQuestion = true;
            EXPECT_TRUE(rows.UNLOCK());
        }
        data::EMPSERVER other;
        ASSERT_TRUE(other.RLOCK());
        other.DEPT(std::string("1"));
        EXPECT_TRUE(other.COMMIT());
        EXPECT_TRUE(other.UNLOCK());
    });
    w.BUTTON_DEPT_DELETE();
    EXPECT_FALSE(heldDuringQuestion);
    EXPECT_EQ(boxes.last().text, DEPTSETUP::employeesText());
    EXPECT_EQ(liveDepartments(), (std::vector<std::string>{"1:Sales", "2:Accounts"}));
    EXPECT_EQ(texts(list(w, "LBEMPLOYEES")), QStringList{QStringLiteral("Ann")});
    // Nothing stays locked.
    data::DEPTSERVER other;
    EXPECT_TRUE(other.RLOCK());
}

// A rename read the stored name when the dialog opened: one given elsewhere meanwhile is never
// written over. The dialog says so, shows the stored name and stays; OK then writes.
TEST_F(DeptSetupTest, ARenameNeverWritesOverANameGivenElsewhere) {
    folder.addRows("DEPTSERVER", {dept("1", "Sales"), dept("2", "Accounts")});
    DEPTSETUP w(nullptr);
    select(w, QStringLiteral("Sales")); // the list's text, read when the window opened
    const auto renameElsewhere = [](const std::string& name) {
        data::DEPTSERVER other;
        ASSERT_TRUE(other.RLOCK());
        other.DEPT_NAME(name);
        EXPECT_TRUE(other.COMMIT());
        EXPECT_TRUE(other.UNLOCK());
    };
    renameElsewhere("Sales east");
    tp::test::DialogRunner runner;
    runner
        .then([&](QDialog& d) {
            EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MDEPT")), QStringLiteral("Sales east"));
            renameElsewhere("Sales north");
            tp::test::typeText(d, QStringLiteral("MDEPT"), QStringLiteral("Sales west"));
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
        })
        .then([&](QDialog& d) {
            EXPECT_EQ(boxes.last().text, EDITDEPT::renamedElsewhereText());
            EXPECT_EQ(liveDepartments(), (std::vector<std::string>{"1:Sales north", "2:Accounts"}));
            EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MDEPT")), QStringLiteral("Sales north"));
            tp::test::typeText(d, QStringLiteral("MDEPT"), QStringLiteral("Sales west"));
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
        });
    ASSERT_TRUE(runner.run([&] { w.BUTTON_DEPT_EDIT(); })) << runner.error().toStdString();
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(liveDepartments(), (std::vector<std::string>{"1:Sales west", "2:Accounts"}));
}

// Another workstation (a second opening) deletes the department being renamed, or renames the
// one being deleted: the rename says it is gone; the question names the department as stored
// now, and a rename while it is up keeps the row and says so.
TEST_F(DeptSetupTest, ARenameOrDeleteOfADepartmentChangedElsewhereSaysSoAndTouchesNoOtherRow) {
    long legal = folder.addRows("DEPTSERVER", {dept("1", "Legal"), dept("2", "Accounts")}).front();
    const auto elsewhere = [&](const std::function<void(data::DEPTSERVER&)>& change) {
        tp::test::changeElsewhere<data::DEPTSERVER>(legal, change);
    };
    {
        DEPTSETUP w(nullptr);
        select(w, QStringLiteral("Legal"));
        tp::test::DialogRunner runner;
        runner.then([&](QDialog& d) {
            elsewhere([](data::DEPTSERVER& r) { EXPECT_TRUE(r.DELETE()); });
            tp::test::typeText(d, QStringLiteral("MDEPT"), QStringLiteral("Legal and tax"));
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
        });
        ASSERT_TRUE(runner.run([&] { w.BUTTON_DEPT_EDIT(); })) << runner.error().toStdString();
        EXPECT_TRUE(runner.closedBySteps());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, DEPTSETUP::deletedElsewhereText());
        EXPECT_EQ(liveDepartments(), std::vector<std::string>{"2:Accounts"});
    }
    legal = folder.addRow("DEPTSERVER", dept("3", "Legal"));
    boxes.clear();

    DEPTSETUP w(nullptr);
    select(w, QStringLiteral("Legal"));
    elsewhere([](data::DEPTSERVER& r) { r.DEPT_NAME(std::string("Law")); });
    boxes.clear();
    boxes.onShow([&](const tp::test::RecordedBox& box) {
        if (box.kind == window::MessageKind::YesNo)
            elsewhere([](data::DEPTSERVER& r) { r.DEPT_NAME(std::string("Law firm")); });
    });
    w.BUTTON_DEPT_DELETE();
    boxes.onShow({});
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.boxes().front().text, QStringLiteral("Ok to delete department: Law?"));
    EXPECT_EQ(boxes.last().text, DEPTSETUP::renamedBeforeDeleteText());
    EXPECT_EQ(liveDepartments(), (std::vector<std::string>{"2:Accounts", "3:Law firm"}));
    EXPECT_EQ(texts(list(w)), (QStringList{QStringLiteral("Accounts"), QStringLiteral("Law firm")}));

    // Asked about the name it has, the delete goes ahead.
    select(w, QStringLiteral("Law firm"));
    boxes.clear();
    w.BUTTON_DEPT_DELETE();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to delete department: Law firm?"));
    EXPECT_EQ(liveDepartments(), std::vector<std::string>{"2:Accounts"});
}

// Presses the toolbar button of that caption, whose tooltip says the same.
void pressToolbar(DEPTSETUP& w, const QString& caption) {
    BandToolBar* bar = w.rebar()->FINDTOOLBARHANDLE_(kMainToolbar);
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < bar->buttonCount(); ++i) {
        if (bar->captionAt(i) != caption) continue;
        EXPECT_EQ(bar->toolTipAt(i), caption);
        bar->buttonWidget(i)->click();
        return;
    }
    ADD_FAILURE() << "no toolbar button " << caption.toStdString();
}

TEST_F(DeptSetupTest, NothingSelectedAndRefusedLocksSaySo) {
    {
        // Through the toolbar, as the administrator asks.
        DEPTSETUP w(nullptr);
        pressToolbar(w, QStringLiteral("Delete Department"));
        EXPECT_EQ(boxes.last().text, DEPTSETUP::selectToDeleteText());
        pressToolbar(w, QStringLiteral("Edit Department"));
        EXPECT_EQ(boxes.last().text, DEPTSETUP::selectToEditText());
    }
    folder.addRow("DEPTSERVER", dept("1", "Sales"));
    data::DEPTSERVER other;
    ASSERT_TRUE(other.RLOCK());
    // The delete and the rename name the table another workstation or program holds.
    const QString refused =
        QStringLiteral("Unable to lock record to update changes. Please try again later.");
    DEPTSETUP w(nullptr);
    w.BUTTON_DEPT_DELETE();
    EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text, refused, folder.tableFile("DEPTSERVER")));
    EDITDEPT d(&w);
    d.server = w.departments();
    d.DEPTID = "1";
    d.MDEPT(QStringLiteral("Renamed"));
    boxes.clear();
    d.BUTTON_OK();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text, refused, folder.tableFile("DEPTSERVER")));
    EXPECT_EQ(liveDepartments(), std::vector<std::string>{"1:Sales"});
}

TEST_F(DeptSetupTest, ListsByNameCaseIgnoredAndDropsRowsWithoutId) {
    folder.addRows("DEPTSERVER",
                   {dept("1", "beta"), dept("2", "Alpha"), dept("3", "gamma"), dept("", "Orphan")});
    folder.addRow("EMPSERVER", {{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"DEPT", "2"}});
    DEPTSETUP w(nullptr);
    EXPECT_EQ(texts(list(w)),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(list(w)->currentRow(), 0);
    EXPECT_EQ(liveDepartments().size(), 3u);
    // The first department's employees are listed with it.
    EXPECT_EQ(texts(list(w, "LBEMPLOYEES")), QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(w.control<QLabel>(QStringLiteral("TXTEMPLOYEES"))->text(),
              QStringLiteral("Employees in Alpha"));
}

// The employees listed with a department are read from its entries in the employee index, each
// row checked: an employee moved away in the table file alone (the entry left under the old
// department, none yet under the new) is listed under neither, and a row with a department but
// neither an id nor a name yet (another program still writing a new employee) is nobody.
TEST_F(DeptSetupTest, TheEmployeeListHoldsTheDepartmentsEmployeesWhateverTheIndexSays) {
    folder.addRows("DEPTSERVER", {dept("1", "Sales"), dept("2", "Accounts")});
    folder.addRows("EMPSERVER", {{{"NAME", "Ann"}, {"NAME_ID", "1001"}, {"DEPT", "1"}},
                                 {{"NAME", "Bea"}, {"NAME_ID", "1002"}, {"DEPT", "1"}},
                                 {{"NAME", "Cy"}, {"NAME_ID", "1003"}, {"DEPT", "1"}},
                                 {{"DEPT", "1"}},
                                 {{"NAME", "Dee"}, {"NAME_ID", "1004"}, {"DEPT", "2"}}});
    ASSERT_NO_FATAL_FAILURE(tp::test::writeInTableFileAlone(folder.tableFile("EMPSERVER"), 2, "DEPT", "2"));
    DEPTSETUP w(nullptr);
    const struct {
        const char* department;
        QStringList names;
    } cases[] = {{"Sales", {QStringLiteral("Ann"), QStringLiteral("Cy")}},
                 {"Accounts", {QStringLiteral("Dee")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.department);
        select(w, QString::fromLatin1(c.department));
        EXPECT_EQ(texts(list(w, "LBEMPLOYEES")), c.names);
    }
}

// After a delete the list's new first department is selected with its employees; with none left,
// nothing is listed under the resource's caption.
TEST_F(DeptSetupTest, AfterADeleteTheFirstDepartmentLeftIsShownWithItsEmployees) {
    folder.addRows("DEPTSERVER", {dept("1", "Alpha"), dept("2", "Beta")});
    const long bea = folder.addRow("EMPSERVER", {{"NAME", "Bea"}, {"NAME_ID", "1001"}, {"DEPT", "2"}});
    DEPTSETUP w(nullptr);
    EXPECT_EQ(list(w, "LBEMPLOYEES")->count(), 0);
    w.BUTTON_DEPT_DELETE();
    EXPECT_EQ(texts(list(w)), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(texts(list(w, "LBEMPLOYEES")), QStringList{QStringLiteral("Bea")});
    EXPECT_EQ(w.control<QLabel>(QStringLiteral("TXTEMPLOYEES"))->text(), QStringLiteral("Employees in Beta"));
    // Bea leaves at another workstation.
    tp::test::changeElsewhere<data::EMPSERVER>(bea, [](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
    w.BUTTON_DEPT_DELETE();
    EXPECT_EQ(list(w)->count(), 0);
    EXPECT_EQ(list(w, "LBEMPLOYEES")->count(), 0);
    EXPECT_EQ(w.control<QLabel>(QStringLiteral("TXTEMPLOYEES"))->text(),
              QStringLiteral("Employees in Department"));
}

TEST_F(DeptSetupTest, OnlyLevelOneMayOpenIt) {
    loginSession().SecurityLevel = "3";
    DEPTSETUP w(nullptr);
    EXPECT_TRUE(w.refused());
    EXPECT_TRUE(w.isClosed());
    EXPECT_EQ(boxes.count(), 1u);
}

} // namespace

// A rename the table refuses (every write failing as on a full disk, another program holding
// the index past the wait): the stored name stays, one box names the cause, and the dialog
// stays with the name typed; its OK then goes through once the table takes changes again.
TEST_F(DeptSetupTest, ARenameTheTableRefusesKeepsTheDialogAndNamesTheCause) {
    using tp::test::WriteFault;
    for (const WriteFault fault : {WriteFault::WritesFail, WriteFault::LockHeld}) {
        SCOPED_TRACE(tp::test::faultName(fault));
        tp::test::DataFolder own;
        own.use();
        own.addRows("DEPTSERVER", {dept("1", "Sales"), dept("2", "Accounts")});
        DEPTSETUP w(nullptr);
        select(w, QStringLiteral("Sales"));
        const std::string path = data::DEPTSERVER().table().path();
        auto on = std::make_unique<tp::test::WriteFaultOn>(fault, path);
        boxes.clear();
        tp::test::DialogRunner runner;
        runner
            .then([&](QDialog& d) {
                tp::test::typeText(d, QStringLiteral("MDEPT"), QStringLiteral("Sales west"));
                tp::test::click(d, QStringLiteral("BUTTON_OK"));
            })
            .then([&](QDialog& d) {
                on.reset();
                ASSERT_EQ(boxes.count(), 1u);
                EXPECT_EQ(boxes.last().text,
                          notSavedText(EDITDEPT::notSavedWhat(QStringLiteral("Sales west")),
                                       {tp::test::causeOf(fault), path, {}}));
                EXPECT_EQ(liveDepartments(), (std::vector<std::string>{"1:Sales", "2:Accounts"}));
                EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MDEPT")), QStringLiteral("Sales west"));
                tp::test::click(d, QStringLiteral("BUTTON_OK"));
            });
        ASSERT_TRUE(runner.run([&] { w.BUTTON_DEPT_EDIT(); })) << runner.error().toStdString();
        EXPECT_TRUE(runner.closedBySteps());
        EXPECT_EQ(liveDepartments(), (std::vector<std::string>{"1:Sales west", "2:Accounts"}));
    }
}
