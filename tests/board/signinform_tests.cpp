#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <optional>

#include "board/signinform.h"
#include "board/statuschange.h"
#include "board/windows.h"
#include "data/tables.h"
#include "frame/writefailure.h"
#include "platform/runtime/datetext.h"
#include "platform/table/file.h"
#include "platform/window/controls.h"
#include "resources/icons/icons.h"
#include "tests/board/signinfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/signedin.h"
#include "tests/support/writefaults.h"
#include "tests/table/table_test_util.h"

using namespace tp;
using tp::board::SIGNINFORM;
using tp::test::BoardSpy;
using tp::test::DialogRunner;
using tp::test::sameIcon;
using tp::window::MessageKind;

namespace {

QString shown(QWidget& dialog, const char* name) {
    return tp::test::textOf(dialog, QString::fromLatin1(name));
}

class SignInFormTest : public tp::test::SignInTest {
protected:
    // The dialog as the main window opens it: on the user's own row.
    std::unique_ptr<SIGNINFORM> openOwn() {
        auto d = std::make_unique<SIGNINFORM>(&mainWindow);
        d->LOGINNAME();
        return d;
    }
    // The dialog as the board opens it on one employee.
    std::unique_ptr<SIGNINFORM> openFromBoard(QWidget* board, const std::string& id) {
        auto d = std::make_unique<SIGNINFORM>(board);
        d->FROMEXPLORER(true);
        d->EDITFROMLISTVIEW(id);
        return d;
    }
    static void apply(SIGNINFORM& d) { tp::test::click(d, QStringLiteral("BUTTON_OK")); }
    static void choose(SIGNINFORM& d, const char* status) {
        tp::test::choose(d, QStringLiteral("COMBOBOXSTATUS"), QString::fromLatin1(status));
    }
    static void type(SIGNINFORM& d, const QString& comments) {
        tp::test::typeText(d, QStringLiteral("MCOMMENTS"), comments);
    }
    static std::string unlockedCheck(const std::string& id) {
        data::EMPSERVER e;
        e.SETORDER(std::string("NAME_ID"));
        e.SEEK(table::Value(id));
        const bool locked = e.RLOCK();
        EXPECT_TRUE(e.CLOSE());
        return locked ? "free" : "held";
    }
};

TEST_F(SignInFormTest, FindsTheUsersOwnRowByIdNotByPassword) {
    // Ann's password changed on another workstation; Bob's "ABC" begins with Ann's "AB".
    store("1001", {{"PASSWORD", "NEWPASS"}});
    struct Case {
        std::string id, key, name, other;
    };
    for (const Case& c : {Case{"1001", "AB", "Ann Able", "1002"}, Case{"1002", "ABC", "Bob Baker", "1001"},
                          Case{"1002", "AB", "Bob Baker", "1001"}}) {
        SCOPED_TRACE(c.id + " " + c.key);
        logIn(c.id, c.key);
        const tp::test::StoredStatus before = stored(c.other);
        auto d = openOwn();
        ASSERT_TRUE(d->hasEmployee());
        EXPECT_EQ(shown(*d, "MUSER"), QString::fromStdString(c.name));
        EXPECT_EQ(d->THISEMPID(), c.id);
        choose(*d, "Meeting");
        apply(*d);
        EXPECT_EQ(stored(c.id).status, "D ");
        EXPECT_EQ(stored(c.other).status, before.status) << "another employee's row was written";
        store(c.id, {{"_STATUS", "A "}});
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SignInFormTest, TheBoardPlacesItByIdAmongEqualNames) {
    store("1003", {{"_STATUS", "C "}, {"COMMENTS", "second Ann"}});
    BoardSpy board(&mainWindow);
    auto d = openFromBoard(&board, "1003");
    EXPECT_EQ(d->THISEMPID(), "1003");
    EXPECT_EQ(shown(*d, "MCOMMENTS"), QStringLiteral("second Ann"));
    choose(*d, "Out");
    apply(*d);
    EXPECT_EQ(stored("1003").status, "B ");
    EXPECT_EQ(stored("1001").status, "A ");
    EXPECT_EQ(stored("1003").changedBy, "1001");
    EXPECT_EQ(board.refreshes, 1);
}

TEST_F(SignInFormTest, WithNoRowItSaysSoAndApplyWritesNothing) {
    // A session of an id no row holds: the user's row has gone since the login.
    tp::test::SessionAccess::holdOnly("1009", "Gone Person", "GONE");
    loginSession().SecurityLevel = "1";
    auto d = openOwn();
    EXPECT_FALSE(d->hasEmployee());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, SIGNINFORM::noEmployeeText());
    EXPECT_EQ(shown(*d, "MUSER"), QString());
    choose(*d, "Out");
    apply(*d);
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_FALSE(d->isClosed());
    EXPECT_TRUE(history().empty());
    for (const char* id : {"1001", "1002", "1003"})
        EXPECT_TRUE(stored(id).changedBy.empty()) << id;
}

TEST_F(SignInFormTest, ShowsTheStoredValuesInBothTimeFormats) {
    struct Case {
        const char* format;
        const char* stored;
        QString hour, minute, ampm;
    };
    const Case cases[] = {
        {"AMPM", "12:30", "12", "30", "PM"},
        {"AMPM", "00:15", "12", "15", "AM"},
        {"24HOUR", "17:30", "17", "30", ""},
        {"24HOUR", "00:30", "0 ", "30", ""},
        {"AMPM", " ", "", "", "AM"},
        {"AMPM", "7", "7 ", "  ", "AM"}, // a short stored time breaks nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.stored);
        programOptions().TimeFormat = c.format;
        store("1001", {{"_STATUS", "D "},
                       {"RETURNTIME", c.stored},
                       {"RETURNDATE", Date::fromYmd(2026, 3, 20)},
                       {"COMMENTS", "  in room 4  "}});
        auto d = openOwn();
        EXPECT_EQ(shown(*d, "COMBOBOXSTATUS"), QStringLiteral("Meeting"));
        EXPECT_EQ(shown(*d, "LBHOUR"), c.hour);
        EXPECT_EQ(shown(*d, "LBMIN"), c.minute);
        EXPECT_EQ(shown(*d, "LBAMPM"), c.ampm);
        EXPECT_EQ(d->LBAMPM()->isHidden(), std::string(c.format) == "24HOUR");
        EXPECT_EQ(d->TXTAMPM()->isHidden(), std::string(c.format) == "24HOUR");
        EXPECT_EQ(d->MDATE()->value(), Date::fromYmd(2026, 3, 20));
        EXPECT_EQ(shown(*d, "MCOMMENTS"), QStringLiteral("in room 4"));
        EXPECT_EQ(shown(*d, "TXTDATE"), QString::fromStdString(DTOC(today())));
    }
}

// Left open over midnight, the dialog's header shows the new day's date: its own timer looks
// again just after midnight, with no other event needed.
TEST_F(SignInFormTest, TheHeaderDateFollowsTheClockPastMidnight) {
    const Date day = Date::fromYmd(2026, 3, 14);
    setClockOverride([=] { return DateTime{day, 23, 59, 59}; });
    auto d = openOwn();
    d->show();
    EXPECT_EQ(shown(*d, "TXTDATE"), QString::fromStdString(DTOC(day)));
    EXPECT_TRUE(d->windowTimerActive(SIGNINFORM::DateTimer));
    setClockOverride([=] { return DateTime{day + 1, 0, 0, 1}; });
    EXPECT_TRUE(tp::test::waitUntil(
        [&] { return shown(*d, "TXTDATE") == QString::fromStdString(DTOC(day + 1)); }, 5000))
        << shown(*d, "TXTDATE").toStdString();
    d->close();
    EXPECT_FALSE(d->windowTimerActive(SIGNINFORM::DateTimer));
}

TEST_F(SignInFormTest, AnUnchangedApplyKeepsTheStoredReturnTime) {
    for (const char* format : {"AMPM", "24HOUR"}) {
        for (const char* time : {"00:30", "12:30", "00:15", "23:55"}) {
            SCOPED_TRACE(std::string(format) + " " + time);
            programOptions().TimeFormat = format;
            store("1001",
                  {{"_STATUS", "C "}, {"RETURNTIME", time}, {"RETURNDATE", Date::fromYmd(2026, 3, 15)}});
            auto d = openOwn();
            apply(*d);
            EXPECT_EQ(stored("1001").returnTime, time);
            EXPECT_EQ(stored("1001").returnDate, Date::fromYmd(2026, 3, 15));
        }
    }
}

TEST_F(SignInFormTest, ChoosingAStatusProposesItsReturnAndClearsTheComment) {
    struct Case {
        const char* format;
        int hour, minute;
        const char* status;
        QString h, m, ampm;
        long days;
    };
    const Case cases[] = {
        {"AMPM", 14, 0, "Lunch", "3 ", "30", "PM", 0}, // 90 minutes from now
        {"24HOUR", 14, 0, "Lunch", "15", "30", "", 0},
        {"AMPM", 23, 30, "Lunch", "1 ", "00", "AM", 1}, // past midnight: tomorrow
        {"24HOUR", 23, 30, "Lunch", "1 ", "00", "", 1},
        {"AMPM", 9, 0, "Meeting", "3 ", "30", "PM", 0}, // a fixed time of day
        {"24HOUR", 9, 0, "Meeting", "15", "30", "", 0},
        {"24HOUR", 9, 0, "Early", "0 ", "00", "", 0},     // 12 AM is hour 0
        {"AMPM", 10, 2, "Vacation", "10", "00", "AM", 2}, // no minutes, two days
        {"AMPM", 10, 2, "Out", "  ", "  ", "", 0},        // the built-ins have no time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.status);
        programOptions().TimeFormat = c.format;
        setNow(c.hour, c.minute);
        auto d = openOwn();
        type(*d, QStringLiteral("old comment"));
        choose(*d, c.status);
        EXPECT_EQ(shown(*d, "LBHOUR"), c.h);
        EXPECT_EQ(shown(*d, "LBMIN"), c.m);
        if (std::string(c.format) == "AMPM" && !c.ampm.isEmpty()) {
            EXPECT_EQ(shown(*d, "LBAMPM"), c.ampm);
        }
        EXPECT_EQ(d->MDATE()->value(), today() + c.days);
        EXPECT_EQ(shown(*d, "MCOMMENTS").trimmed(), QString());
    }
}

TEST_F(SignInFormTest, QuickSetProposesNowPlusTheAmountAndCarriesPastMidnight) {
    struct Case {
        const char* format;
        int hour, minute;
        const char* button;
        QString h, m, ampm;
        long days;
    };
    const Case cases[] = {
        {"AMPM", 10, 2, "RB15", "10", "15", "AM", 0},     {"AMPM", 10, 58, "RB2HOURS", "12", "55", "PM", 0},
        {"AMPM", 23, 30, "RB1HOUR", "12", "30", "AM", 1}, {"24HOUR", 23, 30, "RB1HOUR", "0 ", "30", "", 1},
        {"24HOUR", 22, 50, "RB1HR30", "0 ", "20", "", 1}, {"AMPM", 8, 0, "RB45", "8 ", "45", "AM", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.button);
        programOptions().TimeFormat = c.format;
        setNow(c.hour, c.minute);
        auto d = openOwn();
        choose(*d, "Meeting");
        tp::test::click(*d, QString::fromLatin1(c.button));
        EXPECT_EQ(shown(*d, "LBHOUR"), c.h);
        EXPECT_EQ(shown(*d, "LBMIN"), c.m);
        if (!c.ampm.isEmpty()) {
            EXPECT_EQ(shown(*d, "LBAMPM"), c.ampm);
        }
        EXPECT_EQ(d->MDATE()->value(), today() + c.days);
        EXPECT_EQ(shown(*d, "COMBOBOXSTATUS"), QStringLiteral("Meeting")) << "quick-set changed the status";
    }
}

TEST_F(SignInFormTest, ApplyWritesTheSixFieldsAndOneHistoryRowThenReleasesEverything) {
    const QString longComment = QStringLiteral("  ") + QString(100, QLatin1Char('x')) + QStringLiteral("  ");
    auto d = openOwn();
    choose(*d, "Lunch");
    type(*d, longComment);
    apply(*d);
    EXPECT_TRUE(d->isClosed());
    EXPECT_EQ(boxes.count(), 0u);

    const tp::test::StoredStatus s = stored("1001");
    EXPECT_EQ(s.status, "C ");
    EXPECT_EQ(s.returnTime, "15:30");
    EXPECT_EQ(s.returnDate, today());
    EXPECT_EQ(s.comments, std::string(100, 'x'));
    EXPECT_EQ(s.changedBy, "1001");
    ASSERT_EQ(s.updated.size(), 14u);
    EXPECT_EQ(s.updated[8], ' ');

    const std::vector<tp::test::HistoryRow> rows = history();
    ASSERT_EQ(rows.size(), 1u);
    const tp::test::HistoryRow& h = rows.front();
    EXPECT_EQ(h.nameId, "1001");
    EXPECT_EQ(h.status, "C ");
    EXPECT_EQ(h.returnTime, "15:30");
    EXPECT_EQ(h.returnDate, today());
    EXPECT_EQ(h.comments, std::string(80, 'x'));
    EXPECT_EQ(h.changedBy, "1001");
    // The stamp and the history row carry the one time of change.
    EXPECT_EQ(s.updated, DTOC(h.trxDate) + " " + h.trxTime);

    // Nothing stays locked, and the dialog's tables are closed with it.
    d.reset();
    EXPECT_EQ(unlockedCheck("1001"), "free");
    EXPECT_EQ(table::Table::openCount(), 0);
}

// In a folder whose employee table keeps its text in code page 1252 the dialog shows the name
// and the comment in it, the comment box takes what that code page holds ("€" among it, which
// code page 437 lacks) and refuses what it does not, and Apply stores the comment so.
TEST_F(SignInFormTest, TextFollowsTheEmployeeTablesCodePage) {
    store("1001", {{"NAME", "Zo\xEB Able"}, {"COMMENTS", "5 \x80"}});
    folder.setCodePage("EMPSERVER", 0x03);
    logIn("1001", "AB"); // as the name is now
    auto d = openOwn();
    EXPECT_EQ(shown(*d, "MUSER"), QStringLiteral("Zoë Able"));
    EXPECT_EQ(d->MCOMMENTS()->text(), QStringLiteral("5 €"));
    choose(*d, "Lunch");
    d->MCOMMENTS()->setFocus();
    for (char32_t c : QStringLiteral("€ δü").toUcs4()) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&c, 1));
        QApplication::sendEvent(d->MCOMMENTS(), &key);
    }
    EXPECT_EQ(d->MCOMMENTS()->text(), QStringLiteral("€ ü"));
    apply(*d);
    EXPECT_EQ(stored("1001").comments, "\x80 \xFC");
}

