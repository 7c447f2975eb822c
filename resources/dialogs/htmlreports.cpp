/*
 * Defines the four HTML report dialogs from one shared layout. Each has a list of items on the
 * left and, on the right, a description group, a report-options group and the Run Report and
 * Cancel buttons. Each accessor builds its dialog once in a local static. The helper dialog()
 * makes the frame and shared() makes the controls; the dialog height is passed to both so the
 * buttons and the list's bottom edge follow the bottom of the box. The future-calendar report then
 * appends date labels and pickers inside a taller options group, and all four dialogs are
 * registered by address at static initialisation.
 */
#include "resources/dialogs/htmlreports.h"

namespace tp::resources {

using namespace tp::window;

namespace {

// The controls every report dialog has: the list on the left, the description and the
// options on the right, the two buttons at the bottom right. `height` is the dialog's;
// `optionsHeight` the height of the options group (the future-calendar report puts its
// dates in it too).
std::vector<ControlResource> shared(int height, const char* listName, const char* description,
                                    int optionsHeight, bool selectButtons) {
    using K = ControlKind;
    // With select buttons the list stops 27 units above the bottom edge to leave room for them;
    // without them it stops 8 units above. For example, height 190 gives 163, so the list spans y
    // 7 to 163 and the buttons at y 168 end at 183.
    const int listBottom = selectButtons ? height - 27 : height - 8;
    // Ids 100 to 107 are taken here and 108 and 109 by the select buttons, so any control a caller
    // appends needs an id of 110 or above.
    std::vector<ControlResource> c = {
        control(100, K::CheckBox, "CBLINE", QStringLiteral("Include separator lines"), {142, 88, 120, 10}),
        control(101, K::PushButton, "BUTTON_PRINT", QStringLiteral("Run Report"), {142, height - 22, 58, 15},
                style::Default),
        control(102, K::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {205, height - 22, 58, 15}),
        control(103, K::GroupBox, "GROUPBOX1", QStringLiteral("Report Description"), {136, 4, 130, 56}),
        control(104, K::Text, "FIXEDTEXT3", QStringLiteral("Report Style:"), {142, 76, 60, 9}),
        control(105, K::Text, "FIXEDTEXT2", QString::fromLatin1(description), {142, 15, 118, 42}),
        control(106, K::GroupBox, "GROUPBOX2", QStringLiteral("Report Options"),
                {136, 64, 130, optionsHeight}),
        control(107, K::ListView, "", QString(), {7, 7, 122, listBottom - 7}, style::Border),
    };
    // The list view is the last element of the initializer, so back() returns it. This must run
    // before the select buttons are pushed, or the name would land on a button.
    c.back().name = QString::fromLatin1(listName);
    if (selectButtons) {
        c.push_back(control(108, K::PushButton, "BUTTON_SELECTALL", QStringLiteral("Select All"),
                            {7, height - 22, 58, 15}));
        c.push_back(control(109, K::PushButton, "BUTTON_DESELECTALL", QStringLiteral("Deselect All"),
                            {71, height - 22, 58, 15}));
    }
    return c;
}

// Only the name, size, font and caption are set; every other field keeps DialogResource's default.
DialogResource dialog(const char* name, const char* caption, int width, int height) {
    DialogResource d;
    d.name = QString::fromLatin1(name);
    d.width = width;
    d.height = height;
    d.font = {QStringLiteral("MS Shell Dlg"), 8};
    d.caption = QString::fromLatin1(caption);
    return d;
}

} // namespace

const DialogResource& RptStatusByEmployeeDialog() {
    static const DialogResource d = [] {
        DialogResource r = dialog("_rptStatusByEmployee", "Status Report by Employee", 272, 190);
        // The height passed to shared must match the dialog's own height, or the buttons and the
        // list's bottom edge are laid out against a different edge.
        r.controls = shared(190, "LVEMPLOYEES",
                            "This HTML report displays the current employee's status whereabouts for the "
                            "selected employees.",
                            40, true);
        return r;
    }();
    return d;
}

const DialogResource& RptStatusByGroupDialog() {
    static const DialogResource d = [] {
        DialogResource r = dialog("_rptStatusByGroup", "Status Report by Departments", 275, 146);
        r.controls = shared(146, "LVGROUPS",
                            "This HTML report displays the current employee's status whereabouts for the "
                            "selected departments.",
                            40, false);
        return r;
    }();
    return d;
}

const DialogResource& RptStatusByStatusCodeDialog() {
    static const DialogResource d = [] {
        DialogResource r = dialog("_rptStatusByStatusCode", "Status Report by Status Code", 276, 145);
        r.controls = shared(145, "LVSTATUSCODES",
                            "This HTML report displays the current employee's status whereabouts for the "
                            "selected groups.",
                            40, false);
        return r;
    }();
    return d;
}

const DialogResource& RptFutureCalendarByEmployeeDialog() {
    static const DialogResource d = [] {
        using K = ControlKind;
        DialogResource r =
            dialog("_rptFutureCalendarByEmployee", "Future Calendar Report by Employee", 272, 189);
        // An options height of 92 stretches the group from y 64 to 156, so the date rows at y 106
        // and 124, each 13 tall and ending at 137, fall inside it. The default of 40 ends the
        // group at 104, just below the separator check box at 88.
        r.controls = shared(189, "LVEMPLOYEES",
                            "This HTML report displays the employee's future calendar events for the "
                            "selected employees.",
                            92, true);
        // Ids 110 to 113 follow the 108 and 109 that shared adds, since selectButtons is true
        // here.
        r.controls.push_back(
            control(110, K::Text, "FIXEDTEXT4", QStringLiteral("Start Date:"), {142, 108, 44, 9}));
        r.controls.push_back(
            control(111, K::Text, "FIXEDTEXT5", QStringLiteral("End Date:"), {142, 126, 44, 9}));
        r.controls.push_back(control(112, K::DatePicker, "MSTARTDATE", QString(), {188, 106, 70, 13}));
        r.controls.push_back(control(113, K::DatePicker, "MENDDATE", QString(), {188, 124, 70, 13}));
        return r;
    }();
    return d;
}

// The comma operator evaluates the calls left to right; the trailing true only gives the constant
// its value.
const bool registered =
    (registerDialog(&RptStatusByEmployeeDialog()), registerDialog(&RptStatusByGroupDialog()),
     registerDialog(&RptStatusByStatusCodeDialog()), registerDialog(&RptFutureCalendarByEmployeeDialog()),
     true);

} // namespace tp::resources
