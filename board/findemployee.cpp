#include "board/findemployee.h"

#include "board/empexplorer.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/boardfinders.h"

namespace tp::board {

FINDEMPLOYEE::FINDEMPLOYEE(EMPEXPLORER* owner)
    : DialogWindow(owner, resources::FindEmployeeDialog()), board_(owner) {
    if (board_) window::useTableCodePage(this, board_->employeesCodePage());
}

window::Edit* FINDEMPLOYEE::SLELASTNAME() const {
    return control<window::Edit>(QStringLiteral("SLELASTNAME"));
}

void FINDEMPLOYEE::BUTTON_SEARCH() {
    // The text is only compared with the start of each stored name.
    if (board_) {
        const std::string text =
            window::tableText(SLELASTNAME()->text(), board_->employeesCodePage(), Trim::Both);
        // The rows on view stay until the employees found are read.
        board_->showEmployeesNamed(text);
    }
    endDialog(1);
}

void FINDEMPLOYEE::BUTTON_CANCEL() {
    endDialog(0);
}

void EMPEXPLORER::MENU_FINDEMPLOYEE() {
    FINDEMPLOYEE dialog(this);
    dialog.SHOW();
}

} // namespace tp::board
