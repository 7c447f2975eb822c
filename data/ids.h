#pragma once
// New ids of the office tables, taken from the table itself, and the locks a write of a row takes.
//
// Every rule continues from the highest (or last) id of ALL rows, those marked
// deleted included: an id whose row is deleted but not packed may still be named by
// other rows (messages, grants, bookings, resources), so it is never given again.
// And the id is read and the row appended under one lock of the table, held until
// the id is written and committed, so that two workstations adding at once never
// get the same id.
#include <chrono>
#include <functional>
#include <string>

#include "data/officeserver.h"
#include "data/writefailure.h"

namespace tp::data {

enum class IdRule {
    Employee,   // NAME_ID: "1001" first, then one above every id ever used (the employee rows
                // and the history log, which keeps the ids of packed-away employees), four digits;
                // once that passes "9999", the lowest id that no row of the folder names
    Department, // DEPT_ID: one more than the highest as a number, left-aligned text
    StatusCode, // S_ID: the set-up's own sequence after the highest id by rank ("19" -> "1A",
                // "05" -> " 6"), stepping on past any id that is already taken
    Padded,     // RESTYPE_ID, RES_ID, B_ID: the last id plus one, right-aligned in five; a
                // resource id also goes past every RES_ID the bookings name ("99999" aside)
};

// The id a row added now would get; the current row is kept.
std::string nextId(OfficeServer& server, IdRule rule, const std::string& idField);

// ---- locks of our own, and the rule every writer keeps ----
//
// No lock is held while a box waits. Before ERROR, NOTICE, YESORNO or any modal dialog,
// every row lock and id lock a step took is released: a box can stay up for as long as
// the user is away, and other workstations (the outside companion program among them)
// would wait for that row or id all that time. So decide what to tell the user under the
// lock, release, then show it.
//
// Every wait for one of our own id locks is bounded (idLockWait()): a workstation that holds
// one for longer is stuck, and its neighbours give up with the program's lock text, as for
// a refused row lock, instead of freezing. A row lock another opening holds is waited for
// briefly (DBSERVER::RLOCK, table::rowLockWaitMs()), the windows painting meanwhile. Only
// the table driver's short append and index locks block, as the file format's lock scheme
// has them.

// How long an id lock waits for another workstation's before it gives up.
inline constexpr std::chrono::milliseconds DefaultIdLockWait{3000};
std::chrono::milliseconds idLockWait();
// Process-wide; tests shorten it.
void setIdLockWait(std::chrono::milliseconds wait);
// Called about every 20 ms while an id lock waits for another workstation's, so that the
// windows can keep painting meanwhile (none by default). Returns the one it replaces.
using IdLockWaitHook = std::function<void()>;
IdLockWaitHook setIdLockWaitHook(IdLockWaitHook hook);

// The table's id lock: held while an id is chosen and its row written, and by any other
// check that must see the table standing still (a password that must stay unique, the
// last super user). `held()` is false when another workstation kept it for the whole of
// idLockWait(), or when the file cannot be opened.
class IdLock {
public:
    explicit IdLock(OfficeServer& server);
    ~IdLock();
    IdLock(const IdLock&) = delete;
    IdLock& operator=(const IdLock&) = delete;
    bool held() const { return held_; }
    // Why it is not held: the table another workstation or program kept locked, or why its
    // file could not be opened (None while held).
    WriteFailure refusal() const;

private:
    struct File;
    File* file_;
    bool held_ = false;
    std::string path_;
};

// Why appendWithNewId added nothing.
enum class NewIdError {
    None,
    Busy,         // the id lock was not had: the program's lock text, and IdLock::refusal()
    NoFreeId,     // the next id does not fit the field, or would be the "Deleted Items" id
    AppendFailed, // the table refused the append or the write of the id
};

// Appends a row and writes the new id into `idField`, all under the table's id lock;
// the new row is current, locked and committed. Returns the id, or an empty text
// when nothing was appended, with the reason in *error when one is asked for, and for
// Busy (the id lock another workstation kept, IdLock::refusal) and AppendFailed the cause in
// *failure.
[[nodiscard]] std::string appendWithNewId(OfficeServer& server, IdRule rule, const std::string& idField,
                                          NewIdError* error = nullptr, WriteFailure* failure = nullptr);
// The same for a caller that already holds the table's id lock (and keeps it).
[[nodiscard]] std::string appendWithNewId(OfficeServer& server, IdRule rule, const std::string& idField,
                                          const IdLock& held, NewIdError* error = nullptr,
                                          WriteFailure* failure = nullptr);

// A row that a window read and now writes.
enum class [[nodiscard]] RowLock{
    Held,    // locked, and still the row the window read
    Refused, // another workstation holds its lock
    Gone,    // deleted at another workstation meanwhile (or no longer there); no lock is left
};
// Goes to row `recno` and locks it (RLOCK: a lock held elsewhere for a moment is waited for);
// then, on the row as the lock read it
// again, checks that it is not marked deleted and still carries `id` in `idField` (blanks
// around either do not count). Only the id is compared: the row's other fields may have
// changed meanwhile, as a status change does to an employee. With `nameField` given, the row
// must also still carry `name` there: another program may give the id to someone else, and a
// window writes only to the one it shows.
RowLock lockRowWithId(OfficeServer& server, long recno, const std::string& idField, const std::string& id,
                      const std::string& nameField = {}, const std::string& name = {});
// Marks that row deleted, when lockRowWithId has it, and releases it again. With `inUse`, asked
// while the row is locked: where it says the row is still used (another workstation put
// something into it meanwhile), the row stays and *keptInUse is set.
// `nameField` and `name` as for lockRowWithId: the row deleted is the one the user confirmed.
// A delete the table refused leaves the row as it was and its cause in *notDeleted (Held is
// returned all the same: the lock was had); without `notDeleted` the caller cannot tell.
RowLock deleteRowWithId(OfficeServer& server, long recno, const std::string& idField, const std::string& id,
                        const std::function<bool()>& inUse = {}, bool* keptInUse = nullptr,
                        const std::string& nameField = {}, const std::string& name = {},
                        WriteFailure* notDeleted = nullptr);

// The id rule of the resource-category, resource and booking tables (read only).
std::string NextPaddedId(OfficeServer& server);

// Byte offset of the id lock in the table file: far past the offsets the DBFCDX lock
// scheme uses, so it stands in the way of nothing but another id lock.
inline constexpr unsigned long long IdLockOffset = 0x100000000ull;

} // namespace tp::data
