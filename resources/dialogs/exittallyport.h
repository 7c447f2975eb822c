#pragma once
// Dialog resources of the exit question and the two help dialogs.
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& ExitTallyportDialog(); // "ExitTallyport"
const window::DialogResource& HelpOnlineDialog();    // "HelpOnline"
const window::DialogResource& HelpAboutDialog();     // "HelpAbout"

} // namespace tp::resources
