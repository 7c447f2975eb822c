#include "data/ids.h"

#include <algorithm>

#include "data/conventions.h"
#include "platform/runtime/text.h"
#include "platform/table/file.h"

namespace tp::data {
namespace {

// The highest id of all rows, deleted ones included: as text (for the rules that
// continue from the last row of an id tag) or as a number.
struct Highest {
    std::string text;
    long number = 0;
};

// The order whose key is the id field alone; 0 when the table has none.
int idOrder(tp::table::Table& table, const std::string& idField) {
    for (int n = 1; n <= table.orderCount(); ++n)
        if (equalsNoCase(trim(table.orderKey(n)), idField)) return n;
    return 0;
}

// `byText` rules continue from the last row of the id's tag: with the tag at hand
// that is one move to its last key, deleted rows shown; without it, a walk over
// every row. The others compare ids as numbers and walk every row.
Highest highestId(OfficeServer& server, const std::string& idField, bool byText) {
    Highest h;
    auto& table = server.table();
    const int pos = table.fieldPos(idField);
    if (pos <= 0) return h;
    auto& settings = tp::table::tableSettings();
    const bool hidden = settings.deletedHidden;
    settings.deletedHidden = false;
    const int order = byText ? idOrder(table, idField) : 0;
    if (order > 0) {
        const int previous = table.indexOrd();
        table.setOrder(order);
        if (table.goBottom() && !table.eof()) h.text = table.fieldBytes(pos);
        h.number = idValue(h.text);
        table.setOrder(previous);
    } else {
        const long count = table.lastRec();
        for (long r = 1; r <= count; ++r) {
            if (!table.goTo(r)) break;
            const std::string id = table.fieldBytes(pos);
            if (h.text.empty() || id > h.text) h.text = id;
            h.number = std::max(h.number, idValue(id));
        }
    }
    settings.deletedHidden = hidden;
    return h;
}

bool continuesByText(IdRule rule) {
    return rule == IdRule::StatusCode || rule == IdRule::Padded;
}

std::string idAfter(const Highest& h, IdRule rule) {
    switch (rule) {
    case IdRule::Employee:
        return employeeIdAfter(h.number > 0 ? std::to_string(h.number) : std::string());
    case IdRule::Department:
        return deptIdAfter(h.number);
    case IdRule::StatusCode:
        return NextStatusCodeId(h.text);
    case IdRule::Padded:
        return paddedIdAfter(h.text);
    }
    return {};
}

// The id lock: a byte-range lock taken through an opening of its own, so it is
// held apart from the table's own locks and waits for another workstation's.
class IdLock {
public:
    explicit IdLock(const std::string& path) {
        if (file_.open(path, tp::table::OpenMode::ReadWrite)) held_ = file_.lockWait(IdLockOffset, 1, true);
    }
    ~IdLock() {
        if (held_) file_.unlock(IdLockOffset, 1);
    }
    bool held() const { return held_; }

private:
    tp::table::File file_;
    bool held_ = false;
};

} // namespace

std::string nextId(OfficeServer& server, IdRule rule, const std::string& idField) {
    if (!server.isOpen()) return {};
    const long recno = server.RECNO();
    std::string id = idAfter(highestId(server, idField, continuesByText(rule)), rule);
    server.GOTO(recno);
    return id;
}

std::string appendWithNewId(OfficeServer& server, IdRule rule, const std::string& idField) {
    if (!server.isOpen()) return {};
    const int pos = server.FIELDPOS(idField);
    if (pos <= 0) return {};
    IdLock lock(server.table().path());
    if (!lock.held()) return {};
    const std::string id = idAfter(highestId(server, idField, continuesByText(rule)), rule);
    const int width = server.table().fieldInfo(pos)->width;
    if (id.empty() || static_cast<int>(id.size()) > width || id.find('*') != std::string::npos) return {};
    if (rule == IdRule::Padded && id == DeletedItemsId && !equalsNoCase(idField, "B_ID")) return {};
    if (!server.APPEND()) return {};
    server.FIELDPUT(pos, id);
    if (server.STATUS() != tp::table::Status::Ok || !server.COMMIT()) {
        // The row is there but carries no id: mark it deleted so that nothing lists it.
        server.DELETE();
        server.COMMIT();
        return {};
    }
    return id;
}

std::string NextPaddedId(OfficeServer& server) {
    const std::string cls(server.layout().className);
    const std::string field = cls == "RESTYPESSERVER"   ? "RESTYPE_ID"
                              : cls == "RESOURCESERVER" ? "RES_ID"
                                                        : "B_ID";
    return nextId(server, IdRule::Padded, field);
}

} // namespace tp::data
