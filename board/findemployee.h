#pragma once
// "Find Employee": the status board's list narrowed to the employees whose name begins with
// the typed text, whatever the case and accents of either. The board's next refresh lists its whole view
// again.
#include "platform/window/dialog.h"

namespace tp::window {
class Edit;
}

namespace tp::board {

class EMPEXPLORER;

class FINDEMPLOYEE : public window::DialogWindow {
    Q_OBJECT
public:
    explicit FINDEMPLOYEE(EMPEXPLORER* owner);
    window::Edit* SLELASTNAME() const;

public slots:
    // Rebuilds the board's list for the typed text (trimmed; empty lists the current view) and
    // closes. Also the Enter key.
    void BUTTON_SEARCH();
    void BUTTON_CANCEL();

private:
    EMPEXPLORER* board_;
};

} // namespace tp::board
