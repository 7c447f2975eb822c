#pragma once
// Dialog resources of the status board's watch-list dialog "_myFolderWindow" and its employee
// finder "FindEmployee".
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& MyFolderWindowDialog();
const window::DialogResource& FindEmployeeDialog();

} // namespace tp::resources
