#include "calendar/windows.h"

#include "calendar/schedulerbrowser.h"
#include "data/conventions.h"
#include "data/grants.h"
#include "frame/helpers.h"
#include "frame/session.h"
#include "frame/windowmakers.h"
#include "platform/runtime/text.h"

namespace tp::calendar {

bool mayViewCalendarOf(const std::string& ownerId) {
    const LoginSession& session = loginSession();
    const std::string owner = trim(ownerId);
    const std::string viewer = trim(session.CurrentNameId);
    if (!owner.empty() && owner == viewer) return true;
    if (isSuperUser()) return true;
    return data::hasGrant(data::GrantKind::Calendar, owner, viewer);
}

namespace {

// The browser of an employee's calendar, opened only for a user who may view it: every way
// of opening it (the main window's command, the status board) comes here.
QWidget* makeBrowser(const WindowRequest& request) {
    const std::string employee = request.employeeId.empty() ? loginSession().CurrentNameId : request.employeeId;
    if (!mayViewCalendarOf(employee)) {
        ERROR(request.owner,
              QStringLiteral("You do not have authorization to view this employee's Calendar.  If you want access "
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
