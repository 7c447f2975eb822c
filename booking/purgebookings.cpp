#include "booking/purgebookings.h"

#include <memory>

#include "data/tables.h"
#include "platform/runtime/clock.h"
#include "platform/window/controls.h"
#include "resources/dialogs/booking.h"

namespace tp::booking {

namespace {

// Every booking that starts before the cut-off, wherever it lies (the "Deleted Items" folder
// too), found in one pass over the table in its first order. The cut-off lies before today.
Purge bookingsPurge() {
    Purge p;
    p.questionTitle = QStringLiteral("Purge old Booking Records");
    p.questionText = QStringLiteral("Ok to remove old Booking records dated prior to: ");
    p.completeText = QStringLiteral("Purge complete.  It is recommended that you reindex some time soon.");
    p.refusal = [](const Date& cutoff) {
        return cutoff >= today() ? PURGEBOOKINGS::notBeforeTodayText() : QString();
    };
    p.open = [] { return std::make_unique<data::BOOKINGSSERVER>(); };
    p.dateField = "STARTDATE";
    return p;
}

} // namespace

PURGEBOOKINGS_::PURGEBOOKINGS_(QWidget* owner) : PurgeWindow(owner, resources::PurgeBookingsDialog()) {}

QString PURGEBOOKINGS::noDateText() {
    return purgeNoDateText();
}

QString PURGEBOOKINGS::notBeforeTodayText() {
    return QStringLiteral("The cut-off date can not be equal to or greater than the current date.");
}

QString PURGEBOOKINGS::completeText(long kept) {
    return purgeCompleteText(bookingsPurge().completeText, kept);
}

PURGEBOOKINGS::PURGEBOOKINGS(QWidget* owner) : PURGEBOOKINGS_(owner) {
    control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->setAllowEmpty(false);
    if (refuseBelowSuperUser(owner)) return;
    POSTINIT();
}

void PURGEBOOKINGS::POSTINIT() {
    setCutoff(today() - 90);
}

void PURGEBOOKINGS::BUTTON_PURGE() {
    purge(bookingsPurge());
}

} // namespace tp::booking
