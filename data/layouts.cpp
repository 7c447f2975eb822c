/*
 * Describes every office table as constant arrays. For each field it gives two names, the xBase
 * type letter, the width, the decimals and two display strings. For each tag it gives the key
 * expression. For each table it gives the file and index names, two tag lists and the text used
 * when an exclusive open fails. kTables gathers the tables, and kTemplates points into it by
 * position. The functions at the end search kTables without regard to case and derive values such
 * as the record length from these entries.
 */
#include "data/layouts.h"

#include <array>
#include <cstdlib>

#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace tp::data {
namespace {

// Each mask has one character per byte of its field: kX25 is 25 long for the 25-wide NAME, kX12
// serves PHONE and PASSWORD, and kX8 serves RETURNTIME.
constexpr std::string_view kX25 = "XXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kX12 = "XXXXXXXXXXXX";
constexpr std::string_view kX8 = "XXXXXXXX";
// A leading "!" and 29 X's, 30 characters in all, one for each byte of the 30-wide DEPT_NAME.
constexpr std::string_view kDeptName = "!XXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

// Employee table "Emp.dbf": 789-byte records.
constexpr std::array<FieldLayout, 25> kEmpFields{{
    {"NAME", "NAME", 'C', 25, 0, "Name", kX25},
    {"NAME_ID", "NAME_ID", 'C', 4, 0, "Name Id", ""},
    {"DEPT", "DEPT", 'C', 4, 0, "Dept", ""},
    {"PHONE", "PHONE", 'C', 12, 0, "Phone", kX12},
    {"USER_TYPE", "USER_TYPE", 'C', 3, 0, "User Type", ""},
    {"_STATUS", "STATUS", 'C', 2, 0, " Status", ""},
    {"RETURNTIME", "RETURNTIME", 'C', 8, 0, "Returntime", kX8},
    {"RETURNDATE", "RETURNDATE", 'D', 8, 0, "Returndate", ""},
    {"UPDATED", "UPDATED", 'C', 16, 0, "Updated", ""},
    {"COMMENTS", "COMMENTS", 'C', 250, 0, "Comments", ""},
    {"PASSWORD", "PASSWORD", 'C', 12, 0, "Password", kX12},
    {"SECURITY", "SECURITY", 'C', 1, 0, "Security", ""},
    {"OPTION1", "OPTION1", 'C', 1, 0, "Option1", ""},
    {"OPTION2", "OPTION2", 'C', 1, 0, "Option2", ""},
    {"OPTION3", "OPTION3", 'C', 1, 0, "Option3", ""},
    {"OPTION4", "OPTION4", 'C', 1, 0, "Option4", ""},
    {"IP", "IP", 'C', 15, 0, "Ip", ""},
    {"NTFY_EMAIL", "NTFY_EMAIL", 'C', 60, 0, "Ntfy Email", ""},
    {"NTFY_CELL", "NTFY_CELL", 'C', 60, 0, "Ntfy Cell", ""},
    {"NTFY_PAGER", "NTFY_PAGER", 'C', 60, 0, "Ntfy Pager", ""},
    {"SMTP_SVR", "SMTP_SVR", 'C', 60, 0, "Smtp Svr", ""},
    {"SMTP_FROM", "SMTP_FROM", 'C', 60, 0, "Smtp From", ""},
    {"SMTP_ACCT", "SMTP_ACCT", 'C', 60, 0, "Smtp Acct", ""},
    {"SMTP_PW", "SMTP_PW", 'C', 60, 0, "Smtp Pw", ""},
    {"CHANGED_BY", "CHANGED_BY", 'C', 4, 0, "Changed By", ""},
}};
// Key expressions join fields with "+", so STATUS+NAME orders by the 2-byte status and then by the
// 25-byte name within it; a seek on such a key must fill each part to its field's width.
constexpr std::array<TagLayout, 5> kEmpTags{{
    {"NAME", "NAME"},
    {"STATUS", "STATUS+NAME"},
    {"PASSWORD", "PASSWORD"},
    {"DEPT", "DEPT+NAME"},
    {"NAME_ID", "NAME_ID"},
}};

// Department table "Dept.dbf": 35-byte records.
constexpr std::array<FieldLayout, 2> kDeptFields{{
    {"DEPT_ID", "DEPT_ID", 'C', 4, 0, "Dept Id", "!!!!"},
    {"DEPT_NAME", "DEPT_NAME", 'C', 30, 0, "Dept Name", kDeptName},
}};
// The two arrays have the same key expressions under different tag names: kDeptTags calls the
// DEPT_ID order "DEPT", while kDeptListTags calls it "DEPT_ID". The Dept entry in kTables takes
// one of them as each of its tag lists.
constexpr std::array<TagLayout, 2> kDeptTags{{{"DEPT", "DEPT_ID"}, {"DEPT_NAME", "DEPT_NAME"}}};
constexpr std::array<TagLayout, 2> kDeptListTags{{{"DEPT_ID", "DEPT_ID"}, {"DEPT_NAME", "DEPT_NAME"}}};

// Phone messages "MESSAGES.DBF": 886-byte records.
constexpr std::array<FieldLayout, 17> kMsgFields{{
    {"ID_TO", "ID_TO", 'C', 4, 0, "Id To", ""},
    {"ID_FROM", "ID_FROM", 'C', 4, 0, "Id From", ""},
    {"FROM", "FROM", 'C', 36, 0, "From", ""},
    {"COMPANY", "COMPANY", 'C', 36, 0, "Company", ""},
    {"PHONE", "PHONE", 'C', 20, 0, "Phone", ""},
    {"CALL_DATE", "CALL_DATE", 'D', 8, 0, "Call Date", ""},
    {"CALL_TIME", "CALL_TIME", 'C', 8, 0, "Call Time", ""},
    {"MSG_READ", "MSG_READ", 'L', 1, 0, "Msg Read", ""},
    {"URGENT", "URGENT", 'L', 1, 0, "Urgent", ""},
    {"RETURNED", "RETURNED", 'L', 1, 0, "Returned", ""},
    {"CALL_BACK", "CALL_BACK", 'L', 1, 0, "Call Back", ""},
    {"WILLCALL", "WILLCALL", 'L', 1, 0, "Willcall", ""},
    {"PHONED", "PHONED", 'L', 1, 0, "Phoned", ""},
    {"SEEYOU", "SEEYOU", 'L', 1, 0, "Seeyou", ""},
    {"MSG1", "MSG1", 'C', 254, 0, "Msg1", ""},
    {"MSG2", "MSG2", 'C', 254, 0, "Msg2", ""},
    {"MSG3", "MSG3", 'C', 254, 0, "Msg3", ""},
}};
// DToS turns CALL_DATE into eight digits, year first, so one recipient's messages sort by date;
// MESSAGES uses this single tag for both of its tag lists.
constexpr std::array<TagLayout, 1> kMsgTags{{{"ID_TO", "ID_TO+DToS(CALL_DATE)"}}};

// Grant tables "MSGUSERS.DBF" and "CALUSERS.DBF".
constexpr std::array<FieldLayout, 4> kGrantFields{{
    {"NAME_ID", "NAME_ID", 'C', 4, 0, "Name Id", ""},
    {"ACCESS_ID", "ACCESS_ID", 'C', 4, 0, "Access Id", ""},
    {"ADD", "ADD", 'C', 1, 0, "Add", ""},
    {"DELETE", "DELETE", 'C', 1, 0, "Delete", ""},
}};
// One field layout and one tag pair serve both MSGUSERS.DBF and CALUSERS.DBF. NAME_ID+ACCESS_ID
// and ACCESS_ID+NAME_ID let a grant be sought from either id; CALUSERS keeps only the first tag
// for its second list.
constexpr std::array<TagLayout, 2> kGrantTags{
    {{"NAME_ID", "NAME_ID+ACCESS_ID"}, {"ACCESS_ID", "ACCESS_ID+NAME_ID"}}};

// Status codes "Statcode.dbf": 90-byte records.
constexpr std::array<FieldLayout, 9> kStatFields{{
    {"S_ID", "S_ID", 'C', 2, 0, "S Id", ""},
    {"S_DESC", "S_DESC", 'C', 60, 0, "S Desc", ""},
    {"S_TYPE", "S_TYPE", 'C', 1, 0, "S Type", ""},
    {"S_HOUR", "S_HOUR", 'C', 2, 0, "S Hour", ""},
    {"S_MIN", "S_MIN", 'C', 2, 0, "S Min", ""},
    {"S_AMPM", "S_AMPM", 'C', 2, 0, "S Ampm", ""},
    {"S_TIME", "S_TIME", 'N', 6, 0, "S Time", ""},
    {"S_DATE", "S_DATE", 'N', 12, 0, "S Date", ""},
    {"S_ICON", "S_ICON", 'N', 2, 0, "S Icon", ""},
}};
// S_ID is 2 bytes wide, so every status id is two characters; STATCODE's second tag list is only
// this S_ID tag, cut with span::first(1).
constexpr std::array<TagLayout, 2> kStatTags{{{"S_ID", "S_ID"}, {"S_DESC", "S_DESC"}}};

// Status history "history.dbf": 135-byte records.
constexpr std::array<FieldLayout, 9> kHistFields{{
    {"NAME_ID", "NAME_ID", 'C', 4, 0, "Name Id", ""},
    {"TRX_DATE", "TRX_DATE", 'D', 8, 0, "Trx Date", ""},
    {"TRX_TIME", "TRX_TIME", 'C', 8, 0, "Trx Time", ""},
    {"RETURNDATE", "RETURNDATE", 'D', 8, 0, "Returndate", ""},
    {"RETURNTIME", "RETURNTIME", 'C', 10, 0, "Returntime", ""},
    {"STATUS_", "STATUS", 'C', 2, 0, "Status ", ""},
    {"ELAPSED", "ELAPSED", 'N', 10, 0, "Elapsed", ""},
    {"COMMENTS", "COMMENTS", 'C', 80, 0, "Comments", ""},
    {"CHANGED_BY", "CHANGED_BY", 'C', 4, 0, "Changed By", ""},
}};
// Every history key ends with DTOS(TRX_DATE)+TRX_TIME, so entries of one employee or one status
// sort by day and then by the 8-byte time text.
constexpr std::array<TagLayout, 3> kHistTags{{
    {"NAME_ID", "NAME_ID+DTOS(TRX_DATE)+TRX_TIME"},
    {"TRX_DATE", "DTOS(TRX_DATE)+TRX_TIME"},
    {"STATUS", "STATUS+DToS(TRX_DATE)+TRX_TIME"},
}};

// Scheduled status changes "Calendar.dbf".
constexpr std::array<FieldLayout, 9> kCalFields{{
    {"NAME_ID", "NAME_ID", 'C', 4, 0, "Name Id", ""},
    {"START_DATE", "START_DATE", 'D', 8, 0, "Start Date", ""},
    {"START_TIME", "START_TIME", 'C', 8, 0, "Start Time", ""},
    {"STATUS_", "STATUS", 'C', 2, 0, "Status ", ""},
    {"RETURNTIME", "RETURNTIME", 'C', 8, 0, "Returntime", ""},
    {"RETURNDATE", "RETURNDATE", 'D', 8, 0, "Returndate", ""},
    {"UPDATED", "UPDATED", 'C', 16, 0, "Updated", ""},
    {"COMMENTS", "COMMENTS", 'C', 80, 0, "Comments", ""},
    {"FREQUENCY", "FREQUENCY", 'C', 2, 0, "Frequency", ""},
}};
// The same pattern as the history keys: one employee's scheduled changes by start, or every
// employee's by start.
constexpr std::array<TagLayout, 2> kCalTags{{
    {"NAME_ID", "NAME_ID+DTOS(START_DATE)+START_TIME"},
    {"START_DATE", "DTOS(START_DATE)+START_TIME"},
}};

// Watch list "Myfolder.dbf": 9-byte records.
constexpr std::array<FieldLayout, 2> kFolderFields{{
    {"NAME_ID", "NAME_ID", 'C', 4, 0, "Name Id", ""},
    {"OTHER_ID", "OTHER_ID", 'C', 4, 0, "Other Id", ""},
}};
// This tag keys the whole pair, 8 bytes, so one exact NAME_ID and OTHER_ID pair can be sought;
// kFolderListTags keys on NAME_ID alone.
constexpr std::array<TagLayout, 1> kFolderTags{{{"NAME_ID", "NAME_ID+OTHER_ID"}}};
constexpr std::array<TagLayout, 1> kFolderListTags{{{"NAME_ID", "NAME_ID"}}};

// Saved remarks "remarks.dbf": 85-byte records.
constexpr std::array<FieldLayout, 2> kRemarkFields{{
    {"NAME_ID", "NAME_ID", 'C', 4, 0, "Name Id", ""},
    {"COMMENTS", "COMMENTS", 'C', 80, 0, "Comments", ""},
}};
// Only the first 15 characters of COMMENTS enter the key, so two remarks of one employee that
// begin alike share a key.
constexpr std::array<TagLayout, 1> kRemarkTags{{{"NAME_ID", "NAME_ID+SUBSTR(COMMENTS,1,15)"}}};

// Resources "RESOURCE.DBF".
constexpr std::array<FieldLayout, 10> kResFields{{
    {"RES_ID", "RES_ID", 'C', 5, 0, "Res Id", ""},
    {"RES_DESC", "RES_DESC", 'C', 60, 0, "Res Desc", ""},
    {"RESTYPE_ID", "RESTYPE_ID", 'C', 5, 0, "Restype Id", ""},
    {"UNITS", "UNITS", 'N', 6, 0, "Units", ""},
    {"RATE", "RATE", 'N', 10, 2, "Rate", ""},
    {"STATUS_", "STATUS", 'C', 1, 0, "Status ", ""},
    {"LOCATION1", "LOCATION1", 'C', 254, 0, "Location1", ""},
    {"ASSET_NO", "ASSET_NO", 'C', 30, 0, "Asset No", ""},
    {"SECURED", "SECURED", 'L', 1, 0, "Secured", ""},
    {"NOTES", "NOTES", 'C', 254, 0, "Notes", ""},
}};
// RES_ID is 5 wide here and in the bookings; RESTYPE_ID+RES_DESC lists the resources of a category
// by their description.
constexpr std::array<TagLayout, 3> kResTags{{
    {"RES_DESC", "RES_DESC"},
    {"RES_ID", "RES_ID"},
    {"RESTYPE_ID", "RESTYPE_ID+RES_DESC"},
}};

// Resource categories "RESTYPES.DBF".
constexpr std::array<FieldLayout, 3> kTypeFields{{
    {"RESTYPE_ID", "RESTYPE_ID", 'C', 5, 0, "Restype Id", ""},
    {"RT_DESC", "RT_DESC", 'C', 50, 0, "Rt Desc", ""},
    {"RT_STATUS", "RT_STATUS", 'C', 1, 0, "Rt Status", ""},
}};
// Categories can be sought by their 5-byte id or listed by their 50-byte description.
constexpr std::array<TagLayout, 2> kTypeTags{{{"RESTYPE_ID", "RESTYPE_ID"}, {"RT_DESC", "RT_DESC"}}};

// Bookings "BOOKINGS.DBF".
constexpr std::array<FieldLayout, 13> kBookFields{{
    {"B_ID", "B_ID", 'C', 5, 0, "B Id", ""},
    {"RES_ID", "RES_ID", 'C', 5, 0, "Res Id", ""},
    {"STARTDATE", "STARTDATE", 'D', 8, 0, "Startdate", ""},
    {"STARTTIME", "STARTTIME", 'C', 5, 0, "Starttime", ""},
    {"ENDDATE", "ENDDATE", 'D', 8, 0, "Enddate", ""},
    {"ENDTIME", "ENDTIME", 'C', 5, 0, "Endtime", ""},
    {"B_TITLE", "B_TITLE", 'C', 60, 0, "B Title", ""},
    {"B_NOTES1", "B_NOTES1", 'C', 254, 0, "B Notes1", ""},
    {"B_NOTES2", "B_NOTES2", 'C', 254, 0, "B Notes2", ""},
    {"FOR_NAMEID", "FOR_NAMEID", 'C', 4, 0, "For Nameid", ""},
    {"BY_NAMEID", "BY_NAMEID", 'C', 4, 0, "By Nameid", ""},
    {"UPDATED", "UPDATED", 'D', 8, 0, "Updated", ""},
    {"UPDATED_BY", "UPDATED_BY", 'C', 4, 0, "Updated By", ""},
}};
// The bookings of one resource sort by STARTDATE, as eight digits, and then by the 5-byte
// STARTTIME text.
constexpr std::array<TagLayout, 2> kBookTags{
    {{"B_ID", "B_ID"}, {"RES_ID", "RES_ID+DToS(STARTDATE)+STARTTIME"}}};

// String-literal joining builds each table's exclusive-open message: TP_ERR_USERS("Dept") gives
// "Dept Index Error! Unable to open file exclusively.  Please check other users." with the two
// spaces kept.
#define TP_ERR(prefix, tail)                                                                                 \
    prefix " Index Error! Unable to open file exclusively.  Please check other users" tail
#define TP_ERR_USERS(prefix) TP_ERR(prefix, ".")
// This variant ends the same sentence by asking that the scheduler be closed, instead of with a
// full stop; the tables from CALENDAR on use it.
#define TP_ERR_SCHED(prefix) TP_ERR(prefix, " and make sure the Tallyport Scheduler is closed.")

// Positions matter here: kTemplates takes &kTables[0], [2] and [5], so EMPSERVER, MESSAGESERVER
// and HISTORY must stay at those places. The count 13 must match the entries, because a missing
// entry would be value-initialized rather than rejected.
const std::array<TableLayout, 13> kTables{{
    {"EMPSERVER", "EMPSERVER", "Emp.dbf", "EMP", "EmpServer", "", "EmpServer", std::nullopt, false,
     kEmpFields, kEmpTags, kEmpTags, TP_ERR_USERS("Employee")},
    {"DEPTSERVER", "DEPT", "Dept.dbf", "DEPT", "Dept", "Departments", "Dept", true, true, kDeptFields,
     kDeptTags, kDeptListTags, TP_ERR_USERS("Dept")},
    {"MESSAGESERVER", "MESSAGESERVER", "MESSAGES.DBF", "MESSAGES", "MessageServer", "", "MessageServer",
     std::nullopt, false, kMsgFields, kMsgTags, kMsgTags, TP_ERR_USERS("Messages")},
    {"MSGUSERSSERVER", "MSGUSERSSERVER", "MSGUSERS.DBF", "MSGUSERS", "MsgUsersServer", "", "MsgUsersServer",
     std::nullopt, false, kGrantFields, kGrantTags, kGrantTags, TP_ERR_USERS("Message Users")},
    {"STATCODE", "STATCODE", "Statcode.dbf", "STATCODE", "Statcode", "", "Statcode", std::nullopt, false,
     kStatFields, kStatTags, std::span(kStatTags).first(1), TP_ERR_USERS("Status Descriptions")},
    {"HISTORY", "HISTORY", "history.dbf", "HISTORY", "History", "", "History", std::nullopt, false,
     kHistFields, kHistTags, kHistTags, TP_ERR_USERS("History Log")},
    {"CALENDAR", "CALENDAR", "Calendar.dbf", "CALENDAR", "Calendar", "", "Calendar", true, false, kCalFields,
     kCalTags, kCalTags, TP_ERR_SCHED("Calendar File")},
    {"CALUSERSSERVER", "CALUSERSSERVER", "CALUSERS.DBF", "CALUSERS", "CalUsersServer", "", "CalUsersServer",
     std::nullopt, false, kGrantFields, kGrantTags, std::span(kGrantTags).first(1),
     TP_ERR_SCHED("Calendar Access File")},
    {"MYFOLDER", "MYFOLDER", "Myfolder.dbf", "MYFOLDER", "Myfolder", "", "Myfolder", std::nullopt, true,
     kFolderFields, kFolderTags, kFolderListTags, TP_ERR_SCHED("MyFolder File")},
    {"REMARKS", "REMARKS", "remarks.dbf", "REMARKS", "Remarks", "", "Remarks", std::nullopt, false,
     kRemarkFields, kRemarkTags, kRemarkTags, TP_ERR_SCHED("Comments History")},
    {"RESOURCESERVER", "RESOURCESERVER", "RESOURCE.DBF", "RESOURCE", "ResourceServer", "", "ResourceServer",
     std::nullopt, false, kResFields, kResTags, kResTags, TP_ERR_SCHED("Resource File")},
    {"RESTYPESSERVER", "RESTYPESSERVER", "RESTYPES.DBF", "RESTYPES", "ResTypesServer", "", "ResTypesServer",
     std::nullopt, false, kTypeFields, kTypeTags, kTypeTags, TP_ERR_SCHED("Resource Categories")},
    {"BOOKINGSSERVER", "BOOKINGSSERVER", "BOOKINGS.DBF", "BOOKINGS", "BookingsServer", "", "BookingsServer",
     std::nullopt, false, kBookFields, kBookTags, kBookTags, TP_ERR_SCHED("Bookings")},
}};

#undef TP_ERR
#undef TP_ERR_USERS
#undef TP_ERR_SCHED

// Each template names a layout by its position in kTables: 0 is EMPSERVER for NEWEMP, 5 is HISTORY
// for NEWHIST and 2 is MESSAGESERVER for NEWMESG.
const std::array<TemplateLayout, 3> kTemplates{{
    {"NEWEMP.DBF", "NEWEMP", "EMP.DBF", &kTables[0]},
    {"NEWHIST.DBF", "NEWHIST", "HISTORY.DBF", &kTables[5]},
    {"NEWMESG.DBF", "NEWMESG", "MESSAGES.DBF", &kTables[2]},
}};

} // namespace