TEST_F(SignInFormTest, InStoresNoReturnWhateverTheBoxesShow) {
    store("1001", {{"_STATUS", "C "}, {"RETURNTIME", "15:30"}, {"RETURNDATE", Date::fromYmd(2025, 1, 1)}});
    auto d = openOwn();
    choose(*d, "In");
    d->timeBoxes().show({"3 ", "30", "PM"});
    apply(*d);
    EXPECT_EQ(boxes.count(), 0u) << "a last-year date does not stop In";
    EXPECT_EQ(stored("1001").status, "A ");
    EXPECT_EQ(stored("1001").returnTime, "");
    EXPECT_TRUE(stored("1001").returnDate.isEmpty());
}

TEST_F(SignInFormTest, HistoryLogOffAppendsNoHistoryRow) {
    programOptions().HistoryLogEnabled = false;
    auto d = openOwn();
    choose(*d, "Out");
    apply(*d);
    EXPECT_EQ(stored("1001").status, "B ");
    EXPECT_TRUE(history().empty());
}

TEST_F(SignInFormTest, ABlankStatusShowsAsIn) {
    store("1001", {{"_STATUS", "  "}});
    auto d = openOwn();
    EXPECT_EQ(d->COMBOBOXSTATUS()->currentText(), QStringLiteral("In"));
    EXPECT_TRUE(sameIcon(d->BUTTON_STATUS()->icon(), INICON().icon()));
}

