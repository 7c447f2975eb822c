// Every edit whose text goes into a table field holds no more than that field stores: what the
// user sees (and what an alert mails) is what the table keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/layouts.h"
#include "resources/dialogs/adminoptions.h"
#include "resources/dialogs/adminsetup.h"
#include "resources/dialogs/booking.h"
#include "resources/dialogs/calendarform.h"
#include "resources/dialogs/messageform.h"
#include "resources/dialogs/remarks.h"
#include "resources/dialogs/signinform.h"
#include "resources/dialogs/usersettings.h"

using namespace tp;

namespace {

// One entry to check: an edit control named within a dialog resource, the table layout it is
// stored in, and the fields that hold its text, whose widths are summed (the message edit spans
// MSG1 to MSG3).
struct BoundEdit {
    const window::DialogResource& dialog;
    const char* control;
    const char* table;               // class name
    std::vector<const char*> fields; // the fields the text is stored across
};

// Sums the layout widths of the entry's fields; a field the layout does not know is reported as a
// non-fatal failure and adds nothing to the total.
int fieldsWidth(const BoundEdit& e) {
    const data::TableLayout& layout = data::tableLayout(e.table);
    int width = 0;
    for (const char* name : e.fields) {
        const data::FieldLayout* f = layout.field(name);
        EXPECT_NE(f, nullptr) << e.table << " " << name;
        if (f) width += f->width;
    }
    return width;
}

// Linear search of the dialog's controls by name, comparing against the Latin-1 text; returns the
// first match, or null when none has that name.
const window::ControlResource* findControl(const window::DialogResource& dialog, const char* name) {
    for (const window::ControlResource& c : dialog.controls)
        if (c.name == QLatin1String(name)) return &c;
    return nullptr;
}

} // namespace

// Each edit must have a positive limit no wider than its fields together and at most one character
// short of them.
TEST(BoundEdits, EveryEditOfATableFieldIsLimitedToTheFieldsWidth) {
    const std::vector<BoundEdit> edits = {
        {resources::MessageFormDialog(), "MFROM", "MESSAGESERVER", {"FROM"}},
        {resources::MessageFormDialog(), "MOF", "MESSAGESERVER", {"COMPANY"}},
        {resources::MessageFormDialog(), "MPHONE", "MESSAGESERVER", {"PHONE"}},
        {resources::MessageFormDialog(), "MMESSAGE", "MESSAGESERVER", {"MSG1", "MSG2", "MSG3"}},
        {resources::SignInFormDialog(), "MCOMMENTS", "EMPSERVER", {"COMMENTS"}},
        {resources::CalendarFormDialog(), "MCOMMENTS", "CALENDAR", {"COMMENTS"}},
        {resources::EditRemarksDialog(), "MREMARKS", "REMARKS", {"COMMENTS"}},
        {resources::EmpFormDialog(), "MNAME", "EMPSERVER", {"NAME"}},
        {resources::EmpFormDialog(), "MPHONE", "EMPSERVER", {"PHONE"}},
        {resources::EmpFormDialog(), "MPASSWORD", "EMPSERVER", {"PASSWORD"}},
        {resources::StatusCodesDialog(), "MSTATUS", "STATCODE", {"S_DESC"}},
        {resources::EditDeptDialog(), "MDEPT", "DEPTSERVER", {"DEPT_NAME"}},
        {resources::ResourceDetailsPage(), "MDESC", "RESOURCESERVER", {"RES_DESC"}},
        {resources::ResourceDetailsPage(), "MNOTES", "RESOURCESERVER", {"NOTES"}},
        {resources::ResourceDetailsPage(), "MLOCATION", "RESOURCESERVER", {"LOCATION1"}},
        {resources::ResourceCategoryDialog(), "MRESOURCECATEGORY", "RESTYPESSERVER", {"RT_DESC"}},
        {resources::BookingFormDialog(), "MBOOKINGTITLE", "BOOKINGSSERVER", {"B_TITLE"}},
        {resources::BookingFormDialog(), "MNOTES", "BOOKINGSSERVER", {"B_NOTES1", "B_NOTES2"}},
        {resources::UserSettingsAlertsPage(), "MNTFY_EMAIL", "EMPSERVER", {"NTFY_EMAIL"}},
        {resources::UserSettingsAlertsPage(), "MNTFY_PAGER", "EMPSERVER", {"NTFY_PAGER"}},
        {resources::UserSettingsAlertsPage(), "MNTFY_CELL", "EMPSERVER", {"NTFY_CELL"}},
        {resources::UserSettingsSmtpPage(), "MSMTP_SVR", "EMPSERVER", {"SMTP_SVR"}},
        {resources::UserSettingsSmtpPage(), "MSMTP_ACCT", "EMPSERVER", {"SMTP_ACCT"}},
    };
    // The assertion on a missing control is fatal and ends the whole test, so edits later in the
    // list then go unchecked.
    for (const BoundEdit& e : edits) {
        const window::ControlResource* c = findControl(e.dialog, e.control);
        ASSERT_NE(c, nullptr) << e.dialog.name.toStdString() << " " << e.control;
        // The department name stops one short of its field; every other edit at the width.
        const int width = fieldsWidth(e);
        // A limit of zero or less fails here on its own.
        EXPECT_GT(c->limit, 0) << e.dialog.name.toStdString() << " " << e.control;
        // The upper bound keeps typed text from running past what the table stores.
        EXPECT_LE(c->limit, width) << e.dialog.name.toStdString() << " " << e.control;
        // Together with the previous check this allows exactly two values: if the fields sum to
        // 180, the limit must be 179 or 180.
        EXPECT_GE(c->limit, width - 1) << e.dialog.name.toStdString() << " " << e.control;
    }
}
