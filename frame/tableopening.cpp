#include "frame/tableopening.h"

#include <QApplication>
#include <QCursor>

#include <exception>

#include "data/factory.h"
#include "frame/startupcheck.h"
#include "platform/report/job.h"
#include "platform/window/errors.h"

namespace tp {

TableOpening::TableOpening(QObject* parent) : QObject(parent) {}

TableOpening::~TableOpening() {
    stop();
}

bool TableOpening::start(std::vector<std::string> classNames, std::function<void(OpenedTables&)> opened) {
    if (busy_) return false;
    busy_ = true;
    classNames_ = std::move(classNames);
    next_ = 0;
    opened_ = std::move(opened);
    tables_ = std::make_unique<OpenedTables>();
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    cursorSet_ = true;
    auto* job = new report::SlicedJob(this);
    job_ = job;
    job->start([this, job] { return job != job_ || step(); },
               [this, job](report::SlicedJob::End how) {
                   if (job != job_) return;
                   job_ = nullptr;
                   job->deleteLater();
                   if (how == report::SlicedJob::End::Finished) return end();
                   if (how != report::SlicedJob::End::Failed) return;
                   // What a step threw is shown as any error no window handles is; the request ends.
                   stop();
                   window::guarded([failure = job->failure()] { std::rethrow_exception(failure); });
               },
               true);
    return true;
}

bool TableOpening::step() {
    if (!tables_) return true;
    // One table a slice; the window opens after the last, in a slice of its own.
    if (next_ >= classNames_.size()) return true;
    const std::string& className = classNames_[next_++];
    std::unique_ptr<data::OfficeServer> server = data::makeServer(className);
    // A failed opening has shown its error box meanwhile (and may have been stopped from it).
    if (!tables_) return true;
    if (server && server->isOpen())
        tables_->keep(std::move(server));
    else if (server)
        tables_->keepFailed(std::move(server));
    return false;
}

void TableOpening::end() {
    releaseBusy();
    // Kept until `opened` returns: a request meanwhile (a second click) is refused.
    std::unique_ptr<OpenedTables> tables = std::move(tables_);
    std::function<void(OpenedTables&)> opened = std::move(opened_);
    opened_ = nullptr;
    inOpened_ = true;
    if (opened) opened(*tables);
    inOpened_ = false;
    tables->closeAll();
    busy_ = false;
    emit finished();
}

void TableOpening::releaseBusy() {
    if (!cursorSet_) return;
    cursorSet_ = false;
    QApplication::restoreOverrideCursor();
}

void TableOpening::stop() {
    if (job_) {
        report::SlicedJob* job = job_;
        job_ = nullptr;
        job->cancel();
        job->deleteLater();
    }
    releaseBusy();
    opened_ = nullptr;
    if (tables_) tables_->closeAll();
    tables_.reset();
    // Stopped from within `opened`: the request ends when that returns.
    if (inOpened_ || !busy_) return;
    busy_ = false;
    emit finished();
}

} // namespace tp
