/*
 * Tests the id, stamp and text-splitting rules of data/conventions.h as plain functions, with no
 * table opened. The one shared state is the global date settings, which the stamp test changes and
 * then restores. Each case table pairs an input with the exact text expected, so blanks in the
 * strings matter.
 */
#include <gtest/gtest.h>

#include "data/conventions.h"
#include "platform/runtime/datetext.h"

using namespace tp;
using namespace tp::data;

// The cases show digits and then capital letters in each place, with a carry into the left place:
// "19" gives "1A" and "1Z" gives "20". A leading zero comes back as a blank ("05" gives " 6").
// Empty or blank input starts at " !". "9Z" has no tenth digit to carry into and gives "*0".
TEST(IdRules, StatusCodeSequence) {
    struct Case {
        const char* last;
        const char* next;
    } cases[] = {
        {"18", "19"}, {"05", " 6"}, {"19", "1A"}, {"1A", "1B"}, {"1Y", "1Z"},
        {"1Z", "20"}, {"1a", "20"},                                           // sorts after "Z" in byte order
        {"  ", " !"}, {"", " !"},   {" 9", " A"}, {"99", "9A"}, {"9Z", "*0"}, // no room for a tenth digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextStatusCodeId(c.last), c.next) << "after '" << c.last << "'";
}

// Walks 500 ids on from "10" and checks that none of them equals the two built-in status codes.
TEST(IdRules, StatusCodeSequenceNeverGivesBuiltInCodes) {
    std::string id = "10";
    for (int i = 0; i < 500; ++i) {
        id = NextStatusCodeId(id);
        ASSERT_NE(id, StatusIn);
        ASSERT_NE(id, StatusOut);
    }
}

// Ids are right-aligned in five characters. Reading stops at the first non-digit, so "  7x1"
// counts as 7. Text with no digits counts as 0. "99999" grows to six characters instead of
// wrapping.
TEST(IdRules, PaddedIds) {
    struct Case {
        const char* last;
        const char* next;
    } cases[] = {
        {"", "    1"},    {"     ", "    1"}, {"    9", "   10"}, {"   12", "   13"},
        {"ABC", "    1"}, {"  7x1", "    8"}, {"99998", "99999"}, {"99999", "100000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paddedIdAfter(c.last), c.next) << "after '" << c.last << "'";
    // Text order of the ids is their numeric order.
    EXPECT_LT(paddedIdAfter("    8"), paddedIdAfter("    9"));
}

// A blank last employee id starts the run at 1001. A department key is the trimmed id,
// left-aligned in four characters: " 10 " gives "10  ".
TEST(IdRules, EmployeeAndDepartmentIds) {
    EXPECT_EQ(employeeIdAfter(""), "1001");
    EXPECT_EQ(employeeIdAfter("    "), "1001");
    EXPECT_EQ(employeeIdAfter("1005"), "1006");
    EXPECT_EQ(employeeIdAfter("9999"), "10000"); // too wide: never cut to a used id
    EXPECT_EQ(deptIdAfter(0), "1");
    EXPECT_EQ(deptIdAfter(9), "10");
    EXPECT_EQ(deptIdKey("1"), "1   ");
    EXPECT_EQ(deptIdKey(" 10 "), "10  ");
}

// An employee id as every table stores and keys it: blanks after it do not count, blanks before it
// do (the index keeps them), and an id wider than the field never becomes another's first four.
TEST(IdRules, EmployeeIdAsStored) {
    // Each pair is the id as given and the four-character key expected for it.
    const std::pair<const char*, const char*> cases[] = {
        {"1001", "1001"}, {"1001  ", "1001"}, {"12", "12  "},
        {" 12", " 12 "},  {"", "    "},       {"10041", "10041"},
    };
    for (const auto& [id, stored] : cases)
        EXPECT_EQ(employeeIdKey(id), stored) << '"' << id << '"';
}

// An employee row is dropped when its name is blank or its id is blank, all zeros or not all
// digits. A status code row is dropped when its id or its text is blank.
TEST(ReindexRules, RowsTheReindexDrops) {
    EXPECT_TRUE(isInvalidEmployeeRow("   ", "1001"));
    EXPECT_TRUE(isInvalidEmployeeRow("Smith", "0000"));
    EXPECT_TRUE(isInvalidEmployeeRow("Smith", "    "));
    EXPECT_TRUE(isInvalidEmployeeRow("Smith", "X100"));
    EXPECT_FALSE(isInvalidEmployeeRow("Smith", "1001"));
    EXPECT_TRUE(isInvalidStatusCodeRow("  ", "Lunch"));
    EXPECT_TRUE(isInvalidStatusCodeRow("10", "   "));
    EXPECT_FALSE(isInvalidStatusCodeRow("10", "Lunch"));
}

// The stamp follows the global date settings, so they are saved and restored for the tests that
// run after this one. With MDY order and '/', the date 2005-12-31 at 14:05 gives "12/31/05 14:05".
// A time that is empty or all blanks counts as none, but a partly filled one such as "09:  " does
// not.
TEST(Stamps, UpdatedStampAndTimes) {
    auto saved = dateTimeSettings();
    dateTimeSettings().order = DateOrder::MDY;
    dateTimeSettings().separator = '/';
    EXPECT_EQ(updatedStamp(Date::fromYmd(2005, 12, 31), 14, 5), "12/31/05 14:05");
    dateTimeSettings() = saved;
    EXPECT_EQ(storedTime(9, 5), "09:05");
    EXPECT_TRUE(isNoTime(" "));
    EXPECT_TRUE(isNoTime("        "));
    EXPECT_TRUE(isNoTime(""));
    EXPECT_FALSE(isNoTime("09:  "));
}

// A blank security level reads as '1', and a blank message-check interval reads as 0 minutes.
TEST(Levels, SecurityLevelAndMessageCheck) {
    EXPECT_EQ(securityLevel(" "), '1');
    EXPECT_EQ(securityLevel(""), '1');
    EXPECT_EQ(securityLevel("3"), '3');
    EXPECT_EQ(messageCheckMinutes("0"), 0);
    EXPECT_EQ(messageCheckMinutes("5"), 5);
    EXPECT_EQ(messageCheckMinutes(" "), 0);
}

// The 762 characters split into three parts of 254. The marked characters at 253 and 254 show
// where the first cut falls, and anything past 762 is dropped.
TEST(SplitTexts, MessageText) {
    std::string full(762, 'x');
    full[253] = 'a';
    full[254] = 'b';
    full[761] = 'z';
    auto parts = splitMessage(full + "dropped");
    EXPECT_EQ(parts[0].size(), 254u);
    EXPECT_EQ(parts[0].back(), 'a');
    EXPECT_EQ(parts[1].front(), 'b');
    EXPECT_EQ(parts[2].back(), 'z');
    EXPECT_EQ(joinMessage(parts[0], parts[1], parts[2]), full);

    // A short message leaves the second and third parts empty, and joining pads the result with
    // blanks back to the full 762.
    auto shortParts = splitMessage("Call me");
    EXPECT_EQ(shortParts[0], "Call me");
    EXPECT_EQ(shortParts[1], "");
    EXPECT_EQ(shortParts[2], "");
    std::string back = joinMessage(shortParts[0], shortParts[1], shortParts[2]);
    EXPECT_EQ(back.size(), 762u);
    EXPECT_EQ(back.substr(0, 8), "Call me ");
}

// The blanks around the text are trimmed before the split, so character 253 of the text ends part
// one. Two parts of 254 keep only the first 508 of the 600 characters.
TEST(SplitTexts, BookingNotes) {
    std::string text(600, 'n');
    text[253] = '1';
    text[254] = '2';
    auto [n1, n2] = splitNotes("  " + text + "  ");
    EXPECT_EQ(n1.size(), 254u);
    EXPECT_EQ(n1.back(), '1');
    EXPECT_EQ(n2.size(), 254u);
    EXPECT_EQ(n2.front(), '2');
    EXPECT_EQ(joinNotes(n1, n2), text.substr(0, 508));
    // A part that ends in a blank at character 254 comes back whole.
    std::string spaced = std::string(253, 'a') + " b";
    auto [s1, s2] = splitNotes(spaced);
    EXPECT_EQ(joinNotes(s1, s2), spaced);
}
