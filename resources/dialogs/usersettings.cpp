/*
 * Builds the preferences dialog and its five tab pages as separate DialogResources; each is made
 * once on its first call and registered at start-up. The main dialog holds only OK and Cancel. The
 * pages are standalone resources named TabControl1_..., and the tab control that holds them is
 * made by the dialog itself. Small file-local builders (text, group, edit, radio, page) fill
 * resources field by field instead of going through control(). registerOne wraps each page
 * function so that the six registrations can be chained with &&. Edit limits come from the width
 * constants in the header.
 */
#include "resources/dialogs/usersettings.h"

namespace tp::resources {

using namespace tp::window;

namespace {

// The colour of every example line on the Alerts and SMTP pages. It sets the sample values apart
// from the instructions around them.
const QColor ExampleColour(128, 0, 64);

// A default QColor is invalid, so every text control made without a colour argument gets an
// invalid textColor. Fields that are not set keep ControlResource's own defaults.
ControlResource text(int id, const char* name, const QString& caption, QRect rect, QColor colour = {}) {
    ControlResource c;
    c.id = id;
    c.kind = ControlKind::Text;
    c.name = QString::fromLatin1(name);
    c.text = caption;
    c.rect = rect;
    c.textColor = colour;
    return c;
}

ControlResource group(int id, const char* name, const QString& caption, QRect rect) {
    ControlResource c;
    c.id = id;
    c.kind = ControlKind::GroupBox;
    c.name = QString::fromLatin1(name);
    c.text = caption;
    c.rect = rect;
    return c;
}

// Border is always added to the caller's styles. The limit defaults to 0, and that is the limit
// the two new-password edits get.
ControlResource edit(int id, const char* name, QRect rect, unsigned styles = 0, int limit = 0) {
    ControlResource c;
    c.id = id;
    c.kind = ControlKind::Edit;
    c.name = QString::fromLatin1(name);
    c.rect = rect;
    c.style = styles | style::Border;
    c.limit = limit;
    return c;
}

// The value is converted from Latin-1. The Start-up page passes 1 to 4; the General page's two
// time-format radios pass nothing and keep the default argument.
ControlResource radio(int id, const char* name, const QString& caption, QRect rect, const char* value = "") {
    ControlResource c;
    c.id = id;
    c.kind = ControlKind::RadioButton;
    c.name = QString::fromLatin1(name);
    c.text = caption;
    c.rect = rect;
    c.value = QString::fromLatin1(value);
    return c;
}

// Every page gets an 8-point font and only the face differs: MS Sans Serif for the Password page
// and MS Shell Dlg for the other four.
DialogResource page(const char* name, const char* caption, int width, int height, const char* face) {
    DialogResource d;
    d.name = QString::fromLatin1(name);
    d.caption = QString::fromLatin1(caption);
    d.width = width;
    d.height = height;
    d.font = {QString::fromLatin1(face), 8};
    return d;
}

// The page function is a template argument, so registerOne<F>() takes no arguments. Because it
// always returns true, none of the && operands in the chain at the end short-circuits, and all six
// resources are built and registered in declaration order.
template <const DialogResource& (*Make)()> bool registerOne() {
    registerDialog(&Make());
    return true;
}

} // namespace

const DialogResource& UserSettingsDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("UserSettings");
        d.width = 278;
        d.height = 194;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("User Settings");
        // OK is filled field by field and Cancel starts as a copy of it. The two buttons therefore
        // share their kind, their 45 by 13 size and any defaults, and differ only in id, name,
        // text and x. Cancel's x of 220 leaves a 4-unit gap after OK, which ends at 171 + 45 =
        // 216.
        ControlResource ok;
        ok.id = 101;
        ok.kind = ControlKind::PushButton;
        ok.name = QStringLiteral("BUTTON_OK");
        ok.text = QStringLiteral("OK");
        ok.rect = {171, 171, 45, 13};
        ControlResource cancel = ok;
        cancel.id = 102;
        cancel.name = QStringLiteral("BUTTON_CANCEL");
        cancel.text = QStringLiteral("Cancel");
        cancel.rect = {220, 171, 45, 13};
        // The tab control (id 100) is made by the dialog itself: it holds the five pages.
        d.controls = {ok, cancel};
        return d;
    }();
    return dialog;
}

