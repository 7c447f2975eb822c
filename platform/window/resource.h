#pragma once
// Dialog resources as data: a dialog's size in dialog units, its font and caption, and its
// controls with their rectangles. Resources under resources/ define one DialogResource each and
// register it by name; the layout half of a dialog builds it with buildDialog().
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

namespace tp::window {

enum class ControlKind {
    Text,    // static text
    Picture, // static bitmap or icon: `image` names the resource
    GroupBox,
    RadioGroup, // a group box whose radio buttons (those inside its rectangle) form one group
    PushButton, // pressing it runs the window's operation named like the control
    CheckBox,
    RadioButton,
    Edit, // single-line edit
    MultiLineEdit,
    ListBox,
    ComboBox, // drop-down list (style Editable gives an edit field)
    DatePicker,
    MonthCalendar,
    ListView,
    TreeView,
};

// Style flags of a control.
namespace style {
inline constexpr unsigned Default = 1u << 0;   // default push button
inline constexpr unsigned Flat = 1u << 1;      // flat push button
inline constexpr unsigned Password = 1u << 2;  // edit: typed characters hidden
inline constexpr unsigned UpperCase = 1u << 3; // edit: letters turn to upper case
inline constexpr unsigned ReadOnly = 1u << 4;
inline constexpr unsigned Border = 1u << 5;
inline constexpr unsigned NoTabStop = 1u << 6;   // not reached by Tab (inputs and buttons are by default)
inline constexpr unsigned Centre = 1u << 7;      // text centred
inline constexpr unsigned Right = 1u << 8;       // text right-aligned
inline constexpr unsigned StaticEdge = 1u << 9;  // sunken frame around a text
inline constexpr unsigned ClientEdge = 1u << 10; // sunken frame around an input
inline constexpr unsigned Sorted = 1u << 11;     // list box / combo box keeps entries sorted by text
inline constexpr unsigned MultiSelect = 1u << 12;
inline constexpr unsigned Editable = 1u << 13; // combo box with an edit field
inline constexpr unsigned Disabled = 1u << 14;
inline constexpr unsigned Hidden = 1u << 15;
inline constexpr unsigned VScroll = 1u << 16;
inline constexpr unsigned HScroll = 1u << 17;
inline constexpr unsigned Number = 1u << 18;   // edit: digits only
inline constexpr unsigned NoPrefix = 1u << 19; // text: "&" is shown, not a mnemonic
inline constexpr unsigned Checked = 1u << 20;  // check box or radio button checked at start
inline constexpr unsigned IconView = 1u << 21; // list view starts in icon view (else report view)
inline constexpr unsigned FullRowSelect = 1u << 22;
inline constexpr unsigned AllowEmpty = 1u << 23; // date picker: the empty date is allowed
// Multi-line edit: Enter starts a new line and line breaks are kept (stored as CR LF). Without
// it the box holds one line of a one-line field: Enter is the dialog's (the next field or the
// default button) and a pasted line break becomes a blank.
inline constexpr unsigned WantReturn = 1u << 24;
} // namespace style

struct FontSpec {
    QString face{};    // the Windows face name; mapped to a metric-compatible font
    int pointSize = 0; // 0: the dialog's font
    bool bold = false;
    bool italic = false;
};

struct ControlResource {
    int id = 0;
    ControlKind kind = ControlKind::Text;
    QString name{}; // the control name: objectName, and the operation a push button runs
    QString text{}; // caption or initial text
    QRect rect{};   // x, y, width, height in dialog units
    unsigned style = 0;
    FontSpec font{};    // empty face: the dialog's font
    QColor textColor{}; // invalid: default
    QColor backColor{}; // invalid: default
    QString image{};    // picture, push button: icon or bitmap resource name
    QString hint{};     // tool tip / placeholder text
    int limit = 0;      // edits: most characters as stored (a kept line break counts two; 0: no limit)
    QString picture{};  // edits: input picture ("@!" upper case; 9 digit, A letter, N letter or
                        // digit, X any, ! any as upper case)
    QString value{};    // radio buttons: the value the radio group gives when it is checked
};

// Where a dialog opens when its logic half does not place it itself.
enum class DialogPlacement {
    OverOwner,      // centred over its owner (on the screen when it has none)
    AtPosition,     // at `position` (dialog units) from the top-left of the owner's client area
    CentredOnScreen // centred on the screen of its owner
};

struct DialogResource {
    QString name{}; // registered name, looked up without regard to case
    int width = 0;  // dialog units
    int height = 0;
    FontSpec font{};
    QString caption{};
    QString icon{};     // icon resource name
    QColor backColor{}; // invalid: default
    std::vector<ControlResource> controls{};
    QString helpContext{}; // help topic that F1 shows when the window has a help file
    DialogPlacement placement = DialogPlacement::OverOwner;
    QPoint position{}; // AtPosition: x, y in dialog units
};

// A control with the fields most controls set (the control name as Latin-1 text); the others
// keep their defaults, for the resource to set afterwards.
ControlResource control(int id, ControlKind kind, const char* name, const QString& text, QRect rect,
                        unsigned styles = 0);

void registerDialog(const DialogResource* dialog);
const DialogResource* findDialog(const QString& name);

} // namespace tp::window
