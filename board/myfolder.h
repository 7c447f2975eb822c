#pragma once
// The watch list's add dialog "Add Employees to your MyFolder ": every employee in a drop-down
// list by name; "Add Employee to MyFolder" hands the chosen one to the status board.
#include <memory>
#include <string>

#include "data/writefailure.h"
#include "platform/window/dialog.h"

namespace tp {
class ListReader;
}
namespace tp::window {
class ComboBox;
}

namespace tp::board {

class EMPEXPLORER;

class MYFOLDERWINDOW_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit MYFOLDERWINDOW_(QWidget* owner);
    window::ComboBox* CBEMPLOYEES() const;

public slots:
    void BUTTON_CANCEL();
};

class MYFOLDERWINDOW : public MYFOLDERWINDOW_ {
    Q_OBJECT
public:
    // Lists every employee (shown by name, valued by id), read in steps from the event loop
    // (listreader.h); nothing is chosen at first.
    explicit MYFOLDERWINDOW(EMPEXPLORER* owner);
    ~MYFOLDERWINDOW() override;
    // The employees are still being read.
    bool filling() const;

public slots:
    // Adds the chosen employee, if any, to the board's watch list, and closes; stays open with its
    // list read again when the chosen employee is no longer the one listed.
    void BUTTON_ADD();

protected:
    void closing() override;

private:
    // Every employee, into the list (what it held before goes).
    void readEmployees();

    EMPEXPLORER* board_;
    std::unique_ptr<ListReader> employees_;
};

// Shown when a watch-list row cannot be appended or locked, with why.
QString watchListLockedText(const data::WriteFailure& refused);
// The box when the watch list's entry to delete is no longer there (another workstation removed
// it, or the user's id changed since the list was read); the list is read again.
QString watchEntryGoneText();

} // namespace tp::board
