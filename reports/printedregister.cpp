#include "reports/windows.h"

#include "frame/windowmakers.h"
#include "reports/employeelists.h"
#include "reports/historylog.h"

namespace tp::reports {

namespace {

// A report window stands beside the main window, owned by the application; it deletes
// itself when it closes.
template <class Window> WindowMaker reportMaker() {
    return [](const WindowRequest& request) -> QWidget* {
        auto* window = new Window(request.owner);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (request.showState)
            window->SHOW(*request.showState);
        else
            window->SHOW();
        return window;
    };
}

} // namespace

// The report-engine windows: employee lists and the history log.
void registerPrintedReports() {
    registerWindowMaker("REPORT_EMPLIST", reportMaker<REPORT_EMPLIST>());
    registerWindowMaker("REPORT_DEPTEMPLIST", reportMaker<REPORT_DEPTEMPLIST>());
    registerWindowMaker("REPORT_HISTORYLOG", reportMaker<REPORT_HISTORYLOG>());
}

} // namespace tp::reports
