#include "reports/windows.h"

namespace tp::reports {

// The report-engine windows: employee lists and the history log.
void registerPrintedReports() {}

} // namespace tp::reports
