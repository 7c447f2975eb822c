#pragma once
// The texts of one status-board row, from the employee's stored values: the status description
// and icon, the expected return and the time of the last change, in the user's time format.
#include <QString>

#include <string>
#include <string_view>

#include "platform/runtime/codepage.h"
#include "platform/runtime/date.h"

namespace tp::board {

// The stored values of one employee that the board shows (table text, as stored).
struct EmployeeRecord {
    std::string NAME;
    std::string NAME_ID;
    std::string STATUS;
    std::string RETURNTIME;
    Date RETURNDATE;
    std::string PHONE;
    std::string COMMENTS;
    std::string UPDATED;
    CodePage codePage = CodePage::CP437; // of the employee table's text
};

// One list row: the cells as shown (without the blanks that fill the stored fields; the
// expected return exactly as composed) and the row's key and picture.
struct BoardRow {
    QString name;
    QString status;
    QString returnText;
    QString phone;
    QString comments;
    QString updated;
    // What the return and updated columns sort by: their texts as the 24-hour clock shows
    // them, so that 12:15 AM sorts before 11:59 AM.
    QString returnSortKey;
    QString updatedSortKey;
    QString nameId; // the row's key; every command on the row acts on this employee
    int image = 7;  // status icon number 1 to 28; 7 when the status is unknown
};

// Expected return: one blank for a status whose description begins with "In"; otherwise the
// time (12-hour or as stored; nothing when the stored time is blank) followed by " Today",
// " Tomorrow" or a blank and the short date.
std::string expectedReturnText(std::string_view description, std::string_view returnTime,
                               const Date& returnDate, bool amPm, const Date& today);
// The stamp of the last change: on the 12-hour clock the date part, a blank and the time in
// 12-hour form; otherwise as stored.
std::string updatedText(std::string_view updated, bool amPm);

BoardRow composeBoardRow(const EmployeeRecord& employee, bool amPm, const Date& today);

} // namespace tp::board
