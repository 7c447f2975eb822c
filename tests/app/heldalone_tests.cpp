// Another program holds a table alone (the night job's re-index holds each for a moment, the
// administrator's for longer): each window of the office, opened and used from the main window as
// the user would, either waits for it and works, or, held past the wait, says so and works at its
// next step once the hold has ended. No save that writes nothing without a word, no "try again"
// after the hold, no empty list given as whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "admin/deptsetup.h"
#include "admin/empsetup.h"
#include "board/empexplorer.h"
#include "board/signinform.h"
#include "booking/bookingform.h"
#include "booking/resourceexplorer.h"
#include "calendar/schedulerbrowser.h"
#include "data/factory.h"
#include "data/officeserver.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/preferences.h"
#include "frame/statuscodes.h"
#include "frame/windowmakers.h"
#include "frame/writefailure.h"
#include "messages/mexplorer.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/file.h"
#include "platform/window/controls.h"
#include "resources/menus/ids.h"
#include "shell/commands.h"
#include "tests/app/shellfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/viewreaders.h"
#include "tests/support/writefaults.h"

using namespace tp;
using tp::test::DialogRunner;

namespace {

const Date Today = Date::fromYmd(2026, 3, 14);

std::vector<QString> trimmed(std::vector<QString> texts) {
    for (QString& t : texts)
        t = t.trimmed();
    return texts;
}

// Tables another program holds alone, let go one at a time.
class HeldTables {
public:
    void hold(const std::vector<const char*>& classes, const test::DataFolder& folder) {
        for (const char* cls : classes) {
            auto t = std::make_unique<table::Table>();
            EXPECT_TRUE(t->open(folder.tableFile(cls), {table::ShareMode::Exclusive, false})) << cls;
            held_.push_back(std::move(t));
        }
    }
    void releaseNext() {
        for (auto& t : held_)
            if (t->isOpen()) {
                (void)t->close(); // only held
                return;
            }
    }
    void releaseAll() {
        for (auto& t : held_)
            (void)t->close(); // only held
        held_.clear();
    }

private:
    std::vector<std::unique_ptr<table::Table>> held_;
};

// How a case's hold goes: let go while the window waits for it (`past` false: the hold is
// shorter than the wait), or kept past the wait until the case says the hold has ended.
struct Hold {
    bool past = false;
    std::function<void()> ends; // the hold ends here (nothing when it ended during the wait)
    // A name for what the case adds, its own in each way of holding.
    QString named(const char* what) const { return QString::fromLatin1(what) + (past ? " 2" : " 1"); }
};

struct Case {
    const char* window;
    std::vector<const char*> held; // the table classes held alone
    // Opens the window and uses it as the user would; calls hold.ends() where the hold has ended
    // and the next step follows; returns what the window showed at the end.
    std::function<std::vector<QString>(const Hold& hold)> use;
    std::vector<QString> shows;
    // The rows the user's step adds, counted (none for a window that only reads): one more.
    std::function<size_t()> rows;
};

class HeldAloneTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        registerSubsystemWindows();
        programOptions().BookingRangeStart = Today;
        programOptions().BookingRangeEnd = Today + 366;
        programOptions().HistoryLogEnabled = true;
        setClockOverride([] { return DateTime{Today, 14, 5, 0}; });
        folder.addRow("EMPSERVER", {{"NAME", "Bob Second"}, {"NAME_ID", "1002"}, {"PASSWORD", "BOB"}});
        folder.addRow("DEPTSERVER", {{"DEPT_ID", "1"}, {"DEPT_NAME", "Sales"}});
        folder.addRow("MESSAGESERVER", {{"ID_TO", "1001"},
                                        {"ID_FROM", "1002"},
                                        {"FROM", "Ann's call"},
                                        {"MSG_READ", false},
                                        {"CALL_DATE", Today - 1},
                                        {"CALL_TIME", "10:00"}});
        folder.addRow("CALENDAR", {{"NAME_ID", "1001"},
                                   {"START_DATE", Today + 3},
                                   {"START_TIME", "09:00"},
                                   {"STATUS_", "B "},
                                   {"COMMENTS", "Ann's plan"},
                                   {"FREQUENCY", "1"}});
        folder.addRow("MYFOLDER", {{"NAME_ID", "1001"}, {"OTHER_ID", "1002"}});
        folder.addRow("RESTYPESSERVER", {{"RESTYPE_ID", "    1"}, {"RT_DESC", "Rooms"}});
        folder.addRow("RESOURCESERVER",
                      {{"RES_ID", "    1"}, {"RESTYPE_ID", "    1"}, {"RES_DESC", "Room 1"}});
        POPULATESTATUSCODES();
        build();
        // The program's own feedback while a table class waits, and a count of the waits: a hold
        // shorter than the wait ends at the third turn of the windows' loop in it.
        installWaitFeedback();
        feedback_ = table::setWaitHook({});
        table::setWaitHook([this](table::WaitStep step) {
            if (step == table::WaitStep::Begin) {
                ++waits_;
                ticks_ = 0;
            }
            feedback_(step);
            if (step == table::WaitStep::Tick && inWait_ && ++ticks_ == 3) inWait_();
        });
    }
    void TearDown() override {
        held_.releaseAll();
        table::File::setLockWaitMs(0);
        removeWaitFeedback();
        closeWindowsAndForgetMakers();
        ShellTest::TearDown();
    }

    // The fields of the live rows of a table whose field `key` holds `value`.
    static std::vector<std::map<std::string, std::string>> rowsWith(const char* table, const char* key,
                                                                    const std::string& value) {
        std::vector<std::map<std::string, std::string>> out;
        std::unique_ptr<data::OfficeServer> t = data::makeServer(table);
        EXPECT_TRUE(t->isOpen()) << table;
        t->SETORDER(0);
        EXPECT_TRUE(t->GOTOP()) << table;
        for (bool more = !t->EOF_(); more; more = t->SKIP(1) && !t->EOF_()) {
            if (trim(t->table().fieldBytes(t->FIELDPOS(key))) != value) continue;
            std::map<std::string, std::string> row;
            for (int pos = 1; pos <= t->FCOUNT(); ++pos)
                row[t->table().fieldInfo(pos)->name] = trim(t->table().fieldBytes(pos));
            out.push_back(row);
        }
        EXPECT_TRUE(t->EOF_()) << table << " not read to its end";
        EXPECT_TRUE(t->CLOSE());
        return out;
    }

    // What the boxes said (the questions asked on the way aside).
    std::vector<QString> boxTexts() const {
        std::vector<QString> out;
        for (const auto& box : boxes.boxes())
            if (box.kind == window::MessageKind::Error || box.kind == window::MessageKind::Notice)
                out.push_back(box.text);
        return out;
    }

    template <class Window> Window* openedAndRead(const std::function<void()>& open) {
        open();
        Window* w = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (w = shown<Window>()) && !w->filling(); }));
        return w;
    }

    board::EMPEXPLORER* board() {
        main->STATUSBOARD();
        auto* b = dynamic_cast<board::EMPEXPLORER*>(main->OWIN());
        EXPECT_TRUE(b && test::waitUntil([b] { return !b->filling(); }));
        return b;
    }

    HeldTables held_;
    tp::table::WaitHook feedback_;
    int waits_ = 0;
    int ticks_ = 0;
    // What another program does at the third turn of the loop in each wait (lets go of a table).
    std::function<void()> inWait_;
};

} // namespace

