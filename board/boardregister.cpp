#include "board/windows.h"

namespace tp::board {

// The status board window.
void registerBoardWindows() {}

} // namespace tp::board
