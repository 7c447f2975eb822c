#include "booking/windows.h"

#include "booking/purgebookings.h"
#include "booking/resourceform.h"
#include "frame/windowmakers.h"

namespace tp::booking {

namespace {

// The resource administration runs modally, centred; returns once it has closed.
QWidget* resourceForm(const WindowRequest& request) {
    RESOURCEFORM form(request.owner);
    if (!form.isClosed()) {
        form.centerOnScreen();
        form.SHOW();
    }
    return nullptr;
}

// The purge stays open beside the main window.
QWidget* purgeBookings(const WindowRequest& request) {
    auto* window = new PURGEBOOKINGS(request.owner);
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
    registerWindowMaker("RESOURCEFORM", resourceForm);
    registerWindowMaker("PURGEBOOKINGS", purgeBookings);
}

} // namespace tp::booking
