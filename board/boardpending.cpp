// The board's operations that belong to the batch change, the watch list and the employee
// search. Their commands are in the board's command table already; until those dialogs
// exist, choosing them does nothing. Each dialog's own source replaces its operation here.
#include "board/empexplorer.h"

namespace tp::board {

void EMPEXPLORER::MENU_FINDEMPLOYEE() {}
void EMPEXPLORER::MSPOPUPMENUSIGNIN() {}
void EMPEXPLORER::MSPOPUPMENUSIGNOUT() {}
void EMPEXPLORER::MSPOPUPCHANGESTATUSWINDOW() {}
void EMPEXPLORER::MYFOLDER_ADDEMPLOYEEWINDOW() {}
void EMPEXPLORER::MYFOLDER_DELETEEMPLOYEE() {}

} // namespace tp::board
