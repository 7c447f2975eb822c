/*
 * Gives the message tests a shared fixture. SetUp fills the employee table with four employees,
 * logs in 1001 from its row, then sets the session's level and mail settings, resets the program
 * options and fixes the clock. TearDown clears the clock and fails the test if any table object is
 * still open. The row builders make employee and message rows, and stored() reads one message
 * record back through a table object of its own.
 */
#pragma once
// What the tests of the phone messages share: a data folder with a few employees, the login
// session of the user who takes the messages, scripted message boxes and a test clock.
#include <QCheckBox>
#include <QDialog>

#include <string>

#include "data/tables.h"
#include "frame/options.h"
#include "frame/session.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/table.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"

namespace tp::test {

inline Row employee(const char* id, const char* name, const char* level = "1", const char* email = "",
                    const char* pager = "", const char* cell = "") {
    // Level goes into OPTION2, and the three addresses into the notification fields.
    return {{"NAME_ID", id},       {"NAME", name},        {"OPTION2", level},
            {"NTFY_EMAIL", email}, {"NTFY_PAGER", pager}, {"NTFY_CELL", cell}};
}

inline Row message(const char* to, const char* from, bool read, Date date = Date::fromYmd(2026, 3, 2),
                   const char* time = "14:05") {
    // The from argument fills FROM, the caller's name; ID_FROM is always 1001, and company, phone
    // and text are fixed.
    return {{"ID_TO", to},       {"ID_FROM", "1001"},   {"FROM", from},
            {"COMPANY", "Acme"}, {"PHONE", "555-0100"}, {"MSG_READ", read},
            {"CALL_DATE", date}, {"CALL_TIME", time},   {"MSG1", "Please call back"}};
}

class MessagesTest : public GuiTest {
protected:
    void SetUp() override {
        folder.use();
        folder.addRows("EMPSERVER",
                       {employee("1001", "Ann Taker"),
                        employee("1002", "Bob Recipient", "3", "bob@example.com", "pager@example.com",
                                 "cell@example.com"),
                        employee("1003", "Cal Plain", "3"), employee("1004", "Dee Manager", "2")});
        loginSession() = LoginSession{};
        EXPECT_TRUE(logInFromRow("1001", ""));
        // Set after the login, so the level is 1 whatever the row says; a test that needs another
        // level sets it itself.
        loginSession().SecurityLevel = "1";
        loginSession().SmtpAccount = "ann@example.com";
        loginSession().SmtpServer = "127.0.0.1";
        programOptions() = ProgramOptions{};
        // Every clock reading gives the same moment, so date and time text stays the same from run
        // to run.
        setClockOverride([] { return DateTime{Date::fromYmd(2026, 12, 14), 14, 5, 9}; });
    }
    void TearDown() override {
        setClockOverride({});
        // A table left open here counts as a failure of the test that opened it.
        EXPECT_EQ(tp::table::Table::openCount(), 0) << "a window left a table open";
    }

    // The row of a record number, read through a table object of the test's own.
    struct Stored {
        std::string idTo, idFrom, from, company, phone, time, text;
        Date date;
        bool read = false, urgent = false, deleted = false;
    };
    static Stored stored(long recno) {
        tp::table::TableSettings& settings = tp::table::tableSettings();
        // Deleted rows are shown while GOTO runs, so a deleted record can still be read; the old
        // setting comes back after the close.
        const bool hidden = settings.deletedHidden;
        settings.deletedHidden = false;
        data::MESSAGESERVER m;
        m.GOTO(recno);
        // The three message lines are joined into one text.
        Stored s{trimRight(m.ID_TO()),
                 trimRight(m.ID_FROM()),
                 trimRight(m.FROM()),
                 trimRight(m.COMPANY()),
                 trimRight(m.PHONE()),
                 trimRight(m.CALL_TIME()),
                 m.MSG1() + m.MSG2() + m.MSG3(),
                 m.CALL_DATE(),
                 m.MSG_READ(),
                 m.URGENT(),
                 m.DELETED()};
        // Closed here so that this read leaves no table open for TearDown's count.
        EXPECT_TRUE(m.CLOSE());
        settings.deletedHidden = hidden;
        return s;
    }

    DataFolder folder;
    ScriptedMessageBoxes boxes;
};

inline bool isTicked(QWidget& w, const char* name) {
    return dynamic_cast<QCheckBox*>(control(w, name))->isChecked();
}
inline bool isEnabled(QWidget& w, const char* name) {
    return control(w, name)->isEnabled();
}

} // namespace tp::test
