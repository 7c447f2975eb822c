#include "board/multipleselectionwindow.h"

#include <QLabel>

#include "board/empexplorer.h"
#include "data/conventions.h"
#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"

namespace tp::board {

MULTIPLESELECTIONWINDOW::MULTIPLESELECTIONWINDOW(EMPEXPLORER* owner) : SIGNINFORM(owner), board_(owner) {
    setWindowTitle(QStringLiteral("Change Status for Selected Employees"));
    MUSER()->setText(QStringLiteral("Selected Employees"));
    COMBOBOXSTATUS()->clearSelection();
    if (board_) board_->MSSTATUSCODE.assign(1, ' ');
}

void MULTIPLESELECTIONWINDOW::BUTTON_OK() {
    const QVariant chosen = COMBOBOXSTATUS()->value();
    const std::string status = chosen.isValid() ? chosen.toString().toStdString() : std::string();
    if (board_) {
        board_->MSSTATUSCODE = status;
        board_->MSRETURNTIME = timeBoxes().returnTime(status);
        board_->MSRETURNDATE = status == data::StatusIn ? Date() : MDATE()->value();
        board_->MSCOMMENTS = window::tableText(MCOMMENTS()->text(), table::codePageOf(server()), Trim::Both);
    }
    endDialog(1);
}

} // namespace tp::board
