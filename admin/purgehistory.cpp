#include "admin/purgehistory.h"

#include "admin/setuphelpers.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/window/controls.h"
#include "resources/dialogs/adminoptions.h"

namespace tp::admin {

PURGEHISTORY_::PURGEHISTORY_(QWidget* owner) : window::DataDialog(owner, resources::PurgeHistoryDialog()) {}

QString PURGE_HISTORY::noDateText() {
    return QStringLiteral("Please enter a valid cut-off date");
}

QString PURGE_HISTORY::completeText(long kept) {
    QString text = QStringLiteral("Purge complete.  It is recommended that you index the History file sometime soon.");
    if (kept > 0)
        text += QStringLiteral("  %1 %2 in use by another user and %3 kept.")
                    .arg(kept)
                    .arg(kept == 1 ? QStringLiteral("record was") : QStringLiteral("records were"))
                    .arg(kept == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return text;
}

PURGE_HISTORY::PURGE_HISTORY(QWidget* owner) : PURGEHISTORY_(owner) {
    if (!admin::isSuperUser()) {
        refused_ = true;
        ERROR(owner, admin::notAllowedText());
        endDialog(0);
        return;
    }
    setCutoff(today() - 180);
}

Date PURGE_HISTORY::cutoff() const {
    return control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->value();
}

void PURGE_HISTORY::setCutoff(const Date& date) {
    control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->setValue(date);
}

void PURGE_HISTORY::BUTTON_PURGE() {
    const Date cut = cutoff();
    if (cut.isEmpty()) {
        ERROR(this, noDateText());
        return;
    }
    if (!YESORNO(this, QStringLiteral("Purge History"),
                 QStringLiteral("Ok to remove History record dated prior to: ") + QString::fromStdString(DTOC(cut))))
        return;
    control(QStringLiteral("BUTTON_PURGE"))->setEnabled(false);
    control(QStringLiteral("BUTTON_CANCEL"))->setEnabled(false);
    purged_ = 0;
    kept_ = 0;
    {
        data::HISTORY history;
        history.SETORDER(std::string("TRX_DATE"));
        // The tag runs by date, the empty date first: every row before the cut-off comes first.
        for (history.GOTOP(); !history.EOF_() && history.TRX_DATE() < cut; history.SKIP(1)) {
            if (history.RLOCK()) {
                history.DELETE();
                history.UNLOCK();
                ++purged_;
            } else {
                ++kept_;
            }
        }
        history.COMMIT();
        history.CLOSE();
    }
    NOTICE(this, completeText(kept_));
    endDialog(1);
}

void PURGE_HISTORY::BUTTON_CANCEL() {
    endDialog(0);
}

} // namespace tp::admin
