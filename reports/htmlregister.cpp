#include "reports/windows.h"

#include "frame/windowmakers.h"
#include "reports/htmlreports.h"

namespace tp::reports {

namespace {

// A report dialog on the request's owner; it stays open for further runs until Cancel.
template <class Dialog> QWidget* showReport(const WindowRequest& request) {
    auto* dialog = new Dialog(request.owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!request.showState) {
        dialog->SHOW();
        return nullptr;
    }
    dialog->SHOW(*request.showState);
    return dialog;
}

} // namespace

// The HTML status reports and the future-calendar report.
void registerHtmlReports() {
    registerWindowMaker("RPTSTATUSBYEMPLOYEE", showReport<RPTSTATUSBYEMPLOYEE>);
    registerWindowMaker("RPTSTATUSBYGROUP", showReport<RPTSTATUSBYGROUP>);
    registerWindowMaker("RPTSTATUSBYSTATUSCODE", showReport<RPTSTATUSBYSTATUSCODE>);
    registerWindowMaker("RPTFUTURECALENDARBYEMPLOYEE", showReport<RPTFUTURECALENDARBYEMPLOYEE>);
}

} // namespace tp::reports
