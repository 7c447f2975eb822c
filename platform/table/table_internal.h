#pragma once
// What the parts of the table driver share (table.cpp, table_create.cpp,
// table_records.cpp, table_locks.cpp, table_orders.cpp, table_pack.cpp): the
// open index's state, the header's byte helpers, the folder and work-file
// names, and the steps of an index build that a pack takes too. Not for use
// outside platform/table.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/paths.h"
#include "platform/table/cdx.h"
#include "platform/table/table.h"
#include "platform/table/tablekeys.h"

namespace tp::table {

// The open structural index of a table, its tags' key evaluators and the cursor
// of the current order.
struct IndexState {
    // The table's rows as the index sees them (a change of the index cut
    // short is checked against them); made before the index is opened, gone
    // after it is closed.
    std::unique_ptr<IndexRows> rows;
    Cdx cdx;
    std::vector<std::unique_ptr<TagKeys>> keys;
    std::unique_ptr<CdxCursor> cursor;
    size_t cursorTag = 0;
    bool synced = false; // the cursor stands on the current row's entry
};

namespace detail {

inline uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void putLe16(char* p, uint32_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void putLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Year byte, month, day of "last update" as the other drivers write it.
inline void putToday(char* p, uint8_t version = 0x03) {
    const Date d = today();
    // Visual FoxPro tables keep the year in its century; the others count from 1900.
    const int year = version >= 0x30 && version <= 0x32 ? d.year() % 100 : d.year() - 1900;
    p[0] = static_cast<char>(std::clamp(year, 0, 255));
    p[1] = static_cast<char>(d.month());
    p[2] = static_cast<char>(d.day());
}

using ::tp::folderOf;
bool hasExtension(const std::string& file);
// The folders of the search path, then the current one.
std::vector<std::string> searchFolders();
// Entries of `folder` that equal `file` without regard to case.
std::vector<std::string> matchesIn(const std::string& folder, const std::string& file);
std::string joinPath(const std::string& folder, const std::string& file);
using ::tp::stemOf;
// A work file name of this process in the folder that no file has yet.
std::string tempName(const std::string& folder, const std::string& what);
// Creates a work file of this process in the folder, held (File::createHeld)
// until `held` is closed; its path, or empty when none could be made.
std::string createWorkFile(const std::string& folder, const std::string& what, File& held);
// Tells the program once per index file that it is named for the re-index.
void noticeReindex(const std::string& indexPath, const std::string& text);
// The program's handler of a change in the file whose flush was refused (none: not told).
UnflushedNoticeHandler& unflushedNoticeHandler();
// The structural index file of a table file (see indexFileFor).
std::string indexPathFor(const std::string& table);

// The fields as the key expressions see them.
std::vector<KeyField> keyLayoutOf(const std::vector<TableField>& fields);
// One key batch per tag, all tags' keys sharing one memory budget.
std::vector<KeyBatch> batchesFor(const std::vector<std::unique_ptr<TagKeys>>& keys);
// Builds an index file of the tags from their keys at `path` (a work file) and
// flushes it; throws when it cannot. The file is handed back still held (its
// share lock taken from its creation on), so that no other opening takes it
// for a leftover before it is renamed into place.
File writeIndexFile(const std::string& path, const std::vector<TagSpec>& defs,
                    const std::vector<KeyBatch*>& batches);
// Throws unless each held work file still stands under its name: one that
// another opening removed meanwhile must not be built upon.
void requireStillNamed(std::initializer_list<const File*> held);
// Removes every index file beside the table (any case) but `keep` (a path; empty: none).
void removeIndexFilesBut(const std::string& table, const std::string& keep);

// Finishes or clears away the pack of `table` that a killed process left (table_pack.cpp).
void finishKilledPack(const std::string& table);
// Removes the work files that nobody holds any more from the folder, the
// table file `opening` (a path) aside (table_pack.cpp).
void removeOrphanWorkFiles(const std::string& folder, const std::string& opening = {});

} // namespace detail
} // namespace tp::table
