#pragma once
// Dialog resources of the future-status calendar: the entry dialog "_CalendarForm" and the
// scheduled-changes browser's side pane "wndSchedulerDetail".
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& CalendarFormDialog();
const window::DialogResource& SchedulerDetailDialog();

// Most characters of the entry dialog's comments box: the width of the calendar's COMMENTS.
inline constexpr int CalendarCommentsWidth = 80;

} // namespace tp::resources
