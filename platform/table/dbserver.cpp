#include "platform/table/dbserver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/runtime/text.h"

namespace tp::table {
namespace {

OpenErrorHandler& openErrorHandler() {
    static OpenErrorHandler handler;
    return handler;
}

WaitHook& waitHook() {
    static WaitHook hook;
    return hook;
}

std::atomic<long> rowLockWait{kRowLockWaitMs};

// Tries `attempt`; while it is refused for a reason that passes (`passing`), tries again at
// growing intervals (a few ms at first: a re-index holds a small table for less than that), the
// hook answering between, until `limitMs` has passed on the steady clock.
bool waitedFor(const std::function<bool()>& attempt, const std::function<bool()>& passing, long limitMs) {
    if (attempt()) return true;
    if (limitMs <= 0 || !passing()) return false;
    // A copy: the hook may run code that sets another one.
    const WaitHook hook = waitHook();
    struct Told {
        const WaitHook& hook;
        Told(const WaitHook& h) : hook(h) {
            if (hook) hook(WaitStep::Begin);
        }
        ~Told() {
            if (hook) hook(WaitStep::End);
        }
    } told(hook);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
        if (hook) hook(WaitStep::Tick);
        if (attempt()) return true;
        if (!passing()) return false;
    }
}

} // namespace

void setOpenErrorHandler(OpenErrorHandler handler) {
    openErrorHandler() = std::move(handler);
}

WaitHook setWaitHook(WaitHook hook) {
    std::swap(hook, waitHook());
    return hook;
}

long rowLockWaitMs() {
    return rowLockWait.load();
}

void setRowLockWaitMs(long ms) {
    rowLockWait.store(ms == 0 ? kRowLockWaitMs : ms);
}

DBSERVER::~DBSERVER() {
    (void)table_.close(); // as Table::closeAll: each change looked at its own writes
}

bool DBSERVER::track(bool ok) {
    status_ = ok ? Status::Ok : (table_.isOpen() ? table_.status() : Status::NotOpen);
    return ok;
}

void DBSERVER::INIT(const InitArg& file, const InitArg& shared, const InitArg& readOnly,
                    const InitArg& driver, InitForm form) {
    // 1-3: arguments of the expected type replace the instance defaults.
    if (auto* b = std::get_if<bool>(&shared))
        LSHAREDMODE = *b;
    else if (!LSHAREDMODE)
        LSHAREDMODE = !tableSettings().exclusiveByDefault;
    if (auto* b = std::get_if<bool>(&readOnly)) LREADONLYMODE = *b;
    if (auto* s = std::get_if<std::string>(&driver))
        XDRIVER = *s;
    else if (auto* list = std::get_if<std::vector<std::string>>(&driver))
        XDRIVER = *list;

    PREINIT();

    // 5: the file to open.
    bool sameFile = false;
    const std::string* fileArg = std::get_if<std::string>(&file);
    if (!fileArg) {
        fileSpec_ = FILESPEC(CDBFPATH + CNAME);
    } else if (form == InitForm::Earlier) {
        CNAME = *fileArg;
        fileSpec_ = FILESPEC(CNAME);
    } else {
        FILESPEC given(*fileArg);
        given.complete(CNAME);
        if (given.fullPath() == CDBFPATH + CNAME) {
            fileSpec_ = given;
            sameFile = true;
        } else {
            CDBFPATH = given.drive() + given.path();
            CNAME = given.fileName() + given.extension();
            fileSpec_ = FILESPEC(CDBFPATH + CNAME);
        }
    }

    form_ = form;
    givenSameFile_ = sameFile;
    openAndBind();
    POSTINIT();
}

bool DBSERVER::openAgain() {
    if (isOpen()) return true;
    // Asked again from a window event while this opening waits: that one answers.
    if (!openingRefused_ || opening_) return false;
    opening_ = true;
    openAndBind();
    opening_ = false;
    return isOpen();
}

