/*
 * Defines the password prompt shown at start: a logo band above one password edit, with Ok and
 * Exit buttons below. The dialog is built once into a function-local static and registered by
 * address at static initialisation.
 */
#include "resources/dialogs/login.h"

namespace tp::resources {

using namespace tp::window;

const DialogResource& LoginScreenDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_LoginScreen");
        d.width = 213;
        d.height = 99;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Login into Tallyport");
        d.icon = QStringLiteral("AAAICON");
        d.helpContext = QStringLiteral("Contents");
        // Designated initializers must name the fields in their declaration order (id, kind, name,
        // text, rect, then image or style, as used here), so new entries must keep that order; any
        // field left out takes its default. The logo fills the top 27 units across the full width
        // of 213.
        d.controls = {
            {.id = 105,
             .kind = ControlKind::Picture,
             .name = QStringLiteral("FIXEDBITMAP1"),
             .rect = {0, 0, 213, 27},
             .image = QStringLiteral("LOGIN_LOGO")},
            {.id = 103,
             .kind = ControlKind::Text,
             .name = QStringLiteral("FIXEDTEXT1"),
             .text = QStringLiteral("Enter your password:"),
             .rect = {19, 51, 74, 12}},
            {.id = 100,
             .kind = ControlKind::Edit,
             .name = QStringLiteral("MPASSWORD"),
             .rect = {99, 50, 67, 12},
             .style = style::Password | style::HScroll | style::Border},
            {.id = 101,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_OK"),
             .text = QStringLiteral("&Ok"),
             .rect = {67, 70, 46, 14},
             .style = style::Default},
            {.id = 102,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_CANCEL"),
             .text = QStringLiteral("&Exit"),
             .rect = {125, 70, 46, 14}},
        };
        return d;
    }();
    return dialog;
}

namespace {
// Found by name once this resource is part of the program.
const bool registered = (registerDialog(&LoginScreenDialog()), true);
} // namespace

} // namespace tp::resources
