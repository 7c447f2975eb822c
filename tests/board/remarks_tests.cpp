/*
 * Tests the frequently-used-remarks list and its editor against a seeded REMARKS table, signing in
 * as different employees through the shared sign-in fixture. Each test drives REMARKSADMIN through
 * its buttons, and answers or records message boxes through `boxes`. Editor dialogs run under
 * DialogRunner, with steps performed while the dialog is open. Results are checked in three
 * places: the list widget, the spy owner, and the table rows read back with `stored()`.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>

#include "board/remarks.h"
#include "board/signinform.h"
#include "data/tables.h"
#include "platform/window/controls.h"
#include "tests/board/signinfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/walk.h"
#include "tests/support/writefaults.h"

using namespace tp;
using tp::board::EDITREMARKS;
using tp::board::REMARKSADMIN;
using tp::test::DialogRunner;
using tp::window::MessageKind;

namespace {

// A window that takes picked remarks.
class RemarksSpy : public QWidget, public board::RemarksOwner {
public:
    // Records each handed-over text in order, so a test can check that Select passed exactly one
    // remark or none at all.
    void REMARKSSELECTED(const QString& text) override { picked.push_back(text); }
    std::vector<QString> picked;
};

// Seeds REMARKS for every test; the first test lists user 1001's remarks without calling logIn, so
// the fixture starts signed in as 1001.
class RemarksTest : public tp::test::SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        const auto remark = [](const char* id, const char* text) {
            return tp::test::Row{{"NAME_ID", id}, {"COMMENTS", text}};
        };
        // `rows` holds the record numbers of the five live rows in insertion order, so rows[0] is
        // 1001's "Zoo trip" and rows[1] is "At lunch". The "100" row is absent from 1001's list,
        // so owner ids must match exactly rather than by prefix.
        rows = folder.addRows("REMARKS", {remark("1001", "Zoo trip"), remark("1001", "At lunch"),
                                          remark("1002", "Bob's remark"),
                                          remark("1001", "Meeting with client"), remark("100", "Short id")});
        // Added after `rows` is filled, so its record number is not kept; it must appear neither
        // in any list nor in `stored()`.
        folder.addRow("REMARKS", remark("1001", "Deleted one"), /*deleted=*/true);
    }

    // Reads the texts in display order, so comparisons check sorting as well as content.
    static std::vector<QString> listed(const REMARKSADMIN& admin) {
        std::vector<QString> out;
        const QListWidget* list = admin.LBREMARKS();
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text());
        return out;
    }
    static QString current(const REMARKSADMIN& admin) { return admin.LBREMARKS()->currentText(); }

    // Every remark row, in record order: owner id and text (deleted rows left out).
    static std::vector<std::pair<std::string, std::string>> stored() {
        // Opens a separate REMARKS handle, so the result shows what was written, not what the
        // dialog displays. Trailing spaces are trimmed so fields compare as plain strings.
        data::REMARKS r;
        std::vector<std::pair<std::string, std::string>> out;
        r.SETORDER(0);
        for (r.GOTOP(); !r.EOF_(); tp::test::step(r))
            out.emplace_back(trimRight(r.NAME_ID()), trimRight(r.COMMENTS()));
        EXPECT_TRUE(r.CLOSE());
        return out;
    }

    // Runs the editor that `open` shows with the steps given.
    static void runEditor(const std::function<void()>& open, const std::function<void(QDialog&)>& steps) {
        // `run` shows the dialog through `open` and performs `steps` on it; on failure it returns
        // false and the runner's error text is printed.
        DialogRunner runner;
        runner.then(steps);
        EXPECT_TRUE(runner.run(open)) << runner.error().toStdString();
    }

    std::vector<long> rows;
    RemarksSpy owner;
};

