#include "resources/dialogs/adminoptions.h"

namespace tp::resources {

using namespace tp::window;

namespace {

ControlResource text(int id, const char* name, const QString& caption, QRect rect) {
    return control(id, ControlKind::Text, name, caption, rect);
}

DialogResource dialog(const char* name, const char* caption, int width, int height,
                      const char* face = "MS Shell Dlg") {
    DialogResource d;
    d.name = QString::fromLatin1(name);
    d.caption = QString::fromLatin1(caption);
    d.width = width;
    d.height = height;
    d.font = {QString::fromLatin1(face), 8};
    return d;
}

} // namespace

const DialogResource& CompanySetupDialog() {
    static const DialogResource d = [] {
        DialogResource d = dialog("COMPANYSETUP", "Company Set-up", 260, 122);
        d.icon = QStringLiteral("DETECTIVEICON");
        ControlResource company =
            control(100, ControlKind::Edit, "SLECOMPANYNAME", {}, {46, 9, 205, 12}, style::Border);
        d.controls = {
            company,
            control(102, ControlKind::CheckBox, "CBFUTURECALENDAR",
                    QStringLiteral(" Allow users to add future calendar events"), {10, 30, 240, 10}),
            control(103, ControlKind::CheckBox, "CBHISTORY",
                    QStringLiteral(" Record all employee status changes into the History File"),
                    {10, 58, 240, 10}),
            control(104, ControlKind::CheckBox, "CBAUTOCLOSE",
                    QStringLiteral(" Remind employees to change status if they attempt to close"),
                    {10, 72, 240, 10}),
            control(105, ControlKind::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"),
                    {196, 101, 55, 14}),
            control(106, ControlKind::PushButton, "BUTTON_APPLY", QStringLiteral("Apply"), {136, 101, 55, 14},
                    style::Default),
            text(107, "FIXEDTEXT1", QStringLiteral("Company:"), {10, 11, 34, 8}),
            text(109, "FIXEDTEXT3", QStringLiteral("or log off the computer before exiting Tallyport"),
                 {22, 83, 220, 8}),
            control(110, ControlKind::CheckBox, "CBRESOURCES",
                    QStringLiteral(" Allow users to Book Resources"), {10, 44, 240, 10}),
        };
        return d;
    }();
    return d;
}

const DialogResource& DeptFormDialog() {
    static const DialogResource d = [] {
        DialogResource d = dialog("_DEPTFORM", "Department Set-up", 300, 200);
        d.icon = QStringLiteral("XPGROUP");
        d.controls = {
            // Not sorted by the box itself: the window orders the departments, case ignored.
            control(100, ControlKind::ListBox, "LBDEPT", {}, {7, 18, 138, 175},
                    style::Border | style::VScroll),
            control(101, ControlKind::ListBox, "LBEMPLOYEES", {}, {155, 18, 138, 175},
                    style::Border | style::VScroll | style::Sorted),
            text(102, "FIXEDTEXT1", QStringLiteral("Departments"), {7, 7, 138, 8}),
            text(103, "TXTEMPLOYEES", QStringLiteral("Employees in Department"), {155, 7, 138, 8}),
        };
        return d;
    }();
    return d;
}

const DialogResource& EditDeptDialog() {
    static const DialogResource d = [] {
        DialogResource d = dialog("_EDITDEPT", "Edit Department", 200, 62);
        d.icon = QStringLiteral("XPGROUP");
        ControlResource name = control(100, ControlKind::Edit, "MDEPT", {}, {50, 12, 140, 12}, style::Border);
        name.picture = QStringLiteral("!") + QString(28, QLatin1Char('X'));
        name.limit = 29;
        d.controls = {
            name,
            control(101, ControlKind::PushButton, "BUTTON_OK", QStringLiteral("&Ok"), {74, 38, 55, 14},
                    style::Default),
            control(102, ControlKind::PushButton, "BUTTON_CANCEL", QStringLiteral("&Cancel"),
                    {135, 38, 55, 14}),
            text(103, "FIXEDTEXT1", QStringLiteral("Department:"), {8, 14, 40, 8}),
        };
        return d;
    }();
    return d;
}

const DialogResource& PurgeHistoryDialog() {
    static const DialogResource d = [] {
        DialogResource d = dialog("_PURGEHISTORY", "Purge History Log", 290, 176, "MS Sans Serif");
        ControlResource prompt = text(
            107, "FIXEDTEXT8", QStringLiteral("Enter Cut-off date for purging records:"), {10, 126, 150, 8});
        prompt.font = {QStringLiteral("MS Sans Serif"), 8, true};
        // The purge refuses an empty cut-off date with its own message.
        ControlResource cutoff =
            control(111, ControlKind::DatePicker, "CUTOFFDATE", {}, {162, 124, 70, 12}, style::AllowEmpty);
        d.controls = {
            text(
                100, "FIXEDTEXT1",
                QStringLiteral("This routine is for deleting old records in the History Log file.  When the"),
                {10, 8, 275, 8}),
            text(
                101, "FIXEDTEXT2",
                QStringLiteral("older records are deleted, they are no longer available for the History Log"),
                {10, 17, 275, 8}),
            text(102, "FIXEDTEXT3",
                 QStringLiteral("report.  The benefit of purging records will be faster History Log reports"),
                 {10, 26, 275, 8}),
            text(103, "FIXEDTEXT4",
                 QStringLiteral("To delete older history log records, please enter the cut-off date below."),
                 {10, 52, 275, 8}),
            text(104, "FIXEDTEXT5",
                 QStringLiteral("Records will be deleted that are dated prior to the cut-off date."),
                 {10, 68, 275, 8}),
            text(105, "FIXEDTEXT6",
                 QStringLiteral("EXAMPLE:  A cut-off date of 1/1/99 will remove all records dated "),
                 {10, 84, 275, 8}),
            text(106, "FIXEDTEXT7", QStringLiteral("up to 12/31/98."), {10, 93, 275, 8}),
            prompt,
            control(108, ControlKind::PushButton, "BUTTON_PURGE", QStringLiteral("Purge History"),
                    {160, 152, 60, 14}),
            control(109, ControlKind::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"),
                    {225, 152, 55, 14}),
            text(110, "FIXEDTEXT9", QStringLiteral("since the History Log file will contain fewer records."),
                 {10, 35, 275, 8}),
            cutoff,
        };
        return d;
    }();
    return d;
}

namespace {
const bool registered = (registerDialog(&CompanySetupDialog()), registerDialog(&DeptFormDialog()),
                         registerDialog(&EditDeptDialog()), registerDialog(&PurgeHistoryDialog()), true);
} // namespace

} // namespace tp::resources
