#include "reports/windows.h"

namespace tp::reports {

// The HTML status reports and the future-calendar report.
void registerHtmlReports() {}

} // namespace tp::reports
