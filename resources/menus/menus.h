#pragma once
// The program's menu and accelerator resources, registered by name with the window library.
#include "platform/window/menu.h"

#include <vector>

namespace tp::resources {

// Every menu resource, in the order they are registered.
const std::vector<const tp::window::MenuData*>& menuResources();
// Every accelerator resource.
const std::vector<const tp::window::AcceleratorData*>& acceleratorResources();

// Registers all of them by name. Runs by itself at start; calling it again does nothing.
void registerMenuResources();

} // namespace tp::resources
