#include "frame/purge.h"

#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "frame/helpers.h"
#include "frame/sharedwindows.h"
#include "frame/startupcheck.h"
#include "frame/writefailure.h"
#include "platform/runtime/datetext.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"

namespace tp {

namespace {

// What the progress box says: its text, and the count below it in each part of the run.
QString progressText(const Date& cutoff) {
    return QStringLiteral("Removing the records dated prior to: ") + QString::fromStdString(DTOC(cutoff));
}
QString walkCount(long found) {
    return QStringLiteral("%L1 old records found").arg(found);
}
QString markCount(long done, long of) {
    return QStringLiteral("%L1 of %L2 old records done").arg(done).arg(of);
}

} // namespace

QString purgeNoDateText() {
    return QStringLiteral("Please enter a valid cut-off date");
}

QString purgeCompleteText(const QString& completeText, long kept) {
    QString text = completeText;
    if (kept > 0)
        text += QStringLiteral("  %1 %2 in use by another user and %3 kept.")
                    .arg(kept)
                    .arg(kept == 1 ? QStringLiteral("record was") : QStringLiteral("records were"))
                    .arg(kept == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return text;
}

QString purgeStoppedText(long purged, const QString& why) {
    QString text =
        why.isEmpty() ? QStringLiteral("Purge stopped.") : QStringLiteral("The purge stopped: ") + why;
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    if (purged > 0)
        text += QStringLiteral("  %L1 %2 removed before it stopped; the other old records are still there.")
                    .arg(purged)
                    .arg(purged == 1 ? QStringLiteral("record was") : QStringLiteral("records were"));
    return text;
}

// ---- the run ----

PurgeRun::PurgeRun(table::DBSERVER& rows, const Purge& purge, const Date& cutoff)
    : rows_(rows), purge_(purge), cutoff_(cutoff) {}

PurgeRun::PurgeRun(table::DBSERVER& rows, const Purge& purge, const Date& cutoff, std::vector<long> found)
    : rows_(rows), purge_(purge), cutoff_(cutoff), walked_(true), found_(std::move(found)) {}

bool PurgeRun::datedBefore() const {
    return rows_.getDate(purge_.dateField) < cutoff_;
}

bool PurgeRun::step(long rows) {
    if (done_) return true;
    if (!rows_.isOpen()) {
        done_ = walked_ = true;
        return true;
    }
    if (!walked_) {
        if (!started_) {
            // Without its tag (a damaged index) the walk goes over every row rather than stop early.
            const bool ordered = !purge_.order.empty() && rows_.SETORDER(purge_.order);
            endsAtFirstYoung_ = purge_.sortedByDate && ordered;
            if (!rows_.GOTOP()) unreadable();
            started_ = true;
        }
        for (long n = 0; n < rows && !walked_; ++n) {
            if (rows_.EOF_()) {
                walked_ = true;
            } else if (endsAtFirstYoung_ && !datedBefore()) {
                walked_ = true;
            } else {
                if (datedBefore()) found_.push_back(rows_.RECNO());
                if (!rows_.SKIP(1)) unreadable();
            }
        }
        return false;
    }
    for (long n = 0; n < rows && next_ < found_.size(); ++n) {
        const long recno = found_[next_++];
        if (!rows_.GOTO(recno) || rows_.RECNO() != recno) continue;
        if (!rows_.RLOCK()) {
            ++counts_.kept;
            continue;
        }
        if (!rows_.GOTO(recno) || !rows_.table().readRow()) {
            (void)rows_.UNLOCK(); // nothing was changed on this row
            unreadable();
        }
        if (!rows_.DELETED() && datedBefore()) {
            if (!(rows_.DELETE() && rows_.COMMIT())) {
                // The mark did not land: the run stops here and says why; the rows marked so
                // far stay marked.
                const data::WriteFailure failure = data::writeFailureOf(rows_);
                (void)rows_.UNLOCK(); // the refused commit is what the run reports
                throw std::runtime_error(oneLine(writeCauseText(failure)));
            }
            ++counts_.purged;
        }
        (void)rows_.UNLOCK(); // each mark was committed and looked at above
    }
    if (next_ < found_.size()) return false;
    finishMarks();
    return true;
}

void PurgeRun::unreadable() const {
    // A row the walk could not read is not the last old one: the run stops before it marks
    // anything more, and says why.
    throw std::runtime_error(rows_.table().errorText());
}

void PurgeRun::finishMarks() {
    // Every mark was committed and looked at in its own step: nothing is left to write.
    done_ = true;
}

void PurgeRun::stop() {
    if (!done_) finishMarks();
}

PurgeCounts purgeRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff) {
    PurgeRun run(rows, purge, cutoff);
    while (!run.step(std::numeric_limits<long>::max())) {
    }
    return run.counts();
}

std::vector<long> findRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff) {
    PurgeRun run(rows, purge, cutoff);
    while (!run.walked())
        run.step(std::numeric_limits<long>::max());
    return run.found();
}

