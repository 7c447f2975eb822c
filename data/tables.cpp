// The constructors and field descriptions of the table classes, compiled once.
#include "data/tables.h"

namespace tp::data {

// Makes one braced FieldDescRow per X row, and the trailing comma joins the rows into a list. Each
// row holds the program's symbol, the file name fieldNameOf finds under the stringized spec
// prefix, and a new instance of that field's FIELDSPEC class.
#define TP_DESC_ROW(prefix, accessor, suffix, symbol, kind)                                                  \
    tp::table::FieldDescRow{symbol, std::string(fieldNameOf(#prefix, symbol)),                               \
                            std::make_shared<prefix##_##suffix>()},

// The stringized class name is the key tableLayout must find in the layout list. open() runs after
// the base has set the instance defaults. FIELDDESC builds new rows and new FIELDSPEC objects on
// every call.
#define TP_TABLE_DEFS(cls)                                                                                   \
    cls::cls(const InitArg& file, const InitArg& shared, const InitArg& readOnly, const InitArg& driver)     \
        : OfficeServer(tableLayout(#cls)) {                                                                  \
        open(file, shared, readOnly, driver);                                                                \
    }                                                                                                        \
    std::vector<tp::table::FieldDescRow> cls::FIELDDESC() const {                                            \
        return {TP_FIELDS_##cls(TP_DESC_ROW)};                                                               \
    }

// Each name here needs its TP_FIELDS_ list and a TP_TABLE_CLASS declaration in data/tables.h.
TP_TABLE_DEFS(EMPSERVER)
TP_TABLE_DEFS(DEPTSERVER)
TP_TABLE_DEFS(MESSAGESERVER)
TP_TABLE_DEFS(MSGUSERSSERVER)
TP_TABLE_DEFS(STATCODE)
TP_TABLE_DEFS(HISTORY)
TP_TABLE_DEFS(CALENDAR)
TP_TABLE_DEFS(CALUSERSSERVER)
TP_TABLE_DEFS(MYFOLDER)
TP_TABLE_DEFS(REMARKS)
TP_TABLE_DEFS(RESOURCESERVER)
TP_TABLE_DEFS(RESTYPESSERVER)
TP_TABLE_DEFS(BOOKINGSSERVER)

#undef TP_TABLE_DEFS
#undef TP_DESC_ROW

} // namespace tp::data
