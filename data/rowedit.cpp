/*
 * Records each form field's shown value and its stored bytes at read(). At save time it compares
 * both against the present: a form value unlike the shown one is the user's change, and stored
 * bytes unlike those read are a change elsewhere. changes() flags a conflict when the two meet on
 * one field or within one together group. forget() drops the record, after which every form field
 * counts as the user's.
 */
#include "data/rowedit.h"

#include <algorithm>

#include "platform/runtime/text.h"

namespace tp::data {

namespace {

// A FIELDPOS of 0 marks a symbol the table lacks. Its bytes read as empty at both times, so it
// never counts as changed elsewhere.
std::string storedBytes(const OfficeServer& server, const std::string& symbol) {
    const int pos = server.FIELDPOS(symbol);
    return pos > 0 ? server.table().fieldBytes(pos) : std::string();
}

} // namespace

EditedRow::EditedRow(std::vector<std::vector<std::string>> together) : together_(std::move(together)) {}

void EditedRow::read(const OfficeServer& server, FormValues shown) {
    fields_.clear();
    for (auto& [symbol, value] : shown)
        fields_.push_back({symbol, std::move(value), storedBytes(server, symbol)});
    read_ = true;
}

void EditedRow::forget() {
    fields_.clear();
    read_ = false;
}

const std::string* EditedRow::valueOf(const FormValues& values, const std::string& symbol) {
    for (const auto& [s, v] : values)
        if (equalsNoCase(s, symbol)) return &v;
    return nullptr;
}

int EditedRow::groupOf(const std::string& symbol) const {
    for (size_t g = 0; g < together_.size(); ++g)
        for (const std::string& s : together_[g])
            if (equalsNoCase(s, symbol)) return static_cast<int>(g);
    return -1;
}

bool EditedRow::userChanged(const std::string& field, const FormValues& now) const {
    const std::string* value = valueOf(now, field);
    if (!value) return false;
    // Before a read, every field in the form is the user's. After one, a form field absent from
    // the shown pairs counts as changed too.
    if (!read_) return true;
    for (const Field& f : fields_)
        if (equalsNoCase(f.symbol, field)) return f.shown != *value;
    return true;
}

bool EditedRow::Changes::has(const std::string& field) const {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const std::string& f) { return equalsNoCase(f, field); });
}

EditedRow::Changes EditedRow::changes(const OfficeServer& server, const FormValues& now) const {
    Changes out;
    std::vector<std::string> elsewhere; // fields whose stored bytes moved since the read
    for (const auto& [symbol, value] : now) {
        if (userChanged(symbol, now)) out.fields.push_back(symbol);
        if (!read_) continue;
        for (const Field& f : fields_)
            if (equalsNoCase(f.symbol, symbol) && storedBytes(server, symbol) != f.stored)
                elsewhere.push_back(symbol);
    }
    // Example: together is {{"RETURNDATE","RETURNTIME"}}, the user edits RETURNDATE and another
    // workstation stores a new RETURNTIME. Both fall in group 0, so conflict is set and nothing is
    // written.
    for (const std::string& mine : out.fields) {
        const int group = groupOf(mine);
        for (const std::string& theirs : elsewhere)
            if (equalsNoCase(mine, theirs) || (group >= 0 && groupOf(theirs) == group)) out.conflict = true;
    }
    return out;
}

} // namespace tp::data