TEST_F(SignInFormTest, RefusesAMissingStatusAndAReturnDateOfAnEarlierYear) {
    // A code that is no longer a status leaves the list without a choice.
    store("1001", {{"_STATUS", "ZZ"}});
    auto d = openOwn();
    EXPECT_EQ(d->COMBOBOXSTATUS()->currentIndex(), -1);
    apply(*d);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
    EXPECT_EQ(boxes.last().text, SIGNINFORM::noStatusText());
    EXPECT_FALSE(d->isClosed());

    choose(*d, "Out");
    d->MDATE()->setValue(Date::fromYmd(2025, 12, 31));
    apply(*d);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().text, SIGNINFORM::badDateText());
    EXPECT_FALSE(d->isClosed());
    EXPECT_EQ(stored("1001").status, "ZZ");
    EXPECT_TRUE(history().empty());

    // An earlier day of this year passes.
    d->MDATE()->setValue(Date::fromYmd(2026, 1, 2));
    apply(*d);
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_TRUE(d->isClosed());
    EXPECT_EQ(stored("1001").returnDate, Date::fromYmd(2026, 1, 2));
}

TEST_F(SignInFormTest, ARowLockedElsewhereWritesNothingYetRefreshesTheBoardAndCloses) {
    // Another workstation holding Ann's row.
    tp::table::testing::Session other(folder.tableFile("EMPSERVER"));
    ASSERT_TRUE(other.opened());
    ASSERT_TRUE(other.yes("rlock " + std::to_string(employeeRows[0])));
    const QIcon before = mainWindow.windowIcon();
    BoardSpy board(&mainWindow);
    auto d = openFromBoard(&board, "1001");
    choose(*d, "Lunch");
    apply(*d);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text,
                                        QStringLiteral("Unable to update Employee, please try again..."),
                                        folder.tableFile("EMPSERVER")));
    EXPECT_EQ(board.refreshes, 1);
    EXPECT_TRUE(d->isClosed());
    other.finish();
    EXPECT_EQ(stored("1001").status, "A ");
    EXPECT_TRUE(stored("1001").changedBy.empty());
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(mainWindow.windowIcon().cacheKey(), before.cacheKey());
    EXPECT_FALSE(tray->ICON().has_value() && sameIcon(*tray->ICON(), LUNCHICON().icon()));
}

