#pragma once
// A table as text, one fact per line, in the form other DBFCDX tools print:
// TABLE, HEADER, FIELD, INDEX, RECORDS and one REC line per record with the
// fields' bytes as stored (bytes outside 0x20..0x7E as \xNN), then per tag its
// TAG line, its entries in tag order and a KEYCHECK line.
//
// Passwords are stored in the clear and indexed, but never shown: unless asked
// otherwise, the bytes of a password field and the keys of a tag whose key
// expression reads one print as asterisks of the same width.
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tp::table {

class Table;

struct DumpOptions {
    bool showPasswords = false; // print password fields and their tags' keys as stored
};

// Whether a field holds a password (by its name, case-insensitive).
bool isPasswordField(std::string_view name);
// Whether an expression reads a password field (any name in it, with or without alias).
bool readsPasswordField(std::string_view expr);

// Opens the table read-only (shared) and prints it. False with *error when it cannot.
bool dumpTable(const std::string& name, std::ostream& out, std::string* error = nullptr,
               const DumpOptions& options = {});
// Prints an open table; its position is moved.
void dumpOpenTable(Table& table, std::ostream& out, const DumpOptions& options = {});
// Checks every tag of the table's index against the table: the tree sound,
// entries in key order, every row present exactly once with the key its
// expression gives it (none when its condition is false; in a UNIQUE tag at
// most once, and each key once), no entry for a row that does not exist; and
// what other DBFCDX programs would read differently or refuse, an index
// named for the re-index. A row cut short at the file's end, or a header
// count that lags the rows, is no problem:
// every driver counts only the whole rows and writes its next row over it
// (tableEndNote says it). Appends one line per problem;
// returns their number. Other workstations may write meanwhile: what a tag
// is found wrong in is read again under the index's read lock, and a row
// whose entries disagree with it while another holds its lock (a writer
// between its row and its keys, which follow within moments) is looked at
// again until it is free, for `heldRowWaitMs` at most. Held all that while
// with its bytes and entries standing still, it is a problem like any other
// (another program keeps it, or the whole table, locked over a wrong row);
// still changing at the end, it could not be checked: a line in `notes`, and
// no row for `reindex` (without `notes`, a line of the problems, counted).
// Keys of tags that read a password field are masked in the lines.
// `reindex`, when given, receives the rows whose entries are wrong, missing or
// doubled while the tree itself is sound: a re-index of those rows puts the
// index right. A problem of the tree itself (a bad page, an entry out of order,
// an entry for a row that does not exist) needs the tag built again instead.
constexpr long kHeldRowWaitMs = 2000;
size_t checkOpenTable(Table& table, std::vector<std::string>& problems, std::set<long>* reindex = nullptr,
                      std::vector<std::string>* notes = nullptr, long heldRowWaitMs = kHeldRowWaitMs);
// What the file holds past its last whole row, but its end-of-file byte (a
// row cut short, which no driver counts), and a header count that lags the
// rows (an append ended before its count), in words; empty when neither.
std::string tableEndNote(Table& table);
// The bytes with everything outside 0x20..0x7E written as \xNN.
std::string escapeBytes(const std::string& bytes);

} // namespace tp::table
