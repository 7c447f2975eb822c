/*
 * Builds the two administrator set-up dialogs, employees and status codes. Each is a
 * function-local static that a lambda fills on the first call, so every later call returns the
 * same object. File-local helpers put the shared settings on each control: edits and drop-downs
 * always start disabled, radio buttons get a bold font and a stored value, and group frames get
 * bold captions. At the end, a namespace-scope flag calls both accessors during static
 * initialisation and passes each dialog to registerDialog.
 */
#include "resources/dialogs/adminsetup.h"

namespace tp::resources {

using namespace tp::window;

namespace {

// Labels get an empty control name, so only their id and caption tell them apart.
ControlResource label(int id, const QString& text, QRect rect) {
    return control(id, ControlKind::Text, "", text, rect);
}

// Border and Disabled are always ORed onto the caller's styles, so no edit built here starts
// enabled or borderless. The picture is optional; the employee edits pass one as long as their
// limit, for example 25 characters for the name.
ControlResource edit(int id, const char* name, QRect rect, int limit, const QString& picture = {},
                     unsigned styles = 0) {
    ControlResource c =
        control(id, ControlKind::Edit, name, {}, rect, styles | style::Border | style::Disabled);
    c.limit = limit;
    c.picture = picture;
    return c;
}

// As with edits, Disabled is always added to the styles the caller passes, here Sorted for the
// department and minute lists.
ControlResource dropDown(int id, const char* name, QRect rect, unsigned styles = 0) {
    return control(id, ControlKind::ComboBox, name, {}, rect, styles | style::Disabled);
}

// Radio buttons start disabled with a bold 8-point font; value holds the string kept for that
// choice, "1" to "3" for the security levels.
ControlResource boldRadio(int id, const char* name, const QString& text, QRect rect, const char* value) {
    ControlResource c = control(id, ControlKind::RadioButton, name, text, rect, style::Disabled);
    c.value = QString::fromLatin1(value);
    c.font = {QStringLiteral("Microsoft Sans Serif"), 8, true};
    return c;
}

// Group frames carry names: the builder puts a frame behind its controls by its name.
ControlResource boldGroup(int id, ControlKind kind, const char* name, const QString& text, QRect rect) {
    // Unlike the radio helper, no style is added, so the frame keeps what control gives it and
    // only the font changes.
    ControlResource c = control(id, kind, name, text, rect);
    c.font = {QStringLiteral("MS Sans Serif"), 8, true};
    return c;
}

} // namespace

// Employee dialog, 375 by 263: the sorted employee list runs down the left, and the information,
// message-interval and security-level frames sit to its right.
const DialogResource& EmpFormDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_EmpForm");
        d.width = 375;
        d.height = 263;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Employee Setup");
        d.icon = QStringLiteral("XPUSERS");
        d.helpContext = QStringLiteral("Employee setup");
        ControlResource list = control(100, ControlKind::ListBox, "LBEMP", {}, {7, 16, 110, 240},
                                       style::Sorted | style::Border | style::VScroll);
        // Ids run from 100 to 126 in list order. Long notes are split over stacked labels: 121
        // ends at y 186 (169 + 17), where 126 continues it, and 124 ends at y 227 (210 + 17),
        // where 125 follows, so moving one label means moving its partner. The password edit adds
        // Password, UpperCase and Hidden to the Border and Disabled that edit supplies, and Save
        // and Cancel start hidden.
        d.controls = {
            list,
            edit(101, "MNAME", {190, 17, 130, 12}, EmpNameWidth, QString(EmpNameWidth, QLatin1Char('X'))),
            dropDown(102, "LBDEPARTMENT", {190, 32, 130, 100}, style::Sorted),
            edit(103, "MPHONE", {190, 47, 80, 12}, EmpPhoneWidth, QString(EmpPhoneWidth, QLatin1Char('X'))),
            edit(104, "MPASSWORD", {190, 62, 80, 12}, EmpPasswordWidth,
                 QString(EmpPasswordWidth, QLatin1Char('!')),
                 style::Password | style::UpperCase | style::Hidden),
            control(105, ControlKind::RadioGroup, "RBGSECURITY", QStringLiteral("Security Level"),
                    {125, 132, 243, 106}),
            dropDown(106, "CBMINUTES", {240, 97, 28, 100}, style::Sorted),
            control(107, ControlKind::PushButton, "BUTTON_SAVE", QStringLiteral("Save"), {250, 243, 55, 14},
                    style::Hidden),
            control(108, ControlKind::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"),
                    {312, 243, 55, 14}, style::Hidden),
            label(109, QStringLiteral("Employees"), {7, 6, 60, 8}),
            label(110, QStringLiteral("Name:"), {132, 19, 52, 8}),
            label(111, QStringLiteral("Department:"), {132, 34, 52, 8}),
            label(112, QStringLiteral("Phone Number:"), {132, 49, 56, 8}),
            control(113, ControlKind::GroupBox, "GBEMPLOYEE", QStringLiteral("Employee Information"),
                    {125, 5, 243, 77}),
            label(114, QStringLiteral("Password:"), {132, 64, 52, 8}),
            label(115, QStringLiteral("Check for new messages every"), {132, 99, 105, 8}),
            label(116, QStringLiteral("minute(s)."), {272, 99, 40, 8}),
            control(117, ControlKind::GroupBox, "GBINTERVAL", {}, {125, 86, 243, 42}),
            label(118, QStringLiteral("NOTE:  If set to '0' minute(s), then user will not be notified"),
                  {132, 111, 230, 8}),
            label(119, QStringLiteral("of new messages."), {132, 119, 230, 8}),
            boldRadio(120, "RBLEVEL1", QStringLiteral("Level 1 - Super User (No Limitations)"),
                      {132, 144, 230, 10}, "1"),
            label(121,
                  QStringLiteral("These users can modify other user's in/out status, read other employee's "
                                 "unread phone messages, NO access to"),
                  {144, 169, 220, 17}),
            boldRadio(122, "RBLEVEL2", QStringLiteral("Level 2 - Manager / Receptionist"),
                      {132, 157, 230, 10}, "2"),
            boldRadio(123, "RBLEVEL3", QStringLiteral("Level 3 - Employee"), {132, 199, 230, 10}, "3"),
            label(124,
                  QStringLiteral("These users can read, but not modify other user's in/out status.  They do "
                                 "not have access to other user's phone"),
                  {144, 210, 220, 17}),
            label(125, QStringLiteral("messages or any Administration screens."), {144, 227, 220, 8}),
            label(126, QStringLiteral("Administration File Management screens"), {144, 186, 220, 8}),
        };
        return d;
    }();
    return dialog;
}

