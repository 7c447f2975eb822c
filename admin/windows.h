#pragma once
// The administrator's windows, registered by their class names for the main window's
// commands: "EMPSETUP", "STATUSCODESSETUP", "COMPANYSETUP", "DEPTSETUP", "PURGE_HISTORY" and
// "REINDEXFILES".
namespace tp::admin {

void registerWindows();

} // namespace tp::admin
