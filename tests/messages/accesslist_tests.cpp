// The access lists of phone messages and calendars: granting, removing, and the list of
// owners who granted the user access.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>

#include <algorithm>
#include <filesystem>

#include "data/factory.h"
#include "data/grants.h"
#include "frame/windowmakers.h"
#include "frame/writefailure.h"
#include "messages/accesslist.h"
#include "messages/windows.h"
#include "platform/table/file.h"
#include "tests/messages/messagesfixture.h"
#include "tests/support/slowfiles.h"
#include "tests/support/viewreaders.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::test;
using tp::window::MessageKind;

namespace {

const QString LockRefused =
    QStringLiteral("Unable to lock record to update changes. Please try again later.");

struct Instance {
    const char* grantWindow;
    const char* receivedWindow;
    data::GrantKind kind;
    const char* table;      // its own grant table
    const char* otherTable; // the other instance's
    QString caption, receivedCaption, leftLabel;
};

const Instance Messages{"MSGUSERACCESS",
                        "MSGYOURACCESSLIST",
                        data::GrantKind::Messages,
                        "MSGUSERSSERVER",
                        "CALUSERSSERVER",
                        QStringLiteral("Message Access List"),
                        QStringLiteral("Your Message Access List"),
                        QStringLiteral("Users that have access to your Messages")};
const Instance Calendars{"CALENDARUSERS",
                         "YOURACCESSLIST",
                         data::GrantKind::Calendar,
                         "CALUSERSSERVER",
                         "MSGUSERSSERVER",
                         QStringLiteral("Calendar Access List"),
                         QStringLiteral("Your Access List"),
                         QStringLiteral("Users that have access to your calendar")};

// Named by its window, so that the test names stay the same from one run to the next.
void PrintTo(const Instance& instance, std::ostream* os) {
    *os << instance.grantWindow;
}

std::vector<QString> entries(QDialog& d, const char* name) {
    return tp::test::listBoxTexts(*dynamic_cast<QListWidget*>(control(d, name)));
}

// The dialog reads its lists from the event loop: true once they are whole.
bool listsRead(QDialog& d, int timeoutMs = 5000) {
    auto* dialog = dynamic_cast<messages::GrantTablesDialog*>(&d);
    return dialog && waitUntil([dialog] { return !dialog->filling(); }, timeoutMs);
}

class AccessListTest : public MessagesTest, public ::testing::WithParamInterface<Instance> {
protected:
    void SetUp() override {
        MessagesTest::SetUp();
        messages::registerWindows();
    }
    // Opens a dialog as the main window's set-up menu does and runs the steps in it.
    void run(const char* window, DialogRunner& runner) {
        WindowRequest request;
        request.ownerKind = WindowOwner::Application;
        request.showState = tp::window::ShowState::Centered;
        const WindowMaker* maker = findWindowMaker(window);
        ASSERT_NE(maker, nullptr);
        EXPECT_TRUE(runner.run([&] { EXPECT_EQ((*maker)(request), nullptr); }))
            << runner.error().toStdString();
    }
    std::vector<std::string> rows(const char* table, const char* field) {
        return column(folder.tableFile(table), field);
    }
};

} // namespace

TEST_P(AccessListTest, GrantAndRemoveMoveTheEmployeeAndWriteOnlyTheirOwnTable) {
    const Instance& in = GetParam();
    folder.addRow(in.otherTable, {{"NAME_ID", "1003"}, {"ACCESS_ID", "1001"}});
    const auto otherBefore = rows(in.otherTable, "ACCESS_ID");
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(d.windowTitle(), in.caption);
        EXPECT_EQ(textOf(d, "FIXEDTEXT1"), in.leftLabel);
        EXPECT_TRUE(entries(d, "LISTBOXACCESS").empty());
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"),
                  (std::vector<QString>{"Bob Recipient", "Cal Plain", "Dee Manager"}));

        // Nothing chosen: each button says so and changes nothing.
        click(d, "BUTTON_GRANT");
        click(d, "BUTTON_REMOVE");
        ASSERT_EQ(boxes.count(), 2u);
        EXPECT_EQ(boxes.boxes()[0].text,
                  QStringLiteral("Please select an Employee to add to your Access List."));
        EXPECT_EQ(boxes.boxes()[1].text,
                  QStringLiteral("Please select an Employee from the Access List to remove."));

        choose(d, "LISTBOXNOACCESS", QStringLiteral("Cal Plain"));
        click(d, "BUTTON_GRANT");
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Cal Plain"}));
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"), (std::vector<QString>{"Bob Recipient", "Dee Manager"}));
        EXPECT_TRUE(dynamic_cast<QListWidget*>(control(d, "LISTBOXNOACCESS"))->selectedItems().isEmpty());
        // The grant counts at once for the status board's test.
        EXPECT_TRUE(data::hasGrant(in.kind, "1001", "1003"));
        EXPECT_EQ(rows(in.table, "NAME_ID"), (std::vector<std::string>{"1001"}));
        EXPECT_EQ(rows(in.table, "ACCESS_ID"), (std::vector<std::string>{"1003"}));

        choose(d, "LISTBOXACCESS", QStringLiteral("Cal Plain"));
        click(d, "BUTTON_REMOVE");
        ASSERT_TRUE(listsRead(d));
        EXPECT_TRUE(entries(d, "LISTBOXACCESS").empty());
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS").size(), 3u);
        EXPECT_FALSE(data::hasGrant(in.kind, "1001", "1003"));
        click(d, "BUTTON_CLOSE");
    });
    run(in.grantWindow, runner);
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_EQ(rows(in.otherTable, "ACCESS_ID"), otherBefore);
}

