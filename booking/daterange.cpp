#include "booking/daterange.h"

#include "frame/helpers.h"
#include "frame/options.h"
#include "platform/window/controls.h"
#include "resources/dialogs/booking.h"

namespace tp::booking {

DLGDATERANGE_::DLGDATERANGE_(QWidget* owner) : window::DialogWindow(owner, resources::DateRangeDialog()) {}

QString DLGDATERANGE::endBeforeStartText() {
    return QStringLiteral("Please set the END DATE to a date greater than or equal to the START DATE");
}

DLGDATERANGE::DLGDATERANGE(QWidget* owner) : DLGDATERANGE_(owner) {
    for (const char* name : {"MSTARTDATE", "MENDDATE"}) {
        auto* picker = control<window::DatePicker>(QString::fromLatin1(name));
        picker->setAllowEmpty(false);
    }
    setStartDate(programOptions().BookingRangeStart);
    setEndDate(programOptions().BookingRangeEnd);
}

Date DLGDATERANGE::startDate() const {
    return control<window::DatePicker>(QStringLiteral("MSTARTDATE"))->value();
}
Date DLGDATERANGE::endDate() const {
    return control<window::DatePicker>(QStringLiteral("MENDDATE"))->value();
}
void DLGDATERANGE::setStartDate(const Date& d) {
    control<window::DatePicker>(QStringLiteral("MSTARTDATE"))->setValue(d);
}
void DLGDATERANGE::setEndDate(const Date& d) {
    control<window::DatePicker>(QStringLiteral("MENDDATE"))->setValue(d);
}

void DLGDATERANGE::editFocusChange(QWidget* widget, bool gained) {
    // An end that is not a date stays as typed, for the user to put right.
    if (!gained && widget == control(QStringLiteral("MSTARTDATE")) &&
        control<window::DatePicker>(QStringLiteral("MENDDATE"))->holdsDate() && startDate() > endDate())
        setEndDate(startDate());
}

void DLGDATERANGE::BUTTON_APPLY() {
    if (refuseWhatIsNotADate(this)) return;
    if (endDate() < startDate()) {
        ERROR(this, endBeforeStartText());
        return;
    }
    programOptions().BookingRangeStart = startDate();
    programOptions().BookingRangeEnd = endDate();
    endDialog(1);
}

void DLGDATERANGE::BUTTON_CLOSE() {
    endDialog(0);
}

} // namespace tp::booking
