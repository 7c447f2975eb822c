#include "messages/windows.h"

#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/session.h"
#include "frame/windowmakers.h"
#include "messages/accesslist.h"
#include "messages/messageform.h"
#include "messages/mexplorer.h"

namespace tp::messages {

namespace {

// A new message for the request's employee, on a message table of its own that is closed
// once the form has closed.
QWidget* makeMessageForm(const WindowRequest& request) {
    if (request.employeeId.empty()) return nullptr;
    data::MESSAGESERVER messages;
    {
        MESSAGEFORM form(request.owner, messages);
        form.ADDMESSAGE(request.employeeId, request.employeeName);
        form.SHOW();
    }
    (void)messages.CLOSE(); // the form committed its change and looked at it
    return nullptr;
}

// The explorer of an employee's messages, opened only for a user who may read them: every
// way of opening it (the main window, the status board, the sign in/out dialog) comes here.
// The user's own (no employee asked for) are theirs whoever they are now: the window finds them
// as its first reading step, so that its opening touches no file.
QWidget* makeExplorer(const WindowRequest& request) {
    std::string viewer;
    if (!request.employeeId.empty()) {
        const SignedInUser me = signedInUser(request.owner);
        if (!me) return nullptr; // told why, or the table could not be opened
        if (!mayReadMessagesOf(me, request.employeeId)) {
            ERROR(request.owner,
                  QStringLiteral("You don't have access to read this employee's phone messages."));
            return nullptr;
        }
        viewer = me.nameId;
    }
    auto* explorer = new MEXPLORER(request.owner, request.employeeId, viewer);
    explorer->setAttribute(Qt::WA_DeleteOnClose);
    explorer->show();
    return explorer;
}

// The access-list dialogs are modal; the main window asks for them centred, over itself.
template <class Dialog> QWidget* showModal(const WindowRequest& request) {
    Dialog dialog(request.owner);
    if (request.showState == window::ShowState::Centered) placeOverOpener(dialog, request);
    dialog.SHOW();
    return nullptr;
}

} // namespace

void registerWindows() {
    registerWindowMaker("MESSAGEFORM", makeMessageForm);
    registerWindowMaker("MEXPLORER", makeExplorer);
    registerWindowMaker("MSGUSERACCESS", showModal<MSGUSERACCESS>);
    registerWindowMaker("MSGYOURACCESSLIST", showModal<MSGYOURACCESSLIST>);
    // The calendar's access lists are the same mechanism on the calendar's grant table.
    registerWindowMaker("CALENDARUSERS", showModal<CALENDARUSERS>);
    registerWindowMaker("YOURACCESSLIST", showModal<YOURACCESSLIST>);
}

} // namespace tp::messages
