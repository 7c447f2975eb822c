#include "data/ids.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <set>
#include <thread>
#include <vector>

#include "data/conventions.h"
#include "data/factory.h"
#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/file.h"

namespace tp::data {
namespace {

std::atomic<long long> idLockWaitMs{DefaultIdLockWait.count()};
// Set and called on the GUI thread only.
IdLockWaitHook idLockWaitHook;

// The highest id of all rows, deleted ones included: as text (for the rules that
// continue from the last row of an id tag) or as a number.
struct Highest {
    std::string text;
    long number = 0;
    std::set<long> ranks; // status codes: the rank of every id there is
    // A read that was refused: the highest is not known, and no id may be given after it (the row
    // not read may hold a higher one).
    WriteFailure unread;
};

// The order whose key is the id field alone; 0 when the table has none.
int idOrder(tp::table::Table& table, const std::string& idField) {
    for (int n = 1; n <= table.orderCount(); ++n)
        if (equalsNoCase(trim(table.orderKey(n)), idField)) return n;
    return 0;
}

// `byText` rules continue from the last row of the id's tag: with the tag at hand
// that is one move to its last key, deleted rows shown; without it, a walk over
// every row. The others compare ids as numbers and walk every row.
Highest highestId(OfficeServer& server, const std::string& idField, bool byText, bool rankOrdered = false) {
    Highest h;
    auto& table = server.table();
    const int pos = table.fieldPos(idField);
    if (pos <= 0) return h;
    auto& settings = tp::table::tableSettings();
    const bool hidden = settings.deletedHidden;
    settings.deletedHidden = false;
    const int order = byText && !rankOrdered ? idOrder(table, idField) : 0;
    if (order > 0) {
        const int previous = table.indexOrd();
        table.setOrder(order);
        if (!table.goBottom())
            h.unread = writeFailureOf(table);
        else if (!table.eof())
            h.text = table.fieldBytes(pos);
        h.number = idValue(h.text);
        table.setOrder(previous);
    } else {
        const long count = table.lastRec();
        for (long r = 1; r <= count; ++r) {
            if (!table.goTo(r) || !table.readRow()) {
                h.unread = writeFailureOf(table);
                break;
            }
            const std::string id = table.fieldBytes(pos);
            if (rankOrdered) {
                if (trim(id).empty()) continue;
                h.ranks.insert(statusCodeRank(id));
                if (h.text.empty() || statusCodeRank(id) > statusCodeRank(h.text)) h.text = id;
                continue;
            }
            if (h.text.empty() || id > h.text) h.text = id;
            h.number = std::max(h.number, idValue(id));
        }
    }
    settings.deletedHidden = hidden;
    return h;
}

bool continuesByText(IdRule rule) {
    return rule == IdRule::StatusCode || rule == IdRule::Padded;
}

// The highest employee id the history log names: its rows outlive the employee rows (the
// re-index packs those away), and a new employee must never take over such a history. A read
// refused: *unread says why.
long highestHistoryId(WriteFailure* unread) {
    HISTORY history;
    if (!history.isOpen()) return 0;
    auto& table = history.table();
    const int pos = table.fieldPos("NAME_ID");
    long highest = 0;
    auto& settings = tp::table::tableSettings();
    const bool hidden = settings.deletedHidden;
    settings.deletedHidden = false;
    if (pos > 0 && history.SETORDER(std::string("NAME_ID"))) {
        if (!history.GOBOTTOM())
            *unread = writeFailureOf(history);
        else if (!history.EOF_())
            highest = idValue(table.fieldBytes(pos));
    } else if (pos > 0) {
        for (long r = 1, n = table.lastRec(); r <= n; ++r) {
            if (!table.goTo(r) || !table.readRow()) {
                *unread = writeFailureOf(table);
                break;
            }
            highest = std::max(highest, idValue(table.fieldBytes(pos)));
        }
    }
    settings.deletedHidden = hidden;
    (void)history.CLOSE(); // only read
    return highest;
}

// The highest resource id that a booking still names, the "Deleted Items" folder aside, deleted
// booking rows included: a resource packed away with the re-index must not hand its id, and with
// it its bookings, to the next resource added. A read refused: *unread says why.
std::string highestBookedResourceId(WriteFailure* unread) {
    BOOKINGSSERVER bookings;
    if (!bookings.isOpen()) return {};
    auto& table = bookings.table();
    const int pos = table.fieldPos("RES_ID");
    std::string highest;
    auto& settings = tp::table::tableSettings();
    const bool hidden = settings.deletedHidden;
    settings.deletedHidden = false;
    for (long r = 1, n = pos > 0 ? table.lastRec() : 0; r <= n; ++r) {
        if (!table.goTo(r) || !table.readRow()) {
            *unread = writeFailureOf(table);
            break;
        }
        const std::string id = table.fieldBytes(pos);
        if (id == DeletedItemsId || trim(id).empty()) continue;
        if (idValue(id) > idValue(highest)) highest = id;
    }
    settings.deletedHidden = hidden;
    (void)bookings.CLOSE(); // only read
    return highest;
}

// The status-code id after the highest by rank that no row holds yet (in any spelling of
// the same rank), or an id the field cannot take ("*0") when the sequence has run out.
std::string freeStatusCodeId(const Highest& h) {
    std::string id = NextStatusCodeId(h.text);
    for (int guard = 0; guard < 4096 && h.ranks.count(statusCodeRank(id)) > 0; ++guard) {
        if (id.find('*') != std::string::npos) break;
        id = NextStatusCodeId(id);
    }
    return id;
}

// Adds to `held` the value of every employee id that the fields name in any row of the table,
// rows marked deleted included. The rows are read in large blocks straight from the file, not
// one call each, since the history log may hold hundreds of thousands (and on a network share
// every call is a round trip). A row written meanwhile may be read half old, half new: the ids
// it names are those of employees that exist already, and those come from the employee table,
// read under its id lock. False when the table is there but cannot be read.
bool addEmployeeIdsOf(tp::table::Table& table, std::initializer_list<const char*> fields,
                      std::set<long>& held) {
    struct Span {
        size_t offset, width;
    };
    std::vector<Span> spans;
    for (const char* field : fields) {
        const int pos = table.fieldPos(field);
        if (const tp::table::TableField* info = pos > 0 ? table.fieldInfo(pos) : nullptr)
            spans.push_back({static_cast<size_t>(info->offset), static_cast<size_t>(info->width)});
    }
    const size_t recLen = table.header().recordLength;
    const long count = table.lastRec();
    if (spans.empty() || recLen == 0 || count <= 0) return true;
    tp::table::File file;
    if (!file.open(table.path(), tp::table::OpenMode::ReadOnly)) return false;
    const long perBlock = std::max<long>(1, static_cast<long>((size_t(256) << 10) / recLen));
    std::vector<char> block(static_cast<size_t>(perBlock) * recLen);
    for (long first = 1; first <= count; first += perBlock) {
        const long rows = std::min(perBlock, count - first + 1);
        const long got =
            file.readSomeAt(table.header().headerLength + static_cast<uint64_t>(first - 1) * recLen,
                            block.data(), static_cast<size_t>(rows) * recLen);
        if (got < static_cast<long>(static_cast<size_t>(rows) * recLen)) return false;
        for (long r = 0; r < rows; ++r) {
            const char* row = block.data() + static_cast<size_t>(r) * recLen;
            for (const Span& s : spans) {
                if (s.offset + s.width > recLen) continue;
                const long id = idValue(std::string_view(row + s.offset, s.width));
                if (id > 0) held.insert(id);
            }
        }
    }
    return true;
}

// The lowest employee id that no row of the folder names (see addEmployeeIdsOf): for when the
// ids above the highest have run out. "10000" (too wide: no id is free) when every four-digit
// id from 1001 is named; empty when a table that names employees could not be read.
std::string lowestUnusedEmployeeId(OfficeServer& employees) {
    std::set<long> held;
    if (!addEmployeeIdsOf(employees.table(), {"NAME_ID", "CHANGED_BY"}, held)) return {};
    const struct {
        const char* cls;
        std::initializer_list<const char*> fields;
    } namers[] = {
        {"HISTORY", {"NAME_ID", "CHANGED_BY"}},
        {"MESSAGESERVER", {"ID_TO", "ID_FROM"}},
        {"CALENDAR", {"NAME_ID"}},
        {"MSGUSERSSERVER", {"NAME_ID", "ACCESS_ID"}},
        {"CALUSERSSERVER", {"NAME_ID", "ACCESS_ID"}},
        {"MYFOLDER", {"NAME_ID", "OTHER_ID"}},
        {"REMARKS", {"NAME_ID"}},
        {"BOOKINGSSERVER", {"FOR_NAMEID", "BY_NAMEID"}},
    };
    for (const auto& n : namers) {
        auto server = makeServer(n.cls);
        if (!server) continue;
        if (!server->isOpen()) {
            // A table that is not there names nobody; one that is there but cannot be opened
            // (a re-index holds it) may name anybody.
            if (server->table().status() == tp::table::Status::NotFound) continue;
            return {};
        }
        const bool read = addEmployeeIdsOf(server->table(), n.fields, held);
        (void)server->CLOSE(); // only read
        if (!read) return {};
    }
    const std::string id = lowestFreeEmployeeId(held);
    return id.empty() ? employeeIdAfter("9999") : id;
}

// The id after `h`; empty when the tables could not be read for it (a read refused: *unread says
// why).
std::string idAfter(Highest h, IdRule rule, const std::string& idField, OfficeServer& server,
                    WriteFailure* unread) {
    const auto notKnown = [&](WriteFailure why) {
        *unread = std::move(why);
        return std::string();
    };
    if (h.unread) return notKnown(std::move(h.unread));
    if (rule == IdRule::Padded && equalsNoCase(idField, "RES_ID") &&
        std::string_view(server.layout().className) == "RESOURCESERVER") {
        WriteFailure refused;
        const std::string booked = highestBookedResourceId(&refused);
        if (refused) return notKnown(std::move(refused));
        if (idValue(booked) > idValue(h.text)) h.text = booked;
    }
    switch (rule) {
    case IdRule::Employee: {
        WriteFailure refused;
        const long history = highestHistoryId(&refused);
        if (refused) return notKnown(std::move(refused));
        const long highest = std::max(h.number, history);
        const std::string next = employeeIdAfter(highest > 0 ? std::to_string(highest) : std::string());
        // One stray row at "9999" must not end the office's ids while thousands lie unused.
        return next.size() <= EmployeeIdWidth ? next : lowestUnusedEmployeeId(server);
    }
    case IdRule::Department:
        return deptIdAfter(h.number);
    case IdRule::StatusCode:
        return freeStatusCodeId(h);
    case IdRule::Padded:
        return paddedIdAfter(h.text);
    }
    return {};
}

} // namespace

std::chrono::milliseconds idLockWait() {
    return std::chrono::milliseconds(idLockWaitMs.load());
}

void setIdLockWait(std::chrono::milliseconds wait) {
    idLockWaitMs.store(wait.count());
}

IdLockWaitHook setIdLockWaitHook(IdLockWaitHook hook) {
    std::swap(hook, idLockWaitHook);
    return hook;
}

// The id lock: a byte-range lock taken through an opening of its own, so it is held apart
// from the table's own locks. It is tried again and again until idLockWait() has passed.
// The wait is measured on the steady clock, not on the program's clock: a test that holds
// that clock still must not make the wait endless.
struct IdLock::File {
    tp::table::File file;
};

IdLock::IdLock(OfficeServer& server) : file_(new File) {
    if (!server.isOpen()) return;
    path_ = server.table().path();
    if (!file_->file.open(path_, tp::table::OpenMode::ReadWrite)) return;
    const auto deadline = std::chrono::steady_clock::now() + idLockWait();
    for (;;) {
        held_ = file_->file.lock(IdLockOffset, 1, true);
        if (held_ || std::chrono::steady_clock::now() >= deadline) return;
        // A copy: the hook may run code that sets another one.
        if (const IdLockWaitHook hook = idLockWaitHook) hook();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WriteFailure IdLock::refusal() const {
    if (held_) return {};
    if (path_.empty()) return {WriteCause::Other, {}, "the table is not open"};
    if (!file_->file.isOpen()) return fileFailure(path_, file_->file.errorNumber(), file_->file.error());
    return heldElsewhere(path_);
}

IdLock::~IdLock() {
    if (held_) file_->file.unlock(IdLockOffset, 1);
    delete file_;
}

std::string nextId(OfficeServer& server, IdRule rule, const std::string& idField) {
    if (!server.isOpen()) return {};
    const long recno = server.RECNO();
    WriteFailure unread; // the id is then not known: none is shown
    std::string id = idAfter(highestId(server, idField, continuesByText(rule), rule == IdRule::StatusCode),
                             rule, idField, server, &unread);
    server.GOTO(recno);
    return id;
}

std::string appendWithNewId(OfficeServer& server, IdRule rule, const std::string& idField, NewIdError* error,
                            WriteFailure* failure) {
    // A form made while another program held the table alone saves once it is free.
    if (!server.openAgain()) {
        if (error) *error = NewIdError::AppendFailed;
        if (failure) *failure = writeFailureOf(server);
        return {};
    }
    IdLock lock(server);
    return appendWithNewId(server, rule, idField, lock, error, failure);
}

std::string appendWithNewId(OfficeServer& server, IdRule rule, const std::string& idField, const IdLock& held,
                            NewIdError* error, WriteFailure* failure) {
    const auto fail = [error](NewIdError why) {
        if (error) *error = why;
        return std::string();
    };
    // The table's cause, taken before later steps replace its status.
    const auto refused = [&]() {
        if (failure) {
            *failure = writeFailureOf(server);
            if (!*failure) failure->cause = WriteCause::Other;
        }
        return fail(NewIdError::AppendFailed);
    };
    if (error) *error = NewIdError::None;
    if (failure) *failure = {};
    if (!server.isOpen()) return refused();
    if (!held.held()) {
        if (failure) *failure = held.refusal();
        return fail(NewIdError::Busy);
    }
    const int pos = server.FIELDPOS(idField);
    if (pos <= 0) return fail(NewIdError::AppendFailed);
    WriteFailure unread;
    const std::string id =
        idAfter(highestId(server, idField, continuesByText(rule), rule == IdRule::StatusCode), rule, idField,
                server, &unread);
    const int width = server.table().fieldInfo(pos)->width;
    if (id.empty()) {
        // The tables could not be read for it: an id given after a row not read could be that
        // row's.
        if (failure && unread) *failure = std::move(unread);
        return fail(NewIdError::AppendFailed);
    }
    if (static_cast<int>(id.size()) > width || id.find('*') != std::string::npos)
        return fail(NewIdError::NoFreeId);
    if (rule == IdRule::Padded && id == DeletedItemsId && !equalsNoCase(idField, "B_ID"))
        return fail(NewIdError::NoFreeId);
    if (!server.APPEND()) return refused();
    server.FIELDPUT(pos, id);
    if (server.STATUS() != tp::table::Status::Ok || !server.COMMIT()) {
        const std::string result = refused();
        // The row is there but carries no id: mark it deleted so that nothing lists it. Where
        // that is refused too, the row stays blank, without an id, which no list takes for a
        // row of its own.
        [[maybe_unused]] const bool cleared = server.DELETE() && server.COMMIT();
        (void)server.UNLOCK(); // the commit above wrote or refused the row: nothing is left to write
        return result;
    }
    return id;
}

RowLock lockRowWithId(OfficeServer& server, long recno, const std::string& idField, const std::string& id,
                      const std::string& nameField, const std::string& name) {
    if (!server.isOpen() || recno <= 0) return RowLock::Gone;
    server.GOTO(recno);
    if (server.EOF_() || server.RECNO() != recno) return RowLock::Gone;
    if (!server.RLOCK()) return RowLock::Refused;
    const int pos = server.FIELDPOS(idField);
    const int namePos = nameField.empty() ? 0 : server.FIELDPOS(nameField);
    const bool otherName =
        !nameField.empty() && (namePos <= 0 || trim(server.table().fieldBytes(namePos)) != trim(name));
    if (server.DELETED() || pos <= 0 || trim(server.table().fieldBytes(pos)) != trim(id) || otherName) {
        (void)server.UNLOCK(); // nothing was changed under the lock
        return RowLock::Gone;
    }
    return RowLock::Held;
}

RowLock deleteRowWithId(OfficeServer& server, long recno, const std::string& idField, const std::string& id,
                        const std::function<bool()>& inUse, bool* keptInUse, const std::string& nameField,
                        const std::string& name, WriteFailure* notDeleted) {
    if (notDeleted) *notDeleted = {};
    const RowLock lock = lockRowWithId(server, recno, idField, id, nameField, name);
    if (lock == RowLock::Held) {
        const bool used = inUse && inUse();
        if (keptInUse) *keptInUse = used;
        if (!used) {
            const WriteFailure failure = deleteOf(server);
            if (notDeleted) *notDeleted = failure;
        }
        (void)server.UNLOCK(); // the delete committed itself above, or nothing was changed
    }
    return lock;
}

std::string NextPaddedId(OfficeServer& server) {
    const std::string cls(server.layout().className);
    const std::string field = cls == "RESTYPESSERVER"   ? "RESTYPE_ID"
                              : cls == "RESOURCESERVER" ? "RES_ID"
                                                        : "B_ID";
    return nextId(server, IdRule::Padded, field);
}

} // namespace tp::data