// The expected order is alphabetical, so "At lunch" comes first and is also the current item.
TEST_F(RemarksTest, ListsOnlyTheUsersRemarksInTheOrderOfTheirFirst15Characters) {
    REMARKSADMIN admin(&owner);
    EXPECT_EQ(admin.windowTitle(), QStringLiteral("Frequently Used Remarks"));
    EXPECT_EQ(listed(admin), (std::vector<QString>{"At lunch", "Meeting with client", "Zoo trip"}));
    EXPECT_EQ(current(admin), QStringLiteral("At lunch"));

    logIn("1002", "ABC");
    REMARKSADMIN bobs(&owner);
    EXPECT_EQ(listed(bobs), (std::vector<QString>{"Bob's remark"}));

    logIn("1003", "CAT");
    REMARKSADMIN none(&owner);
    EXPECT_TRUE(listed(none).empty());
    // With nothing listed, Edit and Delete do nothing and Select hands nothing over.
    none.BUTTON_EDIT();
    none.BUTTON_DELETE();
    none.BUTTON_SELECT();
    EXPECT_TRUE(none.isClosed());
    EXPECT_TRUE(owner.picked.empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(RemarksTest, AddStoresATrimmedRemarkOfTheUserAndListsIt) {
    logIn("1003", "CAT");
    REMARKSADMIN admin(&owner);
    runEditor([&] { admin.BUTTON_ADD(); },
              [](QDialog& d) {
                  EXPECT_EQ(d.windowTitle(), QStringLiteral("Remarks"));
                  EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MREMARKS")), QString());
                  // Typed with leading and trailing spaces; the list and the table must both hold
                  // the trimmed text.
                  tp::test::typeText(d, QStringLiteral("MREMARKS"), QStringLiteral("   Working from home  "));
                  tp::test::click(d, QStringLiteral("BUTTON_OK"));
              });
    EXPECT_EQ(listed(admin), (std::vector<QString>{"Working from home"}));
    EXPECT_EQ(current(admin), QStringLiteral("Working from home"));
    // The new row comes last in record order and carries the signed-in id 1003.
    EXPECT_EQ(stored().back(), (std::pair<std::string, std::string>{"1003", "Working from home"}));
    // No table may stay open after adding, even while the admin window still exists.
    EXPECT_EQ(table::Table::openCount(), 0);
}

TEST_F(RemarksTest, TheEditorTakesAtMost80CharactersAndCancelWritesNothing) {
    REMARKSADMIN admin(&owner);
    const auto before = stored();
    runEditor([&] { admin.BUTTON_ADD(); },
              [](QDialog& d) {
                  // 90 characters are typed and the editor keeps only 80; Cancel must then leave
                  // every row as it was.
                  tp::test::typeText(d, QStringLiteral("MREMARKS"), QString(90, QLatin1Char('r')));
                  EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MREMARKS")).size(), 80);
                  tp::test::click(d, QStringLiteral("BUTTON_CANCEL"));
              });
    EXPECT_EQ(stored(), before);
}

TEST_F(RemarksTest, EditChangesTheChosenRemarkInPlace) {
    REMARKSADMIN admin(&owner);
    tp::test::choose(admin, QStringLiteral("LBREMARKS"), QStringLiteral("Zoo trip"));
    runEditor([&] { admin.BUTTON_EDIT(); },
              [](QDialog& d) {
                  EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MREMARKS")), QStringLiteral("Zoo trip"));
                  tp::test::typeText(d, QStringLiteral("MREMARKS"), QStringLiteral("  Airport  "));
                  tp::test::click(d, QStringLiteral("BUTTON_OK"));
              });
    // The list is rebuilt and re-sorted, so "Airport" now comes first and "Zoo trip" is gone.
    EXPECT_EQ(listed(admin), (std::vector<QString>{"Airport", "At lunch", "Meeting with client"}));
    const auto rowsNow = stored();
    // The first record (rows[0]) now holds the new text and there are still five rows, so the edit
    // replaced the record rather than adding one.
    EXPECT_EQ(rowsNow.front(), (std::pair<std::string, std::string>{"1001", "Airport"}));
    EXPECT_EQ(rowsNow.size(), 5u);
}

TEST_F(RemarksTest, DeleteAsksFirstAndRemovesOnYes) {
    REMARKSADMIN admin(&owner);
    tp::test::choose(admin, QStringLiteral("LBREMARKS"), QStringLiteral("Meeting with client"));
    // Scripts the next question box to answer No, so nothing is removed and the list still has
    // three items.
    boxes.script({false});
    admin.BUTTON_DELETE();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::YesNo);
    EXPECT_EQ(boxes.last().title, QStringLiteral("Delete Item"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to delete item?"));
    EXPECT_EQ(listed(admin).size(), 3u);

    // The same item is chosen again before the second try, this time answered Yes.
    tp::test::choose(admin, QStringLiteral("LBREMARKS"), QStringLiteral("Meeting with client"));
    boxes.script({true});
    admin.BUTTON_DELETE();
    EXPECT_EQ(listed(admin), (std::vector<QString>{"At lunch", "Zoo trip"}));
    // Five live rows minus the deleted one gives four.
    EXPECT_EQ(stored().size(), 4u);
}

TEST_F(RemarksTest, ALockedRemarkIsToldAndLeftAlone) {
    data::REMARKS other; // the same user on another workstation, holding "Zoo trip"
    // The second handle keeps the "Zoo trip" record locked until it is closed near the end of the
    // test.
    ASSERT_TRUE(other.GOTO(rows[0]) && other.RLOCK());
    REMARKSADMIN admin(&owner);
    tp::test::choose(admin, QStringLiteral("LBREMARKS"), QStringLiteral("Zoo trip"));
    runEditor([&] { admin.BUTTON_EDIT(); },
              [](QDialog& d) {
                  tp::test::typeText(d, QStringLiteral("MREMARKS"), QStringLiteral("Changed"));
                  tp::test::click(d, QStringLiteral("BUTTON_OK"));
                  // Still open with what was typed, for another try.
                  EXPECT_TRUE(d.isVisible());
                  EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MREMARKS")), QStringLiteral("Changed"));
                  tp::test::click(d, QStringLiteral("BUTTON_CANCEL"));
              });
    // Both the edit and the delete name the table the other workstation holds.
    const std::string file = other.table().path();
    // Exactly one box comes from the failed save, and its text must name the file of the locked
    // table.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."),
        file));

    tp::test::choose(admin, QStringLiteral("LBREMARKS"), QStringLiteral("Zoo trip"));
    boxes.script({true});
    admin.BUTTON_DELETE();
    // Three boxes in all: the earlier lock failure, the delete question, and a second lock
    // failure.
    ASSERT_EQ(boxes.count(), 3u);
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."),
        file));
    EXPECT_TRUE(other.CLOSE());
    // With the lock released, the row still holds its original owner and text, and no row was
    // removed.
    EXPECT_EQ(stored().front(), (std::pair<std::string, std::string>{"1001", "Zoo trip"}));
    EXPECT_EQ(stored().size(), 5u);
}

