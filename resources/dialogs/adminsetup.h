#pragma once
// Dialog resources of the administrator's set-up windows: "_EmpForm" (employees) and
// "_StatusCodes" (status codes).
#include <QRect>

#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& EmpFormDialog();
const window::DialogResource& StatusCodesDialog();

// The icon arrows of "_StatusCodes" (a vertical scroll bar, which dialog resources do not
// describe): their rectangle in dialog units inside the group box "Displayed Icon".
inline constexpr QRect StatusIconArrowsRect{40, 12, 10, 24};

// Widths of the employee fields the set-up writes.
inline constexpr int EmpNameWidth = 25;
inline constexpr int EmpPhoneWidth = 12;
inline constexpr int EmpPasswordWidth = 12;
// Width of a status description.
inline constexpr int StatusDescWidth = 60;

} // namespace tp::resources
