#include "booking/windows.h"

#include "booking/purgebookings.h"
#include "booking/resourceexplorer.h"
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

// A new explorer on every press, not modal; the main window keeps no reference to it.
QWidget* resourceExplorer(const WindowRequest& request) {
    auto* explorer = new RESOURCEEXPLORER(request.owner);
    explorer->show();
    return explorer;
}

} // namespace

void registerWindows() {
    registerWindowMaker("RESOURCEEXPLORER", resourceExplorer);
    registerWindowMaker("RESOURCEFORM", resourceForm);
    registerWindowMaker("PURGEBOOKINGS", purgeBookings);
}

} // namespace tp::booking