void DBSERVER::openAndBind() {
    const InitForm form = form_;
    bool sameFile = givenSameFile_;
    // 6-7: open, then the label.
    const bool opened = openTable(fileSpec_.fullPath(), *LSHAREDMODE, LREADONLYMODE);
    openingRefused_ = !opened;
    label_ = classLabel();

    indexAttached_ = false;
    found_ = false;
    if (opened) {
        // 8.1: bind each declared field the file has; a missing field binds nothing.
        dataFields_.assign(static_cast<size_t>(table_.fieldCount()) + 1, std::nullopt);
        for (auto& row : FIELDDESC()) {
            const int pos = table_.fieldPos(row.fieldName);
            if (pos <= 0) continue;
            dataFields_[static_cast<size_t>(pos)] = DATAFIELD{row.symbol, row.fieldSpec};
            if (!equalsNoCase(row.symbol, row.fieldName)) table_.setFieldAlias(pos, row.symbol);
        }
        // 8.2: attach the index file when it exists.
        for (const auto& row : INDEXLIST()) {
            std::string folder = CDBFPATH;
            if (!row.folder.empty() && (form == InitForm::Earlier || sameFile)) folder = row.folder;
            std::string name = row.indexName;
            if (FILESPEC(name).extension().empty()) name += ".CDX";
            std::string found;
            const FILESPEC tableFile(table_.path());
            if (table_.hasIndex() && (folder.empty() || folder == tableFile.path()) &&
                equalsNoCase(FILESPEC(name).fileName(), tableFile.fileName()) &&
                equalsNoCase(FILESPEC(name).extension(), ".cdx")) {
                // The table's own index, which its opening found beside it and
                // has open: no second look through the folder (on a file server
                // a listing is several round trips).
                found = table_.indexPath();
            } else if (!folder.empty()) {
                found = findNoCase(folder, name);
            } else {
                // Beside the table first: the search path may name several folders.
                found = findNoCase(tableFile.path(), name);
                if (found.empty()) {
                    FILESPEC file(name);
                    if (file.FIND()) found = file.fullPath();
                }
            }
            if (found.empty()) continue;
            const bool attached = attachIndex(found);
            if (form == InitForm::Template) sameFile = attached;
        }
        // 8.3-8.4: the order, then the first row.
        // In the earlier form a table without that order stays in natural order, silently.
        // The opening stood on the first row of the order asked for already where the index
        // has it: a second positioning would only read the same again.
        const int order = (form == InitForm::Earlier || sameFile) && NORDER > 0 ? NORDER : 0;
        if (table_.indexOrd() != order) {
            table_.setOrder(order);
            GOTOP();
        }
        // Opened again: in the order its user asked for while it was not open.
        if (const auto* tag = std::get_if<std::string>(&wantedOrder_)) {
            if (table_.setOrder(*tag)) GOTOP();
        } else if (const auto* number = std::get_if<int>(&wantedOrder_)) {
            if (table_.setOrder(*number)) GOTOP();
        }
        wantedOrder_ = {};
        status_ = Status::Ok;
    }
}

bool DBSERVER::openTable(const std::string& name, bool shared, bool readOnly) {
    OpenOptions options;
    options.share = shared ? ShareMode::Shared : ShareMode::Exclusive;
    options.readOnly = readOnly;
    // The order the table is kept in, where its index has it (INIT checks it after).
    options.order = NORDER > 0 ? NORDER : 0;
    // A table another opening holds alone is waited for, each try an opening afresh: a re-index
    // puts new files in place of those it held. An exclusive opening is refused by any other
    // opening, which may stay for the day: its caller decides (the re-index passes the table by).
    const auto open = [&] { return table_.open(name, options); };
    const auto heldAlone = [&] { return shared && table_.status() == Status::InUse && table_.netErr(); };
    for (;;) {
        if (waitedFor(open, heldAlone, File::lockWaitMs())) {
            status_ = Status::Ok;
            return true;
        }
        status_ = table_.status();
        // Another opening holds the file past the wait: passed over, the network-error flag is
        // set, and the caller names it.
        if (status_ == Status::InUse || !openErrorHandler()) return false;
        // The file as found, where it was: the handler names what is wrong with it.
        const std::string& found = table_.path().empty() ? name : table_.path();
        if (openErrorHandler()(found, status_, table_.errorText()) != OpenErrorAnswer::Retry) return false;
    }
}

