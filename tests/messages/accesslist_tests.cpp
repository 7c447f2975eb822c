// The access lists of phone messages and calendars: granting, removing, and the list of
// owners who granted the user access.
#include <gtest/gtest.h>

#include <QListWidget>

#include "data/factory.h"
#include "data/grants.h"
#include "frame/windowmakers.h"
#include "messages/accesslist.h"
#include "messages/windows.h"
#include "tests/messages/messagesfixture.h"

using namespace tp;
using namespace tp::test;
using tp::window::MessageKind;

namespace {

const QString LockRefused = QStringLiteral("Unable to lock record to update changes. Please try again later.");

struct Instance {
    const char* grantWindow;
    const char* receivedWindow;
    data::GrantKind kind;
    const char* table;      // its own grant table
    const char* otherTable; // the other instance's
    QString caption, receivedCaption, leftLabel;
};

const Instance Messages{"MSGUSERACCESS", "MSGYOURACCESSLIST", data::GrantKind::Messages, "MSGUSERSSERVER",
                        "CALUSERSSERVER", QStringLiteral("Message Access List"),
                        QStringLiteral("Your Message Access List"),
                        QStringLiteral("Users that have access to your Messages")};
const Instance Calendars{"CALENDARUSERS", "YOURACCESSLIST", data::GrantKind::Calendar, "CALUSERSSERVER",
                         "MSGUSERSSERVER", QStringLiteral("Calendar Access List"), QStringLiteral("Your Access List"),
                         QStringLiteral("Users that have access to your calendar")};

std::vector<QString> entries(QDialog& d, const char* name) {
    std::vector<QString> out;
    auto* list = dynamic_cast<QListWidget*>(control(d, name));
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text());
    return out;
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
        EXPECT_TRUE(runner.run([&] { EXPECT_EQ((*maker)(request), nullptr); })) << runner.error().toStdString();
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
        EXPECT_EQ(d.windowTitle(), in.caption);
        EXPECT_EQ(textOf(d, "FIXEDTEXT1"), in.leftLabel);
        EXPECT_TRUE(entries(d, "LISTBOXACCESS").empty());
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"),
                  (std::vector<QString>{"Bob Recipient", "Cal Plain", "Dee Manager"}));

        // Nothing chosen: each button says so and changes nothing.
        click(d, "BUTTON_GRANT");
        click(d, "BUTTON_REMOVE");
        ASSERT_EQ(boxes.count(), 2u);
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Please select an Employee to add to your Access List."));
        EXPECT_EQ(boxes.boxes()[1].text,
                  QStringLiteral("Please select an Employee from the Access List to remove."));

        choose(d, "LISTBOXNOACCESS", QStringLiteral("Cal Plain"));
        click(d, "BUTTON_GRANT");
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Cal Plain"}));
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"), (std::vector<QString>{"Bob Recipient", "Dee Manager"}));
        EXPECT_TRUE(dynamic_cast<QListWidget*>(control(d, "LISTBOXNOACCESS"))->selectedItems().isEmpty());
        // The grant counts at once for the status board's test.
        EXPECT_TRUE(data::hasGrant(in.kind, "1001", "1003"));
        EXPECT_EQ(rows(in.table, "NAME_ID"), (std::vector<std::string>{"1001"}));
        EXPECT_EQ(rows(in.table, "ACCESS_ID"), (std::vector<std::string>{"1003"}));

        choose(d, "LISTBOXACCESS", QStringLiteral("Cal Plain"));
        click(d, "BUTTON_REMOVE");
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
        EXPECT_EQ(d.windowTitle(), in.receivedCaption);
        // Names as stored, with their trailing blanks.
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{QStringLiteral("Bob Recipient").leftJustified(25),
                                                                     QStringLiteral("Dee Manager").leftJustified(25)}));
        click(d, "BUTTON_CLOSE");
    });
    run(in.receivedWindow, runner);

    // Nobody granted Cal anything of this kind.
    loginSession().CurrentNameId = "1003";
    DialogRunner empty;
    empty.then([&](QDialog& d) { EXPECT_TRUE(entries(d, "LISTBOXACCESS").empty()); });
    run(in.receivedWindow, empty);
}

TEST_P(AccessListTest, ARemoveBlockedByAnotherWorkstationIsReportedAndTheGrantStays) {
    const Instance& in = GetParam();
    const long recno = folder.addRow(in.table, {{"NAME_ID", "1001"}, {"ACCESS_ID", "1002"}});
    auto other = data::makeServer(in.table); // another workstation holding the row
    other->GOTO(recno);
    ASSERT_TRUE(other->RLOCK());
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        choose(d, "LISTBOXACCESS", QStringLiteral("Bob Recipient"));
        click(d, "BUTTON_REMOVE");
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Bob Recipient"}));
    });
    run(in.grantWindow, runner);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    EXPECT_EQ(boxes.last().text, LockRefused);
    other->CLOSE();
    EXPECT_TRUE(data::hasGrant(in.kind, "1001", "1002"));
}

TEST_P(AccessListTest, ARefusedGrantAppendChangesNoRow) {
    const Instance& in = GetParam();
    folder.addRow(in.table, {{"NAME_ID", "1004"}, {"ACCESS_ID", "1003"}});
    auto other = data::makeServer(in.table); // another workstation holding the whole table
    ASSERT_TRUE(other->FLOCK());
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        choose(d, "LISTBOXNOACCESS", QStringLiteral("Bob Recipient"));
        click(d, "BUTTON_GRANT");
        EXPECT_TRUE(entries(d, "LISTBOXACCESS").empty());
    });
    run(in.grantWindow, runner);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, LockRefused);
    other->CLOSE();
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
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Bob Recipient", "Bob Recipient"}));
        EXPECT_EQ(entries(d, "LISTBOXNOACCESS"), (std::vector<QString>{"Cal Plain", "Dee Manager"}));
        choose(d, "LISTBOXACCESS", QStringLiteral("Bob Recipient"));
        click(d, "BUTTON_REMOVE");
        EXPECT_EQ(entries(d, "LISTBOXACCESS"), (std::vector<QString>{"Bob Recipient"}));
    });
    run(in.grantWindow, runner);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(data::hasGrant(in.kind, "1001", "1002"));
}

INSTANTIATE_TEST_SUITE_P(BothInstances, AccessListTest, ::testing::Values(Messages, Calendars),
                         [](const auto& info) { return info.param.kind == data::GrantKind::Messages ? "Messages" : "Calendars"; });