const DialogResource& UserSettingsGeneralPage() {
    static const DialogResource dialog = [] {
        DialogResource d = page("TabControl1_General", "General", 194, 112, "MS Shell Dlg");
        // The minutes combo is built by hand because none of the helpers makes a combo. It is
        // Editable as well as Sorted.
        ControlResource minutes;
        minutes.id = 105;
        minutes.kind = ControlKind::ComboBox;
        minutes.name = QStringLiteral("CBMINUTES");
        minutes.rect = {122, 60, 28, 80};
        minutes.style = style::Editable | style::Sorted;
        // The ids are not in list order: the label, the radios and the group box (106 to 109) come
        // first, then 100 to 105. The NOTE text is split over three rows, each 9 units tall, at y
        // 82, 92 and 102.
        d.controls = {
            text(106, "FIXEDTEXT6", QStringLiteral("Display Time Format:"), {10, 8, 120, 10}),
            radio(107, "RBAMPM", QStringLiteral("AM / PM"), {22, 20, 100, 10}),
            radio(108, "RBMILITARY", QStringLiteral("24-hour (military)"), {22, 32, 100, 10}),
            group(109, "GROUPBOX1", QString(), {6, 48, 240, 72}),
            text(100, "FIXEDTEXT1", QStringLiteral("Check for new messages every"), {12, 62, 108, 10}),
            minutes,
            text(101, "FIXEDTEXT2", QStringLiteral("minute(s)."), {154, 62, 50, 10}),
            text(102, "FIXEDTEXT3", QStringLiteral("NOTE:  If set to '0' minute(s), then Tallyport will "),
                 {12, 82, 230, 9}),
            text(103, "FIXEDTEXT4", QStringLiteral("not automatically 'pop-up' to notify you when you have"),
                 {12, 92, 230, 9}),
            text(104, "FIXEDTEXT5", QStringLiteral("new messages."), {12, 102, 230, 9}),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& UserSettingsStartupPage() {
    static const DialogResource dialog = [] {
        DialogResource d = page("TabControl1_Startup", "Start-up", 218, 114, "MS Shell Dlg");
        // The radio group (id 105) is listed after the heading and before its four buttons, which
        // lie inside its rect: x 8 to 244 and y 22 to 110. The values 1 to 4 follow the buttons'
        // screen order, not their ids: RB_NOTHING has id 101 but value 4, and it is the bottom
        // button, at y 86.
        ControlResource options;
        options.id = 105;
        options.kind = ControlKind::RadioGroup;
        options.name = QStringLiteral("RBG_STARTUP");
        options.text = QStringLiteral("Start-up Options");
        options.rect = {8, 22, 236, 88};
        d.controls = {
            text(100, "FIXEDTEXT1",
                 QStringLiteral("After you login in Tallyport, select how to begin Tallyport:"),
                 {8, 6, 236, 10}),
            options,
            radio(102, "RB_SIGNIN", QStringLiteral("Sign-In Screen, then main menu    [Default]"),
                  {20, 38, 210, 10}, "1"),
            radio(103, "RB_SIGNINSTATUSBOARD", QStringLiteral("Sign-In Screen, then go to Status Board"),
                  {20, 54, 210, 10}, "2"),
            radio(104, "RB_SIGNINMESSAGES", QStringLiteral("Sign-In Screen, then go to Messages"),
                  {20, 70, 210, 10}, "3"),
            radio(101, "RB_NOTHING", QStringLiteral("Do nothing.  (Don't open any windows)"),
                  {20, 86, 210, 10}, "4"),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& UserSettingsPasswordPage() {
    static const DialogResource dialog = [] {
        DialogResource d = page("TabControl1_Password", "Password", 194, 108, "MS Sans Serif");
        // All three password edits are masked and forced to upper case. Only the old-password edit
        // gets a cap, UserSettingsPasswordWidth (12 characters); the two new-password edits keep
        // the default limit of 0. The & in each label marks its mnemonic letter.
        const unsigned masked = style::Password | style::UpperCase;
        d.controls = {
            text(103, "FIXEDTEXT1", QStringLiteral("Change password for Tallyport"), {12, 10, 170, 10}),
            text(104, "FIXEDTEXT2", QStringLiteral("&Old password"), {12, 32, 84, 10}),
            edit(100, "MOLD", {100, 30, 80, 12}, masked, UserSettingsPasswordWidth),
            text(105, "FIXEDTEXT3", QStringLiteral("&New password"), {12, 50, 84, 10}),
            edit(101, "MNEW1", {100, 48, 80, 12}, masked),
            text(106, "FIXEDTEXT4", QStringLiteral("Con&firm new password"), {12, 68, 84, 10}),
            edit(102, "MNEW2", {100, 66, 80, 12}, masked),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& UserSettingsAlertsPage() {
    static const DialogResource dialog = [] {
        DialogResource d = page("TabControl1_Alerts", "Message Alerts", 254, 133, "MS Shell Dlg");
        // The email, pager and cell-phone edits are each capped at UserSettingsAddressWidth, 60
        // characters, to match the employee fields that receive them.
        const int w = UserSettingsAddressWidth;
        d.controls = {
            group(104, "GROUPBOX1",
                  QStringLiteral("Alert Settings: Fill in the email accounts below to receive phone alerts"),
                  {4, 2, 246, 62}),
            text(100, "FIXEDTEXT1", QStringLiteral("Email:"), {12, 17, 42, 10}),
            edit(101, "MNTFY_EMAIL", {58, 15, 184, 12}, 0, w),
            text(102, "FIXEDTEXT2", QStringLiteral("Pager:"), {12, 32, 42, 10}),
            edit(103, "MNTFY_PAGER", {58, 30, 184, 12}, 0, w),
            text(106, "FIXEDTEXT3", QStringLiteral("Cell Phone:"), {12, 47, 42, 10}),
            edit(105, "MNTFY_CELL", {58, 45, 184, 12}, 0, w),
            group(107, "GROUPBOX2", QStringLiteral("Alerts:"), {4, 66, 246, 66}),
            text(108, "FIXEDTEXT4",
                 QStringLiteral("If you want to receive alerts when a new phone message is created"),
                 {10, 83, 236, 9}),
            text(109, "FIXEDTEXT5",
                 QStringLiteral("for you, fill in the email accounts above.  Many paging and cellular"),
                 {10, 92, 236, 9}),
            text(110, "FIXEDTEXT6",
                 QStringLiteral("services provide an email account to receive alpha numeric pages."),
                 {10, 101, 236, 9}),
            text(111, "FIXEDTEXT7", QStringLiteral("Example Wireless:  5555550123@msg.examplewireless.com"),
                 {10, 116, 236, 9}, ExampleColour),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& UserSettingsSmtpPage() {
    static const DialogResource dialog = [] {
        DialogResource d = page("TabControl1_SMTP", "Email Account Info", 253, 137, "MS Shell Dlg");
        // The SMTP server and account edits share the same 60-character cap as the alert addresses
        // on the Alerts page.
        const int w = UserSettingsAddressWidth;
        d.controls = {
            group(102, "GROUPBOX1", QStringLiteral("SMTP Email Settings"), {4, 2, 246, 74}),
            text(100, "FIXEDTEXT1", QStringLiteral("SMTP Server:"), {12, 17, 50, 10}),
            edit(101, "MSMTP_SVR", {64, 15, 178, 12}, 0, w),
            text(104, "FIXEDTEXT2", QStringLiteral("Account:"), {12, 33, 50, 10}),
            edit(103, "MSMTP_ACCT", {64, 31, 178, 12}, 0, w),
            text(108, "FIXEDTEXT3", QStringLiteral("Examples:"), {12, 49, 44, 9}, ExampleColour),
            text(109, "FIXEDTEXT4", QStringLiteral("SMTP Server:  mail.example.com"), {58, 49, 184, 9},
                 ExampleColour),
            text(110, "FIXEDTEXT5", QStringLiteral("Account:  jsmith@example.com"), {58, 57, 184, 9},
                 ExampleColour),
            text(111, "FIXEDTEXT6", QStringLiteral(" - or -  jsmith"), {58, 65, 184, 9}, ExampleColour),
            group(105, "GROUPBOX2", QStringLiteral("About SMTP Email Settings:"), {4, 78, 246, 58}),
            text(106, "FIXEDTEXT7",
                 QStringLiteral("The SMTP email info is used to send phone message alerts to employees when "
                                "you create a phone message.  This feature is mostly"),
                 {10, 95, 236, 18}),
            text(107, "FIXEDTEXT8",
                 QStringLiteral("used by receptionists and/or managers that take phone messages."),
                 {10, 114, 236, 18}),
        };
        return d;
    }();
    return dialog;
}

namespace {
// Found by name once these resources are part of the program.
const bool registered = registerOne<UserSettingsDialog>() && registerOne<UserSettingsGeneralPage>() &&
                        registerOne<UserSettingsStartupPage>() && registerOne<UserSettingsPasswordPage>() &&
                        registerOne<UserSettingsAlertsPage>() && registerOne<UserSettingsSmtpPage>();
} // namespace

} // namespace tp::resources