PurgeCounts markRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff,
                           const std::vector<long>& found) {
    PurgeRun run(rows, purge, cutoff, found);
    while (!run.step(std::numeric_limits<long>::max())) {
    }
    return run.counts();
}

// ---- the window ----

PurgeWindow::PurgeWindow(QWidget* owner, const window::DialogResource& resource)
    : window::DataDialog(owner, resource) {}

PurgeWindow::~PurgeWindow() {
    // The program's end: the run stops where it stands, without a word.
    quiet_ = true;
    stopPurge();
}

Date PurgeWindow::cutoff() const {
    return control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->value();
}

void PurgeWindow::setCutoff(const Date& date) {
    control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->setValue(date);
}

void PurgeWindow::BUTTON_CANCEL() {
    endDialog(0);
}

bool PurgeWindow::refuseBelowSuperUser(QWidget* owner) {
    refused_ = tp::refuseBelowSuperUser(*this, owner);
    return refused_;
}

void PurgeWindow::setButtonsEnabled(bool on) {
    control(QStringLiteral("BUTTON_PURGE"))->setEnabled(on);
    control(QStringLiteral("BUTTON_CANCEL"))->setEnabled(on);
}

void PurgeWindow::purge(const Purge& rule) {
    if (refused_ || job_) return;
    const Date date = cutoff();
    if (date.isEmpty()) {
        ERROR(this, purgeNoDateText());
        return;
    }
    if (rule.refusal) {
        const QString refused = rule.refusal(date);
        if (!refused.isEmpty()) {
            ERROR(this, refused);
            return;
        }
    }
    if (!YESORNO(this, rule.questionTitle, rule.questionText + QString::fromStdString(DTOC(date)))) return;
    setButtonsEnabled(false);
    counts_ = {};
    rule_ = rule;
    // A table that cannot be opened has been reported by its opening; the run then finds nothing.
    rows_ = rule_.open();
    run_ = rows_ ? std::make_unique<PurgeRun>(*rows_, rule_, date) : nullptr;
    job_ = std::make_unique<report::SlicedJob>(this, windowTitle(), progressText(date),
                                               markCount(9999999, 9999999));
    // Gone with the window at the latest (an ended job waits for the event loop to delete it).
    job_->setParent(this);
    job_->start(
        [this] {
            if (!run_) return true;
            // A row at a time: its lock, read and write are several calls to the file server.
            if (job_->runSteps([this] { return run_->step(1); })) return true;
            counts_ = run_->counts();
            const long found = static_cast<long>(run_->found().size());
            if (run_->walked())
                job_->setCount(markCount(run_->dealtWith(), found), static_cast<int>(run_->dealtWith()),
                               static_cast<int>(found));
            else
                job_->setCount(walkCount(found));
            return false;
        },
        [this](report::SlicedJob::End how) { ended(how); });
}

void PurgeWindow::stopPurge() {
    if (job_) job_->cancel();
}

void PurgeWindow::closing() {
    // Closed while it runs: stopped, and what was done is told over the owner.
    stopPurge();
}

void PurgeWindow::ended(report::SlicedJob::End how) {
    std::exception_ptr failure = job_->failure();
    job_->hideBox();
    // The job may be what calls now: it goes once that is over.
    job_.release()->deleteLater();
    if (run_) {
        run_->stop();
        counts_ = run_->counts();
    }
    run_.reset();
    if (rows_) (void)rows_->CLOSE(); // each mark was committed and looked at in its step
    rows_.reset();
    if (quiet_) return;
    QWidget* over = isClosed() ? owner() : this;
    if (how == report::SlicedJob::End::Finished) {
        NOTICE(over, purgeCompleteText(rule_.completeText, counts_.kept));
        if (!isClosed()) endDialog(1);
        return;
    }
    if (how == report::SlicedJob::End::Failed) {
        QString why = QStringLiteral("an unexpected error");
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            why = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
        ERROR(over, purgeStoppedText(counts_.purged, why));
    } else if (counts_.purged > 0) {
        NOTICE(over, purgeStoppedText(counts_.purged));
    }
    if (!isClosed()) setButtonsEnabled(true);
}

} // namespace tp