// The employee on view is deleted at another workstation (another opening of the table) while
// the dialog is open: Apply writes neither the deleted row nor a history row, and says why. A row
// renumbered meanwhile is found again by id and written there.
TEST_F(SignInFormTest, ApplyReachesTheEmployeeOnViewOrSaysItIsGone) {
    const auto elsewhere = [](long recno, const std::function<void(data::EMPSERVER&)>& change) {
        tp::test::changeElsewhere<data::EMPSERVER>(recno, change);
    };
    BoardSpy board(&mainWindow);
    struct Case {
        bool fromBoard;
        std::string id, key;
        long recno;
    };
    for (const Case& c :
         {Case{true, "1002", "AB", employeeRows[1]}, Case{false, "1003", "CAT", employeeRows[2]}}) {
        SCOPED_TRACE(c.fromBoard ? "from the board" : "own row");
        logIn(c.fromBoard ? "1001" : c.id, c.fromBoard ? "AB" : c.key);
        auto d = c.fromBoard ? openFromBoard(&board, c.id) : openOwn();
        ASSERT_TRUE(d->hasEmployee());
        choose(*d, "Lunch");
        elsewhere(c.recno, [](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
        boxes.clear();
        apply(*d);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text,
                  c.fromBoard ? SIGNINFORM::employeeGoneText() : SIGNINFORM::noEmployeeText());
        EXPECT_FALSE(d->hasEmployee());
        EXPECT_FALSE(d->isClosed());
        data::EMPSERVER check;
        check.GOTO(c.recno);
        EXPECT_NE(check.STATUS_(), "C ") << "written into the deleted row";
        EXPECT_TRUE(trim(check.CHANGED_BY()).empty());
        EXPECT_TRUE(check.CLOSE());
        EXPECT_TRUE(history().empty());
    }

    // Ann's row renumbered meanwhile (as a pack does): she is found again by id.
    const long moved = folder.addRow("EMPSERVER", {{"NAME", "Ann Able"}, {"NAME_ID", "1004"}});
    logIn("1001", "AB");
    auto d = openFromBoard(&board, "1001");
    choose(*d, "Lunch");
    elsewhere(employeeRows[0], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1009")); });
    elsewhere(moved, [](data::EMPSERVER& e) { e.NAME_ID(std::string("1001")); });
    boxes.clear();
    apply(*d);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(d->isClosed());
    EXPECT_EQ(stored("1001").status, "C ");
    EXPECT_EQ(stored("1009").status, "A ");
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history().front().nameId, "1001");
}

// Another program renumbers employees while the dialog is open, giving the shown employee's id
// to someone else: nothing is written to the new holder's row. The board's employee is not
// written at all, and the dialog says the row changed; the user's own row follows the user (as
// every window of their own things does) and is written under their new id.
TEST_F(SignInFormTest, ApplyNeverReachesSomeoneElseGivenTheShownIdMeanwhile) {
    BoardSpy board(&mainWindow);
    for (const bool fromBoard : {true, false}) {
        SCOPED_TRACE(fromBoard ? "from the board" : "own row");
        logIn(fromBoard ? "1001" : "1002", fromBoard ? "AB" : "ABC");
        auto d = fromBoard ? openFromBoard(&board, "1002") : openOwn();
        ASSERT_TRUE(d->hasEmployee());
        choose(*d, "Lunch");
        // Bob becomes 1102, the second Ann takes 1002: a second opening, as the other program.
        tp::test::changeElsewhere<data::EMPSERVER>(
            employeeRows[1], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1102")); });
        tp::test::changeElsewhere<data::EMPSERVER>(
            employeeRows[2], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1002")); });
        boxes.clear();
        apply(*d);
        EXPECT_EQ(stored("1002").status, std::string(2, ' ')) << "the second Ann's row written";
        if (fromBoard) {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, SIGNINFORM::employeeChangedText());
            EXPECT_FALSE(d->isClosed());
            EXPECT_FALSE(d->hasEmployee());
            EXPECT_EQ(stored("1102").status, "B ");
            EXPECT_TRUE(history().empty());
        } else {
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_TRUE(d->isClosed());
            EXPECT_EQ(stored("1102").status, "C ");
            ASSERT_EQ(history().size(), 1u);
            EXPECT_EQ(history().front().nameId, "1102");
        }
        // Put back for the next case.
        tp::test::changeElsewhere<data::EMPSERVER>(
            employeeRows[1], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1002")); });
        tp::test::changeElsewhere<data::EMPSERVER>(
            employeeRows[2], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1003")); });
    }
}

// The signed-in user's own Sign In/Out, through the main window's maker, left open while another
// program renumbered employees and gave the user's id to someone else. It follows the user as
// every window of their own things does: New Messages counts theirs under their new id, and Apply
// writes their row there, when one row alone carries their name and password; otherwise it counts
// nobody's, Apply says they cannot be told apart, and no new opening comes. Never the other
// employee's row or messages, nor the main window's icon for someone else's status.
TEST_F(SignInFormTest, AnOpenSignInFollowsTheUserRenumberedAndNeverBecomesSomeoneElses) {
    board::registerWindows();
    const WindowMaker* maker = findWindowMaker("SIGNINFORM");
    ASSERT_NE(maker, nullptr);
    WindowRequest request;
    request.owner = &mainWindow;
    const auto setId = [](long recno, const char* id) {
        tp::test::changeElsewhere<data::EMPSERVER>(recno,
                                                   [id](data::EMPSERVER& e) { e.NAME_ID(std::string(id)); });
    };
    // Unread: one under the id Bob is given, two under the one he had (the second Ann's then).
    auto unread = [](const char* to) {
        return tp::test::Row{{"ID_TO", to},
                             {"FROM", "Caller"},
                             {"MSG_READ", false},
                             {"CALL_DATE", Date::fromYmd(2026, 3, 13)}};
    };
    folder.addRows("MESSAGESERVER", {unread("1102"), unread("1002"), unread("1002")});
    struct Case {
        const char* what;
        std::function<void()> before; // before the dialog opens
        std::function<void()> more;   // besides Bob -> 1102 and the second Ann -> 1002
        std::function<void()> undo;
        bool foundAgain;
    };
    long twin = 0;
    const std::vector<Case> cases = {
        {"name and password tell him apart", [] {}, [] {}, [] {}, true},
        {"renamed as well", [] {},
         [&] {
             tp::test::changeElsewhere<data::EMPSERVER>(
                 employeeRows[1], [](data::EMPSERVER& e) { e.NAME(std::string("Robert Baker")); });
         },
         [&] {
             tp::test::changeElsewhere<data::EMPSERVER>(
                 employeeRows[1], [](data::EMPSERVER& e) { e.NAME(std::string("Bob Baker")); });
         },
         false},
        {"two rows with his name and password",
         [&] {
             twin = folder.addRow("EMPSERVER",
                                  {{"NAME", "Bob Baker"}, {"NAME_ID", "1200"}, {"PASSWORD", "ABC"}});
         },
         [] {},
         [&] {
             tp::test::changeElsewhere<data::EMPSERVER>(twin,
                                                        [](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        logIn("1002", "ABC");
        mainWindow.setWindowIcon(QIcon());
        boxes.clear();
        const size_t logged = history().size();
        int counted = -1;
        DialogRunner first;
        first.then([&](QDialog& d) {
            auto& dialog = dynamic_cast<SIGNINFORM&>(d);
            EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MUSER")), QStringLiteral("Bob Baker"));
            tp::test::choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Lunch"));
            setId(employeeRows[1], "1102");
            setId(employeeRows[2], "1002");
            c.more();
            counted = dialog.COUNTMESSAGES();
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
            if (!dialog.isClosed()) tp::test::click(d, QStringLiteral("BUTTON_CANCEL"));
        });
        ASSERT_TRUE(first.run([&] { (*maker)(request); })) << first.error().toStdString();
        EXPECT_EQ(counted, c.foundAgain ? 1 : 0) << "New Messages counted someone else's";
        EXPECT_EQ(stored("1002").status, std::string(2, ' ')) << "the second Ann's row written";
        EXPECT_TRUE(stored("1002").changedBy.empty());
        if (c.foundAgain) {
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_EQ(stored("1102").status, "C ");
            EXPECT_EQ(stored("1102").changedBy, "1102");
            EXPECT_EQ(tp::test::SessionAccess::nameId(), "1102");
            EXPECT_TRUE(sameIcon(mainWindow.windowIcon(), LUNCHICON().icon()));
            ASSERT_EQ(history().size(), logged + 1);
            EXPECT_EQ(history().back().nameId, "1102");
        } else {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, ownRowLostText());
            EXPECT_EQ(stored("1102").status, "B ");
            EXPECT_TRUE(mainWindow.windowIcon().isNull()) << "the main window shows someone's status";
            EXPECT_EQ(history().size(), logged);
            // Opened again: said again, and no dialog that would write someone else's row.
            DialogRunner again;
            again.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_CANCEL")); });
            EXPECT_FALSE(again.run([&] { (*maker)(request); }, 500)) << "opened on a row not told to be his";
            EXPECT_EQ(boxes.count(), 2u);
        }
        // Put back for the next case.
        c.undo();
        setId(employeeRows[1], "1002");
        setId(employeeRows[2], "1003");
        store("1002", {{"_STATUS", "B "}});
    }
}

// A change made from the board is signed with the user's id as it is now: after another program
// renumbered the user, with the new id when the user can be told apart, else not at all.
TEST_F(SignInFormTest, AChangeFromTheBoardIsSignedOnlyByTheUserAsTheyAreNow) {
    BoardSpy board(&mainWindow);
    struct Case {
        const char* what;
        const char* firstAnnsPassword; // as stored when Apply is pressed
        const char* signedBy;          // empty: nothing written
    };
    for (const Case& c : {Case{"she alone has her name and password", "AB", "1009"},
                          Case{"both Anns have her name and password", "CAT", ""}}) {
        SCOPED_TRACE(c.what);
        logIn("1003", "CAT"); // the second Ann
        auto d = openFromBoard(&board, "1002");
        ASSERT_TRUE(d->hasEmployee());
        choose(*d, "Lunch");
        tp::test::changeElsewhere<data::EMPSERVER>(
            employeeRows[2], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1009")); });
        store("1001", {{"PASSWORD", c.firstAnnsPassword}});
        boxes.clear();
        const size_t logged = history().size();
        apply(*d);
        if (std::string(c.signedBy).empty()) {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, ownRowLostText());
            EXPECT_FALSE(d->isClosed());
            EXPECT_EQ(stored("1002").status, "B ");
            EXPECT_EQ(history().size(), logged);
        } else {
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_EQ(stored("1002").status, "C ");
            EXPECT_EQ(stored("1002").changedBy, c.signedBy);
        }
        tp::test::changeElsewhere<data::EMPSERVER>(
            employeeRows[2], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1003")); });
        store("1001", {{"PASSWORD", "AB"}});
        store("1002", {{"_STATUS", "B "}, {"CHANGED_BY", " "}});
    }
}

// The user's own Apply that the table refuses (every write failing, as on a full disk; another
// program holding the index past the wait): the status on file stays, no history row, one box
// names the cause, the main window's and tray's icons stay, and the dialog stays open with what
// was typed; Apply then goes through once the table takes changes again.
TEST_F(SignInFormTest, AnApplyTheTableRefusesKeepsTheDialogTheIconsAndNamesTheCause) {
    using tp::test::WriteFault;
    const std::string path = folder.tableFile("EMPSERVER");
    for (const WriteFault fault : {WriteFault::WritesFail, WriteFault::LockHeld}) {
        SCOPED_TRACE(tp::test::faultName(fault));
        const QIcon before = mainWindow.windowIcon();
        auto d = openOwn();
        choose(*d, "Lunch");
        type(*d, QStringLiteral("back soon"));
        boxes.clear();
        {
            tp::test::WriteFaultOn on(fault, path);
            apply(*d);
        }
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, MessageKind::Error);
        EXPECT_EQ(boxes.last().text, notSavedText(board::statusNotSavedWhat(QStringLiteral("Ann Able")),
                                                  {tp::test::causeOf(fault), path, {}}));
        EXPECT_FALSE(d->isClosed());
        EXPECT_EQ(shown(*d, "MCOMMENTS"), QStringLiteral("back soon"));
        EXPECT_EQ(stored("1001").status, "A ");
        EXPECT_TRUE(history().empty());
        EXPECT_EQ(mainWindow.windowIcon().cacheKey(), before.cacheKey());
        EXPECT_FALSE(tray->ICON().has_value() && sameIcon(*tray->ICON(), LUNCHICON().icon()));
    }
    auto d = openOwn();
    choose(*d, "Lunch");
    apply(*d);
    EXPECT_TRUE(d->isClosed());
    EXPECT_EQ(stored("1001").status, "C ");
    EXPECT_EQ(history().size(), 1u);
}

// The history row refused (another opening holds the whole log; the disk fills as the row is
// added): the status still changes, and the box says so and why.
TEST_F(SignInFormTest, AFailedHistoryAppendIsToldWithItsCauseAndTheStatusStillChanges) {
    const std::string log = folder.tableFile("HISTORY");
    // The log ends less than a row before the end of its last block of the disk, so that the
    // next row needs a new one; the employee row is rewritten within its blocks.
    constexpr uintmax_t block = 4096, rowBytes = 135;
    while (std::filesystem::file_size(log) % block <= block - rowBytes)
        folder.addRow("HISTORY", {{"NAME_ID", "1002"}, {"STATUS_", "A "}});
    const size_t logged = history().size();
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "disk full" : "log held");
        store("1001", {{"_STATUS", "A "}});
        boxes.clear();
        auto d = openOwn();
        choose(*d, "Out");
        {
            data::HISTORY other;
            if (!diskFull) {
                ASSERT_TRUE(other.FLOCK());
            }
            std::optional<tp::test::WriteFaultOn> full;
            if (diskFull) full.emplace(tp::test::WriteFault::DiskFills, log);
            apply(*d);
        }
        ASSERT_EQ(boxes.count(), 1u);
        const QString text = boxes.last().text;
        EXPECT_TRUE(text.startsWith(board::historyFailedText({})));
        if (diskFull) {
            EXPECT_TRUE(text.contains(QStringLiteral(" is full")) &&
                        text.contains(QString::fromStdString(folder.path())))
                << text.toStdString();
        } else {
            EXPECT_TRUE(tp::test::namesHeldLock(text, log));
        }
        EXPECT_EQ(stored("1001").status, "B ");
        EXPECT_EQ(history().size(), logged);
    }
}

TEST_F(SignInFormTest, OnlyAChangeOfTheUsersOwnRowChangesTheMainWindowAndTrayIcons) {
    {
        auto d = openOwn(); // from the main window: always the own row
        choose(*d, "Lunch");
        apply(*d);
    }
    EXPECT_TRUE(sameIcon(mainWindow.windowIcon(), LUNCHICON().icon()));
    ASSERT_TRUE(tray->ICON().has_value());
    EXPECT_TRUE(sameIcon(*tray->ICON(), LUNCHICON().icon()));

    BoardSpy board(&mainWindow);
    {
        auto d = openFromBoard(&board, "1002"); // someone else's row
        choose(*d, "Meeting");
        apply(*d);
    }
    EXPECT_EQ(stored("1002").status, "D ");
    EXPECT_TRUE(sameIcon(mainWindow.windowIcon(), LUNCHICON().icon()));
    EXPECT_TRUE(sameIcon(*tray->ICON(), LUNCHICON().icon()));
    {
        auto d = openFromBoard(&board, "1001"); // the own row, from the board
        choose(*d, "Meeting");
        apply(*d);
    }
    EXPECT_TRUE(sameIcon(mainWindow.windowIcon(), MEETINGICON().icon()));
    EXPECT_TRUE(sameIcon(*tray->ICON(), MEETINGICON().icon()));
}

TEST_F(SignInFormTest, TheArrowsLeaveTheCommentsForTheNeighbouringFieldsAndMoveBetweenItsLines) {
    auto d = openOwn();
    d->show();
    d->activateWindow();
    QApplication::processEvents();
    window::MultiLineEdit* comments = d->MCOMMENTS();
    auto focusComments = [&](const QString& text) {
        comments->setFocus();
        QApplication::processEvents();
        comments->setText(text);
        comments->moveCursor(QTextCursor::Start);
        ASSERT_EQ(QApplication::focusWidget(), comments);
        ASSERT_TRUE(d->fieldNavigation());
    };

    // One line: Down goes on to the next field in the tab order, Up back to the one before.
    focusComments(QStringLiteral("At the bank"));
    tp::test::pressKey(*comments, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), d->control(QStringLiteral("BUTTON_REMARKS")));
    focusComments(QStringLiteral("At the bank"));
    tp::test::pressKey(*comments, Qt::Key_Up);
    EXPECT_NE(QApplication::focusWidget(), comments);
    EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget()));

    // A comment that wraps: Down moves to its next line first, then on to the next field.
    focusComments(QString(30, QLatin1Char('w')).append(QStringLiteral(" ")).repeated(6));
    tp::test::pressKey(*comments, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), comments);
    EXPECT_GT(comments->textCursor().position(), 0);
    comments->moveCursor(QTextCursor::End);
    tp::test::pressKey(*comments, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), d->control(QStringLiteral("BUTTON_REMARKS")));
}

