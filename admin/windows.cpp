#include "admin/windows.h"

#include "admin/empsetup.h"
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

} // namespace

void registerWindows() {
    registerWindowMaker("EMPSETUP", modal<EMPSETUP>);
    registerWindowMaker("STATUSCODESSETUP", modal<STATUSCODESSETUP>);
}

} // namespace tp::admin
