/*
 * Checks a list of field definitions, builds the bytes of an empty table from them and puts that
 * file under the table's name. Table::create settles the folder and file name and runs
 * checkedFields to upper-case the fields and sum the record length. newTableBytes turns the result
 * into header bytes, and placeNewTable writes them under a work name, then renames or links them
 * into place. The first error text from any step ends the chain and reaches the caller through
 * `error`.
 */
#include "platform/table/table.h"

#include <cctype>
#include <cstring>

#include "platform/runtime/text.h"

#include "platform/table/table_internal.h"

namespace tp::table {
using namespace detail;

// ---------------------------------------------------------------- create

namespace {

// The fields of a new table as stored (names in upper case, widths of dates
// and logicals filled in) and its record length; an error text when a field
// cannot be made.
std::string checkedFields(const std::vector<FieldDef>& defs, std::vector<FieldDef>& fields, size_t& recLen) {
    if (defs.empty()) return "a table needs at least one field";
    if (defs.size() > 255) return "too many fields";
    // The record length starts at 1 before any field's width is added, so C 10, D and L fields
    // give 1 + 10 + 8 + 1 = 20.
    recLen = 1;
    for (const auto& d : defs) {
        FieldDef f = d;
        f.name = upper(trim(f.name));
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        if (f.name.empty() || f.name.size() > 10)
            return "field name '" + d.name + "' must have 1 to 10 characters";
        if (!std::isalpha(static_cast<unsigned char>(f.name[0])))
            return "field name '" + d.name + "' must begin with a letter";
        for (char c : f.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                return "field name '" + d.name + "' may hold only letters, digits and '_'";
        for (const auto& g : fields)
            if (g.name == f.name) return "field " + f.name + " appears twice";
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > 254 || f.decimals != 0)
                return "field " + f.name + ": character width must be 1 to 254";
            break;
        case 'N':
        case 'F':
            // Decimals must leave at least two places of the width: width 5 takes up to 3
            // decimals, and 4 is refused.
            if (f.width < 1 || f.width > 20 || f.decimals < 0 || f.decimals > 15 ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                return "field " + f.name + ": bad numeric width or decimals";
            break;
        case 'D':
            if (f.width != 0 && f.width != 8) return "field " + f.name + ": a date is 8 wide";
            f.width = 8;
            f.decimals = 0;
            break;
        case 'L':
            if (f.width != 0 && f.width != 1) return "field " + f.name + ": a logical is 1 wide";
            f.width = 1;
            f.decimals = 0;
            break;
        default:
            return std::string("field ") + f.name + ": type '" + f.type + "' cannot be created";
        }
        recLen += static_cast<size_t>(f.width);
        fields.push_back(f);
    }
    // The limit keeps the length within the 16-bit value that newTableBytes writes at offset 10.
    if (recLen > 65535) return "record too long";
    return {};
}

// The bytes of an empty table of those fields: header, descriptors, end marks.
std::string newTableBytes(const std::vector<FieldDef>& fields, size_t recLen) {
    // A 32-byte header, one 32-byte descriptor per field and two closing bytes make the header
    // length: three fields give 32 + 96 + 2 = 130. The string holds one byte more for the end mark
    // after it.
    const size_t headerLen = 32 + 32 * fields.size() + 2;
    std::string bytes(headerLen + 1, '\0');
    bytes[0] = 0x03;
    putToday(&bytes[1]);
    // The row count at offset 4 starts at zero; headerRecordCount reads it back from there.
    putLe32(&bytes[4], 0);
    putLe16(&bytes[8], static_cast<uint32_t>(headerLen));
    putLe16(&bytes[10], static_cast<uint32_t>(recLen));
    for (size_t i = 0; i < fields.size(); ++i) {
        char* p = &bytes[32 + 32 * i];
        // Names have at most 10 characters, so byte 10 of each descriptor keeps the zero it was
        // filled with.
        std::memcpy(p, fields[i].name.data(), fields[i].name.size());
        p[11] = fields[i].type;
        p[16] = static_cast<char>(fields[i].width);
        p[17] = static_cast<char>(fields[i].decimals);
    }
    bytes[headerLen - 2] = 0x0D;
    bytes[headerLen - 1] = 0x00;
    bytes[headerLen] = 0x1A;
    return bytes;
}

// Puts the new table's bytes at `path`; an error text when it cannot.
std::string placeNewTable(const std::string& folder, const std::string& path, const std::string& bytes,
                          bool overwrite) {
    // Written under a temporary name and moved into place when complete, so a
    // crash or a full disk never leaves half a table under the real name.
    const std::string tmp = tempName(folder, "create");
    File f;
    if (!f.create(tmp, true)) return "cannot create " + path + ": " + f.error();
    if (overwrite) File::takeAccessOf(path, tmp);
    bool okWrite = f.writeAt(0, bytes.data(), bytes.size()) && f.sync();
    std::string why = f.error();
    f.close();
    if (!okWrite) {
        File::removeFile(tmp);
        return "cannot write " + path + ": " + why;
    }
    // With overwrite the work file is renamed over the existing table. Otherwise it is linked
    // under the real name, and the removal below drops the work name that then remains.
    const bool placed = overwrite ? File::renameFile(tmp, path, &why) : File::linkFile(tmp, path, &why);
    File::removeFile(tmp);
    if (!placed) return "cannot create " + path + ": " + why;
    return {};
}

} // namespace

bool Table::create(const std::string& name, const std::vector<FieldDef>& defs, std::string* error,
                   CreateOptions options) {
    auto bad = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    std::string file = baseFileName(name);
    if (file.empty()) return bad("no file name given");
    if (!hasExtension(file)) file += ".dbf";
    // A name with a slash keeps its own folder; a bare name goes to the first search folder.
    const std::string folder = name.find('/') != std::string::npos ? folderOf(name) : searchFolders().front();
    std::vector<FieldDef> fields;
    size_t recLen = 1;
    if (const std::string why = checkedFields(defs, fields, recLen); !why.empty()) return bad(why);

    auto existing = matchesIn(folder, file);
    // matchesIn ignores case, so STOCK.DBF and stock.dbf standing together make the target
    // ambiguous.
    if (existing.size() > 1) return bad("more than one file named " + file + " in " + folder);
    if (!existing.empty()) {
        if (!options.overwrite) return bad("table " + existing.front() + " exists");
        // Overwriting reuses the existing entry's spelling, so the old file is replaced instead of
        // a second name of another case being added beside it.
        file = existing.front();
    }
    const std::string path = joinPath(folder, file);
    if (const std::string why = placeNewTable(folder, path, newTableBytes(fields, recLen), options.overwrite);
        !why.empty())
        return bad(why);
    return true;
}

} // namespace tp::table
