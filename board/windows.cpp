/*
 * Registers the window makers of both groups: sign in/out, then the board's.
 */
#include "board/windows.h"

namespace tp::board {

void registerWindows() {
    registerSignInWindows();
    registerBoardWindows();
}

} // namespace tp::board
