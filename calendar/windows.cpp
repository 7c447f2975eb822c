#include "calendar/windows.h"

#include "calendar/schedulerbrowser.h"
#include "frame/helpers.h"
#include "frame/session.h"
#include "frame/windowmakers.h"

namespace tp::calendar {

namespace {

// The browser of an employee's calendar, opened only for a user who may view it: every way
// of opening it (the main window's command, the status board) comes here.
QWidget* makeBrowser(const WindowRequest& request) {
    const std::string employee =
        request.employeeId.empty() ? loginSession().CurrentNameId : request.employeeId;
    if (!mayViewCalendarOf(employee)) {
        ERROR(request.owner,
              QStringLiteral(
                  "You do not have authorization to view this employee's Calendar.  If you want access "
                  "to this Employee's calendar, contact the employee and have them add you to their "
                  "list."));
        return nullptr;
    }
    auto* browser = new SCHEDULERBROWSER(request.owner, employee);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->show();
    return browser;
}

} // namespace

void registerWindows() {
    registerWindowMaker("SCHEDULERBROWSER", makeBrowser);
}

} // namespace tp::calendar
