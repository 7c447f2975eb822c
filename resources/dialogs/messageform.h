#pragma once
// Dialog resources of the phone messages: the message form "_MessageForm" and the grant
// dialogs of both access lists (messages and calendars).
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& MessageFormDialog(); // "_MessageForm"

// Most characters a message text holds, a line break counting as two (CR LF).
inline constexpr int MessageFormTextLimit = 762;
// The widths of the caller's fields: name (FROM), company (COMPANY) and phone (PHONE).
inline constexpr int MessageFromWidth = 36, MessageCompanyWidth = 36, MessagePhoneWidth = 20;

const window::DialogResource& MsgAccessListDialog();     // "_msgAccessList"
const window::DialogResource& MsgYourAccessListDialog(); // "_MsgYourAccessList"
const window::DialogResource& CalendarUsersDialog();     // "_CalendarUsers"
const window::DialogResource& YourAccessListDialog();    // "_YourAccessList"

} // namespace tp::resources
