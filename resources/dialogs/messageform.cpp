/*
 * Builds the phone-message form and the four access-list dialogs. Small helpers give each kind of
 * control its font and colours: bold labels and message-kind boxes, plain alert boxes, shaded
 * read-only fields and sorted list boxes. The caller's fields are capped at the widths declared in
 * the header. The two grant dialogs come from one builder and the two received-access dialogs from
 * another, so each pair differs only in name, size, caption and texts. Every accessor keeps its
 * dialog in a function-local static built on the first call, and all five dialogs are registered
 * by address at static initialisation.
 */
#include "resources/dialogs/messageform.h"

namespace tp::resources {

using namespace tp::window;

namespace {

// The form background, which is also given to the labels, the check boxes and the alert group so
// they match the form.
const QColor FormBack(231, 233, 199);
// A darker shade used only by shownField, so shown-only fields stand apart from the editable ones.
const QColor ReadOnlyBack(221, 223, 172);
// BoldSans is for the message form's labels and message-kind boxes; BoldMicrosoftSans is for the
// access-list headings.
const FontSpec BoldSans{QStringLiteral("MS Sans Serif"), 8, true};
const FontSpec BoldMicrosoftSans{QStringLiteral("Microsoft Sans Serif"), 8, true};

// Identical to kindBox except for the control kind; both set black bold text on the form colour.
ControlResource label(int id, const char* name, const char* caption, QRect rect) {
    ControlResource c = control(id, ControlKind::Text, name, QString::fromLatin1(caption), rect);
    c.font = BoldSans;
    c.textColor = Qt::black;
    c.backColor = FormBack;
    return c;
}

ControlResource kindBox(int id, const char* name, const char* caption, QRect rect) {
    ControlResource c = control(id, ControlKind::CheckBox, name, QString::fromLatin1(caption), rect);
    c.font = BoldSans;
    c.textColor = Qt::black;
    c.backColor = FormBack;
    return c;
}

// Alert boxes keep the dialog's font and text colour and take only the form background.
ControlResource alertBox(int id, const char* name, const char* caption, QRect rect) {
    ControlResource c = control(id, ControlKind::CheckBox, name, QString::fromLatin1(caption), rect);
    c.backColor = FormBack;
    return c;
}

// Read-only, left out of the tab order and bordered; used for To, Date, Time and Taken by, which
// the user only reads.
ControlResource shownField(int id, const char* name, QRect rect) {
    ControlResource c =
        control(id, ControlKind::Edit, name, {}, rect, style::ReadOnly | style::NoTabStop | style::Border);
    c.backColor = ReadOnlyBack;
    return c;
}

// Every list in the grant and received dialogs comes from here, so they all share one style.
ControlResource listBox(int id, const char* name, QRect rect) {
    return control(id, ControlKind::ListBox, name, {}, rect,
                   style::Sorted | style::VScroll | style::ClientEdge);
}

// The grant dialog of one access list: both lists, their labels, the two move buttons, the
// note and Close.
DialogResource grantDialog(const char* name, int width, int height, const char* caption, const char* what,
                           const char* note, QRect noteRect) {
    DialogResource d;
    d.name = QString::fromLatin1(name);
    d.width = width;
    d.height = height;
    d.font = {QStringLiteral("MS Shell Dlg"), 8};
    d.caption = QString::fromLatin1(caption);
    // The %1 is replaced by `what` exactly as passed, so "calendar" gives "Users that have access
    // to your calendar" and "Messages" keeps its capital. The left heading is green and the right
    // heading dark red.
    ControlResource left =
        control(102, ControlKind::Text, "FIXEDTEXT1",
                QStringLiteral("Users that have access to your %1").arg(what), {11, 8, 105, 17});
    left.font = BoldMicrosoftSans;
    left.textColor = QColor(0, 64, 0);
    ControlResource right =
        control(103, ControlKind::Text, "FIXEDTEXT2",
                QStringLiteral("Users that DO NOT have access to your %1").arg(what), {205, 8, 111, 17});
    right.font = BoldMicrosoftSans;
    right.textColor = QColor(128, 0, 0);
    // Both lists span y 26 to 199, with the move buttons between them at x 128; Grant (y 56) sits
    // above Remove (y 86). Close is fixed at x 263 to 316, so any width passed must be at least
    // 316; the callers pass 339 and 328.
    d.controls = {
        listBox(100, "LISTBOXACCESS", {10, 26, 112, 173}),
        listBox(101, "LISTBOXNOACCESS", {204, 26, 112, 173}),
        left,
        right,
        control(104, ControlKind::PushButton, "BUTTON_REMOVE", QStringLiteral("Remove Access >>"),
                {128, 86, 70, 14}),
        control(105, ControlKind::PushButton, "BUTTON_GRANT", QStringLiteral("<< Grant Access "),
                {128, 56, 70, 14}),
        control(106, ControlKind::Text, "FIXEDTEXT3", QString::fromLatin1(note), noteRect),
        control(107, ControlKind::PushButton, "BUTTON_CLOSE", QStringLiteral("Close"), {263, 205, 53, 12}),
    };
    return d;
}

// The read-only list of the owners who granted the user access.
DialogResource receivedDialog(const char* name, int height, const char* caption, const char* note) {
    // The width is fixed at 135 (list and Close both end at x 122) and only the height varies.
    // Close at y 205 to 217 needs a height of at least 217; the callers pass 230 and 223.
    DialogResource d;
    d.name = QString::fromLatin1(name);
    d.width = 135;
    d.height = height;
    d.font = {QStringLiteral("MS Shell Dlg"), 8};
    d.caption = QString::fromLatin1(caption);
    ControlResource text =
        control(101, ControlKind::Text, "FIXEDTEXT1", QString::fromLatin1(note), {12, 7, 115, 28});
    text.font = BoldMicrosoftSans;
    text.textColor = QColor(0, 64, 0);
    d.controls = {
        listBox(100, "LISTBOXACCESS", {12, 37, 110, 164}),
        text,
        control(102, ControlKind::PushButton, "BUTTON_CLOSE", QStringLiteral("Close"), {68, 205, 54, 12}),
    };
    return d;
}

} // namespace

const DialogResource& MessageFormDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_MessageForm");
        d.width = 339;
        d.height = 205;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Message");
        d.icon = QStringLiteral("MESSAGEICON");
        d.backColor = FormBack;
        d.helpContext = QStringLiteral("Phone messages");
        using K = ControlKind;
        // The text limit counts a line break as two characters, as it is stored.
        ControlResource message = control(104, K::MultiLineEdit, "MMESSAGE", {}, {52, 85, 280, 40},
                                          style::Border | style::VScroll | style::WantReturn);
        // MessageFormTextLimit comes from the header and is 762.
        message.limit = MessageFormTextLimit;
        ControlResource alerts =
            control(130, K::GroupBox, "GROUPBOX8", QStringLiteral("Optional - Send Employee an Alert via:"),
                    {51, 156, 281, 25});
        alerts.backColor = FormBack;
        // The print button has no text and shows only its image.
        ControlResource print = control(129, K::PushButton, "BUTTON_PRINT", {}, {8, 185, 16, 15});
        print.image = QStringLiteral("PRINTBMP");
        // The caller's fields hold what their table fields store, no more.
        auto callerField = [](int id, const char* name, QRect rect, int limit) {
            // Each caller field is bordered and capped by a header width: From 36, Of 36 and Phone
            // 20 characters.
            ControlResource c = control(id, K::Edit, name, {}, rect, style::Border);
            c.limit = limit;
            return c;
        };
        // The ids run from 100 to 130 with none repeated. Screen rows follow y, not id: To (101)
        // sits above From (100), and the Date, Time and Taken-by block sits inside group 128 at
        // the top right.
        d.controls = {
            callerField(100, "MFROM", {52, 29, 152, 12}, MessageFromWidth),
            shownField(101, "MTO", {52, 11, 152, 12}),
            callerField(102, "MOF", {52, 48, 152, 12}, MessageCompanyWidth),
            callerField(103, "MPHONE", {52, 66, 152, 12}, MessagePhoneWidth),
            message,
            kindBox(105, "CBURGENT", "Urgent", {52, 128, 47, 12}),
            kindBox(106, "CBRETURNEDCALL", "Returned Call", {52, 139, 70, 12}),
            kindBox(107, "CBCALLBACK", "Call Back", {144, 128, 70, 12}),
            kindBox(108, "CBWILLCALL", "Will Call Again", {144, 139, 75, 12}),
            kindBox(109, "CBPHONED", "Phoned", {243, 128, 46, 12}),
            kindBox(110, "CBWANTSTOSEEYOU", "Wants to see you", {243, 139, 83, 12}),
            alertBox(111, "CBALERTEMAIL", "Email", {86, 166, 51, 11}),
            alertBox(112, "CBALERTPAGER", "Pager", {161, 166, 54, 11}),
            alertBox(113, "CBALERTCELL", "Cell Phone", {238, 166, 60, 11}),
            control(114, K::PushButton, "BUTTON_OK", QStringLiteral("&Ok"), {126, 185, 54, 15},
                    style::Default),
            control(115, K::PushButton, "BUTTON_DELETE", QStringLiteral("&Delete"), {199, 185, 54, 15}),
            control(116, K::PushButton, "BUTTON_CANCEL", QStringLiteral("&Cancel"), {272, 185, 54, 15}),
            shownField(117, "MDATE", {256, 12, 48, 12}),
            shownField(118, "MTIME", {256, 30, 48, 12}),
            label(119, "TXTAREACODE", "Phone:", {6, 66, 41, 12}),
            label(120, "TXTTO", "To:", {6, 11, 41, 12}),
            label(121, "TXTFROM", "From:", {6, 29, 41, 12}),
            label(122, "TXTDATE", "Date:", {227, 12, 25, 12}),
            label(123, "TXTTIME", "Time:", {227, 30, 26, 12}),
            label(124, "TXTMESSAGE", "Message:", {6, 84, 41, 13}),
            label(125, "TXTOF", "Of:", {6, 48, 41, 12}),
            label(126, "TXTMESSAGE1", "Message Taken by:", {227, 54, 81, 11}),
            shownField(127, "MTAKENBY", {227, 66, 100, 12}),
            control(128, K::GroupBox, "GROUPBOX7", {}, {218, 2, 114, 81}),
            print,
            alerts,
        };
        return d;
    }();
    return dialog;
}

