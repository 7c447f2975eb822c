#pragma once
// The report windows that the main window opens by class name.
#include <array>

namespace tp::reports {

// The report layouts these windows print, read from beside the program.
inline constexpr const char* EmployeeListLayout = "EMPLIST.RPT";
inline constexpr const char* DepartmentListLayout = "DEPT_EMP.RPT";
inline constexpr const char* HistoryLogLayout = "HISTORY.RPT";
inline constexpr std::array<const char*, 3> LayoutFiles{EmployeeListLayout, DepartmentListLayout,
                                                        HistoryLogLayout};

void registerWindows();

// Each group of reports registers its own makers.
void registerPrintedReports();
void registerHtmlReports();

} // namespace tp::reports
