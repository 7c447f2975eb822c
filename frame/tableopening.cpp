#include "frame/tableopening.h"

#include <QApplication>
#include <QCursor>

#include "data/factory.h"
#include "frame/startupcheck.h"

namespace tp {

TableOpening::TableOpening(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kStepGapMs);
    connect(&timer_, &QTimer::timeout, this, &TableOpening::step);
}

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
    timer_.start();
    return true;
}

void TableOpening::step() {
    if (!tables_) return;
    // One table a step; the step after the last opening opens the window, in a turn of its own.
    if (next_ >= classNames_.size()) {
        end();
        return;
    }
    const std::string& className = classNames_[next_++];
    std::unique_ptr<data::OfficeServer> server = data::makeServer(className);
    // A failed opening has shown its error box meanwhile (and may have been stopped from it).
    if (!tables_) return;
    if (server && server->isOpen())
        tables_->keep(std::move(server));
    else if (server)
        tables_->keepFailed(std::move(server));
    timer_.start();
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
    timer_.stop();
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
