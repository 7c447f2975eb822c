#pragma once
// Fills a window's lists from tables a few rows at a time, from the event loop: on a slow file
// server an office's two thousand employees take seconds to read, and a window that read them
// at once would hold the whole program that long. Each slice of the reading works for a few
// hundredths of a second on the program's steady clock, then lets the event loop run, so the
// window (and every other) keeps painting and answering while its lists fill. The first slice
// runs before read() returns, so a short list is whole at once.
//
// While a list fills, its widget shows the busy pointer; the window keeps the actions that need
// its lists whole disabled until `whole` says so. Closing the window (or destroying the reader,
// or a new read()) stops the reading: no step runs after that, and a table the reader opened for
// itself is closed.
//
// A read the file server refuses (of a row, or of an index: keyrange.h) is never a list's end,
// nor a row that is not there. Its source ends there (its `done` is not called; the sources after
// it are read all the same), the error box says once that the list could not be read whole and
// why, naming the table, and `whole` follows with failed() true: the window then gives no count of
// what it read as the total, keeps the actions that need the whole list disabled, and shows its
// list as not whole (or keeps the whole one it had).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/writefailure.h"
#include "platform/table/dbserver.h"
#include "platform/table/keyrange.h"

namespace tp::report {
class SlicedJob;
}
namespace tp::data {
class EMPSERVER;
struct EmployeeRanges;
} // namespace tp::data

namespace tp {

struct SignedInUser;

// The error box's text for a list that a refused read cut short: the table's file (`tablePath`,
// its last part) and the driver's words for why.
QString listNotWholeText(const std::string& tablePath, const std::string& why);

// Thrown by a source's calls (`row`, `done`) when a read they make is refused (a lookup that
// could not read): the source ends there and the reading fails, as at a refused step of its own.
class ListNotWhole : public std::runtime_error {
public:
    ListNotWhole(const std::string& tablePath, const std::string& why);
    const std::string& tablePath() const { return tablePath_; }
    const std::string& why() const { return why_; }

private:
    std::string tablePath_, why_;
};
// Throws ListNotWhole for a read `table` refused (its errorText() says why).
[[noreturn]] void listNotWhole(const table::Table& table);

// One list to fill: the rows of a table in one of its orders, or those of one key range of it.
struct ListSource {
    // The table, from the first step of this source: one opened for this reading alone (closed
    // when it ends) ...
    std::function<std::unique_ptr<table::DBSERVER>()> open;
    // ... or the window's own, which the window keeps (the call may open it, and opens again one
    // whose opening was refused: data::openedTable). Null reads nothing: the list stays empty. A
    // table that is not open reads nothing either, and leaves the reading not whole (failed());
    // one held alone by another program ends it (its opening has waited; the sources after it,
    // on the same folder, are not read).
    std::function<table::DBSERVER*()> use;
    // The tag the rows come in (empty: the order the table stands in when opened).
    std::string order;
    // When set, only the rows whose entries in that order lie in the range it gives (called
    // at the opening, with the table; keyrange.h: a row whose entry disagrees with the range is
    // still handed over, and `row` checks what it needs).
    std::function<table::KeyRange(table::DBSERVER&)> range;
    // Called standing on each row of the source that is not hidden as deleted. It may move the
    // table: the reading finds its place again.
    std::function<void(table::DBSERVER&)> row;
    // When set, asked after each row: true ends this source there, as its last row would (a
    // list that only needs to know whether some row exists reads no further than the first).
    std::function<bool()> enough;
    // Called after the last row of this source (not when the reading is stopped or fails).
    std::function<void()> done;
    // The widget the rows go into: it shows the busy pointer until they are all in.
    QWidget* list = nullptr;
};

// The employee table in order NAME, opened for this reading alone: `row` is called standing on
// each employee (data::EmployeesListed), and `list` shows the busy pointer until all are read.
ListSource employeesByName(QWidget* list, std::function<void(data::EMPSERVER&)> row);
// The employees of a group (data/employeeranges.h) in the employee table `use` gives: one source
// for each key of `ranges`, read in its tag; `row` is called standing on each row under a key
// that is one of the group, not deleted and an employee yet, once for each row even when it has
// entries under two of the keys. `list` shows the busy pointer until they are all read.
std::vector<ListSource> employeesIn(const data::EmployeeRanges& ranges, std::function<table::DBSERVER*()> use,
                                    std::function<void(data::EMPSERVER&)> row, QWidget* list = nullptr);
// The employees on the watch list of the user whose id `owner` gives when the reading starts
// (the user as their row is now): the watch list's rows under that id in the table `folder` gives (tag
// NAME_ID; each row checked: still the owner's), each watched id looked up in the employee table `employees`
// gives. `row` is called standing on each watched employee's row (the watch list's table still on the row
// that names them), once for each employee (data::EmployeesListed), even when two rows of the list name them.
// With no owner, nothing is read.
ListSource employeesWatchedBy(std::function<std::string()> owner, std::function<table::DBSERVER*()> folder,
                              std::function<data::EMPSERVER*()> employees,
                              std::function<void(data::EMPSERVER&)> row, QWidget* list = nullptr);
// The employee whose id is `nameId`, looked up in the employee table opened for this reading
// alone (the opening one step, the lookup the next): `found` is called once, standing on that
// employee's row, or with null when no row holds the id; not at all when the lookup could not
// read (the reading fails).
ListSource employeeWithId(std::string nameId, std::function<void(data::EMPSERVER*)> found);
// The signed-in user as their row is now (session.h: checkSignedInUser), checked on the employee
// table `use` gives (the call may open it: the opening one step, the check the next): `found` is
// called once, also when the table is empty or cannot be opened. A user who cannot be told apart,
// or whose row could not be read, gets the box of tellOwnRow() over `owner` once the step is over
// (a box inside the step would let a timer start another reading under it). A window that shows the user's
// own things reads them under that id.
ListSource signedInUserNow(QWidget* owner, std::function<data::EMPSERVER*()> use,
                           std::function<void(const SignedInUser&)> found);
// The same on the window's own employee table `employees`, opened at the first reading that
// needs it and kept for the next.
ListSource signedInUserNow(QWidget* owner, std::unique_ptr<data::EMPSERVER>& employees,
                           std::function<void(const SignedInUser&)> found);

class ListReader : public QObject {
    Q_OBJECT
public:
    explicit ListReader(QObject* parent = nullptr);
    ~ListReader() override;
    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

