#include "frame/tableopening.h"

#include <QApplication>
#include <QCursor>

#include "data/factory.h"
#include "frame/startupcheck.h"
#include "platform/report/job.h"
#include "platform/table/file.h"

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
    // One listing of the folder serves the name lookups of every opening of the batch; it is
    // given up before the window opens, which may wait for the user.
    listings_ = std::make_unique<table::File::ListingScope>();
    auto* job = new report::SlicedJob(this);
    job_ = job;
    // One table a slice; the slice after the last opening does nothing, so that the window
    // opens in a turn of its own.
    job->start(
        [this] {
            if (next_ >= classNames_.size()) return true;
            const std::string& className = classNames_[next_++];
            std::unique_ptr<data::OfficeServer> server = data::makeServer(className);
            if (server && server->isOpen())
                tables_->keep(std::move(server));
            else if (server)
                tables_->keepFailed(std::move(server));
            return false;
        },
        [this, job](report::SlicedJob::End how) {
            job->deleteLater();
            if (job != job_) return;
            job_ = nullptr;
            if (how == report::SlicedJob::End::Finished) end();
        });
    return true;
}

void TableOpening::end() {
    listings_.reset();
    if (cursorSet_) {
        cursorSet_ = false;
        QApplication::restoreOverrideCursor();
    }
    // Kept until `opened` returns: a request meanwhile (a second click) is refused.
    std::unique_ptr<OpenedTables> tables = std::move(tables_);
    std::function<void(OpenedTables&)> opened = std::move(opened_);
    opened_ = nullptr;
    inOpened_ = true;
    if (opened) opened(*tables);
    inOpened_ = false;
    tables->closeAll();
    busy_ = false;
}

void TableOpening::stop() {
    if (job_) {
        report::SlicedJob* job = job_;
        job_ = nullptr;
        job->cancel();
    }
    listings_.reset();
    if (cursorSet_) {
        cursorSet_ = false;
        QApplication::restoreOverrideCursor();
    }
    opened_ = nullptr;
    if (tables_) tables_->closeAll();
    tables_.reset();
    // Stopped from within `opened`: the request ends when that returns.
    if (!inOpened_) busy_ = false;
}

} // namespace tp
