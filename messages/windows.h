#pragma once
// The windows of the phone messages (and the calendar's access lists, which share their code)
// that the main window and the status board open by class name.
namespace tp::messages {

// The report layout of a recipient's messages, read from beside the program.
inline constexpr const char* MessageLayout = "message.rpt";

// "MESSAGEFORM" (a new message for request.employeeId), "MEXPLORER", "MSGUSERACCESS",
// "MSGYOURACCESSLIST", "CALENDARUSERS" and "YOURACCESSLIST".
void registerWindows();

} // namespace tp::messages
