#pragma once
// The in-memory list of every status a person can have: the built-in In and Out first,
// then the stored status codes in description order. Built once at start and after the
// status-code set-up; every status list reads it instead of the table.
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/codepage.h"

namespace tp {

namespace data {
class STATCODE;
}

struct StatusCodeRow {
    std::string S_DESC; // as stored, padded to the field width
    std::string S_ID;   // two characters; the key readers find a row by
    std::string S_TYPE; // "1" a fixed time of day, "2" minutes from now
    std::string S_HOUR;
    std::string S_MIN;
    std::string S_AMPM;
    double S_TIME = 0; // minutes from now (rule "2")
    double S_DATE = 0; // days after today for the return date
    double S_ICON = 0; // icon number 1 to 28
};

// Replaced as a whole, never edited in place.
std::vector<StatusCodeRow>& StatusCodeTable();
// The code page of the descriptions in StatusCodeTable: that of the table they were read from.
CodePage& StatusCodeTableCodePage();

// The first row whose id equals `id`: "A " and "B " always give the built-in rows.
// Null when no row has it.
const StatusCodeRow* findStatusCode(std::string_view id);

// How a status code stored in an employee or calendar row shows: the row whose id equals the
// code exactly (a code shorter than two characters is padded with blanks; a blank or empty code
// is the built-in In), with its description as stored and its icon number. No row: the
// description "UNKNOWN". An icon number outside 1 to 28 (or no row) gives 7, the unknown icon.
struct StatusShown {
    const StatusCodeRow* row = nullptr;
    std::string description;
    int icon = 7;
};
inline constexpr int UnknownStatusIcon = 7;
StatusShown statusShown(std::string_view storedCode);

// Rebuilds StatusCodeTable from the status-code table of the data folder in use. A read refused
// part-way is said in the error box, and the codes read before stay (at the start, what was read).
void POPULATESTATUSCODES();
// The same from that table open already (the start's); it is closed afterwards.
void POPULATESTATUSCODES(data::STATCODE& codes);

} // namespace tp
