#pragma once
// The frame's own windows that the main window opens by class name: the preferences dialog
// "USERSETTINGS", the exit question "EXITTALLYPORT", the online-help dialog "HELPONLINE" and
// the About box "HELPABOUT". Each is made anew for every request and runs modally over the
// request's owner; the maker returns once it has closed.
namespace tp {

void registerFrameWindows();

} // namespace tp
