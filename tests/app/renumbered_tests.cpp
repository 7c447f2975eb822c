// The signed-in user renumbered by another program after the login: Ann logged in as 1001, then
// the other program gave her 1101 and gave 1001 to Cy. Every window that shows, reads or writes
// something of the user's own, opened and used from the main window as the user would, shows Ann's
// things under 1101 and writes under 1101, and nothing of Cy's is shown, read or written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board/empexplorer.h"
#include "board/remarks.h"
#include "booking/bookingform.h"
#include "calendar/schedulerbrowser.h"
#include "data/factory.h"
#include "data/officeserver.h"
#include "data/tables.h"
#include "frame/statuscodes.h"
#include "frame/windowmakers.h"
#include "messages/accesslist.h"
#include "messages/mexplorer.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"
#include "reports/historylog.h"
#include "reports/htmlreports.h"
#include "resources/menus/ids.h"
#include "shell/commands.h"
#include "tests/admin/wholelists.h"
#include "tests/app/shellfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/viewreaders.h"
#include "tests/support/walk.h"

using namespace tp;
using tp::test::DialogRunner;

namespace {

const Date Today = Date::fromYmd(2026, 3, 14);

// Every table that holds employee ids, and the fields that hold them.
const char* const IdTables[] = {"EMPSERVER", "MESSAGESERVER", "CALENDAR", "MSGUSERSSERVER", "CALUSERSSERVER",
                                "REMARKS",   "MYFOLDER",      "HISTORY",  "BOOKINGSSERVER"};
const char* const IdFields[] = {"NAME_ID",    "ACCESS_ID", "OTHER_ID",   "ID_TO",     "ID_FROM",
                                "FOR_NAMEID", "BY_NAMEID", "UPDATED_BY", "CHANGED_BY"};

// Every live row, in any of those tables, that names `id` in an id field: table, record number and
// every field as stored. What another program's holder of that id owns.
std::vector<std::string> rowsNaming(const std::string& id) {
    std::vector<std::string> out;
    for (const char* name : IdTables) {
        std::unique_ptr<data::OfficeServer> t = data::makeServer(name);
        if (!t || !t->isOpen()) {
            ADD_FAILURE() << name << " cannot be read";
            continue;
        }
        t->SETORDER(0);
        for (t->GOTOP(); !t->EOF_(); tp::test::step(*t)) {
            bool names = false;
            for (const char* field : IdFields)
                if (const int pos = t->FIELDPOS(field); pos > 0 && trim(t->table().fieldBytes(pos)) == id)
                    names = true;
            if (!names) continue;
            std::string row = std::string(name) + " #" + std::to_string(t->RECNO());
            for (int pos = 1; pos <= t->FCOUNT(); ++pos)
                row += "|" + t->table().fieldBytes(pos);
            out.push_back(row);
        }
        EXPECT_TRUE(t->CLOSE());
    }
    return out;
}

std::vector<QString> treeTexts(const window::TreeView& tree) {
    std::vector<QString> out;
    for (const test::TreeItemInfo& item : test::treeItems(tree))
        out.push_back(item.text.trimmed());
    return out;
}

std::vector<QString> trimmed(std::vector<QString> texts) {
    for (QString& t : texts)
        t = t.trimmed();
    return texts;
}

std::vector<QString> entries(QWidget& dialog, const char* name) {
    auto* list = qobject_cast<window::ListBox*>(test::control(dialog, QString::fromLatin1(name)));
    return list ? trimmed(test::listBoxTexts(*list)) : std::vector<QString>{};
}

// Chooses an entry a list shows; a failure, not a throw that would leave the dialog open, when
// it shows none of that text.
void chooseListed(QWidget& dialog, const char* name, const QString& text) {
    const std::vector<QString> listed = entries(dialog, name);
    if (std::find(listed.begin(), listed.end(), text) == listed.end())
        ADD_FAILURE() << name << " does not list " << text.toStdString();
    else
        test::choose(dialog, QString::fromLatin1(name), text);
}

class RenumberedUserTest : public test::ShellTest {
protected:
    // Made each time they are read: an automatic reading would not survive a test's windows.
    test::WholeListsAtOnce wholeLists;

