#include "board/empexplorer.h"
#include "board/windows.h"

namespace tp::board {

// The status board: made and shown for the main window, which keeps it in OWIN until the
// board closes (the board releases itself then).
void registerBoardWindows() {
    registerWindowMaker("EMPEXPLORER", [](const WindowRequest& request) -> QWidget* {
        auto* board = new EMPEXPLORER(request.owner);
        board->show();
        return board;
    });
}

} // namespace tp::board
