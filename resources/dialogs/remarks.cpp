/*
 * Defines the dialog that manages a list of frequently used remarks, and the small editor for a
 * single remark. The list dialog has the list on the left and a column of flat buttons on the
 * right, with an About group that explains the screen. The editor has a multi-line field capped at
 * RemarkWidth and Ok and Cancel buttons. Both dialogs are built once in function-local statics and
 * registered by address at static initialisation.
 */
#include "resources/dialogs/remarks.h"

namespace tp::resources {

using namespace tp::window;

const DialogResource& RemarksAdminDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_RemarksAdmin");
        d.width = 388;
        d.height = 172;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        // Every button shares x 290 and width 88. Add, Edit and Delete stack down from y 20 in
        // steps of 18, and Cancel (y 150 to 164) ends level with the bottom of the list, with
        // Select just above it.
        d.caption = QStringLiteral("Frequently Used Remarks");
        using K = ControlKind;
        // None of the buttons is the default button.
        d.controls = {
            control(100, K::ListBox, "LBREMARKS", QString(), {10, 20, 270, 144},
                    style::VScroll | style::Border),
            control(101, K::PushButton, "BUTTON_ADD", QStringLiteral("Add"), {290, 20, 88, 14}, style::Flat),
            control(102, K::PushButton, "BUTTON_EDIT", QStringLiteral("Edit"), {290, 38, 88, 14},
                    style::Flat),
            control(103, K::PushButton, "BUTTON_DELETE", QStringLiteral("Delete"), {290, 56, 88, 14},
                    style::Flat),
            control(104, K::Text, "FIXEDTEXT1",
                    QStringLiteral("Your frequently used In/Out Remarks (comments):"), {10, 6, 270, 10}),
            control(105, K::PushButton, "BUTTON_EXIT", QStringLiteral("Cancel"), {290, 150, 88, 14},
                    style::Flat),
            control(106, K::PushButton, "BUTTON_SELECT", QStringLiteral("Select"), {290, 132, 88, 14},
                    style::Flat),
            control(
                107, K::Text, "FIXEDTEXT2",
                QStringLiteral("This screen is used to manage your frequently used comments or remarks on "
                               "the Sign In / Out form."),
                {292, 85, 88, 42}),
            control(108, K::GroupBox, "GROUPBOX1", QStringLiteral("About"), {288, 74, 94, 54}),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& EditRemarksDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_EditRemarks");
        d.width = 196;
        d.height = 72;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Remarks");
        using K = ControlKind;
        // Kept apart so its limit can be set before it joins the list. The note text beside the
        // field states its number as a literal and is not built from RemarkWidth, so changing the
        // limit means changing the note as well.
        ControlResource remark = control(100, K::MultiLineEdit, "MREMARKS", QString(), {8, 18, 180, 30},
                                         style::Border | style::VScroll);
        remark.limit = RemarkWidth;
        // Ok is both Flat and Default; no button in the list dialog has the Default style.
        d.controls = {
            remark,
            control(101, K::PushButton, "BUTTON_OK", QStringLiteral("&Ok"), {82, 54, 50, 13},
                    style::Flat | style::Default),
            control(102, K::PushButton, "BUTTON_CANCEL", QStringLiteral("&Cancel"), {138, 54, 50, 13},
                    style::Flat),
            control(103, K::Text, "FIXEDTEXT1", QStringLiteral("Remark:"), {8, 6, 40, 10}),
            control(104, K::Text, "FIXEDTEXT2", QStringLiteral("NOTE:  80 character maximum."),
                    {76, 6, 112, 10}, style::Right),
        };
        return d;
    }();
    return dialog;
}

namespace {
// Found by name once these resources are part of the program.
const bool registered = (registerDialog(&RemarksAdminDialog()), registerDialog(&EditRemarksDialog()), true);
} // namespace

} // namespace tp::resources
