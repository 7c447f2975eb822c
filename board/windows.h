#pragma once
// The windows of the status board that the main window opens by class name.
namespace tp::board {

void registerWindows();

// Each group of windows registers its own makers.
void registerSignInWindows();
void registerBoardWindows();

} // namespace tp::board