TEST_P(AccessListTest, AGrantShowsInTheGranteesListUnderTheOwnersName) {
    const Instance& in = GetParam();
    folder.addRows(in.table, {{{"NAME_ID", "1002"}, {"ACCESS_ID", "1001"}},
                              {{"NAME_ID", "1004"}, {"ACCESS_ID", "1001"}},
                              {{"NAME_ID", "1009"}, {"ACCESS_ID", "1001"}}, // no such employee
                              {{"NAME_ID", "1003"}, {"ACCESS_ID", "1002"}}});
    folder.addRow(in.otherTable, {{"NAME_ID", "1003"}, {"ACCESS_ID", "1001"}});
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(d.windowTitle(), in.receivedCaption);
        // Names as stored, with their trailing blanks.
        EXPECT_EQ(entries(d, "LISTBOXACCESS"),
                  (std::vector<QString>{QStringLiteral("Bob Recipient").leftJustified(25),
                                        QStringLiteral("Dee Manager").leftJustified(25)}));
        click(d, "BUTTON_CLOSE");
    });
    run(in.receivedWindow, runner);

    // Nobody granted Cal anything of this kind.
    EXPECT_TRUE(logInFromRow("1003", ""));
    DialogRunner empty;
    empty.then([&](QDialog& d) {
        ASSERT_TRUE(listsRead(d));
        EXPECT_TRUE(entries(d, "LISTBOXACCESS").empty());
    });
    run(in.receivedWindow, empty);
}

// Another program renumbers Bob and Cal while the lists are up. Grant (and Remove) on the item
// picked acts on nobody: it says so (the id is nobody's, or someone else's) and reads the lists again; picked
// again from them, Cal is the one granted. The other instance's table stays as it was.
TEST_P(AccessListTest, GrantAndRemoveOnAnItemWhoseIdNowNamesSomeoneElseActOnNobody) {
    const Instance& in = GetParam();
    folder.addRow(in.table, {{"NAME_ID", "1001"}, {"ACCESS_ID", "1004"}}); // Dee has access
    const long bob = 2, cal = 3, dee = 4; // the fixture's rows, in the order it adds them
    const auto setId = [](long recno, const char* id) {
        tp::test::changeElsewhere<data::EMPSERVER>(recno,
                                                   [id](data::EMPSERVER& e) { e.NAME_ID(std::string(id)); });
    };
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        ASSERT_TRUE(listsRead(d));
        choose(d, "LISTBOXNOACCESS", QStringLiteral("Cal Plain"));
        setId(bob, "1103");
        setId(cal, "1002");
        click(d, "BUTTON_GRANT");
        ASSERT_EQ(boxes.count(), 1u);
        // Cal's id names nobody now.
        EXPECT_EQ(boxes.last().text, pickedRowText(PickedRow::Gone));
        ASSERT_TRUE(listsRead(d));
        EXPECT_FALSE(data::hasGrant(in.kind, "1001", "1002"));
        EXPECT_FALSE(data::hasGrant(in.kind, "1001", "1003"));
        EXPECT_FALSE(data::hasGrant(in.kind, "1001", "1103"));

        // Dee's id goes to Bob: removing "Dee" would take away Bob's access, not hers.
        choose(d, "LISTBOXACCESS", QStringLiteral("Dee Manager"));
        setId(dee, "1104");
        setId(bob, "1004");
        click(d, "BUTTON_REMOVE");
        ASSERT_EQ(boxes.count(), 2u);
        EXPECT_EQ(boxes.last().text, pickedRowText(PickedRow::SomeoneElse));
        ASSERT_TRUE(listsRead(d));
        EXPECT_TRUE(data::hasGrant(in.kind, "1001", "1004"));
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Bob Recipient"}));

        // As read again: Cal at 1002.
        choose(d, "LISTBOXNOACCESS", QStringLiteral("Cal Plain"));
        click(d, "BUTTON_GRANT");
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(boxes.count(), 2u);
        click(d, "BUTTON_CLOSE");
    });
    run(in.grantWindow, runner);
    EXPECT_EQ(rows(in.table, "ACCESS_ID"), (std::vector<std::string>{"1004", "1002"}));
    EXPECT_TRUE(rows(in.otherTable, "ACCESS_ID").empty());
}