TEST_F(HeldAloneTest, EveryWindowWaitsForAHeldTableOrSaysSoAndWorksAtItsNextStep) {
    const std::vector<Case> cases = {
        {"Status Board: the list and its count",
         {"EMPSERVER"},
         [this](const Hold& hold) -> std::vector<QString> {
             board::EMPEXPLORER* b = board();
             if (!b) return {};
             if (hold.past) {
                 // Nothing given as the whole list: no count of nobody.
                 EXPECT_EQ(b->list()->rowCount(), 0);
                 EXPECT_FALSE(main->statusText().contains(QStringLiteral("Total Employee count")))
                     << main->statusText().toStdString();
                 hold.ends();
             }
             b->REFRESH();
             EXPECT_TRUE(test::waitUntil([b] { return !b->filling(); }));
             std::vector<QString> seen = trimmed(test::listColumn(*b->list(), QStringLiteral("NAME")));
             seen.push_back(main->statusText().simplified());
             b->close();
             return seen;
         },
         {"Ann Example", "Bob Second", "Total Employee count: 2"},
         {}},
        {"Status Board: the watch list",
         {"MYFOLDER"},
         [this](const Hold& hold) -> std::vector<QString> {
             board::EMPEXPLORER* b = board();
             if (!b) return {};
             if (hold.past) hold.ends();
             b->tree()->select(QStringLiteral("MYFOLDER_ROOT"));
             EXPECT_TRUE(test::waitUntil([b] { return !b->filling(); }));
             const std::vector<QString> seen = trimmed(test::listColumn(*b->list(), QStringLiteral("NAME")));
             b->close();
             return seen;
         },
         {"Bob Second"},
         {}},
        {"own Messages",
         {"MESSAGESERVER"},
         [this](const Hold& hold) -> std::vector<QString> {
             auto* e = openedAndRead<messages::MEXPLORER>([this] { main->MESSAGES(); });
             if (!e) return {};
             if (hold.past) {
                 EXPECT_EQ(e->list()->rowCount(), 0);
                 hold.ends();
                 e->REFRESH();
                 EXPECT_TRUE(test::waitUntil([e] { return !e->filling(); }));
             }
             const std::vector<QString> seen = trimmed(test::listColumn(*e->list(), QStringLiteral("FROM")));
             e->close();
             return seen;
         },
         {"Ann's call"},
         {}},
        {"Scheduler: its entries and Add Event",
         {"CALENDAR"},
         [this](const Hold& hold) -> std::vector<QString> {
             auto* b = openedAndRead<calendar::SCHEDULERBROWSER>([this] { main->SCHEDULE(); });
             if (!b) return {};
             if (hold.past) {
                 EXPECT_EQ(b->OLV()->rowCount(), 0);
                 hold.ends();
             }
             DialogRunner add;
             add.then([&](QDialog& d) {
                 test::choose(d, QStringLiteral("LBSTARTHOUR"), QStringLiteral("8 "));
                 test::choose(d, QStringLiteral("LBSTARTMIN"), QStringLiteral("15"));
                 test::choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Out"));
                 test::typeText(d, QStringLiteral("MCOMMENTS"), hold.named("Added"));
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(add.run([&] { b->EVENT_ADD(); })) << add.error().toStdString();
             EXPECT_TRUE(test::waitUntil([b] { return !b->filling(); }));
             const std::vector<QString> listed =
                 trimmed(test::listColumn(*b->OLV(), QStringLiteral("COMMENTS")));
             std::vector<QString> seen;
             for (const QString& entry : {QStringLiteral("Ann's plan"), hold.named("Added")})
                 if (std::count(listed.begin(), listed.end(), entry) == 1)
                     seen.push_back(QStringLiteral("listed"));
             b->close();
             return seen;
         },
         {"listed", "listed"},
         [this] { return rowsWith("CALENDAR", "NAME_ID", "1001").size(); }},
        {"Resources: the tree and a booking's Save",
         {"RESOURCESERVER", "BOOKINGSSERVER"},
         [this](const Hold& hold) -> std::vector<QString> {
             auto* r = openedAndRead<booking::RESOURCEEXPLORER>([this] { main->RESOURCES(); });
             if (!r) return {};
             if (hold.past) {
                 hold.ends();
                 r->REFRESH();
                 EXPECT_TRUE(test::waitUntil([r] { return !r->filling(); }));
             }
             std::vector<QString> seen;
             for (const test::TreeItemInfo& item : test::treeItems(*r->tree()))
                 if (item.depth > 0) seen.push_back(item.text.trimmed());
             r->tree()->select(QStringLiteral("RESOURCE_    1"));
             DialogRunner book;
             book.waitUntil([] {
                 auto* f = dynamic_cast<booking::BOOKINGFORM*>(QApplication::activeModalWidget());
                 return f && !f->filling();
             });
             book.then([](QDialog& d) {
                 test::typeText(d, QStringLiteral("MBOOKINGTITLE"), QStringLiteral("Booked"));
                 test::click(d, QStringLiteral("BUTTON_SAVE"));
             });
             EXPECT_TRUE(book.run([&] { r->BUTTON_ADDBOOKING(); })) << book.error().toStdString();
             EXPECT_TRUE(book.closedBySteps());
             r->close();
             return seen;
         },
         {"Rooms", "Room 1", "Deleted Items"},
         [this] { return rowsWith("BOOKINGSSERVER", "B_TITLE", "Booked").size(); }},
        {"Sign In/Out: the status and its history row",
         {"EMPSERVER", "HISTORY"},
         [this](const Hold& hold) -> std::vector<QString> {
             if (hold.past) {
                 // No dialog without the employee's record, and no word of a record not found.
                 DialogRunner none;
                 EXPECT_FALSE(none.run([&] { main->SIGNIN(); }, 1500));
                 hold.ends();
             }
             std::vector<QString> seen;
             DialogRunner signOut;
             signOut.then([&](QDialog& d) {
                 seen.push_back(test::textOf(d, QStringLiteral("MUSER")).trimmed());
                 test::choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Out"));
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(signOut.run([&] { main->SIGNIN(); })) << signOut.error().toStdString();
             EXPECT_TRUE(signOut.closedBySteps());
             return seen;
         },
         {"Ann Example"},
         // Written after the employee's row, and only once that is on file.
         [this] { return rowsWith("HISTORY", "NAME_ID", "1001").size(); }},
        {"User Settings: OK",
         {"EMPSERVER"},
         [this](const Hold& hold) -> std::vector<QString> {
             USERSETTINGS s(main.get());
             if (hold.past) {
                 hold.ends();
                 // Shown as stored before anything is written over it.
                 s.BUTTON_OK();
                 EXPECT_FALSE(s.isClosed());
             }
             test::typeText(s, QStringLiteral("MNTFY_PAGER"), hold.named("pager"));
             s.BUTTON_OK();
             EXPECT_TRUE(s.isClosed());
             const auto ann = rowsWith("EMPSERVER", "NAME_ID", "1001");
             return {!ann.empty() &&
                             QString::fromStdString(ann.front().at("NTFY_PAGER")) == hold.named("pager")
                         ? QStringLiteral("stored")
                         : QStringLiteral("not stored")};
         },
         {"stored"},
         {}},
        {"Employee Set-up: Add and Save of a new employee",
         {"EMPSERVER"},
         [this](const Hold& hold) -> std::vector<QString> {
             admin::EMPSETUP w(main.get());
             EXPECT_TRUE(test::waitUntil([&] { return !w.filling(); }));
             if (hold.past) {
                 // The list it could not read is read again first: still held, said, and no add
                 // on a list that is not whole.
                 w.BUTTON_ADD();
                 EXPECT_TRUE(test::waitUntil([&] { return !w.filling(); }));
                 EXPECT_FALSE(w.control(QStringLiteral("MNAME"))->isEnabled());
                 hold.ends();
             }
             w.BUTTON_ADD();
             EXPECT_TRUE(test::waitUntil([&] { return !w.filling(); }));
             test::typeText(w, QStringLiteral("MNAME"), hold.named("Cy"));
             test::typeText(w, QStringLiteral("MPASSWORD"), hold.named("CY").remove(QLatin1Char(' ')));
             w.BUTTON_SAVE();
             EXPECT_TRUE(test::waitUntil([&] { return !w.filling(); }));
             const std::vector<QString> listed =
                 trimmed(test::listBoxTexts(*w.control<window::ListBox>(QStringLiteral("LBEMP"))));
             return {std::count(listed.begin(), listed.end(), hold.named("Cy")) == 1
                         ? QStringLiteral("listed")
                         : QStringLiteral("missing")};
         },
         {"listed"},
         [this] { return rowsWith("EMPSERVER", "DEPT", "").size(); }},
        {"Department Set-up: Add",
         {"DEPTSERVER"},
         [this](const Hold& hold) -> std::vector<QString> {
             admin::DEPTSETUP w(main.get());
             EXPECT_TRUE(test::waitUntil([&] { return !w.filling(); }));
             if (hold.past) {
                 // The list it could not read is read again first: still held, said, and no
                 // dialog on a list that is not whole.
                 w.BUTTON_DEPT_ADD();
                 EXPECT_TRUE(test::waitUntil([&] { return !w.filling(); }));
                 hold.ends();
             }
             DialogRunner add;
             add.then([&](QDialog& d) {
                 test::typeText(d, QStringLiteral("MDEPT"), hold.named("Service"));
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(add.run([&] { w.BUTTON_DEPT_ADD(); })) << add.error().toStdString();
             EXPECT_TRUE(add.closedBySteps());
             EXPECT_TRUE(test::waitUntil([&] { return !w.filling(); }));
             const std::vector<QString> listed =
                 trimmed(test::listBoxTexts(*w.control<window::ListBox>(QStringLiteral("LBDEPT"))));
             return {std::count(listed.begin(), listed.end(), hold.named("Service")) == 1
                         ? QStringLiteral("listed")
                         : QStringLiteral("missing")};
         },
         {"listed"},
         [this] { return data::makeServer("DEPTSERVER")->LASTREC(); }},
        {"phone message form: OK",
         {"MESSAGESERVER"},
         [this](const Hold& hold) -> std::vector<QString> {
             std::vector<QString> seen;
             DialogRunner take;
             take.then([&](QDialog& d) {
                 seen.push_back(test::textOf(d, QStringLiteral("MTO")).trimmed());
                 test::typeText(d, QStringLiteral("MFROM"), hold.named("Caller"));
                 if (hold.past) {
                     test::click(d, QStringLiteral("BUTTON_OK")); // said, and kept for another try
                     hold.ends();
                 }
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             WindowRequest request;
             request.owner = main.get();
             request.employeeId = "1002";
             request.employeeName = QStringLiteral("Bob Second");
             EXPECT_TRUE(take.run([&] { (*findWindowMaker("MESSAGEFORM"))(request); }))
                 << take.error().toStdString();
             EXPECT_TRUE(take.closedBySteps());
             return seen;
         },
         {"Bob Second"},
         [this] { return rowsWith("MESSAGESERVER", "ID_TO", "1002").size(); }},
    };
    for (const Case& c : cases) {
        for (const bool past : {false, true}) {
            SCOPED_TRACE(std::string(c.window) + (past ? ", held past the wait" : ", held for a moment"));
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            boxes.clear();
            waits_ = 0;
            inWait_ = past ? std::function<void()>() : [this] { held_.releaseNext(); };
            table::File::setLockWaitMs(past ? 100 : 10000);
            Hold hold{past, [this] {
                          held_.releaseAll();
                          table::File::setLockWaitMs(0);
                      }};
            if (!past) hold.ends = [] {};
            const size_t rowsBefore = c.rows ? c.rows() : 0;
            held_.hold(c.held, folder);
            const std::vector<QString> seen = c.use(hold);
            held_.releaseAll();
            table::File::setLockWaitMs(0);
            EXPECT_EQ(seen, c.shows);
            if (c.rows) {
                EXPECT_EQ(c.rows(), rowsBefore + 1) << "the step did not land";
            }
            const std::vector<QString> said = boxTexts();
            for (const QString& text : said) {
                EXPECT_FALSE(text.contains(QStringLiteral("could not be found"))) << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("not found"))) << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("try again in a moment"))) << text.toStdString();
            }
            if (past) {
                // Said, naming the table held: the first word of the hold.
                const std::string file = folder.tableFile(c.held.front());
                ASSERT_FALSE(said.empty()) << "nothing was said of the hold";
                EXPECT_TRUE(said.front().contains(heldAloneReason(file))) << said.front().toStdString();
            } else {
                EXPECT_GE(waits_, 1) << "the window did not wait for the table";
                EXPECT_EQ(said, std::vector<QString>{});
            }
        }
    }
}

// A row another workstation locks for a moment (its own write) is waited out by the window's
// step; one it keeps past the wait is refused, the words naming the table and the holder and that
// it did not let go, and nothing is written.
TEST_F(HeldAloneTest, ARowLockedForAMomentIsWaitedOutByTheWindowsStep) {
    struct RowCase {
        const char* window;
        const char* table;
        long row;
        // Runs the window's step; true when it was written.
        std::function<bool(const QString& value)> step;
    };
    const std::vector<RowCase> cases = {
        {"Sign In/Out: Apply", "EMPSERVER", 1,
         [this](const QString& value) {
             DialogRunner apply;
             apply.then([&](QDialog& d) {
                 test::typeText(d, QStringLiteral("MCOMMENTS"), value);
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(apply.run([&] { main->SIGNIN(); })) << apply.error().toStdString();
             return QString::fromStdString(rowsWith("EMPSERVER", "NAME_ID", "1001").at(0).at("COMMENTS")) ==
                    value;
         }},
        {"Department Set-up: rename", "DEPTSERVER", 1,
         [this](const QString& value) {
             admin::DEPTSETUP w(main.get());
             EXPECT_TRUE(test::waitUntil([&] { return !w.filling(); }));
             w.control<window::ListBox>(QStringLiteral("LBDEPT"))->selectText(QStringLiteral("Sales"));
             DialogRunner rename;
             rename.then([&](QDialog& d) {
                 test::typeText(d, QStringLiteral("MDEPT"), value);
                 test::click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(rename.run([&] { w.BUTTON_DEPT_EDIT(); })) << rename.error().toStdString();
             const bool written = !rowsWith("DEPTSERVER", "DEPT_NAME", value.toStdString()).empty();
             // Named back for the next case.
             if (written) test::changeFieldElsewhere<data::DEPTSERVER>(1, "DEPT_NAME", "Sales");
             return written;
         }},
    };
    for (const bool past : {false, true}) {
        for (const RowCase& c : cases) {
            SCOPED_TRACE(std::string(c.window) + (past ? ", locked past the wait" : ", locked for a moment"));
            boxes.clear();
            waits_ = 0;
            std::unique_ptr<data::OfficeServer> other = data::makeServer(c.table);
            other->SETORDER(0);
            ASSERT_TRUE(other->GOTO(c.row) && other->RLOCK());
            inWait_ = past ? std::function<void()>() : [&] { (void)other->UNLOCK(); };
            table::setRowLockWaitMs(past ? 100 : 10000);
            const bool written = c.step(past ? QStringLiteral("Kept") : QStringLiteral("Waited"));
            table::setRowLockWaitMs(0);
            inWait_ = nullptr;
            (void)other->UNLOCK();
            EXPECT_GE(waits_, 1);
            EXPECT_EQ(written, !past);
            const std::vector<QString> said = boxTexts();
            if (past) {
                ASSERT_EQ(said.size(), 1u);
                EXPECT_TRUE(test::namesHeldLock(said.front(), folder.tableFile(c.table)));
                EXPECT_TRUE(said.front().contains(QStringLiteral("did not let go")))
                    << said.front().toStdString();
            } else {
                EXPECT_EQ(said, std::vector<QString>{});
            }
        }
    }
}