TEST_F(SignInFormTest, RemarksAndClearReplaceTheWholeComment) {
    auto d = openOwn();
    type(*d, QStringLiteral("typed before"));
    d->REMARKSSELECTED(QStringLiteral("At the dentist"));
    EXPECT_EQ(shown(*d, "MCOMMENTS"), QStringLiteral("At the dentist"));
    tp::test::click(*d, QStringLiteral("BUTTON_CLEAR"));
    EXPECT_EQ(shown(*d, "MCOMMENTS"), QString());
}

class SignInMessagesTest : public SignInFormTest {
protected:
    void SetUp() override {
        SignInFormTest::SetUp();
        const auto message = [](const char* to, bool read) {
            return tp::test::Row{
                {"ID_TO", to}, {"ID_FROM", "1002"}, {"MSG_READ", read}, {"MSG1", "call back"}};
        };
        messageRows = folder.addRows("MESSAGESERVER",
                                     {message("1001", false), message("1001", true), message("1001", false),
                                      message("1001", false), message("1002", false), message("100", false)});
    }
    // Ann reads her messages on another workstation.
    void markAnnsMessagesRead() {
        tp::table::testing::Session other(folder.tableFile("MESSAGESERVER"));
        ASSERT_TRUE(other.opened());
        for (int i : {0, 2, 3}) {
            ASSERT_TRUE(other.yes("rlock " + std::to_string(messageRows[i])));
            ASSERT_TRUE(other.yes("put MSG_READ T"));
            ASSERT_TRUE(other.yes("commit"));
            ASSERT_TRUE(other.yes("unlock"));
        }
    }
    std::vector<long> messageRows;
};

