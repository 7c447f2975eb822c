#include "frame/exitdialog.h"

#include "frame/statuscodes.h"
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
    // Asked while the program starts, before it has read the status codes (a close during the
    // opening of the data folder): they are read now, so that the dialog offers them.
    if (StatusCodeTable().empty()) POPULATESTATUSCODES();
    // The sign in/out dialog is modal: SIGNIN returns once it has closed, whatever the user
    // did there, and the program then ends.
    if (auto* calls = dynamic_cast<MainWindowCalls*>(owner())) calls->SIGNIN();
    answer(true);
    endDialog(1);
}

} // namespace tp
