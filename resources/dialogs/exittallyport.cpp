/*
 * Builds three fixed dialog layouts, the exit question, the online-help pointer and the About box,
 * and registers each of them by name. Each accessor fills a DialogResource inside a lambda whose
 * result initialises a function-local static. The layout is therefore built on the first call, and
 * every later call returns the same object, so the returned reference and its address stay valid
 * for the rest of the run. The registration at the end takes those addresses during static
 * initialisation, which builds all three layouts before any dialog opens. Controls come from the
 * control helper and are then adjusted one field at a time where they need a hint, font, colour or
 * image.
 */
#include "resources/dialogs/exittallyport.h"

namespace tp::resources {

using namespace tp::window;

const DialogResource& ExitTallyportDialog() {
    // The lambda runs once; C++ initialises a local static only once, even when the first calls
    // come from several threads at the same time.
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("ExitTallyport");
        d.width = 237;
        d.height = 140;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Exit Tallyport");
        d.placement = DialogPlacement::CentredOnScreen;
        using K = ControlKind;
        // Kept apart so its hint can be set before it joins the list. Its box (x 136 to 218, y 22
        // to 38) sits inside the "Sign Out Reminder" group, to the right of the four reminder
        // lines.
        ControlResource change = control(102, K::PushButton, "BUTTON_CHANGESTATUS",
                                         QStringLiteral("Change my status"), {136, 22, 82, 16});
        change.hint = QStringLiteral("Display the Sign In/Out Screen");
        ControlResource question =
            control(103, K::Text, "ODCFIXEDTEXT1", QStringLiteral("Are you sure you want to exit?"),
                    {30, 91, 176, 14}, style::Centre);
        // The question is the only control here with its own larger font; the other controls use
        // the dialog's 8-point font.
        question.font = {QStringLiteral("MS Sans Serif"), 10};
        // Yes carries style::Default and No does not, so Yes is the default button.
        d.controls = {
            control(100, K::PushButton, "BUTTON_YES", QStringLiteral("Yes"), {55, 107, 53, 16},
                    style::Default),
            control(101, K::PushButton, "BUTTON_NO", QStringLiteral("No"), {127, 107, 53, 16}),
            change,
            question,
            control(104, K::GroupBox, "ODCGROUPBOX1", QString(), {6, 75, 224, 58}),
            control(105, K::GroupBox, "ODCGROUPBOX2", QStringLiteral("Sign Out Reminder"), {6, 4, 224, 68}),
            control(106, K::Text, "ODCFIXEDTEXT2", QStringLiteral("Before you exit Tallyport "),
                    {18, 22, 104, 11}),
            control(107, K::Text, "ODCFIXEDTEXT3", QStringLiteral("you can update your status by"),
                    {18, 32, 106, 10}),
            control(108, K::Text, "ODCFIXEDTEXT4", QStringLiteral("pressing the 'change my status'"),
                    {18, 42, 106, 10}),
            control(109, K::Text, "ODCFIXEDTEXT5", QStringLiteral("button."), {17, 52, 48, 10}),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& HelpOnlineDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("HelpOnline");
        d.width = 248;
        d.height = 66;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Tallyport Online Help");
        // Placed at {10, 25} instead of centred on screen as the exit dialog is.
        d.placement = DialogPlacement::AtPosition;
        d.position = {10, 25};
        using K = ControlKind;
        // The address is set when the dialog is made: it is a setting.
        ControlResource address =
            control(102, K::Text, "ODCFIXEDTEXT3", QString(), {47, 27, 147, 13}, style::NoPrefix);
        // The address line is the only control in this dialog given its own text colour.
        address.textColor = QColor(0, 0, 255);
        d.controls = {
            control(100, K::Text, "ODCFIXEDTEXT1",
                    QStringLiteral("To get the latest and most up-to-date help, FAQ, and online tutorials, "),
                    {10, 4, 227, 12}),
            control(101, K::Text, "ODCFIXEDTEXT2", QStringLiteral("please visit us at:"), {10, 14, 227, 15}),
            address,
            control(103, K::PushButton, "BUTTON_GO", QStringLiteral("Click here to go there now!"),
                    {8, 46, 110, 12}),
            control(104, K::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {169, 46, 63, 12}),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& HelpAboutDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("HelpAbout");
        d.width = 212;
        // The texts follow the logo without the empty bands that stood between them; the box is
        // as much shorter.
        d.height = 121;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("About Tallyport");
        d.helpContext = QStringLiteral("Contents");
        d.placement = DialogPlacement::AtPosition;
        d.position = {56, 52};
        using K = ControlKind;
        // The logo fills the top band from y 0 to 27; the first text starts below it at y 36.
        ControlResource logo = control(105, K::Picture, "ODCFIXEDBITMAP1", QString(), {0, 0, 213, 27});
        logo.image = QStringLiteral("ABOUT_LOGO");
        // The three texts are filled when the dialog opens; paths are shown as they are.
        d.controls = {
            logo,
            control(108, K::Text, "ODCTXTVERSION", QString(), {12, 36, 162, 10}, style::NoPrefix),
            control(106, K::Text, "ODCTXTEXEPATH", QString(), {12, 56, 171, 12}, style::NoPrefix),
            control(103, K::Text, "ODCTXTWORKDIR", QString(), {12, 68, 197, 30}, style::NoPrefix),
            control(109, K::PushButton, "PUSHBUTTON1", QStringLiteral("OK"), {146, 102, 54, 15},
                    style::Default),
        };
        return d;
    }();
    return dialog;
}

namespace {
// Found by name once these resources are part of the program.
const bool registered = (registerDialog(&ExitTallyportDialog()), registerDialog(&HelpOnlineDialog()),
                         registerDialog(&HelpAboutDialog()), true);
} // namespace

} // namespace tp::resources
