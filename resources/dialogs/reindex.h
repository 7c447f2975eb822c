#pragma once
// Dialog resource "_DLGREINDEX": the re-index of all tables, one progress check box per
// group of tables.
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& DlgReindexDialog();

} // namespace tp::resources
