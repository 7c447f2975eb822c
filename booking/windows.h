#pragma once
// The windows of resource booking that the main window opens by class name.
namespace tp::booking {

void registerWindows();

} // namespace tp::booking