// Starts at 1 for the deletion-flag byte that begins every xBase record, then adds each width. The
// Emp fields sum to 788, giving the 789 noted above; Dept gives 1+4+30 = 35.
int TableLayout::recordLength() const {
    int len = 1;
    for (const auto& f : fields)
        len += f.width;
    return len;
}

// Returns the first field whose either name matches, ignoring case, so "status" finds the field
// listed as _STATUS and STATUS whichever name it matches. Returns nullptr when no field matches.
const FieldLayout* TableLayout::field(std::string_view nameOrSymbol) const {
    for (const auto& f : fields)
        if (equalsNoCase(f.name, nameOrSymbol) || equalsNoCase(f.symbol, nameOrSymbol)) return &f;
    return nullptr;
}

// Compares only f.name, not the symbol, and answers 1-based: 1 for the first field and 0 when
// there is no match.
int TableLayout::fieldPos(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (equalsNoCase(fields[i].name, name)) return static_cast<int>(i) + 1;
    return 0;
}

// Appends ".CDX" to the table's indexName, so an index name "EMP" gives "EMP.CDX".
std::string TableLayout::indexFileName() const {
    return std::string(indexName) + ".CDX";
}

// Joins the caption, an underscore and the field's symbol: a caption "Dept" and a symbol "DEPT_ID"
// give "Dept_DEPT_ID".
std::string TableLayout::fieldHelpContext(const FieldLayout& f) const {
    return std::string(caption) + "_" + std::string(f.symbol);
}

// The span covers the static array, so it stays valid for as long as the program runs.
std::span<const TableLayout> officeTables() {
    return kTables;
}

// Matches, without regard to case, the class name, the file name or stemOf of the file name; the
// first entry in kTables order wins, and the result is nullptr when none matches.
const TableLayout* findTable(std::string_view classOrFileName) {
    for (const auto& t : kTables)
        if (equalsNoCase(t.className, classOrFileName) || equalsNoCase(t.fileName, classOrFileName) ||
            equalsNoCase(stemOf(t.fileName), classOrFileName))
            return &t;
    return nullptr;
}

// Meant for names that must exist: a name not in kTables aborts the process instead of returning
// null.
const TableLayout& tableLayout(std::string_view className) {
    const TableLayout* t = findTable(className);
    if (!t) std::abort();
    return *t;
}

// Like officeTables, a span over a static array, here the template array.
std::span<const TemplateLayout> templateTables() {
    return kTemplates;
}

} // namespace tp::data
