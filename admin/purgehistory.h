#pragma once
// The history purge "Purge History Log": marks deleted every history row dated before a
// cut-off date (today minus 180 days at first; never later than today). Rows held by
// another workstation stay and are counted in the closing notice.
#include <QString>

#include "platform/runtime/date.h"
#include "platform/window/dialog.h"

namespace tp::admin {

class PURGEHISTORY_ : public window::DataDialog {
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

    Date cutoff() const;
    void setCutoff(const Date& date);
    bool refused() const { return refused_; }
    // Rows marked deleted and rows kept by the last purge.
    long purged() const { return purged_; }
    long kept() const { return kept_; }

public slots:
    void BUTTON_PURGE();
    void BUTTON_CANCEL();

private:
    bool refused_ = false;
    long purged_ = 0;
    long kept_ = 0;
};

} // namespace tp::admin
