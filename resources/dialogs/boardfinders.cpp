/*
 * Defines the status board's watch-list dialog and its employee finder. Each is a static that a
 * lambda builds once on the first call, and both are registered during static initialisation.
 * Every control is given its id, kind, name, caption and rectangle in one call. Only the bold
 * "Select an Employee:" prompt and the magnifier picture need settings that the call does not
 * take.
 */
#include "resources/dialogs/boardfinders.h"

namespace tp::resources {

using namespace tp::window;

const DialogResource& MyFolderWindowDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_myFolderWindow");
        d.width = 266;
        d.height = 160;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Add Employees to your MyFolder ");
        using K = ControlKind;
        ControlResource select =
            control(101, K::Text, "FIXEDTEXT2", QStringLiteral("Select an Employee:"), {14, 62, 120, 10});
        // Bold so the prompt stands out above the employee combo at y 74.
        select.font = {QStringLiteral("MS Sans Serif"), 8, true};
        // Controls are listed by id, not screen order: the frame (104) and the second explanation
        // (105) come after the buttons.
        d.controls = {
            control(100, K::Text, "FIXEDTEXT1",
                    QStringLiteral("This is where you can add employees to your own watch list (MyFolder)."),
                    {14, 14, 238, 18}),
            select,
            control(102, K::PushButton, "BUTTON_ADD", QStringLiteral("Add Employee to MyFolder"),
                    {150, 134, 104, 16}),
            control(103, K::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {94, 134, 50, 16}),
            control(104, K::GroupBox, "GROUPBOX1", QString(), {8, 4, 250, 122}),
            control(
                105, K::Text, "FIXEDTEXT3",
                QStringLiteral("MyFolder allows you to easily group employees together that are not part of "
                               "the same location or department."),
                {14, 34, 238, 24}),
            control(106, K::ComboBox, "CBEMPLOYEES", QString(), {14, 74, 160, 120},
                    style::Sorted | style::VScroll),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& FindEmployeeDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("FindEmployee");
        d.width = 181;
        d.height = 97;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Find Employee");
        using K = ControlKind;
        // The picture's image name is set separately after construction and matches its control
        // name, MAGNIFY.
        ControlResource magnify = control(104, K::Picture, "MAGNIFY", QString(), {10, 18, 20, 20});
        magnify.image = QStringLiteral("MAGNIFY");
        // Search is the only control marked Default; the name edit adds HScroll and ClientEdge.
        d.controls = {
            control(100, K::Edit, "SLELASTNAME", QString(), {40, 56, 130, 12},
                    style::HScroll | style::ClientEdge),
            control(101, K::Text, "FIXEDTEXT1", QStringLiteral("Enter Employee's Name:"), {40, 45, 130, 10}),
            control(102, K::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {66, 77, 50, 14}),
            control(103, K::PushButton, "BUTTON_SEARCH", QStringLiteral("Search"), {122, 77, 50, 14},
                    style::Default),
            magnify,
            control(105, K::GroupBox, "GROUPBOX1", QStringLiteral("Employee Finder:"), {4, 4, 173, 70}),
            control(106, K::Text, "FIXEDTEXT2",
                    QStringLiteral("Enter the beginning part of the employee name you want to find.  Partial "
                                   "name searches are ok."),
                    {40, 16, 132, 26}),
        };
        return d;
    }();
    return dialog;
}

namespace {
// Found by name once these resources are part of the program.
const bool registered =
    (registerDialog(&MyFolderWindowDialog()), registerDialog(&FindEmployeeDialog()), true);
} // namespace

} // namespace tp::resources
