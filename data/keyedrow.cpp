/*
 * Finds one row by its key. It builds the sought key from each part's value, filled to its field's
 * width, and sets the tag. It then lets seekRowUnderKey walk the index entries under that key
 * until one whose row really holds the trimmed values. The one-field forms and the employee
 * lookups all pass through the vector form, so the field, blank, width and tag checks apply to
 * each of them.
 */
#include "data/keyedrow.h"

#include "data/officeserver.h"
#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"

namespace tp::data {

namespace {

// Stands the table on no row before answering None, so a caller cannot go on to read the fields of
// whatever row a failed lookup was standing on.
table::KeyedRow none(OfficeServer& server) {
    server.table().standOnNoRow();
    return table::KeyedRow::None;
}

} // namespace

table::KeyedRow findKeyedRow(OfficeServer& server, const std::string& tag,
                             const std::vector<KeyPart>& parts) {
    if (!server.isOpen() || parts.empty()) return table::KeyedRow::None;
    struct Part {
        int pos;
        std::string value;
    };
    std::vector<Part> wanted;
    std::string key;
    for (const KeyPart& part : parts) {
        const int pos = server.FIELDPOS(part.field);
        const table::TableField* info = pos > 0 ? server.table().fieldInfo(pos) : nullptr;
        std::string value = trimRight(part.value);
        // A field that is not in the table, a blank value, or a value wider than its field answers
        // None before any seek: for example "12345" for the 4-wide NAME_ID could never be in the
        // index.
        if (!info || value.empty() || value.size() > static_cast<size_t>(info->width)) return none(server);
        // Each part is filled to its full width so the next part starts where the tag's key
        // expression puts that field: DEPT "AB" becomes "AB  " before a NAME value is added.
        key += padRight(value, static_cast<size_t>(info->width));
        wanted.push_back({pos, std::move(value)});
    }
    if (!server.SETORDER(tag)) return none(server);
    // The predicate checks each candidate row's trimmed field bytes against the wanted values,
    // because an index entry can be older than its row; seekRowUnderKey turns the walk into Found,
    // None or Unreadable.
    return table::seekRowUnderKey(server, table::Value(key), [&] {
        for (const Part& part : wanted)
            if (trimRight(server.table().fieldBytes(part.pos)) != part.value) return false;
        return true;
    });
}

bool seekKeyedRow(OfficeServer& server, const std::string& tag, const std::vector<KeyPart>& parts) {
    return findKeyedRow(server, tag, parts) == table::KeyedRow::Found;
}

bool seekKeyedRow(OfficeServer& server, const std::string& tag, const std::string& field,
                  const std::string& value) {
    return seekKeyedRow(server, tag, {{field, value}});
}

table::KeyedRow findKeyedRow(OfficeServer& server, const std::string& tag, const std::string& field,
                             const std::string& value) {
    return findKeyedRow(server, tag, {{field, value}});
}

table::KeyedRow findEmployeeId(EMPSERVER& employees, const std::string& nameId) {
    // The tag and the field are both named NAME_ID; the id is trimmed on both sides first, so a
    // padded id from a form still matches.
    return findKeyedRow(employees, "NAME_ID", "NAME_ID", trim(nameId));
}

bool seekEmployeeId(EMPSERVER& employees, const std::string& nameId) {
    return findEmployeeId(employees, nameId) == table::KeyedRow::Found;
}

} // namespace tp::data
