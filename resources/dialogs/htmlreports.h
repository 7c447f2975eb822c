#pragma once
// Dialog resources of the four HTML report dialogs.
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& RptStatusByEmployeeDialog();         // "_rptStatusByEmployee"
const window::DialogResource& RptStatusByGroupDialog();            // "_rptStatusByGroup"
const window::DialogResource& RptStatusByStatusCodeDialog();       // "_rptStatusByStatusCode"
const window::DialogResource& RptFutureCalendarByEmployeeDialog(); // "_rptFutureCalendarByEmployee"

} // namespace tp::resources
