/*
 * Each table is written once as a TP_FIELDS_ list of X rows, and three macros expand every row
 * into a different piece. TP_SPEC_CLASS makes a FIELDSPEC subclass, TP_ACCESSOR makes a read and a
 * write member, and TP_DESC_ROW in data/tables.cpp makes a FIELDDESC row. TP_TABLE_CLASS pastes a
 * class name onto TP_FIELDS_, so each class's list must carry exactly that name. Types, widths,
 * captions and file names stay in data/layouts.h, and a row here only ties a symbol to its C++
 * names and value kind. The two places must agree, or the lookups by prefix and symbol abort.
 */
#pragma once
// The thirteen table classes of the office data folder and their FIELDSPEC
// classes. Every class is a DBSERVER made from one template (OfficeServer): its file,
// defaults, label, fields and tags come from data/layouts.h; this header adds only
// what C++ needs to name: one read and one write accessor per field, and one
// FIELDSPEC class per field.
//
// Accessor names are the field symbols, with two changes C++ asks for: a symbol that
// begins with an underscore moves it to the end (EMPSERVER's `_STATUS` is STATUS_(),
// its FIELDSPEC class EMPSERVER_STATUS_), and the grant tables' field DELETE is
// read and written by DELETE_(), since DELETE() marks the row deleted. FIELDGET and
// FIELDPUT take the symbols as the program spells them ("_STATUS", "DELETE").
#include "data/officeserver.h"

