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

namespace tp {
namespace report {
class SlicedJob;
}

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

signals:
    // The request is over: `opened` has returned, or the opening was stopped. A caller that
    // must wait for the window it opens (the exit question's Sign In/Out) waits for this.
    void finished();

private:
    // Opens the next table; true after the last. Each is a slice of the opening's job, which
    // lets the event loop turn between two as every sliced work does.
    bool step();
    void end();
    void releaseBusy();

    // The opening's job (a child of this object); a stopped one goes when its slice is over.
    QPointer<report::SlicedJob> job_;
    std::vector<std::string> classNames_;
    size_t next_ = 0;
    std::unique_ptr<OpenedTables> tables_;
    std::function<void(OpenedTables&)> opened_;
    bool busy_ = false;
    bool inOpened_ = false;
    bool cursorSet_ = false;
};

} // namespace tp