    void SetUp() override {
        ShellTest::SetUp();
        registerSubsystemWindows();
        programOptions().BookingRangeStart = Today;
        programOptions().BookingRangeEnd = Today + 366;
        setClockOverride([] { return DateTime{Today, 14, 5, 0}; });
        // Ann Example, 1001, password SECRET, is the fixture's first row.
        cy_ = folder.addRow("EMPSERVER", {{"NAME", "Cy Other"}, {"NAME_ID", "1003"}, {"PASSWORD", "CY"}});
        dee_ = folder
                   .addRows("EMPSERVER", {{{"NAME", "Dee Fourth"}, {"NAME_ID", "1004"}, {"PASSWORD", "DEE"}},
                                          {{"NAME", "Eve Fifth"}, {"NAME_ID", "1005"}, {"PASSWORD", "EVE"}}})
                   .front();
        folder.addRow("STATCODE", {{"S_ID", "L "}, {"S_DESC", "Lunch"}, {"S_TYPE", "2"}, {"S_TIME", 60.0}});
        POPULATESTATUSCODES();

        logInThenRenumbered();

        // What is Cy's under 1001 and Ann's under 1101.
        auto message = [](const char* to, const char* from) {
            return test::Row{{"ID_TO", to},       {"ID_FROM", "1004"},      {"FROM", from},
                             {"MSG_READ", false}, {"CALL_DATE", Today - 1}, {"CALL_TIME", "10:00"}};
        };
        messages_ =
            folder.addRows("MESSAGESERVER", {message("1001", "Cy's call"), message("1101", "Ann's call")});
        auto entry = [](const char* id, const char* comments) {
            return test::Row{{"NAME_ID", id},   {"START_DATE", Today + 3}, {"START_TIME", "09:00"},
                             {"STATUS_", "L "}, {"COMMENTS", comments},    {"FREQUENCY", "1"}};
        };
        folder.addRows("CALENDAR", {entry("1001", "Cy's plan"), entry("1101", "Ann's plan")});
        for (const char* grants : {"MSGUSERSSERVER", "CALUSERSSERVER"})
            folder.addRows(grants, {{{"NAME_ID", "1001"}, {"ACCESS_ID", "1004"}},   // Cy let Dee look
                                    {{"NAME_ID", "1101"}, {"ACCESS_ID", "1005"}},   // Ann let Eve look
                                    {{"NAME_ID", "1004"}, {"ACCESS_ID", "1001"}},   // Dee let Cy look
                                    {{"NAME_ID", "1005"}, {"ACCESS_ID", "1101"}}}); // Eve let Ann look
        folder.addRows("REMARKS", {{{"NAME_ID", "1001"}, {"COMMENTS", "Cy's remark"}},
                                   {{"NAME_ID", "1101"}, {"COMMENTS", "Ann's remark"}}});
        folder.addRows("MYFOLDER", {{{"NAME_ID", "1001"}, {"OTHER_ID", "1004"}},   // Cy watches Dee
                                    {{"NAME_ID", "1101"}, {"OTHER_ID", "1005"}}}); // Ann watches Eve
        folder.addRows("HISTORY", {{{"NAME_ID", "1001"}, {"TRX_DATE", Today - 2}, {"STATUS", "B "}},
                                   {{"NAME_ID", "1101"}, {"TRX_DATE", Today - 2}, {"STATUS", "L "}}});
        build();
    }
    void TearDown() override {
        closeWindowsAndForgetMakers();
        ShellTest::TearDown();
    }

    // Ann logs in as 1001; the other program then makes her 1101 and gives 1001 to Cy.
    void logInThenRenumbered() {
        logInAs1001();
        renumber();
    }
    void logInAs1001() {
        test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1001");
        test::changeFieldElsewhere<data::EMPSERVER>(cy_, "NAME_ID", "1003");
        logIn("1");
    }
    void renumber() {
        test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1101");
        test::changeFieldElsewhere<data::EMPSERVER>(cy_, "NAME_ID", "1001");
    }

