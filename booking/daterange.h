#pragma once
// The "Booking Date Range" dialog: the first and the last start date of the bookings that every
// resource explorer lists, for the rest of the program's run.
#include <QString>

#include "platform/runtime/date.h"
#include "platform/window/dialog.h"

namespace tp::booking {

class DLGDATERANGE_ : public window::DialogWindow {
    Q_OBJECT
public:
    explicit DLGDATERANGE_(QWidget* owner);
};

class DLGDATERANGE : public DLGDATERANGE_ {
    Q_OBJECT
public:
    explicit DLGDATERANGE(QWidget* owner);

    static QString endBeforeStartText();

    Date startDate() const;
    Date endDate() const;
    void setStartDate(const Date& d);
    void setEndDate(const Date& d);

public slots:
    void BUTTON_APPLY();
    void BUTTON_CLOSE();

protected:
    void editFocusChange(QWidget* control, bool gained) override;
};

} // namespace tp::booking