namespace tp::data {

// X(class prefix, accessor, FIELDSPEC class suffix, symbol, kind)
#define TP_FIELDS_EMPSERVER(X)                                                                               \
    X(EMPSERVER, NAME, NAME, "NAME", Text)                                                                   \
    X(EMPSERVER, NAME_ID, NAME_ID, "NAME_ID", Text)                                                          \
    X(EMPSERVER, DEPT, DEPT, "DEPT", Text)                                                                   \
    X(EMPSERVER, PHONE, PHONE, "PHONE", Text)                                                                \
    X(EMPSERVER, USER_TYPE, USER_TYPE, "USER_TYPE", Text)                                                    \
    X(EMPSERVER, STATUS_, STATUS_, "_STATUS", Text)                                                          \
    X(EMPSERVER, RETURNTIME, RETURNTIME, "RETURNTIME", Text)                                                 \
    X(EMPSERVER, RETURNDATE, RETURNDATE, "RETURNDATE", Date)                                                 \
    X(EMPSERVER, UPDATED, UPDATED, "UPDATED", Text)                                                          \
    X(EMPSERVER, COMMENTS, COMMENTS, "COMMENTS", Text)                                                       \
    X(EMPSERVER, PASSWORD, PASSWORD, "PASSWORD", Text)                                                       \
    X(EMPSERVER, SECURITY, SECURITY, "SECURITY", Text)                                                       \
    X(EMPSERVER, OPTION1, OPTION1, "OPTION1", Text)                                                          \
    X(EMPSERVER, OPTION2, OPTION2, "OPTION2", Text)                                                          \
    X(EMPSERVER, OPTION3, OPTION3, "OPTION3", Text)                                                          \
    X(EMPSERVER, OPTION4, OPTION4, "OPTION4", Text)                                                          \
    X(EMPSERVER, IP, IP, "IP", Text)                                                                         \
    X(EMPSERVER, NTFY_EMAIL, NTFY_EMAIL, "NTFY_EMAIL", Text)                                                 \
    X(EMPSERVER, NTFY_CELL, NTFY_CELL, "NTFY_CELL", Text)                                                    \
    X(EMPSERVER, NTFY_PAGER, NTFY_PAGER, "NTFY_PAGER", Text)                                                 \
    X(EMPSERVER, SMTP_SVR, SMTP_SVR, "SMTP_SVR", Text)                                                       \
    X(EMPSERVER, SMTP_FROM, SMTP_FROM, "SMTP_FROM", Text)                                                    \
    X(EMPSERVER, SMTP_ACCT, SMTP_ACCT, "SMTP_ACCT", Text)                                                    \
    X(EMPSERVER, SMTP_PW, SMTP_PW, "SMTP_PW", Text)                                                          \
    X(EMPSERVER, CHANGED_BY, CHANGED_BY, "CHANGED_BY", Text)

// The spec prefix is DEPT, not the class name. So the FIELDSPEC classes are DEPT_DEPT_ID and
// DEPT_DEPT_NAME, and the rows look up the layout whose specPrefix is "DEPT". The class itself is
// still found by the name DEPTSERVER.
#define TP_FIELDS_DEPTSERVER(X)                                                                              \
    X(DEPT, DEPT_ID, DEPT_ID, "DEPT_ID", Text)                                                               \
    X(DEPT, DEPT_NAME, DEPT_NAME, "DEPT_NAME", Text)

// The seven Logic rows give bool accessors. FROM, like every symbol, is passed to the field calls
// exactly as written, so its case must match the layout's symbol.
#define TP_FIELDS_MESSAGESERVER(X)                                                                           \
    X(MESSAGESERVER, ID_TO, ID_TO, "ID_TO", Text)                                                            \
    X(MESSAGESERVER, ID_FROM, ID_FROM, "ID_FROM", Text)                                                      \
    X(MESSAGESERVER, FROM, FROM, "FROM", Text)                                                               \
    X(MESSAGESERVER, COMPANY, COMPANY, "COMPANY", Text)                                                      \
    X(MESSAGESERVER, PHONE, PHONE, "PHONE", Text)                                                            \
    X(MESSAGESERVER, CALL_DATE, CALL_DATE, "CALL_DATE", Date)                                                \
    X(MESSAGESERVER, CALL_TIME, CALL_TIME, "CALL_TIME", Text)                                                \
    X(MESSAGESERVER, MSG_READ, MSG_READ, "MSG_READ", Logic)                                                  \
    X(MESSAGESERVER, URGENT, URGENT, "URGENT", Logic)                                                        \
    X(MESSAGESERVER, RETURNED, RETURNED, "RETURNED", Logic)                                                  \
    X(MESSAGESERVER, CALL_BACK, CALL_BACK, "CALL_BACK", Logic)                                               \
    X(MESSAGESERVER, WILLCALL, WILLCALL, "WILLCALL", Logic)                                                  \
    X(MESSAGESERVER, PHONED, PHONED, "PHONED", Logic)                                                        \
    X(MESSAGESERVER, SEEYOU, SEEYOU, "SEEYOU", Logic)                                                        \
    X(MESSAGESERVER, MSG1, MSG1, "MSG1", Text)                                                               \
    X(MESSAGESERVER, MSG2, MSG2, "MSG2", Text)                                                               \
    X(MESSAGESERVER, MSG3, MSG3, "MSG3", Text)

// DELETE_ is only the accessor name. The suffix stays DELETE, so the FIELDSPEC class is
// MSGUSERSSERVER_DELETE, and the symbol handed to the field calls is "DELETE".
#define TP_FIELDS_MSGUSERSSERVER(X)                                                                          \
    X(MSGUSERSSERVER, NAME_ID, NAME_ID, "NAME_ID", Text)                                                     \
    X(MSGUSERSSERVER, ACCESS_ID, ACCESS_ID, "ACCESS_ID", Text)                                               \
    X(MSGUSERSSERVER, ADD, ADD, "ADD", Text)                                                                 \
    X(MSGUSERSSERVER, DELETE_, DELETE, "DELETE", Text)

// S_TIME, S_DATE and S_ICON are Number rows and read back as double, while S_HOUR, S_MIN and
// S_AMPM are Text.
#define TP_FIELDS_STATCODE(X)                                                                                \
    X(STATCODE, S_ID, S_ID, "S_ID", Text)                                                                    \
    X(STATCODE, S_DESC, S_DESC, "S_DESC", Text)                                                              \
    X(STATCODE, S_TYPE, S_TYPE, "S_TYPE", Text)                                                              \
    X(STATCODE, S_HOUR, S_HOUR, "S_HOUR", Text)                                                              \
    X(STATCODE, S_MIN, S_MIN, "S_MIN", Text)                                                                 \
    X(STATCODE, S_AMPM, S_AMPM, "S_AMPM", Text)                                                              \
    X(STATCODE, S_TIME, S_TIME, "S_TIME", Number)                                                            \
    X(STATCODE, S_DATE, S_DATE, "S_DATE", Number)                                                            \
    X(STATCODE, S_ICON, S_ICON, "S_ICON", Number)

// Here the symbol itself is "STATUS_", unlike EMPSERVER's "_STATUS". The accessor names match, but
// the strings passed to the field calls differ, so rows cannot be copied between the two tables
// unchanged.
#define TP_FIELDS_HISTORY(X)                                                                                 \
    X(HISTORY, NAME_ID, NAME_ID, "NAME_ID", Text)                                                            \
    X(HISTORY, TRX_DATE, TRX_DATE, "TRX_DATE", Date)                                                         \
    X(HISTORY, TRX_TIME, TRX_TIME, "TRX_TIME", Text)                                                         \
    X(HISTORY, RETURNDATE, RETURNDATE, "RETURNDATE", Date)                                                   \
    X(HISTORY, RETURNTIME, RETURNTIME, "RETURNTIME", Text)                                                   \
    X(HISTORY, STATUS_, STATUS_, "STATUS_", Text)                                                            \
    X(HISTORY, ELAPSED, ELAPSED, "ELAPSED", Number)                                                          \
    X(HISTORY, COMMENTS, COMMENTS, "COMMENTS", Text)                                                         \
    X(HISTORY, CHANGED_BY, CHANGED_BY, "CHANGED_BY", Text)

// Uses the same "STATUS_" spelling as HISTORY. RETURNDATE is a Date and RETURNTIME is Text, as in
// EMPSERVER.
#define TP_FIELDS_CALENDAR(X)                                                                                \
    X(CALENDAR, NAME_ID, NAME_ID, "NAME_ID", Text)                                                           \
    X(CALENDAR, START_DATE, START_DATE, "START_DATE", Date)                                                  \
    X(CALENDAR, START_TIME, START_TIME, "START_TIME", Text)                                                  \
    X(CALENDAR, STATUS_, STATUS_, "STATUS_", Text)                                                           \
    X(CALENDAR, RETURNTIME, RETURNTIME, "RETURNTIME", Text)                                                  \
    X(CALENDAR, RETURNDATE, RETURNDATE, "RETURNDATE", Date)                                                  \
    X(CALENDAR, UPDATED, UPDATED, "UPDATED", Text)                                                           \
    X(CALENDAR, COMMENTS, COMMENTS, "COMMENTS", Text)                                                        \
    X(CALENDAR, FREQUENCY, FREQUENCY, "FREQUENCY", Text)

// Has the same four rows as MSGUSERSSERVER but under its own prefix. Its FIELDSPEC classes, such
// as CALUSERSSERVER_DELETE, are distinct types that read the calendar access layout.
#define TP_FIELDS_CALUSERSSERVER(X)                                                                          \
    X(CALUSERSSERVER, NAME_ID, NAME_ID, "NAME_ID", Text)                                                     \
    X(CALUSERSSERVER, ACCESS_ID, ACCESS_ID, "ACCESS_ID", Text)                                               \
    X(CALUSERSSERVER, ADD, ADD, "ADD", Text)                                                                 \
    X(CALUSERSSERVER, DELETE_, DELETE, "DELETE", Text)

// MYFOLDER is both the class name and the spec prefix, so tableLayout and fieldSpecOf look up the
// same word.
#define TP_FIELDS_MYFOLDER(X)                                                                                \
    X(MYFOLDER, NAME_ID, NAME_ID, "NAME_ID", Text)                                                           \
    X(MYFOLDER, OTHER_ID, OTHER_ID, "OTHER_ID", Text)

// REMARKS_COMMENTS is a FIELDSPEC class separate from HISTORY_COMMENTS and EMPSERVER_COMMENTS, and
// each reads caption and picture from its own table's layout.
#define TP_FIELDS_REMARKS(X)                                                                                 \
    X(REMARKS, NAME_ID, NAME_ID, "NAME_ID", Text)                                                            \
    X(REMARKS, COMMENTS, COMMENTS, "COMMENTS", Text)

// UNITS and RATE are Number rows read as double, and SECURED is Logic.
#define TP_FIELDS_RESOURCESERVER(X)                                                                          \
    X(RESOURCESERVER, RES_ID, RES_ID, "RES_ID", Text)                                                        \
    X(RESOURCESERVER, RES_DESC, RES_DESC, "RES_DESC", Text)                                                  \
    X(RESOURCESERVER, RESTYPE_ID, RESTYPE_ID, "RESTYPE_ID", Text)                                            \
    X(RESOURCESERVER, UNITS, UNITS, "UNITS", Number)                                                         \
    X(RESOURCESERVER, RATE, RATE, "RATE", Number)                                                            \
    X(RESOURCESERVER, STATUS_, STATUS_, "STATUS_", Text)                                                     \
    X(RESOURCESERVER, LOCATION1, LOCATION1, "LOCATION1", Text)                                               \
    X(RESOURCESERVER, ASSET_NO, ASSET_NO, "ASSET_NO", Text)                                                  \
    X(RESOURCESERVER, SECURED, SECURED, "SECURED", Logic)                                                    \
    X(RESOURCESERVER, NOTES, NOTES, "NOTES", Text)

// RESTYPE_ID shares its symbol with RESOURCESERVER's row but not its FIELDSPEC class, which reads
// this table's layout.
#define TP_FIELDS_RESTYPESSERVER(X)                                                                          \
    X(RESTYPESSERVER, RESTYPE_ID, RESTYPE_ID, "RESTYPE_ID", Text)                                            \
    X(RESTYPESSERVER, RT_DESC, RT_DESC, "RT_DESC", Text)                                                     \
    X(RESTYPESSERVER, RT_STATUS, RT_STATUS, "RT_STATUS", Text)

// UPDATED is a Date row here, while EMPSERVER and CALENDAR keep it as Text. The kind sets the
// accessor's type and which get and put pair it calls, so it has to follow each table's own
// layout.
#define TP_FIELDS_BOOKINGSSERVER(X)                                                                          \
    X(BOOKINGSSERVER, B_ID, B_ID, "B_ID", Text)                                                              \
    X(BOOKINGSSERVER, RES_ID, RES_ID, "RES_ID", Text)                                                        \
    X(BOOKINGSSERVER, STARTDATE, STARTDATE, "STARTDATE", Date)                                               \
    X(BOOKINGSSERVER, STARTTIME, STARTTIME, "STARTTIME", Text)                                               \
    X(BOOKINGSSERVER, ENDDATE, ENDDATE, "ENDDATE", Date)                                                     \
    X(BOOKINGSSERVER, ENDTIME, ENDTIME, "ENDTIME", Text)                                                     \
    X(BOOKINGSSERVER, B_TITLE, B_TITLE, "B_TITLE", Text)                                                     \
    X(BOOKINGSSERVER, B_NOTES1, B_NOTES1, "B_NOTES1", Text)                                                  \
    X(BOOKINGSSERVER, B_NOTES2, B_NOTES2, "B_NOTES2", Text)                                                  \
    X(BOOKINGSSERVER, FOR_NAMEID, FOR_NAMEID, "FOR_NAMEID", Text)                                            \
    X(BOOKINGSSERVER, BY_NAMEID, BY_NAMEID, "BY_NAMEID", Text)                                               \
    X(BOOKINGSSERVER, UPDATED, UPDATED, "UPDATED", Date)                                                     \
    X(BOOKINGSSERVER, UPDATED_BY, UPDATED_BY, "UPDATED_BY", Text)

// Makes one final FIELDSPEC subclass per row, named prefix_suffix (EMPSERVER_STATUS_,
// DEPT_DEPT_NAME). Its default constructor builds its base from fieldSpecOf with the stringized
// prefix, so each new instance repeats both layout searches. A prefix or symbol missing from
// data/layouts.h ends the program when the first instance is made.
#define TP_SPEC_CLASS(prefix, accessor, suffix, symbol, kind)                                                \
    class prefix##_##suffix final : public tp::table::FIELDSPEC {                                            \
    public:                                                                                                  \
        prefix##_##suffix() : FIELDSPEC(fieldSpecOf(#prefix, symbol)) {}                                     \
    };

