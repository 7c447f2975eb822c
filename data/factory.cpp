/*
 * Maps a layout's class name to a new instance of the table class of that name, passing the four
 * opening arguments through unchanged.
 */
#include "data/factory.h"

#include "data/tables.h"

namespace tp::data {

std::unique_ptr<OfficeServer> makeServer(std::string_view className, const InitArg& file,
                                         const InitArg& shared, const InitArg& readOnly,
                                         const InitArg& driver) {
// Each expansion compares the whole name, case included, and returns on the first match; a name
// matching none of the thirteen falls through to nullptr.
#define TP_MAKE(cls)                                                                                         \
    if (className == #cls) return std::make_unique<cls>(file, shared, readOnly, driver);
    TP_MAKE(EMPSERVER)
    TP_MAKE(DEPTSERVER)
    TP_MAKE(MESSAGESERVER)
    TP_MAKE(MSGUSERSSERVER)
    TP_MAKE(STATCODE)
    TP_MAKE(HISTORY)
    TP_MAKE(CALENDAR)
    TP_MAKE(CALUSERSSERVER)
    TP_MAKE(MYFOLDER)
    TP_MAKE(REMARKS)
    TP_MAKE(RESOURCESERVER)
    TP_MAKE(RESTYPESSERVER)
    TP_MAKE(BOOKINGSSERVER)
#undef TP_MAKE
    return nullptr;
}

} // namespace tp::data
