#include "reports/windows.h"

namespace tp::reports {

void registerWindows() {
    registerPrintedReports();
    registerHtmlReports();
}

} // namespace tp::reports