    // The fields of the live rows of a table whose field `key` holds `value`.
    static std::vector<std::map<std::string, std::string>> rowsWith(const char* table, const char* key,
                                                                    const std::string& value) {
        std::vector<std::map<std::string, std::string>> out;
        std::unique_ptr<data::OfficeServer> t = data::makeServer(table);
        t->SETORDER(0);
        for (t->GOTOP(); !t->EOF_(); tp::test::step(*t)) {
            if (trim(t->table().fieldBytes(t->FIELDPOS(key))) != value) continue;
            std::map<std::string, std::string> row;
            for (int pos = 1; pos <= t->FCOUNT(); ++pos)
                row[t->table().fieldInfo(pos)->name] = trim(t->table().fieldBytes(pos));
            out.push_back(row);
        }
        EXPECT_TRUE(t->CLOSE());
        return out;
    }

    // The booking form of a new booking of room 1: what Reserved By and Reserved For show, then
    // Save; `closes` is whether the save went through.
    std::vector<QString> bookingShownThenSaved(bool closes) {
        data::BOOKINGSSERVER server;
        booking::BOOKINGFORM f(main.get());
        EXPECT_TRUE(test::waitUntil([&] { return !f.filling(); }));
        f.ADDBOOKING(&server, "    1", QStringLiteral("Room 1"));
        std::vector<QString> seen{
            f.control<QLineEdit>(QStringLiteral("MRESERVEDBY"))->text().trimmed(),
            f.control<window::ComboBox>(QStringLiteral("CBRESERVEDFOR"))->currentText()};
        f.BUTTON_SAVE();
        EXPECT_EQ(f.isClosed(), closes);
        EXPECT_TRUE(server.CLOSE());
        return seen;
    }

    // The History Log report as an employee-level user sees it: the employees offered, and whose
    // id its filter takes. `told` waits for the box of a user who cannot be told apart.
    std::vector<QString> historyLogOffered(bool told) {
        loginSession().SecurityLevel = "3";
        main->MENUCOMMAND(cmd::ReportHistory);
        reports::REPORT_HISTORYLOG* r = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            return (r = shown<reports::REPORT_HISTORYLOG>()) && r->choicesRead() &&
                   (!told || boxes.count() > 0);
        }));
        std::vector<QString> seen;
        if (r) {
            seen = trimmed(test::comboTexts(*r->control<window::ComboBox>(QStringLiteral("CBEMPLOYEE"))));
            const std::string filter = r->filterExpression();
            if (filter.find("'1101'") != std::string::npos) seen.push_back(QStringLiteral("filter 1101"));
            if (filter.find("'1001'") != std::string::npos)
                seen.push_back(QStringLiteral("filter Cy's 1001"));
            r->close();
        }
        loginSession().SecurityLevel = "1";
        return seen;
    }

    // The window opened by `open` once its list is read (and, with `told`, its box shown).
    template <class Window> Window* openedAndRead(const std::function<void()>& open, bool told) {
        open();
        Window* w = nullptr;
        EXPECT_TRUE(test::waitUntil(
            [&] { return (w = shown<Window>()) && !w->filling() && (!told || boxes.count() > 0); }));
        return w;
    }

    // The texts of the boxes shown since they were last cleared.
    std::vector<QString> boxTexts() const {
        std::vector<QString> out;
        for (const auto& box : boxes.boxes())
            out.push_back(box.text);
        return out;
    }

    long cy_ = 0;
    long dee_ = 0;
    std::vector<long> messages_; // Cy's, Ann's
};

// A window of the user's own things, opened and used: `use` returns what it showed, after doing
// what the user would (reading, adding, granting, deleting); `landed` says Ann's step was written
// under 1101 (none for a window that only reads: nothing under 1101 changes).
struct Case {
    const char* window;
    std::function<std::vector<QString>()> use;
    std::vector<QString> shows; // Ann's things, as the window shows them
    std::function<bool()> landed;
    std::vector<QString> says{}; // the boxes on the way
};

// An access list (of messages or of the calendar) opened by `command`: what it lists as granted,
// then Dee granted; landed when Ann's grant to Dee is under 1101.
Case grantCase(const char* window, unsigned command, data::GrantKind kind,
               const std::unique_ptr<STANDARDSHELLWINDOW>& main) {
    return {window,
            [command, &main] {
                std::vector<QString> seen;
                DialogRunner grant;
                grant.waitUntil([] {
                    auto* d = dynamic_cast<messages::AccessListDialog*>(QApplication::activeModalWidget());
                    return d && !d->filling();
                });
                grant.then([&](QDialog& d) {
                    seen = entries(d, "LISTBOXACCESS");
                    chooseListed(d, "LISTBOXNOACCESS", QStringLiteral("Dee Fourth"));
                    test::click(d, QStringLiteral("BUTTON_GRANT"));
                    test::click(d, QStringLiteral("BUTTON_CLOSE"));
                });
                EXPECT_TRUE(grant.run([&] { main->MENUCOMMAND(command); })) << grant.error().toStdString();
                return seen;
            },
            {"Eve Fifth"},
            [kind] { return data::hasGrant(kind, "1101", "1004"); }};
}

} // namespace