TEST_F(RemarksTest, ARowThatNoLongerBelongsToTheUserIsNeverWritten) {
    REMARKSADMIN admin(&owner);
    tp::test::choose(admin, QStringLiteral("LBREMARKS"), QStringLiteral("Zoo trip"));
    // Meanwhile the row came to hold another user's remark (the table was packed and refilled).
    {
        data::REMARKS other;
        ASSERT_TRUE(other.GOTO(rows[0]) && other.RLOCK());
        // Gives the record behind the list entry a different owner, so the dialog's remembered
        // record number now points at someone else's row.
        other.NAME_ID("1002");
        other.COMMENTS("Bob's other remark");
        EXPECT_TRUE(other.COMMIT());
        EXPECT_TRUE(other.CLOSE());
    }
    runEditor([&] { admin.BUTTON_EDIT(); },
              [](QDialog& d) {
                  tp::test::typeText(d, QStringLiteral("MREMARKS"), QStringLiteral("Ann's text"));
                  tp::test::click(d, QStringLiteral("BUTTON_OK"));
              });
    // The foreign row must be left untouched, and the user gets a single box instead of a silent
    // save.
    EXPECT_EQ(stored().front(), (std::pair<std::string, std::string>{"1002", "Bob's other remark"}));
    // Told, not shown as saved.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, board::remarkGoneText());

    // The rebuilt list no longer offers it; a stale record number deletes nothing either.
    EXPECT_EQ(listed(admin), (std::vector<QString>{"At lunch", "Meeting with client"}));
    data::REMARKS r;
    // goToOwnRemark succeeds only for an existing record owned by the given id: rows[0] now
    // belongs to 1002, rows[1] is 1001's, and record 999 does not exist among the six.
    EXPECT_FALSE(board::goToOwnRemark(r, rows[0], "1001"));
    EXPECT_TRUE(board::goToOwnRemark(r, rows[1], "1001"));
    EXPECT_FALSE(board::goToOwnRemark(r, 999, "1001"));
    EXPECT_TRUE(r.CLOSE());
}