TEST_F(SignInMessagesTest, TheCounterFollowsAnotherWorkstationAtTheNextTick) {
    logIn("1001", "AB", 5);
    auto d = openOwn();
    EXPECT_TRUE(d->windowTimerActive(SIGNINFORM::SignInMessageTimer));
    d->show();
    ASSERT_TRUE(tp::test::waitUntil([&] { return shown(*d, "MESSAGECOUNT") == QStringLiteral("3"); }));
    EXPECT_EQ(d->LASTMESSAGECOUNT(), 3);
    EXPECT_TRUE(sameIcon(d->messagesButton()->icon(), MESSAGEICON().icon()));

    markAnnsMessagesRead();
    EXPECT_EQ(shown(*d, "MESSAGECOUNT"), QStringLiteral("3")); // not before the tick
    d->messageTimerTick();
    EXPECT_EQ(shown(*d, "MESSAGECOUNT"), QStringLiteral("0"));
    EXPECT_EQ(d->LASTMESSAGECOUNT(), 0);
    EXPECT_TRUE(sameIcon(d->messagesButton()->icon(), NOMSGICON().icon()));
    d->close();
}

// The message table held alone by another program past the wait when the dialog opened: the
// counter says it does not know (not "0" beside unread messages), and the next tick of the
// timer opens the table again and counts them.
TEST_F(SignInMessagesTest, AMessageTableHeldAloneIsNoCountOfNoneAndTheNextTickCounts) {
    logIn("1001", "AB", 5);
    tp::table::Table other;
    ASSERT_TRUE(other.open(folder.tableFile("MESSAGESERVER"), {tp::table::ShareMode::Exclusive, false}));
    tp::table::File::setLockWaitMs(50);
    auto d = openOwn();
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(shown(*d, "MESSAGECOUNT"), QStringLiteral("?"));
    EXPECT_EQ(boxes.count(), 0u); // said nothing of from the count
    (void)other.close();          // only held
    tp::table::File::setLockWaitMs(0);
    d->messageTimerTick();
    EXPECT_EQ(shown(*d, "MESSAGECOUNT"), QStringLiteral("3"));
    EXPECT_EQ(d->LASTMESSAGECOUNT(), 3);
    d->close();
}

