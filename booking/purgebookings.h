#pragma once
// The booking purge "Purge Old Bookings": marks deleted every booking that starts before a
// cut-off date (today minus 90 days at first; always before today). Rows held by another
// workstation stay and are counted in the closing notice.
#include <QString>

#include "frame/purge.h"

namespace tp::booking {

class PURGEBOOKINGS_ : public PurgeWindow {
    Q_OBJECT
public:
    explicit PURGEBOOKINGS_(QWidget* owner);
};

class PURGEBOOKINGS : public PURGEBOOKINGS_ {
    Q_OBJECT
public:
    // Refuses (says so and ends at once) for a user below security level "1".
    explicit PURGEBOOKINGS(QWidget* owner);

    static QString noDateText();
    static QString notBeforeTodayText();
    // The closing notice; `kept` rows were in use elsewhere and stay.
    static QString completeText(long kept);

public slots:
    void BUTTON_PURGE();

private:
    void POSTINIT();
};

} // namespace tp::booking