bool DBSERVER::attachIndex(const std::string& path) {
    // The driver opens the structural index (the table's base name) with the table;
    // attaching it is taking note that it is open. Another index file is not kept.
    const std::string tableStem = FILESPEC(table_.path()).fileName();
    indexAttached_ = table_.hasIndex() && equalsNoCase(FILESPEC(path).fileName(), tableStem);
    return indexAttached_;
}

const DATAFIELD* DBSERVER::dataField(int pos) const {
    if (!isOpen() || pos < 1 || static_cast<size_t>(pos) >= dataFields_.size() || !dataFields_[pos])
        return nullptr;
    return &*dataFields_[static_cast<size_t>(pos)];
}

Value DBSERVER::FIELDPUT(const std::string& symbol, const Value& value) {
    track(table_.fieldPut(symbol, value));
    return value;
}

Value DBSERVER::FIELDPUT(int pos, const Value& value) {
    track(table_.fieldPut(pos, value));
    return value;
}

std::string DBSERVER::getText(const std::string& symbol) const {
    return table_.getString(symbol);
}
Date DBSERVER::getDate(const std::string& symbol) const {
    return table_.getDate(symbol);
}
double DBSERVER::getNumber(const std::string& symbol) const {
    return table_.getNumber(symbol);
}
bool DBSERVER::getLogic(const std::string& symbol) const {
    return table_.getLogical(symbol);
}

bool DBSERVER::SETORDER(int order) {
    if (!isOpen() && openingRefused_) wantedOrder_ = order < 0 ? 0 : order;
    return track(table_.setOrder(order < 0 ? 0 : order));
}

bool DBSERVER::SETORDER(const std::string& tag) {
    if (!isOpen() && openingRefused_) wantedOrder_ = tag;
    return track(table_.setOrder(tag));
}

int DBSERVER::INDEXORD() const {
    return table_.indexOrd();
}

bool DBSERVER::SEEK(const Value& key, bool soft) {
    const bool found = table_.seek(key, soft);
    found_ = table_.found();
    track(table_.isOpen() && table_.status() == Status::Ok);
    return found;
}

bool DBSERVER::GOTOP() {
    return track(table_.goTop());
}
bool DBSERVER::GOBOTTOM() {
    return track(table_.goBottom());
}
bool DBSERVER::SKIP(long n) {
    return track(table_.skip(n));
}
bool DBSERVER::GOTO(long recno) {
    return track(table_.goTo(recno));
}
bool DBSERVER::RLOCK() {
    // The table's lock reads the row again: another workstation may have changed it. A lock
    // another opening holds is tried again on the same row (the windows may have moved the table
    // while the wait let them paint).
    const long recno = table_.recNo();
    const auto lock = [&] {
        if (table_.recNo() != recno) table_.goTo(recno);
        return table_.rlock();
    };
    return track(waitedFor(
        lock, [&] { return table_.rowHeldByAnother(); }, rowLockWaitMs()));
}
bool DBSERVER::UNLOCK() {
    return track(table_.unlock());
}
bool DBSERVER::FLOCK() {
    if (!table_.flock()) return track(false);
    if (table_.eof()) return track(true);
    return track(table_.goTo(table_.recNo()));
}
bool DBSERVER::APPEND() {
    return track(table_.append());
}
bool DBSERVER::DELETE() {
    return track(table_.deleteRecord());
}
bool DBSERVER::PACK() {
    return track(table_.pack());
}

bool DBSERVER::CREATEORDER(const std::string& tag, const std::string& indexFile, const std::string& key) {
    // Tags go into the structural index, which carries the table's base name.
    if (!equalsNoCase(FILESPEC(indexFile).fileName(), FILESPEC(table_.path()).fileName()))
        return track(false);
    const bool ok = table_.createOrder(tag, key);
    if (ok) indexAttached_ = true;
    return track(ok);
}

bool DBSERVER::COMMIT() {
    return track(table_.commit());
}

bool DBSERVER::CLOSE() {
    openingRefused_ = false;
    const bool good = table_.close();
    indexAttached_ = false;
    dataFields_.clear();
    status_ = Status::NotOpen;
    return good;
}

bool DBUNLOCKALL() {
    return Table::unlockAll();
}
bool DBCOMMITALL() {
    return Table::commitAll();
}
void DBCLOSEALL() {
    Table::closeAll();
}

} // namespace tp::table