// Remarks are written under the signed-in user's id only while it is still theirs: after another
// program renamed them (while the editor was open, or before a delete) nothing is written and one
// box says to log in again; the editor keeps the text. Found again under a new id, the remark is
// theirs under that id.
TEST_F(RemarksTest, RemarksAreWrittenOnlyUnderTheUsersIdAsItIsNow) {
    // Changes a field of an employee row through another handle; employeeRows[1] is Bob (1002).
    const auto setField = tp::test::changeFieldElsewhere<data::EMPSERVER>;
    const auto renameBob = [&] { setField(employeeRows[1], "NAME", "Robert Baker"); };
    struct Case {
        const char* what;
        std::function<void(REMARKSADMIN&)> act;
        // Adding and editing show one box; deleting shows two, the Yes/No question and then the
        // refusal.
        size_t boxesShown; // the question to delete, then the one that refuses
    };
    // Each action renames Bob at the moment another program could, then tries to write.
    const auto throughEditor = [&](REMARKSADMIN& admin, void (REMARKSADMIN::*open)()) {
        runEditor([&] { (admin.*open)(); },
                  [&](QDialog& d) {
                      tp::test::typeText(d, QStringLiteral("MREMARKS"), QStringLiteral("Out all day"));
                      // The rename happens after the editor has opened but before OK, so the id
                      // check must run at save time.
                      renameBob();
                      tp::test::click(d, QStringLiteral("BUTTON_OK"));
                      EXPECT_TRUE(d.isVisible()) << "the editor closed as if saved";
                      EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MREMARKS")),
                                QStringLiteral("Out all day"));
                      tp::test::click(d, QStringLiteral("BUTTON_CANCEL"));
                  });
    };
    const std::vector<Case> cases = {
        {"adding", [&](REMARKSADMIN& admin) { throughEditor(admin, &REMARKSADMIN::BUTTON_ADD); }, 1},
        {"editing", [&](REMARKSADMIN& admin) { throughEditor(admin, &REMARKSADMIN::BUTTON_EDIT); }, 1},
        {"deleting",
         [&](REMARKSADMIN& admin) {
             renameBob();
             boxes.script({true});
             admin.BUTTON_DELETE();
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Signs in again for each case, while the name is restored, so every case starts as a
        // valid Bob.
        logIn("1002", "ABC");
        REMARKSADMIN admin(&owner);
        ASSERT_EQ(listed(admin), std::vector<QString>{QStringLiteral("Bob's remark")});
        const auto before = stored();
        // Clears earlier boxes so `boxesShown` counts only this case.
        boxes.clear();
        c.act(admin);
        ASSERT_EQ(boxes.count(), c.boxesShown);
        EXPECT_EQ(boxes.last().text, ownRowLostText());
        EXPECT_EQ(stored(), before);
        // Restores Bob's name so the next case can sign in as him.
        setField(employeeRows[1], "NAME", "Bob Baker");
    }

    // Bob's id given to Ann, and Bob's to a new one: he alone has his name and password.
    logIn("1002", "ABC");
    REMARKSADMIN admin(&owner);
    setField(employeeRows[1], "NAME_ID", "1102");
    setField(employeeRows[0], "NAME_ID", "1002");
    boxes.clear();
    runEditor([&] { admin.BUTTON_ADD(); },
              [](QDialog& d) {
                  tp::test::typeText(d, QStringLiteral("MREMARKS"), QStringLiteral("Out all day"));
                  tp::test::click(d, QStringLiteral("BUTTON_OK"));
              });
    // No box is shown, because the user was found again, just under a new id.
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(stored().back(), (std::pair<std::string, std::string>{"1102", "Out all day"}));
    // The old "Bob's remark" stays under 1002 and is no longer listed for Bob.
    EXPECT_EQ(listed(admin), std::vector<QString>{QStringLiteral("Out all day")});
}

TEST_F(RemarksTest, SelectHandsTheRemarkToTheSignInDialog) {
    // After LOGINNAME, the sign-in form's BUTTON_REMARKS opens the same remarks list as a dialog.
    board::SIGNINFORM signIn(&mainWindow);
    signIn.LOGINNAME();
    tp::test::typeText(signIn, QStringLiteral("MCOMMENTS"), QStringLiteral("typed before"));
    DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Frequently Used Remarks"));
        tp::test::choose(d, QStringLiteral("LBREMARKS"), QStringLiteral("Meeting with client"));
        tp::test::click(d, QStringLiteral("BUTTON_SELECT"));
    });
    EXPECT_TRUE(runner.run([&] { tp::test::click(signIn, QStringLiteral("BUTTON_REMARKS")); }))
        << runner.error().toStdString();
    // The dialog must close through the Select click in the steps. The chosen remark then replaces
    // the text typed earlier instead of being appended to it.
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(tp::test::textOf(signIn, QStringLiteral("MCOMMENTS")), QStringLiteral("Meeting with client"));
}

} // namespace