// The kind word of an X row is pasted onto TP_KIND_, so it must be one of these four.
#define TP_KIND_Text std::string
#define TP_KIND_Date tp::Date
#define TP_KIND_Number double
#define TP_KIND_Logic bool

// The read overload calls get##kind (getText, getDate, getNumber, getLogic), and the write
// overload calls the matching put##kind of OfficeServer. Both pass the symbol as the program
// spells it, not the accessor name. The write returns the argument it was given.
#define TP_ACCESSOR(prefix, accessor, suffix, symbol, kind)                                                  \
    TP_KIND_##kind accessor() const {                                                                        \
        return get##kind(symbol);                                                                            \
    }                                                                                                        \
    TP_KIND_##kind accessor(const TP_KIND_##kind& value) {                                                   \
        put##kind(symbol, value);                                                                            \
        return value;                                                                                        \
    }

// The constructor and FIELDDESC are defined once, in data/tables.cpp: inline, every
// unit that includes this header compiled a hundred make_shared calls again.
#define TP_TABLE_CLASS(cls)                                                                                  \
    TP_FIELDS_##cls(TP_SPEC_CLASS) class cls final : public OfficeServer {                                   \
    public:                                                                                                  \
        explicit cls(const InitArg& file = {}, const InitArg& shared = {}, const InitArg& readOnly = {},     \
                     const InitArg& driver = {});                                                            \
        std::vector<tp::table::FieldDescRow> FIELDDESC() const override;                                     \
        TP_FIELDS_##cls(TP_ACCESSOR)                                                                         \
    };

