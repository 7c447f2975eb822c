#pragma once
// The report windows that the main window opens by class name.
namespace tp::reports {

void registerWindows();

// Each group of reports registers its own makers.
void registerPrintedReports();
void registerHtmlReports();

} // namespace tp::reports