    // Whether a reading that found a table held alone by another program past the opening's wait,
    // or whose read was refused, says so: in an error box once it is over (a reading the user asked
    // for), or not at all (a timer's: the window keeps or marks the list it shows, and the next
    // reading opens and reads the table again). Either way failed() says that the lists are not
    // whole. Another failure of an opening was told by the opening (the open-error handler), but
    // in a quiet reading.
    enum class Telling { Tell, Quiet };

    // Stops a reading under way, then reads `sources` one after the other, in slices from the
    // event loop, the first slice before it returns. `whole` is called once every source is read,
    // also when a table could not be opened (its opening says why, or the reading for a table held
    // alone), and when a step failed or a read was refused (the error box says why): then failed()
    // is true, and the lists are not whole. Never after stop().
    void read(std::vector<ListSource> sources, std::function<void()> whole = {},
              Telling telling = Telling::Tell);
    // The same, but the first slice too runs from the event loop, after a short pause: for a
    // window that opens its tables as it is made, so that making and showing it touches no file
    // and is one turn of the loop, and each opening another. reading() is true from this call on.
    void readSoon(std::vector<ListSource> sources, std::function<void()> whole = {},
                  Telling telling = Telling::Tell);
    // Stops the reading: no step runs after this, and `whole` is not called.
    void stop();
    bool reading() const;
    // Whether the last reading ended on a failure (known when `whole` is called): a step that
    // threw, a read that was refused, or a table that could not be opened. What it gathered is
    // then not whole.
    bool failed() const { return failed_; }
    // Whether it failed on a read that was refused or a step that threw, rather than only on a
    // table that could not be opened: the lists are cut, whatever was opened.
    bool cut() const { return cut_; }
    // Why its first table that could not be opened was not (None when each was).
    const data::WriteFailure& unopened() const { return unopened_; }

private:
    void begin(std::vector<ListSource> sources, std::function<void()> whole, bool now, Telling telling);
    // One row (or the opening of a source's table); true once every source is read (or ended by
    // a refused read).
    bool step();
    bool readStep();
    // Stands on the next row of the current source; false at its end. Throws ListNotWhole when
    // the row cannot be read.
    bool nextRow(table::DBSERVER& table);
    // Ends the current source; its `done` is called unless `callDone` is false (a source a
    // refused read ended has no whole to be done with).
    void endSource(bool callDone = true);
    // A refused read that ends a source: the reading is not whole (the first one is what the
    // box says).
    void noteNotWhole(const ListNotWhole& e, QWidget* list);
    void release();

    // The reading's job (a child of the reader); a stopped one goes when its slice is over.
    QPointer<report::SlicedJob> job_;
    std::vector<ListSource> sources_;
    std::function<void()> whole_;
    size_t current_ = 0;
    // The current source's table and where the reading stands in it.
    std::unique_ptr<table::DBSERVER> own_;
    table::DBSERVER* table_ = nullptr;
    bool started_ = false;
    int order_ = 0;
    long lastRecno_ = 0;
    bool rangeRead_ = false;
    table::RangeRows range_;
    std::vector<QPointer<QWidget>> busy_;
    bool failed_ = false;
    bool cut_ = false;
    Telling telling_ = Telling::Tell;
    unsigned readings_ = 0; // counts the readings begun, so a step can tell its own from a later
    data::WriteFailure unopened_;
    QPointer<QWidget> unopenedList_; // the list whose table it was
    // A refused read that ended the reading: the box's text, and the window it goes over.
    QString notWhole_;
    QPointer<QWidget> boxOwner_;
};

// For a window's step that needs its lists whole (an add, an edit, a delete): true when they
// are. While a reading is under way, false: the step waits for it. Lists a failure left not whole
// (a refused read, a table held alone or not opened) are read again first by `readAgain`, which
// opens again a table that could not be opened: that is the window's next step. The step goes
// on only when that reading is whole at once (a short list is); one that fails again has said
// why, and a long one is whole for the next click.
bool wholeForStep(const ListReader& reader, const std::function<void()>& readAgain);

// What a reading that found its table held alone says (ListReader::Telling::Tell), after the
// list it could not read: "The list could not be read: " and heldAloneText(); for a table that
// could not be opened for another reason (told by its opening), that it could not be opened.
QString listNotReadText(const data::WriteFailure& failure);

} // namespace tp
