#include "messages/windows.h"

#include "data/tables.h"
#include "frame/windowmakers.h"
#include "messages/messageform.h"

namespace tp::messages {

namespace {

// A new message for the request's employee, on a message table of its own that is closed
// once the form has closed.
QWidget* makeMessageForm(const WindowRequest& request) {
    if (request.employeeId.empty()) return nullptr;
    data::MESSAGESERVER messages;
    {
        MESSAGEFORM form(request.owner, messages);
        form.ADDMESSAGE(request.employeeId);
        form.SHOW();
    }
    messages.CLOSE();
    return nullptr;
}

} // namespace

void registerWindows() {
    registerWindowMaker("MESSAGEFORM", makeMessageForm);
}

} // namespace tp::messages
