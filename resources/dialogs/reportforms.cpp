/*
 * Builds the form resources of the three printed-report windows and registers them at start-up.
 * Each public function fills one DialogResource inside a function-local static that a lambda
 * initialises, and returns a reference to that single object, so every caller sees the same
 * controls. The file-local title helper gives each report's heading a larger font than the
 * dialog's 8-point font. The registered flag at the end calls all three functions during static
 * initialisation; this builds each resource and passes its address to registerDialog.
 */
#include "resources/dialogs/reportforms.h"

namespace tp::resources {

using namespace tp::window;

namespace {

// Makes an ordinary text control through control() and then sets 14-point MS Sans Serif on it.
// This makes each report heading larger than the 8-point text of its dialog.
ControlResource title(int id, const char* name, const QString& caption, QRect rect) {
    ControlResource c = control(id, ControlKind::Text, name, caption, rect);
    c.font = {QStringLiteral("MS Sans Serif"), 14};
    return c;
}

} // namespace

const DialogResource& RptEmpListForm() {
    // The lambda runs only on the first call, and C++ makes that initialisation thread-safe. The
    // object then lives to the end of the program, so the address later passed to registerDialog
    // stays valid.
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_rpt_emplist");
        d.width = 176;
        d.height = 64;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Employee List Report");
        d.controls = {
            title(100, "FIXEDTEXT1", QStringLiteral("Employee List Report"), {8, 6, 160, 16}),
            control(
                101, ControlKind::Text, "FIXEDTEXT2",
                QStringLiteral("To print this report, select the appropriate icon button in the toolbar."),
                {8, 28, 160, 24}),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& RptDeptEmpListForm() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_rpt_DeptEmpList");
        d.width = 253;
        d.height = 112;
        d.font = {QStringLiteral("MS Sans Serif"), 8};
        d.caption = QStringLiteral("Employee List by Department");
        d.controls = {
            title(100, "FIXEDTEXT1", QStringLiteral("Employee List by Department"), {10, 8, 233, 16}),
            control(101, ControlKind::Text, "FIXEDTEXT2", QStringLiteral("Select Department for Report:"),
                    {10, 40, 120, 10}),
            control(102, ControlKind::ComboBox, "CBDEPT", QString(), {10, 52, 160, 80},
                    style::Sorted | style::VScroll),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& RptHistoryLogForm() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_rpt_HistoryLog");
        d.width = 256;
        d.height = 167;
        d.font = {QStringLiteral("MS Sans Serif"), 8};
        d.caption = QStringLiteral("History Log");
        using K = ControlKind;
        // The description label is built on its own because its font has to be set. It still goes
        // into the list between FIXEDTEXT6 and FIXEDTEXT8, which keeps ids 111, 112 and 113 in
        // sequence.
        ControlResource label =
            control(112, K::Text, "FIXEDTEXT7", QStringLiteral("Report Description:"), {10, 26, 100, 10});
        label.font = {QStringLiteral("MS Sans Serif"), 8};
        // The list runs in id order, 100 to 113, not in screen order. The date pickers and combos
        // come first even though the heading, the description and the group box sit above them.
        d.controls = {
            control(100, K::DatePicker, "DDATE1", QString(), {62, 76, 68, 13}),
            control(101, K::DatePicker, "DDATE2", QString(), {178, 76, 62, 13}),
            control(102, K::ComboBox, "CBEMPLOYEE", QString(), {118, 98, 128, 80},
                    style::Sorted | style::VScroll),
            control(103, K::ComboBox, "CBDEPT", QString(), {118, 116, 128, 80},
                    style::Sorted | style::VScroll),
            control(104, K::ComboBox, "CBSTATUSCODES", QString(), {118, 134, 128, 80},
                    style::Sorted | style::VScroll),
            title(105, "FIXEDTEXT1", QStringLiteral("History Log"), {10, 6, 236, 16}),
            control(106, K::Text, "FIXEDTEXT2", QStringLiteral("Select Department for Report:"),
                    {10, 118, 106, 10}),
            control(107, K::Text, "FIXEDTEXT3", QStringLiteral("Starting Date:"), {16, 78, 46, 10}),
            control(108, K::Text, "FIXEDTEXT4", QStringLiteral("Ending Date:"), {134, 78, 44, 10}),
            control(109, K::GroupBox, "GROUPBOX1", QStringLiteral("Select Date Range for History Log report"),
                    {10, 62, 236, 32}),
            control(110, K::Text, "FIXEDTEXT5", QStringLiteral("Select Status Code for Report:"),
                    {10, 136, 106, 10}),
            control(111, K::Text, "FIXEDTEXT6",
                    QStringLiteral("This report prints out the history log of employee status changes."),
                    {10, 38, 236, 20}),
            label,
            control(113, K::Text, "FIXEDTEXT8", QStringLiteral("Select Employee for Report:"),
                    {10, 100, 106, 10}),
        };
        return d;
    }();
    return dialog;
}

// The comma operator runs the three registrations left to right during static initialisation and
// then stores true in the flag.
const bool registered = (registerDialog(&RptEmpListForm()), registerDialog(&RptDeptEmpListForm()),
                         registerDialog(&RptHistoryLogForm()), true);

} // namespace tp::resources
