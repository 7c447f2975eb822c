/*
 * Defines the re-index dialog. One disabled check box per group of tables runs down an "Index
 * Status" group, with Reindex and Cancel to its right and a note below. The boxes come from
 * progressBox, which derives each box's position from its row number alone. The dialog is built
 * once in a function-local static and registered by address at static initialisation.
 */
#include "resources/dialogs/reindex.h"

namespace tp::resources {

using namespace tp::window;

namespace {

// A progress box: disabled and unticked until the run reaches its tables.
ControlResource progressBox(int id, const char* name, const char* caption, int row) {
    // Row r sits at y 20 + 12r and is 10 units tall. Row 10 gives y 140 to 150, inside the group,
    // which ends at 157 (7 + 150). A row 11 would span 152 to 162 and overrun the group, so adding
    // a box means making the group taller and moving the note down.
    return {.id = id,
            .kind = ControlKind::CheckBox,
            .name = QString::fromLatin1(name),
            .text = QString::fromLatin1(caption),
            .rect = {16, 20 + row * 12, 110, 10},
            .style = style::Disabled};
}

} // namespace

const DialogResource& DlgReindexDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_DLGREINDEX");
        d.width = 214;
        d.height = 200;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Reindex Data Files");
        // The row, not the id, sets the order on screen: Comment History has id 114 but row 7,
        // between My Folders (110) and Resources (111). Ids 100 to 114 are each used once.
        d.controls = {
            progressBox(100, "CBEMP", "Employee File", 0),
            progressBox(101, "CBDEPT", "Department Codes ", 1),
            progressBox(102, "CBMESSAGES", "Messages", 2),
            {.id = 103,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_OK"),
             .text = QStringLiteral("Reindex"),
             .rect = {148, 11, 55, 14},
             .style = style::Default},
            {.id = 104,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_CANCEL"),
             .text = QStringLiteral("Cancel"),
             .rect = {148, 30, 55, 14}},
            {.id = 105,
             .kind = ControlKind::GroupBox,
             .name = QStringLiteral("GROUPBOX1"),
             .text = QStringLiteral("Index Status"),
             .rect = {7, 7, 130, 150}},
            {.id = 106,
             .kind = ControlKind::Text,
             .name = QStringLiteral("FIXEDTEXT1"),
             .text = QStringLiteral("Note:  All users must be out of Tallyport prior to indexing.   "
                                    "Tallyport Scheduler must be closed too."),
             .rect = {7, 163, 200, 28}},
            progressBox(107, "CBSTATUSCODES", "Status Descriptions", 3),
            progressBox(108, "CBHISTORY", "History Log", 4),
            progressBox(109, "CBCALENDAR", "Calendar", 5),
            progressBox(110, "CBMYFOLDER", "My Folders", 6),
            progressBox(114, "CBREMARKS", "Comment History", 7),
            progressBox(111, "CBRESOURCE", "Resources", 8),
            progressBox(112, "CBRESTYPES", "Resource Categories", 9),
            progressBox(113, "CBBOOKINGS", "Bookings", 10),
        };
        return d;
    }();
    return dialog;
}

namespace {
// Found by name once this resource is part of the program.
const bool registered = (registerDialog(&DlgReindexDialog()), true);
} // namespace

} // namespace tp::resources
