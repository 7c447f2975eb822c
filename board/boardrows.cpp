/*
 * Builds the shown texts of one status-board row from an employee's stored fields.
 * expectedReturnText and updatedText compose the return and last-change texts, turning times to
 * the 12-hour clock when amPm is set, and composeBoardRow passes each through the right table's
 * code page.
 */
#include "board/boardrows.h"

#include "frame/helpers.h"
#include "frame/statuscodes.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/window/tabletext.h"

namespace tp::board {

namespace {

// Characters [from, from + count) of a stored text, blank-filled where the text is shorter.
std::string part(std::string_view text, size_t from, size_t count) {
    // A start past the end gives all blanks: part("ab", 5, 3) is "   ".
    std::string out = from < text.size() ? std::string(text.substr(from, count)) : std::string();
    return padRight(out, count);
}

} // namespace

std::string expectedReturnText(std::string_view description, std::string_view returnTime,
                               const Date& returnDate, bool amPm, const Date& today) {
    if (startsWith(description, "In")) return " ";
    std::string time;
    // Only the first two characters decide whether a time is stored, so a blank hour gives no time
    // and the text begins with its blank, as in " Today".
    if (!trim(part(returnTime, 0, 2)).empty())
        time = amPm ? CONVERTTIMETOAMPM(trimRight(returnTime)) : trim(returnTime);
    // An empty date skips both day words and goes to DTOC.
    if (!returnDate.isEmpty() && returnDate == today) return time + " Today";
    if (!returnDate.isEmpty() && returnDate == today + 1) return time + " Tomorrow";
    return time + " " + DTOC(returnDate);
}

std::string updatedText(std::string_view updated, bool amPm) {
    if (!amPm) return std::string(updated);
    // Keeps characters 0 to 7, then converts the five characters from position 9.
    return part(updated, 0, 8) + " " + CONVERTTIMETOAMPM(trim(part(updated, 9, 5)));
}

BoardRow composeBoardRow(const EmployeeRecord& e, bool amPm, const Date& today) {
    const StatusShown status = statusShown(e.STATUS);
    // Cells without the blanks that fill the fields, which would only push the visible text
    // into an ellipsis.
    auto shown = [&](std::string_view stored) { return window::screenText(stored, e.codePage, Trim::Right); };
    BoardRow row;
    row.name = shown(e.NAME);
    // Status descriptions come from the status table, so they use its code page, not the
    // employee's.
    row.status = window::screenText(status.description, StatusCodeTableCodePage(), Trim::Right);
    auto returnText = [&](bool twelveHour) {
        return window::screenText(
            expectedReturnText(status.description, e.RETURNTIME, e.RETURNDATE, twelveHour, today), e.codePage,
            Trim::None);
    };
    row.returnText = returnText(amPm);
    // The sort keys are composed again without the 12-hour conversion; on the 24-hour clock the
    // shown text already is the key.
    row.returnSortKey = amPm ? returnText(false) : row.returnText;
    row.phone = shown(e.PHONE);
    row.comments = shown(e.COMMENTS);
    row.updated = shown(updatedText(e.UPDATED, amPm));
    row.updatedSortKey = amPm ? shown(updatedText(e.UPDATED, false)) : row.updated;
    // Trimmed on both sides because it is the key that row commands look the employee up by.
    row.nameId = window::screenText(e.NAME_ID, e.codePage, Trim::Both);
    row.image = status.icon;
    return row;
}

} // namespace tp::board