TEST_F(SignInMessagesTest, AtickThatFindsMessagesBringsTheDialogBack) {
    logIn("1001", "AB", 5);
    auto d = openOwn();
    EXPECT_FALSE(d->isVisible());
    d->messageTimerTick();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(shown(*d, "MESSAGECOUNT"), QStringLiteral("3"));
    d->close();
}

TEST_F(SignInMessagesTest, NoTimerWhenChecksAreOffButTheCountIsStillShown) {
    logIn("1001", "AB", 0);
    auto d = openOwn();
    EXPECT_FALSE(d->windowTimerActive(SIGNINFORM::SignInMessageTimer));
    d->show();
    EXPECT_TRUE(tp::test::waitUntil([&] { return shown(*d, "MESSAGECOUNT") == QStringLiteral("3"); }));
    d->close();
}

TEST_F(SignInMessagesTest, TheMessagesButtonShowsTheShownEmployeesMessagesAndWritesNothing) {
    {
        auto d = openOwn();
        tp::test::click(*d, QStringLiteral("BUTTON_MESSAGES"));
        EXPECT_TRUE(d->SUSPENDTIMER());
        EXPECT_TRUE(d->isClosed());
    }
    BoardSpy board(&mainWindow);
    {
        auto d = openFromBoard(&board, "1002");
        d->show();
        EXPECT_TRUE(tp::test::waitUntil([&] { return shown(*d, "MESSAGECOUNT") == QStringLiteral("1"); }));
        choose(*d, "Lunch");
        tp::test::click(*d, QStringLiteral("BUTTON_MESSAGES"));
        EXPECT_TRUE(d->isClosed());
    }
    EXPECT_EQ(mainWindow.messagesOf, (std::vector<std::string>{"1001", "1002"}));
    EXPECT_EQ(stored("1002").status, "B ");
    EXPECT_EQ(board.refreshes, 0);
    EXPECT_TRUE(history().empty());
}

TEST_F(SignInFormTest, TheMainWindowsMakerOpensItModallyOnTheOwnRow) {
    board::registerWindows();
    const WindowMaker* maker = findWindowMaker("SIGNINFORM");
    ASSERT_NE(maker, nullptr);
    DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Sign In/Out"));
        EXPECT_EQ(tp::test::textOf(d, QStringLiteral("MUSER")), QStringLiteral("Ann Able"));
        tp::test::choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Out"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    WindowRequest request;
    request.owner = &mainWindow;
    EXPECT_TRUE(runner.run([&] { (*maker)(request); })) << runner.error().toStdString();
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(stored("1001").status, "B ");
    EXPECT_EQ(table::Table::openCount(), 0);
}

} // namespace