TEST_P(AccessListTest, ARemoveBlockedByAnotherWorkstationIsReportedAndTheGrantStays) {
    const Instance& in = GetParam();
    const long recno = folder.addRow(in.table, {{"NAME_ID", "1001"}, {"ACCESS_ID", "1002"}});
    auto other = data::makeServer(in.table); // another workstation holding the row
    other->GOTO(recno);
    ASSERT_TRUE(other->RLOCK());
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        ASSERT_TRUE(listsRead(d));
        choose(d, "LISTBOXACCESS", QStringLiteral("Bob Recipient"));
        click(d, "BUTTON_REMOVE");
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Bob Recipient"}));
    });
    run(in.grantWindow, runner);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    EXPECT_TRUE(namesHeldLock(boxes.last().text, LockRefused, other->table().path()));
    EXPECT_TRUE(other->CLOSE());
    EXPECT_TRUE(data::hasGrant(in.kind, "1001", "1002"));
}

// The file server refuses one read while Remove Access checks the user, the pick and the grant
// (each read in turn, up to the removal): a box says why the grant stays, the deletion's own
// among them; never a grant that stays without a word.
TEST_P(AccessListTest, ARemoveWhoseReadIsRefusedIsToldNeverTakenForAGrantAlreadyGone) {
    const Instance& in = GetParam();
    int told = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 300);
        SCOPED_TRACE("read " + std::to_string(n) + " refused");
        if (!data::hasGrant(in.kind, "1001", "1002"))
            folder.addRow(in.table, {{"NAME_ID", "1001"}, {"ACCESS_ID", "1002"}});
        boxes.clear();
        bool fired = false;
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            ASSERT_TRUE(listsRead(d));
            choose(d, "LISTBOXACCESS", QStringLiteral("Bob Recipient"));
            table::File::failReadsAfter(n, 1);
            click(d, "BUTTON_REMOVE");
            fired = !table::File::readFaultPending();
            table::File::failReadsAfter(0);
            ASSERT_TRUE(listsRead(d));
            click(d, "BUTTON_CLOSE");
        });
        run(in.grantWindow, runner);
        const bool stays = data::hasGrant(in.kind, "1001", "1002");
        if (!fired) {
            EXPECT_FALSE(stays);
            EXPECT_EQ(boxes.count(), 0u);
            break;
        }
        // Removed: the refused read came after the removal (the lists read again).
        if (!stays) break;
        ASSERT_GE(boxes.count(), 1u) << "the grant stayed without a word";
        if (boxes.last().text.startsWith(QStringLiteral("The deletion was not saved."))) ++told;
    }
    EXPECT_GT(told, 0);
}

TEST_P(AccessListTest, ARefusedGrantAppendChangesNoRow) {
    const Instance& in = GetParam();
    folder.addRow(in.table, {{"NAME_ID", "1004"}, {"ACCESS_ID", "1003"}});
    auto other = data::makeServer(in.table); // another workstation holding the whole table
    ASSERT_TRUE(other->FLOCK());
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        ASSERT_TRUE(listsRead(d));
        choose(d, "LISTBOXNOACCESS", QStringLiteral("Bob Recipient"));
        click(d, "BUTTON_GRANT");
        ASSERT_TRUE(listsRead(d));
        EXPECT_TRUE(entries(d, "LISTBOXACCESS").empty());
    });
    run(in.grantWindow, runner);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, notSavedText(messages::AccessListDialog::grantNotSavedWhat(),
                                              {data::WriteCause::InUse, other->table().path(), {}}));
    EXPECT_TRUE(other->CLOSE());
    EXPECT_EQ(rows(in.table, "NAME_ID"), (std::vector<std::string>{"1004"}));
    EXPECT_EQ(rows(in.table, "ACCESS_ID"), (std::vector<std::string>{"1003"}));
}

