#include "frame/windows.h"

#include "frame/exitdialog.h"
#include "frame/helpdialogs.h"
#include "frame/preferences.h"
#include "frame/windowmakers.h"

namespace tp {

namespace {

template <class Dialog> WindowMaker modalMaker(bool centred = false) {
    return [centred](const WindowRequest& request) -> QWidget* {
        Dialog dialog(request.owner);
        if (centred) placeOverOpener(dialog, request);
        dialog.SHOW();
        return nullptr;
    };
}

} // namespace

void registerFrameWindows() {
    // The preferences are asked for in the centred show state (over the main window); the dialog
    // is modal all the same.
    registerWindowMaker("USERSETTINGS", modalMaker<USERSETTINGS>(true));
    registerWindowMaker("EXITTALLYPORT", modalMaker<EXITTALLYPORT>());
    registerWindowMaker("HELPONLINE", modalMaker<HELPONLINE>());
    registerWindowMaker("HELPABOUT", modalMaker<HELPABOUT>());
}

} // namespace tp