const DialogResource& MsgAccessListDialog() {
    // The note gets a box 27 units tall, against 12 in the calendar dialog, giving the longer
    // message note room for more than one row.
    static const DialogResource dialog =
        grantDialog("_msgAccessList", 339, 233, "Message Access List", "Messages",
                    "Use this screen to grant user access to your phone messages.", {10, 207, 117, 27});
    return dialog;
}

const DialogResource& CalendarUsersDialog() {
    static const DialogResource dialog =
        grantDialog("_CalendarUsers", 328, 222, "Calendar Access List", "calendar",
                    "Use this screen to grant user access to your calendar.", {10, 207, 178, 12});
    return dialog;
}

const DialogResource& MsgYourAccessListDialog() {
    static const DialogResource dialog =
        receivedDialog("_MsgYourAccessList", 230, "Your Message Access List",
                       "This screen displays users that have granted you access to their Phone Messages.");
    return dialog;
}

const DialogResource& YourAccessListDialog() {
    static const DialogResource dialog =
        receivedDialog("_YourAccessList", 223, "Your Access List",
                       "This screen displays users that have granted you access to their calendars.");
    return dialog;
}

namespace {
// Found by name once these resources are part of the program.
const bool registered = (registerDialog(&MessageFormDialog()), registerDialog(&MsgAccessListDialog()),
                         registerDialog(&CalendarUsersDialog()), registerDialog(&MsgYourAccessListDialog()),
                         registerDialog(&YourAccessListDialog()), true);
} // namespace

} // namespace tp::resources
