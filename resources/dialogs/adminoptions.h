#pragma once
// Dialog resources of the company set-up ("COMPANYSETUP"), the department set-up
// ("_DEPTFORM" and its add and rename dialog "_EDITDEPT") and the history purge
// ("_PURGEHISTORY").
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& CompanySetupDialog();
const window::DialogResource& DeptFormDialog();
const window::DialogResource& EditDeptDialog();
const window::DialogResource& PurgeHistoryDialog();

} // namespace tp::resources
