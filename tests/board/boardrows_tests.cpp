// The texts of a status-board row: status description and icon by the exact stored code, the
// expected return in both time formats, and the time of the last change.
#include <gtest/gtest.h>

#include "board/boardrows.h"
#include "frame/statuscodes.h"
#include "platform/runtime/datetext.h"

using namespace tp;
using namespace tp::board;

namespace {

const Date kToday = Date::fromYmd(2026, 3, 14);

StatusCodeRow code(const char* desc, const char* id, double icon) {
    StatusCodeRow row;
    row.S_DESC = desc;
    row.S_ID = id;
    row.S_ICON = icon;
    return row;
}

class BoardRows : public ::testing::Test {
protected:
    void SetUp() override {
        saved = StatusCodeTable();
        // In description order, "CA" comes before "C ": a lookup by the trimmed code's prefix
        // would give an employee with "C " the text of "CA".
        StatusCodeTable() = {code("In  ", "A ", 1),        code("Out  ", "B ", 2),
                             code("At a client", "CA", 3), code("Conference", "C ", 9),
                             code("Inspection", "IB", 12), code("Lost icon", "LI", 40),
                             code("No icon yet", "NI", 0), code("Branch", " 6", 10)};
        dateTimeSettings() = DateTimeSettings{};
    }
    void TearDown() override { StatusCodeTable() = saved; }
    std::vector<StatusCodeRow> saved;
};

} // namespace

// Each case pairs a stored code with the description and icon expected from it. A blank or empty
// code is shown as "In" (the "A " row). "C" finds "C ", so a missing trailing blank still matches.
// "c " misses, so case counts, and " 6" matches while "6 " does not. The stored icons 40 and 0
// both come back as 7, the same as an unknown code.
TEST_F(BoardRows, StatusTextAndIconComeFromTheRowOfTheExactCode) {
    struct Case {
        const char* stored;
        const char* description;
        int icon;
    };
    const Case cases[] = {
        {"C ", "Conference", 9}, {"CA", "At a client", 3}, {"A ", "In  ", 1},    {"  ", "In  ", 1},
        {"", "In  ", 1},         {"C", "Conference", 9},   {"c ", "UNKNOWN", 7}, {"ZZ", "UNKNOWN", 7},
        {"LI", "Lost icon", 7},  {"NI", "No icon yet", 7}, {" 6", "Branch", 10}, {"6 ", "UNKNOWN", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const StatusShown shown = statusShown(c.stored);
        EXPECT_EQ(shown.description, c.description);
        EXPECT_EQ(shown.icon, c.icon);
        // The matched row is null exactly for the unknown codes, so a caller can tell "UNKNOWN"
        // from a code whose description happens to read that way.
        EXPECT_EQ(shown.row == nullptr, std::string(c.description) == "UNKNOWN");
    }
}

// Relative to kToday, a return on kToday + 1 reads "Tomorrow" and a later date is written out. An
// empty Date gives blanks in place of the date. A description beginning with "In" (case counts)
// gives only " " whatever the time is. For example, "14:30" tomorrow reads "02:30 PM Tomorrow" in
// the 12-hour format.
TEST_F(BoardRows, ExpectedReturnInBothTimeFormats) {
    struct Case {
        const char* description;
        const char* time;
        Date date;
        std::string amPm;
        std::string hours24;
    };
    const Case cases[] = {
        {"Out  ", "14:30", kToday + 1, "02:30 PM Tomorrow", "14:30 Tomorrow"},
        {"Out  ", "09:05", kToday, "09:05 AM Today", "09:05 Today"},
        {"Out  ", " ", kToday, " Today", " Today"},
        {"Out  ", "", kToday, " Today", " Today"},
        {"Out  ", "12:00", Date::fromYmd(2026, 3, 20), "12:00 PM 03/20/26", "12:00 03/20/26"},
        {"Out  ", "00:15", Date(), "12:15 AM         ", "00:15         "},
        {"Out  ", "00:40", kToday + 1, "12:40 AM Tomorrow", "00:40 Tomorrow"},
        {"Out  ", "9", kToday, "09: AM Today", "9 Today"}, // a short stored time breaks nothing
        {"Out  ", "  :30", kToday, " Today", " Today"},    // no hour: no time
        {"In  ", "14:30", kToday + 1, " ", " "},
        {"Inspection", "16:00", kToday, " ", " "}, // any description beginning "In"
        {"inbound", "16:00", kToday, "04:00 PM Today", "16:00 Today"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description) + "|" + c.time);
        // The fourth argument chooses the 12-hour format; the last one stands for today, so the
        // results do not depend on the clock.
        EXPECT_EQ(expectedReturnText(c.description, c.time, c.date, true, kToday), c.amPm);
        EXPECT_EQ(expectedReturnText(c.description, c.time, c.date, false, kToday), c.hours24);
    }
}

