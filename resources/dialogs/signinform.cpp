/*
 * Describes the sign in/out dialog as one DialogResource, which is built on first use and
 * registered at start-up. The layout leads the user through three numbered boxes: where they are,
 * their expected return time and optional comments. These sit beside the message-count controls
 * and the Apply and Cancel buttons. Controls that need more than control() sets (a font, colours,
 * an image, a hint or a text limit) are first made as named locals and then placed in the list at
 * their id's position. The file-local strip helper and colour constants give the caption strips
 * their white-on-grey look.
 */
#include "resources/dialogs/signinform.h"

namespace tp::resources {

using namespace tp::window;

namespace {

const QColor White(255, 255, 255);
const QColor Grey(128, 128, 128);
const QColor NameColour(0, 64, 128);

// Bold 8-point MS Sans Serif. It is shared by the New Messages box, the return-time radio group
// and the step 1 and step 3 boxes.
FontSpec bold8() {
    return {QStringLiteral("MS Sans Serif"), 8, true};
}

// A caption strip: white text on grey, in a sunken frame.
ControlResource strip(int id, const char* name, const QString& caption, QRect rect, unsigned styles = 0) {
    // The caller's styles are kept and the sunken frame is always added to them. The Quick-Set
    // strip passes Centre; the hour/minute strip and the AM/PM strip pass none.
    ControlResource c = control(id, ControlKind::Text, name, caption, rect, styles | style::StaticEdge);
    c.textColor = White;
    c.backColor = Grey;
    return c;
}

} // namespace

const DialogResource& SignInFormDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_SignInForm");
        d.width = 282;
        d.height = 240;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Sign In/Out");
        using K = ControlKind;
        // The status combo and the hour, minute and AM/PM combos all take only this vertical
        // scroll bar. Unlike the combos on the report forms, none of them is Sorted.
        const unsigned list = style::VScroll;

        // NoPrefix is set so that an & in a user's name is shown as it is, not taken as a mnemonic
        // marker. The name is drawn in a 14-point bold font and its own colour.
        ControlResource user = control(100, K::Text, "MUSER", QStringLiteral("< User Name >"),
                                       {12, 12, 216, 18}, style::NoPrefix);
        user.font = {QStringLiteral("MS Sans Serif"), 14, true};
        user.textColor = NameColour;

        ControlResource messages =
            control(111, K::GroupBox, "GROUPBOX2", QStringLiteral("New Messages"), {190, 155, 80, 56});
        messages.font = bold8();

        ControlResource comments = control(112, K::MultiLineEdit, "MCOMMENTS", QString(), {18, 167, 150, 28},
                                           style::Border | style::VScroll);
        // The comments box is capped at SignInCommentsWidth, which is 250 characters, so its text
        // fits the employee's comments field.
        comments.limit = SignInCommentsWidth;
        comments.hint =
            QStringLiteral("Enter where you will be in this Comments field, up to 80 characters.");

        // Default marks Apply as the dialog's default button, and the & in its caption marks A as
        // its mnemonic.
        ControlResource ok = control(115, K::PushButton, "BUTTON_OK", QStringLiteral("&Apply"),
                                     {218, 219, 53, 14}, style::Default);

        // The caption is empty, so the button shows only the MESSAGEICON image; the hint carries
        // its description.
        ControlResource showMessages =
            control(117, K::PushButton, "BUTTON_MESSAGES", QString(), {200, 172, 28, 24});
        showMessages.image = QStringLiteral("MESSAGEICON");
        showMessages.hint = QStringLiteral("Display Read and Unread messages");

        // The <N> placeholder sits in a centred, sunken, 14-point box beside the messages button.
        // NoPrefix is set so an & in the text is not taken as a mnemonic marker.
        ControlResource count =
            control(118, K::Text, "MESSAGECOUNT", QStringLiteral("<N>"), {235, 176, 25, 18},
                    style::Centre | style::StaticEdge | style::NoPrefix);
        count.font = {QStringLiteral("MS Sans Serif"), 14};

        // The radio group covers the whole step 2 area, x 12 to 270 and y 80 to 145. It therefore
        // frames both the hour, minute and AM/PM combos and the six quick-set buttons, the lowest
        // of which ends at y 139.
        ControlResource returnTime =
            control(120, K::RadioGroup, "RBGRETURNTIME",
                    QStringLiteral("STEP 2.  What is your expected return time?"), {12, 80, 258, 65});
        returnTime.font = bold8();

