#include "platform/table/table.h"

#include <cctype>
#include <cstring>

#include "platform/runtime/text.h"

#include "platform/table/table_internal.h"

namespace tp::table {
using namespace detail;

// ---------------------------------------------------------------- create

bool Table::create(const std::string& name, const std::vector<FieldDef>& defs, std::string* error,
                   CreateOptions options) {
    auto bad = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    std::string file = baseFileName(name);
    if (file.empty()) return bad("no file name given");
    if (!hasExtension(file)) file += ".dbf";
    std::string folder;
    if (name.find('/') != std::string::npos) {
        folder = folderOf(name);
    } else {
        folder = searchFolders().front();
    }
    if (defs.empty()) return bad("a table needs at least one field");
    if (defs.size() > 255) return bad("too many fields");

    std::vector<FieldDef> fields;
    size_t recLen = 1;
    for (const auto& d : defs) {
        FieldDef f = d;
        f.name = upper(trim(f.name));
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        if (f.name.empty() || f.name.size() > 10)
            return bad("field name '" + d.name + "' must have 1 to 10 characters");
        if (!std::isalpha(static_cast<unsigned char>(f.name[0])))
            return bad("field name '" + d.name + "' must begin with a letter");
        for (char c : f.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                return bad("field name '" + d.name + "' may hold only letters, digits and '_'");
        for (const auto& g : fields)
            if (g.name == f.name) return bad("field " + f.name + " appears twice");
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > 254 || f.decimals != 0)
                return bad("field " + f.name + ": character width must be 1 to 254");
            break;
        case 'N':
        case 'F':
            if (f.width < 1 || f.width > 20 || f.decimals < 0 || f.decimals > 15 ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                return bad("field " + f.name + ": bad numeric width or decimals");
            break;
        case 'D':
            if (f.width != 0 && f.width != 8) return bad("field " + f.name + ": a date is 8 wide");
            f.width = 8;
            f.decimals = 0;
            break;
        case 'L':
            if (f.width != 0 && f.width != 1) return bad("field " + f.name + ": a logical is 1 wide");
            f.width = 1;
            f.decimals = 0;
            break;
        default:
            return bad(std::string("field ") + f.name + ": type '" + f.type + "' cannot be created");
        }
        recLen += static_cast<size_t>(f.width);
        fields.push_back(f);
    }
    if (recLen > 65535) return bad("record too long");

    auto existing = matchesIn(folder, file);
    if (existing.size() > 1) return bad("more than one file named " + file + " in " + folder);
    if (!existing.empty()) {
        if (!options.overwrite) return bad("table " + existing.front() + " exists");
        file = existing.front();
    }
    const std::string path = joinPath(folder, file);

    const size_t headerLen = 32 + 32 * fields.size() + 2;
    std::string bytes(headerLen + 1, '\0');
    bytes[0] = 0x03;
    putToday(&bytes[1]);
    putLe32(&bytes[4], 0);
    putLe16(&bytes[8], static_cast<uint32_t>(headerLen));
    putLe16(&bytes[10], static_cast<uint32_t>(recLen));
    for (size_t i = 0; i < fields.size(); ++i) {
        char* p = &bytes[32 + 32 * i];
        std::memcpy(p, fields[i].name.data(), fields[i].name.size());
        p[11] = fields[i].type;
        p[16] = static_cast<char>(fields[i].width);
        p[17] = static_cast<char>(fields[i].decimals);
    }
    bytes[headerLen - 2] = 0x0D;
    bytes[headerLen - 1] = 0x00;
    bytes[headerLen] = 0x1A;

    // Written under a temporary name and moved into place when complete, so a
    // crash or a full disk never leaves half a table under the real name.
    const std::string tmp = tempName(folder, "create");
    File f;
    if (!f.create(tmp, true)) return bad("cannot create " + path + ": " + f.error());
    bool okWrite = f.writeAt(0, bytes.data(), bytes.size()) && f.sync();
    std::string why = f.error();
    f.close();
    if (!okWrite) {
        File::removeFile(tmp);
        return bad("cannot write " + path + ": " + why);
    }
    const bool placed =
        options.overwrite ? File::renameFile(tmp, path, &why) : File::linkFile(tmp, path, &why);
    File::removeFile(tmp);
    if (!placed) return bad("cannot create " + path + ": " + why);
    return true;
}

} // namespace tp::table
