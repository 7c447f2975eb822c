#include "data/keyedrow.h"

#include "data/officeserver.h"
#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"

namespace tp::data {

namespace {

void toPhantom(OfficeServer& server) {
    if (!server.isOpen()) return;
    server.GOBOTTOM();
    server.SKIP(1);
}

} // namespace

bool seekKeyedRow(OfficeServer& server, const std::string& tag, const std::vector<KeyPart>& parts) {
    if (!server.isOpen() || parts.empty()) return false;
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
        if (!info || value.empty() || value.size() > static_cast<size_t>(info->width)) {
            toPhantom(server);
            return false;
        }
        key += padRight(value, static_cast<size_t>(info->width));
        wanted.push_back({pos, std::move(value)});
    }
    if (!server.SETORDER(tag)) {
        toPhantom(server);
        return false;
    }
    return table::seekRowUnderKey(server, table::Value(key), [&] {
        for (const Part& part : wanted)
            if (trimRight(server.table().fieldBytes(part.pos)) != part.value) return false;
        return true;
    });
}

bool seekKeyedRow(OfficeServer& server, const std::string& tag, const std::string& field,
                  const std::string& value) {
    return seekKeyedRow(server, tag, {{field, value}});
}

bool seekEmployeeId(EMPSERVER& employees, const std::string& nameId) {
    return seekKeyedRow(employees, "NAME_ID", "NAME_ID", trim(nameId));
}

} // namespace tp::data
