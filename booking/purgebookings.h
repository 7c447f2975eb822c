#pragma once
// The booking purge "Purge Old Bookings": marks deleted every booking that starts before a
// cut-off date (today minus 90 days at first; always before today). Rows held by another
// workstation stay and are counted in the closing notice.
#include <QString>

#include "platform/runtime/date.h"
#include "platform/window/dialog.h"

namespace tp::booking {

class PURGEBOOKINGS_ : public window::DataDialog {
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

    Date cutoff() const;
    void setCutoff(const Date& date);
    bool refused() const { return refused_; }
    long purged() const { return purged_; }
    long kept() const { return kept_; }

public slots:
    void BUTTON_PURGE();
    void BUTTON_CANCEL();

private:
    void POSTINIT();
    bool refused_ = false;
    long purged_ = 0;
    long kept_ = 0;
};

} // namespace tp::booking
