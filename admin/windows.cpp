#include "admin/windows.h"

#include "admin/companysetup.h"
#include "admin/deptsetup.h"
#include "admin/empsetup.h"
#include "admin/purgehistory.h"
#include "admin/statuscodessetup.h"
#include "frame/windowmakers.h"

namespace tp::admin {

namespace {

// A modal set-up window on the request's owner; returns once it has closed.
template <class Dialog> QWidget* modal(const WindowRequest& request) {
    Dialog dialog(request.owner);
    if (!dialog.isClosed()) {
        dialog.centerOnScreen();
        dialog.SHOW();
    }
    return nullptr;
}

// The history purge stays open beside the main window.
QWidget* purgeHistory(const WindowRequest& request) {
    auto* window = new PURGE_HISTORY(request.owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (window->isClosed()) {
        window->deleteLater();
        return nullptr;
    }
    window->SHOW(request.showState.value_or(window::ShowState::Normal));
    return window;
}

} // namespace

void registerWindows() {
    registerWindowMaker("COMPANYSETUP", modal<COMPANYSETUP>);
    registerWindowMaker("DEPTSETUP", modal<DEPTSETUP>);
    registerWindowMaker("PURGE_HISTORY", purgeHistory);
    registerWindowMaker("EMPSETUP", modal<EMPSETUP>);
    registerWindowMaker("STATUSCODESSETUP", modal<STATUSCODESSETUP>);
}

} // namespace tp::admin