// Status code dialog: a list of descriptions on the left, and on the right the description edit,
// the icon picker and a radio group for how the expected return time is given.
const DialogResource& StatusCodesDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_StatusCodes");
        d.width = 400;
        d.height = 229;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Status Code Setup");
        d.icon = QStringLiteral("DETECTIVEICON");
        ControlResource list = control(100, ControlKind::ListBox, "LISTBOXSTATUS", {}, {14, 18, 156, 200},
                                       style::Border | style::VScroll);
        // Fixed-pitch font, set after the control call, which is given no font.
        list.font = {QStringLiteral("Courier New"), 9};
        // The icon button is 24 by 24 at x 192, y 52. StatusIconArrowsRect is relative to the
        // "Displayed Icon" frame at 185, 40, so the arrows land at x 225, y 52 (185 + 40, 40 +
        // 12). They are the same height as the button and sit between it (ending at 216) and the
        // hint label at 238.
        ControlResource icon = control(102, ControlKind::PushButton, "BUTTON_ICON", {}, {192, 52, 24, 24});
        // MSTATUS goes through edit, so it is bordered, disabled and limited to StatusDescWidth
        // (60) characters, with no picture.
        d.controls = {
            list,
            edit(101, "MSTATUS", {192, 17, 194, 12}, StatusDescWidth),
            icon,
            control(104, ControlKind::RadioButton, "RBSPECIFIC", QStringLiteral("Specific Time"),
                    {192, 112, 68, 10}, style::Disabled),
            dropDown(105, "CBHR", {264, 111, 28, 120}),
            dropDown(106, "CBMIN", {295, 111, 28, 120}),
            dropDown(107, "CBAMPM", {326, 111, 34, 60}),
            control(108, ControlKind::RadioButton, "RBCALCULATED", QStringLiteral("Calculated Time"),
                    {192, 128, 68, 10}, style::Disabled),
            dropDown(109, "CBCALCTIME", {264, 127, 90, 120}),
            dropDown(110, "CBRETURNDATE", {278, 150, 90, 80}),
            boldGroup(111, ControlKind::GroupBox, "GBSTATUSLIST", QStringLiteral("Status Descriptions"),
                      {7, 5, 170, 218}),
            boldGroup(112, ControlKind::GroupBox, "GBICON", QStringLiteral("Displayed Icon"),
                      {185, 40, 208, 42}),
            boldGroup(113, ControlKind::RadioGroup, "RBGRETURNRULE",
                      QStringLiteral("Enter the defaults for the Status Description"), {185, 86, 208, 86}),
            label(114, QStringLiteral("Expected Return Time:"), {192, 99, 90, 8}),
            label(115, QStringLiteral("Expected Return Date:"), {192, 152, 84, 8}),
            label(116, QStringLiteral("Click on the Up/Down arrows to change the icon"), {238, 56, 150, 16}),
            boldGroup(117, ControlKind::GroupBox, "GBDESCRIPTION", QStringLiteral("Status Description"),
                      {185, 5, 208, 31}),
            control(118, ControlKind::PushButton, "BUTTON_SAVE", QStringLiteral("Save"), {272, 205, 55, 14},
                    style::Hidden | style::Disabled),
            control(119, ControlKind::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"),
                    {338, 205, 55, 14}, style::Hidden | style::Disabled),
        };
        // Values are set by position: index 3 is RBSPECIFIC and index 7 is RBCALCULATED. Inserting
        // or reordering controls ahead of them would give "1" and "2" to the wrong controls.
        d.controls[3].value = QStringLiteral("1");
        d.controls[7].value = QStringLiteral("2");
        return d;
    }();
    return dialog;
}

namespace {
// The comma operator runs left to right, so the employee dialog is built and registered before the
// status dialog, both during this file's static initialisation; the stored true only gives the
// expression a variable to initialise.
const bool registered = (registerDialog(&EmpFormDialog()), registerDialog(&StatusCodesDialog()), true);
} // namespace

} // namespace tp::resources
