#pragma once
// The batch dialog "Change Status for Selected Employees": the sign in/out dialog on no
// employee at all. Its Apply writes no table; it hands the chosen status, return time, return
// date and comment to the status board, which then changes every selected employee.
#include "board/signinform.h"

namespace tp::board {

class EMPEXPLORER;

class MULTIPLESELECTIONWINDOW : public SIGNINFORM {
    Q_OBJECT
public:
    explicit MULTIPLESELECTIONWINDOW(EMPEXPLORER* owner);

public slots:
    // Stores the choice in the board's batch fields (a blank status when none is chosen) and
    // closes; nothing is checked.
    void BUTTON_OK() override;

private:
    EMPEXPLORER* board_;
};

} // namespace tp::board
