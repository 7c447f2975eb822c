/*
 * Builds the six booking dialogs with small helpers. dialog sets the name, caption, size and an
 * 8-point face; text adds NoPrefix to labels; strip colours the time captions; and limited caps an
 * edit at its table field's width. Each accessor fills a function-local static once through a
 * lambda and returns it by reference. The booking.h constants tie edit limits to field widths and
 * place the resource list level with the tab control. All six dialogs are registered in one comma
 * expression during static initialisation.
 */
#include "resources/dialogs/booking.h"

namespace tp::resources {

using namespace tp::window;

namespace {

using K = ControlKind;

// Every label made here carries NoPrefix and no other style.
ControlResource text(int id, const char* name, const QString& caption, QRect rect) {
    return control(id, K::Text, name, caption, rect, style::NoPrefix);
}

// A caption strip over the time lists: white text on grey.
ControlResource strip(int id, const char* name, const QString& caption, QRect rect, unsigned styles = 0) {
    // NoPrefix is always added, and callers may OR in more styles. The text is white on grey (128,
    // 128, 128).
    ControlResource c = control(id, K::Text, name, caption, rect, styles | style::NoPrefix);
    c.textColor = QColor(255, 255, 255);
    c.backColor = QColor(128, 128, 128);
    return c;
}

// An edit that holds no more than its table field stores.
ControlResource limited(ControlResource c, int limit) {
    // Takes the control by value and returns the changed copy, so it can wrap a control call
    // inline inside an initialiser list.
    c.limit = limit;
    return c;
}

// Every dialog here uses 8-point text; only the face can vary, and no caller in this file changes
// it.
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

const DialogResource& ResourceFormDialog() {
    static const DialogResource d = [] {
        // Resource administration dialog, 399 by 244: a category combo across the top with the
        // resource list below it.
        DialogResource d = dialog("_ResourceForm", "Resource Management", 399, 244);
        d.icon = QStringLiteral("RESOURCEICON");
        ControlResource types =
            control(100, K::ComboBox, "CBRESOURCETYPES", {}, {12, 16, 250, 120}, style::VScroll);
        // Courier New 9 gives the category combo fixed-width columns.
        types.font = {QStringLiteral("Courier New"), 9};
        // The list view takes its top and height from ResourceTabY (40) and ResourceTabHeight
        // (172), matching the tab control. It spans x 5 to 138 (5 + 133), which leaves a gap
        // before ResourceTabX (143).
        d.controls = {
            types,
            control(101, K::ListView, "LISTVIEWRESOURCES", {}, {5, ResourceTabY, 133, ResourceTabHeight},
                    style::Border),
            control(103, K::GroupBox, "GROUPBOX1", QStringLiteral("Resource Category"), {5, 4, 387, 32}),
            control(104, K::PushButton, "BUTTON_EDIT", QStringLiteral("Edit"), {270, 15, 50, 14}),
        };
        return d;
    }();
    return d;
}

const DialogResource& ResourceDetailsPage() {
    static const DialogResource d = [] {
        // The Details page, 194 by 149, holds the description, notes, location and an active or
        // inactive status.
        DialogResource d = dialog("resourceTabControl_Details", "Details", 194, 149);
        ControlResource notes = control(101, K::MultiLineEdit, "MNOTES", {}, {8, 46, 178, 36},
                                        style::Border | style::VScroll | style::WantReturn);
        // Notes and location each accept up to 254 characters, a literal rather than a named
        // constant like the MDESC limit.
        notes.limit = 254;
        ControlResource location =
            control(102, K::MultiLineEdit, "MLOCATION", {}, {8, 94, 178, 24}, style::Border | style::VScroll);
        location.limit = 254;
        ControlResource active =
            control(103, K::RadioButton, "RBACTIVE", QStringLiteral("Active"), {12, 132, 36, 10});
        // Active stores "A" and Inactive "I" as their radio values.
        active.value = QStringLiteral("A");
        ControlResource inactive =
            control(105, K::RadioButton, "RBINACTIVE", QStringLiteral("Inactive"), {50, 132, 38, 10});
        inactive.value = QStringLiteral("I");
        // The radio group (104) sits between its two buttons in id order. The save button is
        // captioned Apply.
        d.controls = {
            limited(control(100, K::Edit, "MDESC", {}, {8, 20, 178, 12}, style::Border), ResourceDescWidth),
            notes,
            location,
            active,
            control(104, K::RadioGroup, "RBGSTATUS", QStringLiteral("Status"), {8, 120, 82, 26}),
            inactive,
            control(106, K::PushButton, "BUTTON_SAVE", QStringLiteral("Apply"), {94, 128, 45, 14}),
            control(107, K::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {141, 128, 45, 14}),
            text(108, "FIXEDTEXT1", QStringLiteral("Description:"), {8, 10, 80, 8}),
            text(109, "FIXEDTEXT3", QStringLiteral("Location:"), {8, 85, 80, 8}),
            text(110, "FIXEDTEXT2", QStringLiteral("Notes:"), {8, 37, 80, 8}),
        };
        return d;
    }();
    return d;
}

const DialogResource& ResourceCategoryDialog() {
    static const DialogResource d = [] {
        // Single-row dialog: a label and an edit limited to ResourceCategoryWidth (50), then
        // Delete, Save and Cancel from left to right at x 103, 158 and 213, with Save as the
        // Default button.
        DialogResource d = dialog("_ResourceCategory", "Resource Category", 270, 50);
        d.controls = {
            text(100, "FIXEDTEXT1", QStringLiteral("Resource Category:"), {7, 9, 70, 8}),
            limited(control(101, K::Edit, "MRESOURCECATEGORY", {}, {80, 7, 183, 12}, style::Border),
                    ResourceCategoryWidth),
            control(102, K::PushButton, "BUTTON_SAVE", QStringLiteral("Save"), {158, 28, 50, 14},
                    style::Default),
            control(103, K::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {213, 28, 50, 14}),
            control(104, K::PushButton, "BUTTON_DELETE", QStringLiteral("Delete"), {103, 28, 50, 14}),
        };
        return d;
    }();
    return d;
}

const DialogResource& PurgeBookingsDialog() {
    static const DialogResource d = [] {
        // The explanation is one label per line. The label with id 110 is listed late but sits at
        // y 42, between ids 102 (y 32) and 103 (y 57).
        DialogResource d = dialog("PurgeBookings", "Purge Old Bookings", 246, 179);
        ControlResource prompt = text(
            107, "FIXEDTEXT8", QStringLiteral("Enter Cut-off date for purging records:"), {5, 123, 152, 12});
        // Bold prompt to the left of the cut-off date picker at x 155, y 120.
        prompt.font = {QStringLiteral("MS Sans Serif"), 8, true};
        ControlResource cutoff = control(111, K::DatePicker, "CUTOFFDATE", {}, {155, 120, 57, 14});
        d.controls = {
            text(100, "FIXEDTEXT1",
                 QStringLiteral("This routine is for deleting old records in the Bookings file.  When the"),
                 {6, 12, 238, 10}),
            text(101, "FIXEDTEXT2",
                 QStringLiteral("older records are deleted, they are no longer available for the Bookings"),
                 {6, 22, 237, 10}),
            text(102, "FIXEDTEXT3",
                 QStringLiteral("report.  The benefit of purging records will be faster reports "),
                 {6, 32, 245, 12}),
            text(103, "FIXEDTEXT4",
                 QStringLiteral("To delete older booking records, please enter the cut-off date below."),
                 {6, 57, 228, 11}),
            text(104, "FIXEDTEXT5",
                 QStringLiteral("Records will be deleted that are dated prior to the cut-off date."),
                 {6, 67, 216, 13}),
            text(105, "FIXEDTEXT6",
                 QStringLiteral("EXAMPLE:  A cut-off date of 1/1/03 will remove all records dated "),
                 {8, 81, 215, 11}),
            text(106, "FIXEDTEXT7", QStringLiteral("up to 12/31/02."), {46, 91, 64, 12}),
            prompt,
            control(108, K::PushButton, "BUTTON_PURGE", QStringLiteral("Purge Bookings"), {100, 155, 62, 13}),
            control(109, K::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {176, 155, 54, 13}),
            text(110, "FIXEDTEXT9", QStringLiteral("since the Bookings file will contain fewer records."),
                 {6, 42, 236, 12}),
            cutoff,
        };
        return d;
    }();
    return d;
}

const DialogResource& DateRangeDialog() {
    static const DialogResource d = [] {
        // Two date pickers in one frame. Apply is the Default button, and the button named
        // BUTTON_CLOSE is captioned Cancel.
        DialogResource d = dialog("_dlgDateRange", "Booking Date Range", 179, 102);
        ControlResource start = control(102, K::DatePicker, "MSTARTDATE", {}, {70, 24, 80, 13});
        ControlResource end = control(104, K::DatePicker, "MENDDATE", {}, {70, 46, 80, 13});
        d.controls = {
            text(100, "FIXEDTEXT1", QStringLiteral("Start Date:"), {20, 26, 45, 8}),
            control(101, K::GroupBox, "GROUPBOX1", QStringLiteral("Display Bookings within this date range"),
                    {7, 7, 165, 64}),
            start,
            text(103, "FIXEDTEXT2", QStringLiteral("End Date:"), {20, 48, 45, 8}),
            end,
            control(105, K::PushButton, "BUTTON_APPLY", QStringLiteral("Apply"), {62, 80, 50, 14},
                    style::Default),
            control(106, K::PushButton, "BUTTON_CLOSE", QStringLiteral("Cancel"), {118, 80, 50, 14}),
        };
        return d;
    }();
    return d;
}

const DialogResource& BookingFormDialog() {
    static const DialogResource d = [] {
        DialogResource d = dialog("_BOOKINGFORM", "Resource Booking", 357, 260);
        d.icon = QStringLiteral("RESOURCEICON");
        // All time combos share the vertical scroll style; the duration and reserved-for lists add
        // Sorted.
        const unsigned list = style::VScroll;
        ControlResource hint =
            text(131, "FIXEDTEXT13",
                 QStringLiteral("Select the duration, or enter the 'Booking End Date and Time' in Step 4."),
                 {14, 184, 156, 20});
        // Dark red (128, 0, 0) marks the hint below the duration lists.
        hint.textColor = QColor(128, 0, 0);
        // Notes are capped at BookingNotesLimit (508), the two note fields together. Each grey
        // strip is 9 units tall from y 115 and ends at 124, just above the combos at y 125. The
        // hour and minute strip spans x 62 to 120 over the hour (62) and minute (92) combos, and
        // each AmPm strip matches its combo's x and width of 30. The reserved-by and updated edits
        // are read-only.
        d.controls = {
            limited(control(100, K::Edit, "MBOOKINGTITLE", {}, {72, 16, 270, 12}, style::Border),
                    BookingTitleWidth),
            limited(control(101, K::MultiLineEdit, "MNOTES", {}, {72, 32, 270, 46},
                            style::Border | style::VScroll | style::WantReturn),
                    BookingNotesLimit),
            control(102, K::DatePicker, "STARTDATE", {}, {62, 99, 80, 13}),
            control(103, K::ComboBox, "LBHOUR", {}, {62, 125, 28, 120}, list),
            control(104, K::ComboBox, "LBMIN", {}, {92, 125, 28, 120}, list),
            control(105, K::ComboBox, "LBAMPM", {}, {122, 125, 30, 40}, list),
            control(106, K::DatePicker, "ENDDATE", {}, {235, 99, 80, 13}),
            control(107, K::ComboBox, "LBENDHOUR", {}, {235, 125, 28, 120}, list),
            control(108, K::ComboBox, "LBENDMIN", {}, {265, 125, 28, 120}, list),
            control(109, K::ComboBox, "LBENDAMPM", {}, {295, 125, 30, 40}, list),
            control(110, K::ComboBox, "LBDURHOUR", {}, {14, 162, 30, 120}, list | style::Sorted),
            control(111, K::ComboBox, "LBDURMIN", {}, {82, 162, 30, 120}, list | style::Sorted),
            control(112, K::ComboBox, "CBRESERVEDFOR", {}, {245, 161, 98, 120}, list | style::Sorted),
            control(113, K::Edit, "MRESERVEDBY", {}, {245, 176, 98, 12}, style::Border | style::ReadOnly),
            control(114, K::Edit, "MUPDATEDDATE", {}, {245, 191, 98, 12}, style::Border | style::ReadOnly),
            control(115, K::Edit, "MUPDATEDBY", {}, {245, 206, 98, 12}, style::Border | style::ReadOnly),
            control(116, K::PushButton, "BUTTON_SAVE", QStringLiteral("Save"), {240, 238, 52, 14}),
            control(117, K::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {298, 238, 52, 14}),
            text(118, "FIXEDTEXT2", QStringLiteral("Start Date:"), {14, 101, 45, 8}),
            text(119, "FIXEDTEXT5", QStringLiteral("End Date:"), {187, 101, 45, 8}),
            strip(120, "FIXEDTEXT9", QStringLiteral("HR          Min      "), {62, 115, 58, 9}),
            strip(121, "TXTAMPM", QStringLiteral(" AmPm"), {122, 115, 30, 9}),
            text(122, "FIXEDTEXT3", QStringLiteral("Start Time:"), {14, 127, 45, 8}),
            control(123, K::GroupBox, "GROUPBOX1", QStringLiteral("Step 2.  Booking Start Date and Time"),
                    {7, 87, 170, 58}),
            text(124, "FIXEDTEXT4", QStringLiteral("End Time:"), {187, 127, 45, 8}),
            strip(125, "TXTENDAMPM", QStringLiteral(" AmPm"), {295, 115, 30, 9}),
            strip(126, "FIXEDTEXT10", QStringLiteral("HR          Min      "), {235, 115, 58, 9}),
            control(127, K::GroupBox, "GROUPBOX3", QStringLiteral("Step 4.  Booking End Date and Time"),
                    {180, 87, 170, 58}),
            text(128, "FIXEDTEXT11", QStringLiteral("Hour(s)"), {47, 164, 30, 8}),
            text(129, "FIXEDTEXT12", QStringLiteral("Minutes"), {115, 164, 35, 8}),
            control(130, K::GroupBox, "GROUPBOX4", QStringLiteral("Step 3.  Duration of Booking"),
                    {7, 149, 170, 80}),
            hint,
            control(132, K::GroupBox, "GROUPBOX5", QStringLiteral("Step 1.  Booking Info"), {7, 5, 343, 78}),
            text(133, "FIXEDTEXT14", QStringLiteral("Booking Title:"), {14, 18, 55, 8}),
            text(134, "FIXEDTEXT15", QStringLiteral("Booking Notes:"), {14, 34, 55, 8}),
            text(135, "FIXEDTEXT16", QStringLiteral("(Optional)"), {14, 43, 55, 8}),
            text(136, "FIXEDTEXT17", QStringLiteral("Reserved For:"), {187, 163, 55, 8}),
            text(137, "FIXEDTEXT18", QStringLiteral("Reserved By:"), {187, 178, 55, 8}),
            control(138, K::GroupBox, "GROUPBOX6", QStringLiteral("Step 5.  User Info (Optional)"),
                    {180, 149, 170, 80}),
            text(139, "TXTUPDATEDDATE", QStringLiteral("Updated Date:"), {187, 193, 55, 8}),
            text(140, "TXTUPDATEDBY", QStringLiteral("Updated By:"), {187, 208, 55, 8}),
        };
        return d;
    }();
    return d;
}

namespace {
// Each call runs its accessor first, so every dialog is built before it is registered, in the
// order written.
const bool registered = (registerDialog(&ResourceFormDialog()), registerDialog(&ResourceDetailsPage()),
                         registerDialog(&ResourceCategoryDialog()), registerDialog(&PurgeBookingsDialog()),
                         registerDialog(&DateRangeDialog()), registerDialog(&BookingFormDialog()), true);
} // namespace

} // namespace tp::resources
