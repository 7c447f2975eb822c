#include "board/windows.h"

namespace tp::board {

// The sign in/out dialog and the saved remarks.
void registerSignInWindows() {}

} // namespace tp::board
