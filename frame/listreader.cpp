#include "frame/listreader.h"

#include <QApplication>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

#include "data/conventions.h"
#include "data/employeeranges.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/session.h"
#include "frame/startupcheck.h"
#include "frame/writefailure.h"
#include "platform/report/job.h"
#include "platform/runtime/text.h"
#include "platform/table/table.h"
#include "platform/window/errors.h"

namespace tp {

namespace {

// An opening in a reading that says nothing: a failure is not told in a box.
template <class Call> auto quietly(const Call& call) {
    GuardedOpen guard;
    return call();
}

} // namespace

QString listNotWholeText(const std::string& tablePath, const std::string& why) {
    return QStringLiteral("The list could not be read whole: the table %1 could not be read (%2).")
        .arg(QString::fromStdString(table::baseFileName(tablePath)), QString::fromStdString(why));
}

ListNotWhole::ListNotWhole(const std::string& tablePath, const std::string& why)
    : std::runtime_error(listNotWholeText(tablePath, why).toStdString()), tablePath_(tablePath), why_(why) {}

void listNotWhole(const table::Table& table) {
    throw ListNotWhole(table.path(), table.errorText());
}

ListSource employeesByName(QWidget* list, std::function<void(data::EMPSERVER&)> row) {
    ListSource source;
    source.open = [] { return std::make_unique<data::EMPSERVER>(); };
    source.order = "NAME";
    source.list = list;
    auto listed = std::make_shared<data::EmployeesListed>();
    source.row = [row = std::move(row), listed](table::DBSERVER& table) {
        auto& employees = static_cast<data::EMPSERVER&>(table);
        if (listed->take(employees)) row(employees);
    };
    return source;
}

std::vector<ListSource> employeesIn(const data::EmployeeRanges& ranges, std::function<table::DBSERVER*()> use,
                                    std::function<void(data::EMPSERVER&)> row, QWidget* list) {
    std::vector<ListSource> sources;
    auto listed = std::make_shared<data::EmployeesListed>();
    for (const std::string& key : ranges.keys) {
        ListSource source;
        source.use = use;
        source.order = ranges.order;
        source.range = [key](table::DBSERVER&) { return table::KeyRange(table::Value(key)); };
        source.list = list;
        source.row = [belongs = ranges.belongs, row, listed](table::DBSERVER& table) {
            auto& employees = static_cast<data::EMPSERVER&>(table);
            if (belongs(employees) && listed->take(employees)) row(employees);
        };
        sources.push_back(std::move(source));
    }
    return sources;
}

ListSource employeesWatchedBy(std::function<std::string()> owner, std::function<table::DBSERVER*()> folder,
                              std::function<data::EMPSERVER*()> employees,
                              std::function<void(data::EMPSERVER&)> row, QWidget* list) {
    // Whose list it is is asked when the reading starts: the user as their row is now.
    auto me = std::make_shared<std::string>();
    ListSource source;
    source.use = [me, owner = std::move(owner), folder = std::move(folder)]() -> table::DBSERVER* {
        // Asked either way: the caller may make its table there, for its other uses.
        table::DBSERVER* watchList = folder();
        // One that cannot be opened leaves the list not whole, whoever the owner.
        if (watchList && !watchList->isOpen()) return watchList;
        *me = trimRight(owner());
        return me->empty() ? nullptr : watchList;
    };
    source.order = "NAME_ID";
    // The owner's whole id (the tag's key is the owner's id, then the watched one's): each entry
    // under it checked, so one left for another owner's row adds nothing.
    source.range = [me](table::DBSERVER&) { return table::KeyRange(table::Value(data::employeeIdKey(*me))); };
    source.list = list;
    auto listed = std::make_shared<data::EmployeesListed>();
    source.row = [me, employees = std::move(employees), row = std::move(row),
                  listed](table::DBSERVER& table) {
        const auto& watched = static_cast<const data::MYFOLDER&>(table);
        data::EMPSERVER* emp = employees();
        if (!emp || trimRight(watched.NAME_ID()) != *me) return;
        const std::string other = trim(watched.OTHER_ID());
        if (other.empty()) return;
        // A watched employee who was deleted is listed nowhere; one who could not be read is not
        // one who was deleted.
        const table::KeyedRow found = data::findEmployeeId(*emp, other);
        if (found == table::KeyedRow::Unreadable) listNotWhole(emp->table());
        if (found == table::KeyedRow::Found && listed->take(*emp)) row(*emp);
    };
    return source;
}

ListSource employeeWithId(std::string nameId, std::function<void(data::EMPSERVER*)> found) {
    ListSource source;
    source.open = [] { return std::make_unique<data::EMPSERVER>(); };
    auto told = std::make_shared<bool>(false);
    // Looked up in the step after the opening, standing on the first row.
    source.row = [nameId, found, told](table::DBSERVER& table) {
        auto& employees = static_cast<data::EMPSERVER&>(table);
        const table::KeyedRow row = data::findEmployeeId(employees, nameId);
        if (row == table::KeyedRow::Unreadable) listNotWhole(employees.table());
        *told = true;
        found(row == table::KeyedRow::Found ? &employees : nullptr);
    };
    source.enough = [] { return true; };
    // An empty table has no first row to stand on.
    source.done = [found, told] {
        if (!*told) found(nullptr);
    };
    return source;
}

ListSource signedInUserNow(QWidget* owner, std::function<data::EMPSERVER*()> use,
                           std::function<void(const SignedInUser&)> found) {
    ListSource source;
    // The table the reading got, asked for once: a table that could not be opened is not waited
    // for a second time at the end.
    auto got = std::make_shared<data::EMPSERVER*>(nullptr);
    source.use = [use, got]() -> table::DBSERVER* { return *got = use(); };
    auto told = std::make_shared<bool>(false);
    QPointer<QWidget> window(owner);
    auto tell = [window, found, told](const SignedInUser& user) {
        *told = true;
        found(user);
        if ((user.row == OwnRow::Lost || user.row == OwnRow::Refused) && window)
            QTimer::singleShot(
                0, window, [window, row = user.row, why = user.refusal] { tellOwnRow(window, row, why); });
    };
    // Checked in the step after the opening, standing on the first row (the check moves the
    // table and puts it back).
    source.row = [tell](table::DBSERVER& table) {
        tell(checkSignedInUser(&static_cast<data::EMPSERVER&>(table)));
    };
    source.enough = [] { return true; };
    // An empty table has no first row to stand on, and one that could not be opened none either.
    source.done = [got, tell, told] {
        if (*told) return;
        tell(*got ? checkSignedInUser(*got) : SignedInUser{});
    };
    return source;
}

ListSource signedInUserNow(QWidget* owner, std::unique_ptr<data::EMPSERVER>& employees,
                           std::function<void(const SignedInUser&)> found) {
    return signedInUserNow(
        owner, [&employees] { return data::openedTable(employees); }, std::move(found));
}

ListReader::ListReader(QObject* parent) : QObject(parent) {}

ListReader::~ListReader() {
    stop();
}

QString listNotReadText(const data::WriteFailure& failure) {
    // Any other cause was told by the opening, with the table's own words.
    return QStringLiteral("The list could not be read: ") +
           (failure.cause == data::WriteCause::HeldAlone
                ? heldAloneText(failure.path)
                : QString::fromStdString(table::baseFileName(failure.path)) +
                      QStringLiteral(" could not be opened."));
}

bool wholeForStep(const ListReader& reader, const std::function<void()>& readAgain) {
    if (reader.reading()) return false;
    if (reader.failed()) readAgain();
    return !reader.reading() && !reader.failed();
}

void ListReader::read(std::vector<ListSource> sources, std::function<void()> whole, Telling telling) {
    begin(std::move(sources), std::move(whole), true, telling);
}

void ListReader::readSoon(std::vector<ListSource> sources, std::function<void()> whole, Telling telling) {
    begin(std::move(sources), std::move(whole), false, telling);
}

void ListReader::begin(std::vector<ListSource> sources, std::function<void()> whole, bool now,
                       Telling telling) {
    stop();
    sources_ = std::move(sources);
    whole_ = std::move(whole);
    current_ = 0;
    started_ = false;
    failed_ = false;
    cut_ = false;
    telling_ = telling;
    unopened_ = {};
    unopenedList_ = nullptr;
    ++readings_;
    notWhole_.clear();
    boxOwner_ = nullptr;
    busy_.clear();
    for (const ListSource& s : sources_) {
        if (!s.list) continue;
        s.list->setCursor(Qt::BusyCursor);
        busy_.emplace_back(s.list);
    }
    // A job of its own for each reading: a stopped one may still be in its slice.
    auto* job = new report::SlicedJob(this);
    job_ = job;
    auto slice = [this, job] { return job->runSteps([this, job] { return job != job_ || step(); }); };
    auto ended = [this, job](report::SlicedJob::End how) {
        if (job != job_) return;
        release();
        // The sources go with the reading, and what their calls hold (a table kept for them).
        sources_.clear();
        if (how == report::SlicedJob::End::Cancelled) return;
        cut_ = how == report::SlicedJob::End::Failed || !notWhole_.isEmpty();
        failed_ = cut_;
        // What the step threw is shown as any error no window handles is; the lists stay as
        // far as they were read.
        if (how == report::SlicedJob::End::Failed)
            window::guarded([failure = job->failure()] { std::rethrow_exception(failure); });
        failed_ = failed_ || unopened_;
        // Neither a refused read nor a table held alone is named by a quiet reading (a timer's): the
        // window shows its list as not whole in its own way, and its next reading tries again.
        if (telling_ == Telling::Tell && !notWhole_.isEmpty() && how != report::SlicedJob::End::Failed) {
            ERROR(boxOwner_, notWhole_);
        } else if (telling_ == Telling::Tell && unopened_.cause == data::WriteCause::HeldAlone) {
            // Named once the window has what could be read (a box here would let a timer start
            // another reading under it); another cause of an opening was told by the opening.
            QPointer<QWidget> over = unopenedList_ ? unopenedList_->window() : QApplication::activeWindow();
            QTimer::singleShot(0, this, [over, text = listNotReadText(unopened_)] { ERROR(over, text); });
        }
        std::function<void()> whole = std::move(whole_);
        whole_ = nullptr;
        if (whole) whole();
    };
    if (now)
        job->startNow(std::move(slice), std::move(ended));
    else
        job->start(std::move(slice), std::move(ended), true);
}

void ListReader::stop() {
    if (job_) {
        report::SlicedJob* job = job_;
        job->cancel();
        job_ = nullptr;
        job->deleteLater();
    }
    whole_ = nullptr;
    release();
}

bool ListReader::reading() const {
    return job_ && job_->running();
}

bool ListReader::step() {
    try {
        return readStep();
    } catch (const ListNotWhole& e) {
        // This source ends here, its `done` uncalled; the others are read all the same (a board
        // whose departments could not be read still opens its employees), and the reading as a
        // whole is not whole.
        if (current_ >= sources_.size()) return true;
        noteNotWhole(e, sources_[current_].list);
        endSource(false);
        return current_ >= sources_.size();
    }
}

bool ListReader::readStep() {
    if (current_ >= sources_.size()) return true;
    const ListSource& source = sources_[current_];
    if (!started_) {
        // The opening is a step of its own: on a slow server it is the longest one.
        started_ = true;
        lastRecno_ = 0;
        range_ = {};
        rangeRead_ = false;
        if (source.open) {
            own_ = telling_ == Telling::Quiet ? quietly(source.open) : source.open();
            table_ = own_.get();
        } else if (source.use) {
            table_ = telling_ == Telling::Quiet ? quietly(source.use) : source.use();
        }
        if (!table_) {
            endSource();
            return current_ >= sources_.size();
        }
        if (!table_->isOpen()) {
            // The reading is not whole. Held alone by another program, the opening has waited
            // for it already: the sources after it (the same folder, the same hold) are not each
            // waited for again.
            const data::WriteFailure why = data::writeFailureOf(*table_);
            if (!unopened_) {
                unopened_ = why;
                unopenedList_ = source.list;
            }
            const unsigned reading = readings_;
            endSource();
            if (reading == readings_ && why.cause == data::WriteCause::HeldAlone) current_ = sources_.size();
            return current_ >= sources_.size();
        }
        if (!source.order.empty()) table_->SETORDER(source.order);
        order_ = table_->INDEXORD();
        return false;
    }
    if (source.range && !rangeRead_) {
        // The range's first entries, read from the index in a step of their own, in the source's
        // order (the window may have set another on its table since the opening step); the rest
        // come a part at a time with the rows.
        rangeRead_ = true;
        table_->SETORDER(order_);
        range_ = table::RangeRows(table_->table(), source.range(*table_));
        if (range_.failed()) throw ListNotWhole(table_->table().path(), range_.whyFailed());
        return false;
    }
    if (!nextRow(*table_)) {
        endSource();
        return current_ >= sources_.size();
    }
    if (!table::rowIsThere(table_->table())) return false;
    lastRecno_ = table_->RECNO();
    if (source.row) source.row(*table_);
    if (source.enough && source.enough()) {
        endSource();
        return current_ >= sources_.size();
    }
    return false;
}

bool ListReader::nextRow(table::DBSERVER& table) {
    if (sources_[current_].range) {
        // One row of the range a step; a row gone since the range was read is passed over.
        if (!range_.standOnRow(table.table())) {
            if (range_.failed()) throw ListNotWhole(table.table().path(), range_.whyFailed());
            return false;
        }
        range_.next();
        return true;
    }
    if (lastRecno_ == 0) {
        table.SETORDER(order_);
        if (!table.GOTOP()) listNotWhole(table.table());
        return !table.EOF_();
    }
    // The window may have moved the table since the last row (to show the entry clicked, say):
    // the reading goes on after the row it read last.
    if (table.INDEXORD() != order_ || table.RECNO() != lastRecno_ || table.EOF_()) {
        table.SETORDER(order_);
        table.GOTO(lastRecno_);
    }
    // A row that cannot be read is not the end: the rows after it are unread.
    if (!table.SKIP(1)) listNotWhole(table.table());
    return !table.EOF_();
}

void ListReader::endSource(bool callDone) {
    // Taken out first: `done` may start another reading.
    QPointer<QWidget> list = sources_[current_].list;
    const std::function<void()> done = sources_[current_].done;
    // A list only reads; a row step that writes commits its own change and looks at it.
    if (own_) (void)own_->CLOSE();
    own_.reset();
    table_ = nullptr;
    started_ = false;
    ++current_;
    if (list) list->unsetCursor();
    if (!done || !callDone) return;
    try {
        done();
    } catch (const ListNotWhole& e) {
        noteNotWhole(e, list);
    }
}

void ListReader::noteNotWhole(const ListNotWhole& e, QWidget* list) {
    // The box says the first refusal, over the window of its list.
    if (!notWhole_.isEmpty()) return;
    notWhole_ = QString::fromUtf8(e.what());
    if (list) boxOwner_ = list->window();
}

void ListReader::release() {
    if (own_) (void)own_->CLOSE(); // as in endSource
    own_.reset();
    table_ = nullptr;
    for (const QPointer<QWidget>& list : busy_)
        if (list) list->unsetCursor();
    busy_.clear();
}

} // namespace tp