TEST_P(AccessListTest, DoubledRowsGoOneRemoveAtATimeAndGhostsStayHidden) {
    const Instance& in = GetParam();
    folder.addRows(in.table, {{{"NAME_ID", "1001"}, {"ACCESS_ID", "1002"}},
                              {{"NAME_ID", "1001"}, {"ACCESS_ID", "1002"}},
                              {{"NAME_ID", "1001"}, {"ACCESS_ID", "1009"}}}); // deleted employee
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Bob Recipient", "Bob Recipient"}));
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"), (std::vector<QString>{"Cal Plain", "Dee Manager"}));
        choose(d, "LISTBOXACCESS", QStringLiteral("Bob Recipient"));
        click(d, "BUTTON_REMOVE");
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Bob Recipient"}));
    });
    run(in.grantWindow, runner);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(data::hasGrant(in.kind, "1001", "1002"));
}

// A grant table the lists could not be read from (away for a moment as the dialog opened) is
// opened again for the write, from a turn of the event loop of its own rather than in the
// click's, and the grant lands.
TEST_P(AccessListTest, AGrantTableTheReadingCouldNotOpenIsOpenedAgainForTheWrite) {
    const Instance& in = GetParam();
    const std::string file = folder.tableFile(in.table);
    const std::string away = file + ".away";
    std::filesystem::rename(file, away);
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS").size(), 3u);
        std::filesystem::rename(away, file);
        choose(d, "LISTBOXNOACCESS", QStringLiteral("Cal Plain"));
        click(d, "BUTTON_GRANT");
        EXPECT_TRUE(rows(in.table, "NAME_ID").empty()) << "opened in the click's turn";
        ASSERT_TRUE(waitUntil([&] { return data::hasGrant(in.kind, "1001", "1003"); }));
        ASSERT_TRUE(listsRead(d));
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Cal Plain"}));
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"), (std::vector<QString>{"Bob Recipient", "Dee Manager"}));
        click(d, "BUTTON_CLOSE");
    });
    run(in.grantWindow, runner);
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(rows(in.table, "NAME_ID"), (std::vector<std::string>{"1001"}));
    EXPECT_EQ(rows(in.table, "ACCESS_ID"), (std::vector<std::string>{"1003"}));
    EXPECT_EQ(boxes.count(), 0u);
}

