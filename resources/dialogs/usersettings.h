#pragma once
// Dialog resources of the preferences dialog: "UserSettings" with its five tab pages.
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& UserSettingsDialog();
const window::DialogResource& UserSettingsGeneralPage();  // "TabControl1_General"
const window::DialogResource& UserSettingsStartupPage();  // "TabControl1_Startup"
const window::DialogResource& UserSettingsPasswordPage(); // "TabControl1_Password"
const window::DialogResource& UserSettingsAlertsPage();   // "TabControl1_Alerts"
const window::DialogResource& UserSettingsSmtpPage();     // "TabControl1_SMTP"

// Where the tab control stands in the dialog, in dialog units.
inline constexpr int UserSettingsTabX = 6;
inline constexpr int UserSettingsTabY = 8;
inline constexpr int UserSettingsTabWidth = 260;
inline constexpr int UserSettingsTabHeight = 160;

// Most characters the alert and mail edits take: the width of the employee fields that
// receive them.
inline constexpr int UserSettingsAddressWidth = 60;
// Most characters of the old-password edit: the width of the stored password.
inline constexpr int UserSettingsPasswordWidth = 12;

} // namespace tp::resources
