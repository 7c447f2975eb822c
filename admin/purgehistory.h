#pragma once
// The history purge "Purge History Log": marks deleted every history row dated before a
// cut-off date (today minus 180 days at first; a date after today is allowed, behind the
// question). Rows held by another workstation stay and are counted in the closing notice.
#include <QString>

#include "frame/purge.h"

namespace tp::admin {

class PURGEHISTORY_ : public PurgeWindow {
    Q_OBJECT
public:
    explicit PURGEHISTORY_(QWidget* owner);
};

class PURGE_HISTORY : public PURGEHISTORY_ {
    Q_OBJECT
public:
    // Refuses (says so and ends at once) for a user below security level "1".
    explicit PURGE_HISTORY(QWidget* owner);

    static QString noDateText();
    // The closing notice; `kept` rows were in use elsewhere and stay.
    static QString completeText(long kept);

public slots:
    void BUTTON_PURGE();
};

} // namespace tp::admin