        ControlResource step3 = control(124, K::GroupBox, "GROUPBOX3",
                                        QStringLiteral("STEP 3.  Comments  (optional)"), {12, 155, 162, 58});
        step3.font = bold8();
        ControlResource step1 = control(125, K::GroupBox, "GROUPBOX4",
                                        QStringLiteral("STEP 1.  Where are you?"), {12, 33, 259, 38});
        step1.font = bold8();

        // A flat button with no caption that shows INICON. It sits at the right end of the step 1
        // box, just past the status combo.
        ControlResource status =
            control(126, K::PushButton, "BUTTON_STATUS", QString(), {228, 40, 29, 27}, style::Flat);
        status.image = QStringLiteral("INICON");

        // Entries run in id order from 100 to 129, and each named local goes in where its id
        // falls. The strip with id 121 uses spaces to place its HR and Min labels over the hour
        // combo at x 18 and the minute combo at x 47. The date picker MDATE has AllowEmpty, so it
        // can hold no date.
        d.controls = {
            user,
            control(101, K::ComboBox, "COMBOBOXSTATUS", QString(), {80, 48, 138, 150}, list),
            control(102, K::ComboBox, "LBHOUR", QString(), {18, 104, 28, 105}, list),
            control(103, K::ComboBox, "LBMIN", QString(), {47, 104, 28, 126}, list),
            control(104, K::ComboBox, "LBAMPM", QString(), {75, 104, 31, 38}, list),
            // Only the first quick-set button is reached by Tab; the arrows move among them.
            control(105, K::RadioButton, "RB15", QStringLiteral("15 Minutes"), {124, 105, 58, 11}),
            control(106, K::RadioButton, "RB30", QStringLiteral("30 Minutes"), {124, 116, 58, 12},
                    style::NoTabStop),
            control(107, K::RadioButton, "RB45", QStringLiteral("45 Minutes"), {124, 128, 58, 11},
                    style::NoTabStop),
            control(108, K::RadioButton, "RB1HOUR", QStringLiteral("1 Hour"), {192, 105, 58, 11},
                    style::NoTabStop),
            control(109, K::RadioButton, "RB1HR30", QStringLiteral("1 Hour 30 Minutes"), {192, 116, 75, 12},
                    style::NoTabStop),
            control(110, K::RadioButton, "RB2HOURS", QStringLiteral("2 Hours"), {192, 128, 58, 11},
                    style::NoTabStop),
            messages,
            comments,
            control(113, K::PushButton, "BUTTON_REMARKS", QStringLiteral("Show List"), {18, 196, 54, 12}),
            control(114, K::Text, "FIXEDTEXT4", QStringLiteral("Date:"), {20, 124, 20, 11}),
            ok,
            control(116, K::PushButton, "BUTTON_CANCEL", QStringLiteral("&Cancel"), {160, 219, 54, 14}),
            showMessages,
            count,
            strip(119, "FIXEDTEXT10", QStringLiteral("Quick-Set Return Times"), {120, 92, 147, 11},
                  style::Centre),
            returnTime,
            strip(121, "FIXEDTEXT9", QStringLiteral("HR          Min      "), {20, 92, 56, 10}),
            control(122, K::Text, "TXTDATE", QStringLiteral("< Date >"), {232, 3, 42, 11}),
            control(123, K::Text, "FIXEDTEXT11", QStringLiteral("Where are you?"), {22, 49, 57, 13}),
            step3,
            step1,
            status,
            control(127, K::DatePicker, "MDATE", QString(), {44, 123, 56, 13},
                    style::ClientEdge | style::AllowEmpty),
            strip(128, "TXTAMPM", QStringLiteral(" AmPm"), {76, 92, 32, 10}),
            control(129, K::PushButton, "BUTTON_CLEAR", QStringLiteral("Clear"), {75, 196, 53, 12}),
        };
        return d;
    }();
    return dialog;
}

namespace {
// Found by name once this resource is part of the program.
const bool registered = (registerDialog(&SignInFormDialog()), true);
} // namespace

} // namespace tp::resources
