#pragma once
// A table as text, one fact per line, in the form other DBFCDX tools print:
// TABLE, HEADER, FIELD, RECORDS and one REC line per record with the fields'
// bytes as stored (bytes outside 0x20..0x7E as \xNN).
#include <ostream>
#include <string>

namespace tp::table {

class Table;

// Opens the table read-only (shared) and prints it. False with *error when it cannot.
bool dumpTable(const std::string& name, std::ostream& out, std::string* error = nullptr);
// Prints an open table; its position is moved.
void dumpOpenTable(Table& table, std::ostream& out);
// The bytes with everything outside 0x20..0x7E written as \xNN.
std::string escapeBytes(const std::string& bytes);

} // namespace tp::table
