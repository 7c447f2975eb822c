#include "booking/purgebookings.h"

#include <vector>

#include "booking/common.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/window/controls.h"
#include "resources/dialogs/booking.h"

namespace tp::booking {

PURGEBOOKINGS_::PURGEBOOKINGS_(QWidget* owner) : window::DataDialog(owner, resources::PurgeBookingsDialog()) {}

QString PURGEBOOKINGS::noDateText() {
    return QStringLiteral("Please enter a valid cut-off date");
}

QString PURGEBOOKINGS::notBeforeTodayText() {
    return QStringLiteral("The cut-off date can not be equal to or greater than the current date.");
}

QString PURGEBOOKINGS::completeText(long kept) {
    QString text = QStringLiteral("Purge complete.  It is recommended that you reindex some time soon.");
    if (kept > 0)
        text += QStringLiteral("  %1 %2 in use by another user and %3 kept.")
                    .arg(kept)
                    .arg(kept == 1 ? QStringLiteral("record was") : QStringLiteral("records were"))
                    .arg(kept == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return text;
}

PURGEBOOKINGS::PURGEBOOKINGS(QWidget* owner) : PURGEBOOKINGS_(owner) {
    control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->setAllowEmpty(false);
    if (!isSuperUser()) {
        refused_ = true;
        ERROR(owner, notAllowedText());
        endDialog(0);
        return;
    }
    POSTINIT();
}

void PURGEBOOKINGS::POSTINIT() {
    setCutoff(today() - 90);
}

Date PURGEBOOKINGS::cutoff() const {
    return control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->value();
}

void PURGEBOOKINGS::setCutoff(const Date& date) {
    control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->setValue(date);
}

void PURGEBOOKINGS::BUTTON_PURGE() {
    if (refused_) return;
    const Date cut = cutoff();
    if (cut.isEmpty()) {
        ERROR(this, noDateText());
        return;
    }
    if (cut >= today()) {
        ERROR(this, notBeforeTodayText());
        return;
    }
    if (!YESORNO(this, QStringLiteral("Purge old Booking Records"),
                 QStringLiteral("Ok to remove old Booking records dated prior to: ") +
                     QString::fromStdString(DTOC(cut))))
        return;
    control(QStringLiteral("BUTTON_PURGE"))->setEnabled(false);
    control(QStringLiteral("BUTTON_CANCEL"))->setEnabled(false);
    purged_ = 0;
    kept_ = 0;
    {
        data::BOOKINGSSERVER bookings;
        // The old rows are noted first and marked after: a skip from a row that has just been
        // marked, and so hidden, must not decide where the walk goes on.
        std::vector<long> old;
        for (bookings.GOTOP(); !bookings.EOF_(); bookings.SKIP(1))
            if (bookings.STARTDATE() < cut) old.push_back(bookings.RECNO());
        for (long recno : old) {
            if (!bookings.GOTO(recno) || bookings.RECNO() != recno) continue;
            if (!bookings.RLOCK()) {
                ++kept_;
                continue;
            }
            // Read again under the lock: another workstation may have moved or removed it.
            bookings.GOTO(recno);
            if (!bookings.DELETED() && bookings.STARTDATE() < cut) {
                bookings.DELETE();
                ++purged_;
            }
            bookings.COMMIT();
            bookings.UNLOCK();
        }
        bookings.CLOSE();
    }
    NOTICE(this, completeText(kept_));
    endDialog(1);
}

void PURGEBOOKINGS::BUTTON_CANCEL() {
    endDialog(0);
}

} // namespace tp::booking
