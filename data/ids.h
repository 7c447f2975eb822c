#pragma once
// New ids of the office tables, taken from the table itself.
//
// Every rule continues from the highest (or last) id of ALL rows, those marked
// deleted included: an id whose row is deleted but not packed may still be named by
// other rows (messages, grants, bookings, resources), so it is never given again.
// And the id is read and the row appended under one lock of the table, held until
// the id is written and committed, so that two workstations adding at once never
// get the same id.
#include <string>

#include "data/officeserver.h"

namespace tp::data {

enum class IdRule {
    Employee,   // NAME_ID: "1001" first, then one above every id ever used (the employee rows
                // and the history log, which keeps the ids of packed-away employees), four digits
    Department, // DEPT_ID: one more than the highest as a number, left-aligned text
    StatusCode, // S_ID: the set-up's own sequence after the highest id by rank ("19" -> "1A",
                // "05" -> " 6"), stepping on past any id that is already taken
    Padded,     // RESTYPE_ID, RES_ID, B_ID: the last id plus one, right-aligned in five; a
                // resource id also goes past every RES_ID the bookings name ("99999" aside)
};

// The id a row added now would get; the current row is kept.
std::string nextId(OfficeServer& server, IdRule rule, const std::string& idField);

// The table's id lock: held while an id is chosen and its row written, and by any other
// check that must see the table standing still (a password that must stay unique). It
// waits for another workstation's; `held()` is false only when the file cannot be opened.
class IdLock {
public:
    explicit IdLock(OfficeServer& server);
    ~IdLock();
    IdLock(const IdLock&) = delete;
    IdLock& operator=(const IdLock&) = delete;
    bool held() const { return held_; }

private:
    struct File;
    File* file_;
    bool held_ = false;
};

// Appends a row and writes the new id into `idField`, all under the table's id lock;
// the new row is current, locked and committed. Returns the id, or an empty text
// when nothing was appended (the append failed, or the next id does not fit the
// field or would be the "Deleted Items" resource id).
std::string appendWithNewId(OfficeServer& server, IdRule rule, const std::string& idField);
// The same for a caller that already holds the table's id lock (and keeps it).
std::string appendWithNewId(OfficeServer& server, IdRule rule, const std::string& idField, const IdLock& held);

// The id rule of the resource-category, resource and booking tables (read only).
std::string NextPaddedId(OfficeServer& server);

// Byte offset of the id lock in the table file: far past the offsets the DBFCDX lock
// scheme uses, so it stands in the way of nothing but another id lock.
inline constexpr unsigned long long IdLockOffset = 0x100000000ull;

} // namespace tp::data
