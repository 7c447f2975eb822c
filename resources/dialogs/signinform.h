#pragma once
// Dialog resource of the sign in/out dialog: "_SignInForm".
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& SignInFormDialog();

// Most characters of the comments box: the width of the employee's comments field.
inline constexpr int SignInCommentsWidth = 250;

} // namespace tp::resources