TEST_F(RenumberedUserTest, EveryWindowShowsReadsAndWritesOnlyTheUserAsTheyAreNow) {
    const auto annsMessage = [this] { return rowsWith("MESSAGESERVER", "FROM", "Ann's call"); };
    const std::vector<Case> cases = {
        {"own messages: heading, list and the read mark",
         [this] {
             auto* e = openedAndRead<messages::MEXPLORER>([this] { main->MESSAGES(); }, false);
             if (!e) return std::vector<QString>{};
             std::vector<QString> seen = treeTexts(*e->tree());
             for (const QString& from : test::listColumn(*e->list(), QStringLiteral("FROM")))
                 seen.push_back(from.trimmed());
             e->list()->selectRow(0);
             DialogRunner read;
             read.then([&](QDialog& d) {
                 seen.push_back(test::textOf(d, QStringLiteral("MFROM")).trimmed());
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(read.run([&] { e->MESSAGEREAD(); })) << read.error().toStdString();
             e->close();
             return seen;
         },
         {"Ann Example", "New Messages", "Saved Messages", "Ann's call", "Ann's call"},
         [&] { return annsMessage().size() == 1 && annsMessage()[0]["MSG_READ"] == "T"; },
         {QStringLiteral("Phone Message has been moved to your \"Saved Messages\" folder.")}},
        {"own calendar: name, entries and Add",
         [this] {
             auto* b = openedAndRead<calendar::SCHEDULERBROWSER>([this] { main->SCHEDULE(); }, false);
             if (!b) return std::vector<QString>{};
             std::vector<QString> seen{b->OSCHEDULERDETAIL()->TXTEMPLOYEENAME()->text()};
             for (const QString& c : test::listColumn(*b->OLV(), QStringLiteral("COMMENTS")))
                 seen.push_back(c.trimmed());
             DialogRunner add;
             add.then([](QDialog& d) {
                 test::choose(d, QStringLiteral("LBSTARTHOUR"), QStringLiteral("8 "));
                 test::choose(d, QStringLiteral("LBSTARTMIN"), QStringLiteral("15"));
                 test::choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Lunch"));
                 test::typeText(d, QStringLiteral("MCOMMENTS"), QStringLiteral("Added"));
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(add.run([&] { b->EVENT_ADD(); })) << add.error().toStdString();
             b->close();
             return seen;
         },
         {"Ann Example", "Ann's plan"},
         [this] { return rowsWith("CALENDAR", "COMMENTS", "Added").at(0)["NAME_ID"] == "1101"; }},
        grantCase("message access list: grants and Grant", cmd::MessageGrantAccess, data::GrantKind::Messages,
                  main),
        grantCase("calendar access list: grants and Grant", cmd::CalendarGrantAccess,
                  data::GrantKind::Calendar, main),
        {"messages granted to the user",
         [this] {
             std::vector<QString> seen;
             DialogRunner look;
             look.waitUntil([] {
                 auto* d = dynamic_cast<messages::GrantTablesDialog*>(QApplication::activeModalWidget());
                 return d && !d->filling();
             });
             look.then([&](QDialog& d) {
                 seen = entries(d, "LISTBOXACCESS");
                 test::click(d, QStringLiteral("BUTTON_CLOSE"));
             });
             EXPECT_TRUE(look.run([&] { main->MENUCOMMAND(cmd::MessageGrantedToYou); }))
                 << look.error().toStdString();
             return seen;
         },
         {"Eve Fifth"},
         {}},
        {"remarks: list and Add",
         [this] {
             board::REMARKSADMIN remarks(main.get());
             std::vector<QString> seen = entries(remarks, "LBREMARKS");
             DialogRunner add;
             add.then([](QDialog& d) {
                 test::typeText(d, QStringLiteral("MREMARKS"), QStringLiteral("Added"));
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(add.run([&] { remarks.BUTTON_ADD(); })) << add.error().toStdString();
             return seen;
         },
         {"Ann's remark"},
         [this] { return rowsWith("REMARKS", "COMMENTS", "Added").at(0)["NAME_ID"] == "1101"; }},
        {"watch list: branch and Delete",
         [this] {
             main->STATUSBOARD();
             auto* b = dynamic_cast<board::EMPEXPLORER*>(main->OWIN());
             EXPECT_TRUE(b && test::waitUntil([b] { return !b->filling(); }));
             if (!b) return std::vector<QString>{};
             std::vector<QString> seen;
             for (const test::TreeItemInfo& item : test::treeItems(*b->tree()))
                 if (item.name.startsWith(QStringLiteral("Myfoldertree_")))
                     seen.push_back(item.text.trimmed());
             b->tree()->select(QStringLiteral("Myfoldertree_1005"));
             b->MYFOLDER_DELETEEMPLOYEE();
             b->close();
             return seen;
         },
         {"Eve Fifth"},
         [this] { return rowsWith("MYFOLDER", "NAME_ID", "1101").empty(); }},
        {"history log of an employee-level user",
         [this] { return historyLogOffered(false); },
         {"Ann Example", "filter 1101"},
         {}},
        {"future calendar report of an employee-level user",
         [this] {
             loginSession().SecurityLevel = "3";
             main->MENUCOMMAND(cmd::ReportFutureCalendar);
             reports::RPTFUTURECALENDARBYEMPLOYEE* r = nullptr;
             EXPECT_TRUE(test::waitUntil(
                 [&] { return (r = shown<reports::RPTFUTURECALENDARBYEMPLOYEE>()) && !r->filling(); }));
             loginSession().SecurityLevel = "1";
             if (!r) return std::vector<QString>{};
             const std::vector<QString> seen = trimmed(test::listColumn(r->list(), QStringLiteral("NAME")));
             r->close();
             return seen;
         },
         {"Ann Example"},
         {}},
        {"booking form: Reserved For and By, and Save",
         [this] { return bookingShownThenSaved(true); },
         {"Ann Example", "Ann Example"},
         [this] {
             const auto booked = rowsWith("BOOKINGSSERVER", "RES_ID", "1");
             return booked.size() == 1 && booked[0].at("FOR_NAMEID") == "1101" &&
                    booked[0].at("BY_NAMEID") == "1101" && booked[0].at("UPDATED_BY") == "1101";
         }},
        {"phone message taken by the user",
         [this] {
             std::vector<QString> seen;
             DialogRunner take;
             take.then([&](QDialog& d) {
                 seen.push_back(test::textOf(d, QStringLiteral("MTAKENBY")).trimmed());
                 test::typeText(d, QStringLiteral("MFROM"), QStringLiteral("Taken"));
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             WindowRequest request;
             request.owner = main.get();
             request.employeeId = "1004";
             request.employeeName = QStringLiteral("Dee Fourth");
             EXPECT_TRUE(take.run([&] { (*findWindowMaker("MESSAGEFORM"))(request); }))
                 << take.error().toStdString();
             return seen;
         },
         {"Ann Example"},
         [this] { return rowsWith("MESSAGESERVER", "FROM", "Taken").at(0)["ID_FROM"] == "1101"; }},
        {"the main window's new-message notice",
         [this] {
             // Ann has read hers; Cy's is new.
             test::changeElsewhere<data::MESSAGESERVER>(messages_[0],
                                                        [](data::MESSAGESERVER& m) { m.MSG_READ(false); });
             test::changeElsewhere<data::MESSAGESERVER>(messages_[1],
                                                        [](data::MESSAGESERVER& m) { m.MSG_READ(true); });
             main->messageCheckTick();
             return boxTexts();
         },
         {},
         {}},
    };
    // His row, message, entry, four grants, remark, watch entry, history.
    ASSERT_EQ(rowsNaming("1001").size(), 10u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Each window the first after the renumbering: no other has found her new id for it.
        logInThenRenumbered();
        const std::vector<std::string> cysBefore = rowsNaming("1001");
        const std::vector<std::string> annsBefore = rowsNaming("1101");
        boxes.clear();
        const std::vector<QString> seen = c.use();
        EXPECT_EQ(seen, c.shows);
        for (const QString& text : seen)
            EXPECT_FALSE(text.contains(QStringLiteral("Cy"))) << text.toStdString();
        if (c.landed)
            EXPECT_TRUE(c.landed()) << "the user's step did not land under 1101";
        else
            EXPECT_EQ(rowsNaming("1101"), annsBefore) << "a window that only reads wrote";
        EXPECT_EQ(rowsNaming("1001"), cysBefore) << "something of Cy's was written";
        EXPECT_EQ(boxTexts(), c.says);
        // The session followed her to her new id on the way.
        EXPECT_EQ(test::SessionAccess::nameId(), "1101");
    }
}

// Another program renumbers Ann while a list of her own things is open, read under 1001 (what is
// Cy's under it now): a step on an entry of it does nothing of what the entry showed (no remark
// deleted or handed on, no grant removed, which would leave the grant in place while the list no
// longer shows it); the window says so and reads the list again under 1101.
TEST_F(RenumberedUserTest, AStepOnAListReadBeforeARenumberingSaysSoAndReadsItAgain) {
    struct Case {
        const char* step;
        // Opens the list, lets the other program renumber, takes the step; returns what the list
        // showed before and after.
        std::function<std::pair<std::vector<QString>, std::vector<QString>>()> use;
        std::vector<QString> before, after;
        std::vector<QString> says;
    };
    const auto remarks = [this](std::function<void(board::REMARKSADMIN&)> step) {
        board::REMARKSADMIN list(main.get());
        const std::vector<QString> before = entries(list, "LBREMARKS");
        renumber();
        step(list);
        EXPECT_FALSE(list.isClosed()) << "the dialog went on as though the step were done";
        return std::make_pair(before, entries(list, "LBREMARKS"));
    };
    const auto removal = [this](unsigned command) {
        std::pair<std::vector<QString>, std::vector<QString>> seen;
        DialogRunner remove;
        remove.waitUntil([] {
            auto* d = dynamic_cast<messages::AccessListDialog*>(QApplication::activeModalWidget());
            return d && !d->filling();
        });
        remove.then([&](QDialog& d) {
            seen.first = entries(d, "LISTBOXACCESS");
            renumber();
            chooseListed(d, "LISTBOXACCESS", QStringLiteral("Dee Fourth"));
            test::click(d, QStringLiteral("BUTTON_REMOVE"));
            seen.second = entries(d, "LISTBOXACCESS");
            test::click(d, QStringLiteral("BUTTON_CLOSE"));
        });
        EXPECT_TRUE(remove.run([&] { main->MENUCOMMAND(command); })) << remove.error().toStdString();
        return seen;
    };
    const std::vector<Case> cases = {
        {"remarks: Delete",
         [&] { return remarks([](board::REMARKSADMIN& list) { list.BUTTON_DELETE(); }); },
         {"Cy's remark"},
         {"Ann's remark"},
         {board::REMARKSADMIN::deleteQuestion(), ownIdChangedText()}},
        {"remarks: Select",
         [&] { return remarks([](board::REMARKSADMIN& list) { list.BUTTON_SELECT(); }); },
         {"Cy's remark"},
         {"Ann's remark"},
         {ownIdChangedText()}},
        {"message access list: Remove Access",
         [&] { return removal(cmd::MessageGrantAccess); },
         {"Dee Fourth"},
         {"Eve Fifth"},
         {ownIdChangedText()}},
        {"calendar access list: Remove Access",
         [&] { return removal(cmd::CalendarGrantAccess); },
         {"Dee Fourth"},
         {"Eve Fifth"},
         {ownIdChangedText()}},
    };
    // What is kept under the two ids, the employee rows (which the renumbering moves) aside.
    const auto keptUnder = [](const char* id) {
        std::vector<std::string> rows = rowsNaming(id);
        std::erase_if(rows, [](const std::string& row) { return row.starts_with("EMPSERVER "); });
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        logInAs1001();
        const std::vector<std::string> cys = keptUnder("1001");
        const std::vector<std::string> anns = keptUnder("1101");
        boxes.clear();
        boxes.script({true});
        const auto [before, after] = c.use();
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(boxTexts(), c.says);
        EXPECT_EQ(keptUnder("1001"), cys) << "a step on the list changed what is Cy's now";
        EXPECT_EQ(keptUnder("1101"), anns);
    }
}

// The same, but nobody can tell Ann apart now: the other program also renamed her, or gave her
// id to a second row (Dee's) after the session had followed her to it, or moved her onto an id
// Dee's row holds. Each window says so (once) and shows, reads and writes nothing of anyone's.
TEST_F(RenumberedUserTest, AUserWhoCannotBeToldApartIsToldSoAndSeesNothingOfAnyone) {
    struct How {
        const char* what;
        std::function<void()> make;
    };
    const How hows[] = {
        {"renamed", [] { test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME", "Ann Renamed"); }},
        {"her id given to another row too",
         [this] {
             EXPECT_EQ(checkSignedInUser().nameId, "1101");
             test::changeFieldElsewhere<data::EMPSERVER>(dee_, "NAME_ID", "1101");
         }},
        {"moved onto an id another row holds",
         [] { test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1004"); }},
    };
    struct Lost {
        const char* window;
        std::function<std::vector<QString>()> use; // what the window showed
    };
    const std::vector<Lost> cases = {
        {"own messages",
         [this] {
             auto* e = openedAndRead<messages::MEXPLORER>([this] { main->MESSAGES(); }, true);
             if (!e) return std::vector<QString>{};
             // The heading (the folders under it are nobody's) and the id the list is read under.
             std::vector<QString> seen{treeTexts(*e->tree()).at(0),
                                       QString::fromStdString(e->CURRENTEMPID())};
             for (const QString& from : test::listColumn(*e->list(), QStringLiteral("FROM")))
                 seen.push_back(from.trimmed());
             e->close();
             return seen;
         }},
        {"own calendar",
         [this] {
             auto* b = openedAndRead<calendar::SCHEDULERBROWSER>([this] { main->SCHEDULE(); }, true);
             if (!b) return std::vector<QString>{};
             std::vector<QString> seen{b->OSCHEDULERDETAIL()->TXTEMPLOYEENAME()->text(),
                                       QString::fromStdString(b->THISNAMEID())};
             for (const QString& c : test::listColumn(*b->OLV(), QStringLiteral("COMMENTS")))
                 seen.push_back(c.trimmed());
             b->close();
             return seen;
         }},
        {"message access list",
         [this] {
             std::vector<QString> seen;
             DialogRunner look;
             look.waitUntil([this] {
                 auto* d = dynamic_cast<messages::AccessListDialog*>(QApplication::activeModalWidget());
                 return d && !d->filling() && boxes.count() > 0;
             });
             look.then([&](QDialog& d) {
                 seen = entries(d, "LISTBOXACCESS");
                 for (const QString& other : entries(d, "LISTBOXNOACCESS"))
                     seen.push_back(other);
                 test::click(d, QStringLiteral("BUTTON_CLOSE"));
             });
             EXPECT_TRUE(look.run([&] { main->MENUCOMMAND(cmd::MessageGrantAccess); }))
                 << look.error().toStdString();
             return seen;
         }},
        {"remarks",
         [this] {
             board::REMARKSADMIN remarks(main.get());
             return entries(remarks, "LBREMARKS");
         }},
        {"history log of an employee-level user", [this] { return historyLogOffered(true); }},
        {"booking form's Save", [this] { return bookingShownThenSaved(false); }},
    };
    const auto everyonesRows = [] {
        std::vector<std::string> rows;
        for (const char* id : {"1001", "1101", "1004"})
            for (const std::string& row : rowsNaming(id))
                rows.push_back(row);
        return rows;
    };
    for (const How& how : hows) {
        SCOPED_TRACE(how.what);
        test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME", "Ann Example");
        test::changeFieldElsewhere<data::EMPSERVER>(dee_, "NAME_ID", "1004");
        logInThenRenumbered();
        how.make();
        const std::vector<std::string> before = everyonesRows();
        for (const Lost& c : cases) {
            SCOPED_TRACE(c.window);
            boxes.clear();
            for (const QString& text : c.use())
                EXPECT_TRUE(text.trimmed().isEmpty()) << text.toStdString();
            EXPECT_EQ(boxTexts(), std::vector<QString>{ownRowLostText()});
            EXPECT_EQ(everyonesRows(), before);
        }
    }
}
