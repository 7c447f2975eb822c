#include "booking/windows.h"

#include "booking/purgebookings.h"
#include "booking/resourceexplorer.h"
#include "booking/resourceform.h"
#include "frame/windowmakers.h"

namespace tp::booking {

namespace {

// A new explorer on every press, not modal; the main window keeps no reference to it.
QWidget* resourceExplorer(const WindowRequest& request) {
    auto* explorer = new RESOURCEEXPLORER(request.owner);
    explorer->show();
    return explorer;
}

} // namespace

void registerWindows() {
    registerWindowMaker("RESOURCEEXPLORER", resourceExplorer);
    registerWindowMaker("RESOURCEFORM", showModalCentred<RESOURCEFORM>);
    registerWindowMaker("PURGEBOOKINGS", showBeside<PURGEBOOKINGS>);
}

} // namespace tp::booking
