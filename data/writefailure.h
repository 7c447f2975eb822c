#pragma once
// Why a change to a table did not land, taken from the table right after the refused write
// (later operations on the table replace its status), so that the window can tell the user
// what to do about it once every lock is released.
#include <string>

namespace tp::table {
class Table;
class DBSERVER;
} // namespace tp::table

namespace tp::data {

enum class WriteCause {
    None,         // the change landed
    DiskFull,     // the disk of the table's file has no room left
    InUse,        // another workstation or program held the table, its index or a lock past the wait
    HeldAlone,    // the table could not be opened: another program held it alone (a re-index) past the wait
    NeedsReindex, // the table's index is damaged or named for the re-index: its tags take no change
    NoRight,      // this account may not write the file (its rights)
    ReadOnly,     // the file lies on a read-only file system, or was opened read-only
    Other,        // any other refusal (the file server cannot be reached, a fault of the program)
};

// A value that is never dropped: a change that did not land must not be shown as done.
struct [[nodiscard]] WriteFailure {
    WriteCause cause = WriteCause::None;
    std::string path;   // the table's file (empty when the table is not open)
    std::string detail; // the driver's own words, for the line after the cause
    explicit operator bool() const { return cause != WriteCause::None; }
};

// The cause of the table's last refused operation, decided from the driver's status and the
// system's error number, never from its words; a table whose status is Ok gives None, one that
// is not open Other.
WriteFailure writeFailureOf(const table::Table& table);
WriteFailure writeFailureOf(const table::DBSERVER& server);

// Why a lock the server asked for (a row's, the table's) was refused, read right after the
// refusal, before another operation on the server replaces its status: for a lock another
// workstation or program holds, InUse naming the table; else the table's own cause. Never None.
WriteFailure lockRefusalOf(const table::DBSERVER& server);

// A lock of our own on the table file `path` that another workstation or program kept past the
// wait (InUse naming the table).
WriteFailure heldElsewhere(const std::string& path);

// The cause of a refused file operation from the system's error number (a full disk, no right,
// a read-only file system, a lock held past the wait), `detail` the words for any other.
WriteFailure fileFailure(const std::string& path, int errorNumber, const std::string& detail);

// Commits the server's pending change; the failure when it did not land (None when it did).
WriteFailure commitOf(table::DBSERVER& server);
// Marks the server's current (locked) row deleted and commits it; the failure when the mark did
// not land (None when it did).
WriteFailure deleteOf(table::DBSERVER& server);
// Appends a row; the failure when the table refused it (None when the new row is current). A table
// whose opening was refused is opened again first (DBSERVER::openAgain): a form made while
// another program held it alone saves once it is free.
WriteFailure appendOf(table::DBSERVER& server);

} // namespace tp::data
