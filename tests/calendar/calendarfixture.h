/*
 * CalendarTest gives each calendar test a clean start and puts everything back afterwards. SetUp
 * writes the EMPSERVER and STATCODE rows, loads the status codes, logs in as 1001 and fixes the
 * clock at 14:05 on today(). TearDown clears what SetUp set and fails the test if any table is
 * still open. The helpers entry and code build CALENDAR and STATCODE rows. The helpers recordBytes
 * and seekTag read the calendar file and its two tags back directly, without going through the
 * dialog.
 */
#pragma once
// What the calendar tests share: a data folder with three employees and a few status codes,
// the logged-in user, scripted message boxes, the test clock, and readers of the calendar
// table as the outside scheduler sees it.
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "data/tables.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "frame/windowmakers.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/table.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/files.h"
#include "tests/support/guiapp.h"
#include "tests/support/mainwindowdouble.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/walk.h"

namespace tp::test {

// With the defaults this is a one-time entry (frequency "1") with status "B ", a blank return time
// and date, and no comments. UPDATED stays empty unless a test passes a value for it.
inline Row entry(const char* id, Date start, const char* time, const char* status = "B ",
                 const char* returnTime = " ", Date returnDate = {}, const char* comments = "",
                 const char* frequency = "1", const char* updated = "") {
    return {{"NAME_ID", id},        {"START_DATE", start},      {"START_TIME", time},
            {"STATUS_", status},    {"RETURNTIME", returnTime}, {"RETURNDATE", returnDate},
            {"COMMENTS", comments}, {"FREQUENCY", frequency},   {"UPDATED", updated}};
}

class CalendarTest : public GuiTest {
protected:
    // The STATCODE rows are written before POPULATESTATUSCODES so they exist when it runs. The
    // session is reset before the login, and the security level is set after the login so it
    // overrides whatever the login wrote. The clock is fixed at 14:05 on today(), so a start at
    // 10:00 AM today is already in the past.
    void SetUp() override {
        folder.use();
        programOptions() = ProgramOptions{};
        programOptions().DataPath = folder.path() + "/";
        folder.addRows("EMPSERVER", {{{"NAME_ID", "1001"}, {"NAME", "Ann Able"}, {"OPTION2", "1"}},
                                     {{"NAME_ID", "1002"}, {"NAME", "Bob Baker"}, {"OPTION2", "3"}},
                                     {{"NAME_ID", "1003"}, {"NAME", "Cal Clerk"}, {"OPTION2", "2"}}});
        // Lunch and Trip return 90 minutes after the start. Trip adds one day and Vacation adds
        // two. Meeting instead names a fixed return of 3 : 30 PM in its hour, minute and AM/PM
        // fields.
        folder.addRows("STATCODE",
                       {code("C ", "Lunch", "2", 90, 0, 6),
                        code("D ", "Meeting", "1", 0, 0, 3, "3 ", "30", "PM"),
                        code("E ", "Vacation", "2", 0, 2, 5), code("G ", "Trip", "2", 90, 1, 12)});
        POPULATESTATUSCODES();
        loginSession() = LoginSession{};
        EXPECT_TRUE(tp::test::logInFromRow("1001", ""));
        loginSession().SecurityLevel = "1";
        setClockOverride([] { return DateTime{today(), 14, 5, 0}; });
    }
    // Every global that SetUp changed is reset here so the next test starts from defaults. The
    // open-table count catches a window that never closed its table.
    void TearDown() override {
        setClockOverride({});
        StatusCodeTable().clear();
        loginSession() = LoginSession{};
        programOptions() = ProgramOptions{};
        EXPECT_EQ(tp::table::Table::openCount(), 0) << "a window left a table open";
    }

    // Maps the arguments in order: minutes to S_TIME, days to S_DATE, icon to S_ICON. The fixed
    // return time goes in S_HOUR, S_MIN and S_AMPM, which default to blanks.
    static Row code(const std::string& id, const std::string& desc, const std::string& type, double minutes,
                    double days, double icon, const std::string& hour = " ", const std::string& minute = "",
                    const std::string& ampm = " ") {
        return {{"S_ID", id},     {"S_DESC", desc},    {"S_TYPE", type}, {"S_HOUR", hour}, {"S_MIN", minute},
                {"S_AMPM", ampm}, {"S_TIME", minutes}, {"S_DATE", days}, {"S_ICON", icon}};
    }

    // Saturday 2026-03-14. The clock override and the dialog's default dates both use this day.
    static Date today() { return Date::fromYmd(2026, 3, 14); }

    // Record `recno` of "Calendar.dbf" as it lies in the file: the deletion flag, then the
    // fields at their widths.
    std::string recordBytes(long recno) const {
        const std::string file = fileBytes(folder.tableFile("CALENDAR"));
        if (file.size() < 32) return {};
        const auto u16 = [&](size_t at) {
            return static_cast<size_t>(static_cast<uint8_t>(file[at]) |
                                       (static_cast<uint8_t>(file[at + 1]) << 8));
        };
        // Bytes 8–9 of the header hold the header length and bytes 10–11 the record length, low
        // byte first. For example, with a 200-byte header and 137-byte records, record 2 starts at
        // 200 + 1 × 137 = 337.
        const size_t headerLength = u16(8), recordLength = u16(10);
        const size_t at = headerLength + static_cast<size_t>(recno - 1) * recordLength;
        // Returns an empty string when the record would run past the end of the file, just as it
        // does for a file too short to hold a header.
        return at + recordLength <= file.size() ? file.substr(at, recordLength) : std::string();
    }

    // The record the tag finds for a key; 0 when the seek finds no row with exactly that key.
    static long seekTag(const char* tag, const std::string& key, long wanted) {
        data::CALENDAR c;
        long found = 0;
        // Several rows can share a key, so after the seek the matching rows are walked until the
        // key changes. The walk records the wanted record only if it appears among them. A failed
        // SETORDER or SEEK leaves 0.
        if (c.SETORDER(std::string(tag)) && c.SEEK(table::Value(key))) {
            for (; !c.EOF_(); tp::test::step(c)) {
                // The key is rebuilt for each tag. The NAME_ID tag uses id + DTOS date + padded
                // time, for example "1002" + "20260320" + "09:30   ". The START_DATE tag drops the
                // id.
                const std::string rowKey = std::string(tag) == "NAME_ID"
                                               ? c.NAME_ID() + DTOS(c.START_DATE()) + c.START_TIME()
                                               : DTOS(c.START_DATE()) + c.START_TIME();
                if (rowKey != key) break;
                if (c.RECNO() == wanted) found = wanted;
            }
        }
        EXPECT_TRUE(c.CLOSE());
        return found;
    }

    // The temporary data folder that holds the tables for this test.
    DataFolder folder;
    // Records every message box shown, so tests can count boxes, read the last one, or clear the
    // record.
    ScriptedMessageBoxes boxes;
    // Parent window for the browsers that the tests open.
    MainWindowDouble mainWindow;
};

} // namespace tp::test
