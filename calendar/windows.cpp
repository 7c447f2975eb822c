#include "calendar/windows.h"

#include "calendar/schedulerbrowser.h"
#include "frame/helpers.h"
#include "frame/session.h"
#include "frame/windowmakers.h"

namespace tp::calendar {

namespace {

// The browser of an employee's calendar, opened only for a user who may view it: every way
// of opening it (the main window's command, the status board) comes here. The user's own (no
// employee asked for) is theirs whoever they are now: the window finds them as its first reading
// step, so that its opening touches no file.
QWidget* makeBrowser(const WindowRequest& request) {
    if (!request.employeeId.empty()) {
        const SignedInUser me = signedInUser(request.owner);
        if (!me) return nullptr; // told why, or the table could not be opened
        if (!mayViewCalendarOf(me, request.employeeId)) {
            ERROR(request.owner,
                  QStringLiteral(
                      "You do not have authorization to view this employee's Calendar.  If you want access "
                      "to this Employee's calendar, contact the employee and have them add you to their "
                      "list."));
            return nullptr;
        }
    }
    auto* browser = new SCHEDULERBROWSER(request.owner, request.employeeId);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->show();
    return browser;
}

} // namespace

void registerWindows() {
    registerWindowMaker("SCHEDULERBROWSER", makeBrowser);
}

} // namespace tp::calendar
