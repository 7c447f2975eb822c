#include "board/windows.h"

#include "board/remarks.h"
#include "board/signinform.h"
#include "data/tables.h"
#include "frame/startupcheck.h"
#include "frame/windowmakers.h"

namespace tp::board {

// The sign in/out dialog and the saved remarks. Each is made anew for every request and runs
// modally over the request's owner; the maker returns once it has closed and is gone, so that
// its tables are closed at once.
void registerSignInWindows() {
    // The main window's Sign In/Out command: the logged-in user's own row. The status board
    // asks for the employee of its selected row.
    registerWindowMaker("SIGNINFORM", [](const WindowRequest& request) -> QWidget* {
        std::unique_ptr<data::EMPSERVER> employees;
        std::unique_ptr<data::MESSAGESERVER> messages;
        if (request.opened) {
            employees = request.opened->take<data::EMPSERVER>("EMPSERVER");
            messages = request.opened->take<data::MESSAGESERVER>("MESSAGESERVER");
        }
        SIGNINFORM dialog(request.owner, std::move(employees), std::move(messages));
        if (request.employeeId.empty()) {
            // Not the user's row any more, or not one that can be told apart: said, and no dialog
            // that would write someone else's. Nor one without the employee table (another
            // program held it alone past the wait, as said): the next Sign In/Out opens it again.
            if (dialog.LOGINNAME().ownRowLost() || !dialog.server().isOpen()) return nullptr;
        } else {
            dialog.FROMEXPLORER(true);
            // A row whose employee is gone gets its notice and no empty dialog; the board
            // drops the row.
            if (!dialog.EDITFROMLISTVIEW(request.employeeId, request.employeeName).hasEmployee()) {
                if (auto* board = dynamic_cast<RefreshableWindow*>(request.owner)) board->REFRESH();
                return nullptr;
            }
        }
        dialog.SHOW();
        return nullptr;
    });
    // The user's remarks; a picked one goes to the owner when it takes remarks.
    registerWindowMaker("REMARKSADMIN", [](const WindowRequest& request) -> QWidget* {
        REMARKSADMIN dialog(request.owner);
        dialog.SHOW();
        return nullptr;
    });
    // A new remark of the logged-in user, on a remarks table of its own.
    registerWindowMaker("EDITREMARKS", [](const WindowRequest& request) -> QWidget* {
        data::REMARKS remarks;
        {
            EDITREMARKS dialog(request.owner, {&remarks, 0, QString()});
            dialog.setAdding(true);
            dialog.SHOW();
        }
        (void)remarks.CLOSE(); // the editor committed its change and looked at it
        return nullptr;
    });
}

} // namespace tp::board
