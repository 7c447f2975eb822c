#pragma once
// Opens the tables a window needs before it can show, one table a turn of the event loop: on
// a slow file server one opening takes a quarter of a second or more, and a window that opened
// its tables at once would hold the whole program for all of them. While the tables open the
// program shows the busy pointer; once every table has been tried, the caller gets them in an
// OpenedTables and opens its window on them. A table that failed to open has been reported as
// every failed opening is, once: the window gets it as a table that is not open.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tp::report {
class SlicedJob;
}

#include "platform/table/file.h"

namespace tp {

class OpenedTables;

class TableOpening : public QObject {
    Q_OBJECT
public:
    explicit TableOpening(QObject* parent = nullptr);
    ~TableOpening() override;
    TableOpening(const TableOpening&) = delete;
    TableOpening& operator=(const TableOpening&) = delete;

    // Opens the tables of `classNames` (table class names, "EMPSERVER") in that order, each in a
    // turn of the event loop of its own, and returns at once. Then `opened` is called from the
    // event loop with them; what it leaves there is closed when it returns. Refused (false)
    // while an opening runs or its `opened` has not returned: one request at a time.
    bool start(std::vector<std::string> classNames, std::function<void(OpenedTables&)> opened);
    // An opening under way, or its `opened` running.
    bool busy() const { return busy_; }
    // Stops an opening under way and closes what it opened; `opened` is not called.
    void stop();

private:
    void end();

    QPointer<report::SlicedJob> job_;
    std::vector<std::string> classNames_;
    size_t next_ = 0;
    std::unique_ptr<OpenedTables> tables_;
    std::function<void(OpenedTables&)> opened_;
    std::unique_ptr<table::File::ListingScope> listings_;
    bool busy_ = false;
    bool inOpened_ = false;
    bool cursorSet_ = false;
};

} // namespace tp