// Each line first declares the table's FIELDSPEC classes, then the class with its accessors. The
// constructor and FIELDDESC declared here are defined by TP_TABLE_DEFS in data/tables.cpp, which
// needs the same thirteen names. Every constructor argument defaults to an empty InitArg, so a
// class can be made with no arguments.
TP_TABLE_CLASS(EMPSERVER)
TP_TABLE_CLASS(DEPTSERVER)
TP_TABLE_CLASS(MESSAGESERVER)
TP_TABLE_CLASS(MSGUSERSSERVER)
TP_TABLE_CLASS(STATCODE)
TP_TABLE_CLASS(HISTORY)
TP_TABLE_CLASS(CALENDAR)
TP_TABLE_CLASS(CALUSERSSERVER)
TP_TABLE_CLASS(MYFOLDER)
TP_TABLE_CLASS(REMARKS)
TP_TABLE_CLASS(RESOURCESERVER)
TP_TABLE_CLASS(RESTYPESSERVER)
TP_TABLE_CLASS(BOOKINGSSERVER)

#undef TP_TABLE_CLASS
#undef TP_ACCESSOR
#undef TP_SPEC_CLASS
#undef TP_KIND_Text
#undef TP_KIND_Date
#undef TP_KIND_Number
#undef TP_KIND_Logic

} // namespace tp::data