// On a slow file server both dialogs open at once and read their lists in steps, never holding
// the event loop for long; Grant and Remove wait until the lists are whole (a click before
// changes nothing), and the lists read again after a grant come in steps too, whole and right.
TEST_P(AccessListTest, OnASlowFileServerTheListsAreReadInStepsAndGrantWaitsForThem) {
    const Instance& in = GetParam();
    constexpr int kMany = 300;
    std::vector<Row> many, grants;
    std::vector<QString> granted, others{"Bob Recipient", "Cal Plain", "Dee Manager"};
    for (int i = 0; i < kMany; ++i) {
        // Appended out of their order: each list's order is the window's own.
        const int n = (i * 7) % kMany;
        const std::string id = std::to_string(2000 + n);
        const QString name = QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0'));
        many.push_back({{"NAME_ID", id}, {"NAME", name.toStdString()}});
        // Every tenth granted access by the user; each of them granted the user access.
        if (n % 10 == 0) grants.push_back({{"NAME_ID", std::string("1001")}, {"ACCESS_ID", id}});
        grants.push_back({{"NAME_ID", id}, {"ACCESS_ID", std::string("1001")}});
    }
    for (int n = 0; n < kMany; ++n)
        (n % 10 == 0 ? granted : others).push_back(QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0')));
    folder.addRows("EMPSERVER", many);
    folder.addRows(in.table, grants);
    const size_t grantRows = rows(in.table, "NAME_ID").size();

    SlowFileServer server(20);
    // The test's own look at the grant table is no stop of the window's.
    long long longest = 0;
    const auto grantRowsNow = [&] {
        longest = std::max(longest, server.longestStopMs());
        const size_t count = rows(in.table, "NAME_ID").size();
        server.restart();
        return count;
    };
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        auto& dialog = dynamic_cast<messages::GrantTablesDialog&>(d);
        auto* noAccess = dynamic_cast<QListWidget*>(control(d, "LISTBOXNOACCESS"));
        ASSERT_TRUE(waitUntil([&] { return noAccess->count() > 0 || !dialog.filling(); }, 60000));
        ASSERT_TRUE(dialog.filling());
        EXPECT_EQ(noAccess->cursor().shape(), Qt::BusyCursor);
        EXPECT_FALSE(control(d, "BUTTON_GRANT")->isEnabled());
        EXPECT_FALSE(control(d, "BUTTON_REMOVE")->isEnabled());
        // A grant asked for now changes nothing.
        choose(d, "LISTBOXNOACCESS", noAccess->item(0)->text());
        click(d, "BUTTON_GRANT");
        EXPECT_EQ(grantRowsNow(), grantRows);

        ASSERT_TRUE(listsRead(d, 60000));
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), granted);
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"), others);
        EXPECT_NE(noAccess->cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(control(d, "BUTTON_GRANT")->isEnabled());
        EXPECT_TRUE(control(d, "BUTTON_REMOVE")->isEnabled());

        choose(d, "LISTBOXNOACCESS", QStringLiteral("Zed 001"));
        // The grant's write goes through the table the lists were read from: no opening of its own.
        click(d, "BUTTON_GRANT");
        EXPECT_EQ(grantRowsNow(), grantRows + 1);
        EXPECT_TRUE(dialog.filling());
        EXPECT_FALSE(control(d, "BUTTON_REMOVE")->isEnabled());
        ASSERT_TRUE(listsRead(d, 60000));
        granted.insert(granted.begin() + 1, QStringLiteral("Zed 001"));
        others.erase(std::find(others.begin(), others.end(), QStringLiteral("Zed 001")));
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), granted);
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"), others);

        // And the removal of it.
        choose(d, "LISTBOXACCESS", QStringLiteral("Zed 001"));
        click(d, "BUTTON_REMOVE");
        EXPECT_EQ(grantRowsNow(), grantRows + 1); // the row stays, marked deleted
        ASSERT_TRUE(listsRead(d, 60000));
        granted.erase(granted.begin() + 1);
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), granted);
        click(d, "BUTTON_CLOSE");
    });
    run(in.grantWindow, runner);
    EXPECT_FALSE(data::hasGrant(in.kind, "1001", "2001"));
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_LE(std::max(longest, server.longestStopMs()), 500) << "over " << server.calls() << " calls";

    server.restart();
    DialogRunner received;
    received.then([&](QDialog& d) {
        auto& dialog = dynamic_cast<messages::GrantTablesDialog&>(d);
        EXPECT_TRUE(dialog.filling());
        EXPECT_EQ(control(d, "LISTBOXACCESS")->cursor().shape(), Qt::BusyCursor);
        ASSERT_TRUE(listsRead(d, 60000));
        // The owners by id, each name as stored.
        const std::vector<QString> owners = entries(d, "LISTBOXACCESS");
        ASSERT_EQ(owners.size(), size_t(kMany));
        for (int n = 0; n < kMany; ++n)
            EXPECT_EQ(owners[n], QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0')).leftJustified(25));
        click(d, "BUTTON_CLOSE");
    });
    run(in.receivedWindow, received);
    EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
    EXPECT_EQ(boxes.count(), 0u);
}

// Closing a dialog while its lists fill stops the reading before its tables close: no step runs
// on them after that, and no file is touched.
TEST_P(AccessListTest, ClosingWhileTheListsFillStopsTheReading) {
    const Instance& in = GetParam();
    std::vector<Row> many, grants;
    for (int n = 0; n < 100; ++n) {
        many.push_back({{"NAME_ID", std::to_string(2000 + n)}, {"NAME", "Zed " + std::to_string(n)}});
        grants.push_back({{"NAME_ID", std::to_string(2000 + n)}, {"ACCESS_ID", std::string("1001")}});
    }
    folder.addRows("EMPSERVER", many);
    folder.addRows(in.table, grants);
    for (const char* window : {in.grantWindow, in.receivedWindow}) {
        SCOPED_TRACE(window);
        SlowFileServer server(20);
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            auto& dialog = dynamic_cast<messages::GrantTablesDialog&>(d);
            ASSERT_TRUE(dialog.filling());
            click(d, "BUTTON_CLOSE");
            EXPECT_FALSE(dialog.filling());
            const long calls = server.calls();
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(server.calls(), calls);
        });
        run(window, runner);
        EXPECT_TRUE(runner.closedBySteps());
    }
    EXPECT_EQ(boxes.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothInstances, AccessListTest, ::testing::Values(Messages, Calendars),
                         [](const auto& info) {
                             return info.param.kind == data::GrantKind::Messages ? "Messages" : "Calendars";
                         });
