#pragma once
// The exit question "Exit Tallyport" that the main window asks before it closes: "Yes" lets
// it close, "No" keeps it open, "Change my status" opens the sign in/out dialog first and then
// lets it close. The answer is written into the owner (MainWindowCalls::OKTOEXIT); the close
// box leaves the owner's answer as it was.
#include "platform/window/dialog.h"

namespace tp {

// The layout half: the controls of dialog resource "ExitTallyport".
class EXITTALLYPORT_ : public window::DialogWindow {
    Q_OBJECT
public:
    explicit EXITTALLYPORT_(QWidget* owner);
};

class EXITTALLYPORT : public EXITTALLYPORT_ {
    Q_OBJECT
public:
    // `owner` is the main window; an owner without the main window's calls gets no answer.
    explicit EXITTALLYPORT(QWidget* owner);

public slots:
    void BUTTON_YES();
    void BUTTON_NO();
    void BUTTON_CHANGESTATUS();

private:
    void answer(bool okToExit);
};

} // namespace tp