// In the 24-hour format the stamp comes back as stored, trailing blanks included. In the 12-hour
// format the hour is converted, for example "14:05" becomes "02:05 PM". An empty or blank stamp
// becomes ten blanks there.
TEST_F(BoardRows, UpdatedStampInBothTimeFormats) {
    struct Case {
        const char* stored;
        const char* amPm;
        const char* hours24;
    };
    const Case cases[] = {
        {"03/14/26 14:05  ", "03/14/26 02:05 PM", "03/14/26 14:05  "},
        {"03/14/26 09:30", "03/14/26 09:30 AM", "03/14/26 09:30"},
        {"03/14/26 00:40", "03/14/26 12:40 AM", "03/14/26 00:40"},
        {"", "          ", ""},
        {"                ", "          ", "                "},
        {"03/14/26", "03/14/26  ", "03/14/26"}, // no time part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(updatedText(c.stored, true), c.amPm);
        EXPECT_EQ(updatedText(c.stored, false), c.hours24);
    }
}

// A whole record goes through composeBoardRow, which trims the fill blanks from name, return time,
// phone and stamp. It also decodes the comments from the record's code page, which is 437 unless
// set otherwise.
TEST_F(BoardRows, ARowCarriesItsKeyAndTheIconOfItsStatus) {
    EmployeeRecord e;
    e.NAME = "Bob Baker                ";
    e.NAME_ID = "1006";
    e.STATUS = "C ";
    e.RETURNTIME = "14:30   ";
    e.RETURNDATE = kToday + 1;
    e.PHONE = "555-0106    ";
    e.COMMENTS = "Caf\x82"; // table text (code page 437)
    e.UPDATED = "03/14/26 08:00  ";
    // false gives the 24-hour format, so the return text is "14:30 Tomorrow".
    const BoardRow row = composeBoardRow(e, false, kToday);
    EXPECT_EQ(row.name, QStringLiteral("Bob Baker"));
    EXPECT_EQ(row.status, QStringLiteral("Conference"));
    EXPECT_EQ(row.returnText, QStringLiteral("14:30 Tomorrow"));
    EXPECT_EQ(row.phone, QStringLiteral("555-0106"));
    EXPECT_EQ(row.comments, QString::fromUtf8("Café"));
    EXPECT_EQ(row.updated, QStringLiteral("03/14/26 08:00"));
    EXPECT_EQ(row.nameId, QStringLiteral("1006"));
    EXPECT_EQ(row.image, 9);

    // The employee table's own code page: 0xE9 is "é" in 1252, "Θ" in 437.
    e.COMMENTS = "Caf\xE9";
    // The same byte decoded as code page 1252 gives the same "é", because the record's own code
    // page is used.
    e.codePage = CodePage::CP1252;
    EXPECT_EQ(composeBoardRow(e, false, kToday).comments, QString::fromUtf8("Café"));

    e.STATUS = "QQ";
    // An unknown code in the 12-hour format gives "UNKNOWN", icon 7 and a converted return time.
    const BoardRow unknown = composeBoardRow(e, true, kToday);
    EXPECT_EQ(unknown.status, QStringLiteral("UNKNOWN"));
    EXPECT_EQ(unknown.image, 7);
    EXPECT_EQ(unknown.returnText, QStringLiteral("02:30 PM Tomorrow"));
}
