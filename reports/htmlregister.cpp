/*
 * Registers the four HTML report dialogs under their window names, so that asking for one of those
 * names shows that dialog on its owner window.
 */
#include "reports/windows.h"

#include "frame/windowmakers.h"
#include "reports/htmlreports.h"

namespace tp::reports {

// The HTML status reports and the future-calendar report.
void registerHtmlReports() {
    registerWindowMaker("RPTSTATUSBYEMPLOYEE", showOnOwner<RPTSTATUSBYEMPLOYEE>);
    registerWindowMaker("RPTSTATUSBYGROUP", showOnOwner<RPTSTATUSBYGROUP>);
    registerWindowMaker("RPTSTATUSBYSTATUSCODE", showOnOwner<RPTSTATUSBYSTATUSCODE>);
    registerWindowMaker("RPTFUTURECALENDARBYEMPLOYEE", showOnOwner<RPTFUTURECALENDARBYEMPLOYEE>);
}

} // namespace tp::reports
