#pragma once
// An empty table in the layout of another.
#include <string>

namespace tp::table {

// Writes at `target` (which must not exist) an empty table with the layout of the table
// file `source`: its header as stored (fields, code page, version byte) with no rows and
// no index flag, then the end-of-file marker, synced to disk. Returns an empty text on
// success, else the reason; a half-written target is removed.
std::string createEmptyCopy(const std::string& source, const std::string& target);

} // namespace tp::table
