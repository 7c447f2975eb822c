#include "frame/exitdialog.h"

#include "frame/windowmakers.h"
#include "resources/dialogs/exittallyport.h"

namespace tp {

// Centred on the screen, as its resource places it.
EXITTALLYPORT_::EXITTALLYPORT_(QWidget* owner) : DialogWindow(owner, resources::ExitTallyportDialog()) {}

EXITTALLYPORT::EXITTALLYPORT(QWidget* owner) : EXITTALLYPORT_(owner) {}

void EXITTALLYPORT::answer(bool okToExit) {
    if (auto* calls = dynamic_cast<MainWindowCalls*>(owner())) calls->OKTOEXIT(okToExit);
}

void EXITTALLYPORT::BUTTON_YES() {
    answer(true);
    endDialog(1);
}

void EXITTALLYPORT::BUTTON_NO() {
    answer(false);
    endDialog(0);
}

void EXITTALLYPORT::BUTTON_CHANGESTATUS() {
    // The sign in/out dialog is modal: SIGNIN returns once it has closed, whatever the user
    // did there, and the program then ends.
    if (auto* calls = dynamic_cast<MainWindowCalls*>(owner())) calls->SIGNIN();
    answer(true);
    endDialog(1);
}

} // namespace tp
