/*
 * Writes a new table that has the source table's header but no rows. It reads the fixed 32-byte
 * part to learn the stored header length, checks that length against the file size, and reads the
 * whole header. It then clears the row count and the index flag, appends the end marker, and
 * writes and syncs the target.
 */
#include "platform/table/emptycopy.h"

#include <cstring>
#include <unistd.h>

#include "platform/table/file.h"

namespace tp::table {

std::string createEmptyCopy(const std::string& source, const std::string& target) {
    File in;
    if (!in.open(source, OpenMode::ReadOnly)) return "cannot read " + source + ": " + in.error();
    unsigned char fixed[32];
    if (!in.readAt(0, fixed, sizeof fixed)) return "cannot read " + source + ": not a table file";
    // Header length is stored little-endian in bytes 8 and 9; for example, bytes 0x61 and 0x01
    // give 0x161 = 353.
    const size_t headerLength = fixed[8] | (static_cast<size_t>(fixed[9]) << 8);
    // At least the fixed part, one field descriptor and the terminator.
    if (headerLength < 32 + 32 + 1 || static_cast<int64_t>(headerLength) > in.size())
        return "cannot read " + source + ": damaged header";
    std::string head(headerLength, '\0');
    if (!in.readAt(0, head.data(), head.size())) return "cannot read " + source + ": " + in.error();
    in.close();
    std::memset(&head[4], 0, 4);                    // no rows
    head[28] = static_cast<char>(head[28] & ~0x01); // no index file yet
    head.push_back(0x1A);
    File out;
    if (!out.create(target, true)) return "cannot create " + target + ": " + out.error();
    // If the write or the sync fails, the error text is taken first, then the target is closed and
    // unlinked so no partial table remains.
    if (!out.writeAt(0, head.data(), head.size()) || !out.sync()) {
        const std::string why = out.error();
        out.close();
        ::unlink(target.c_str());
        return "cannot write " + target + ": " + why;
    }
    return {};
}

} // namespace tp::table
