#pragma once
// Form resources of the printed-report windows: the employee list, the employee list by
// department and the history log.
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& RptEmpListForm();     // "_rpt_emplist"
const window::DialogResource& RptDeptEmpListForm(); // "_rpt_DeptEmpList"
const window::DialogResource& RptHistoryLogForm();  // "_rpt_HistoryLog"

} // namespace tp::resources
