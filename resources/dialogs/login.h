#pragma once
// Dialog resource "_LoginScreen": the password prompt shown at start.
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& LoginScreenDialog();

} // namespace tp::resources
