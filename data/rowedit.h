#pragma once
// A row that a set-up window shows for editing, kept as it was read, so that a save writes only
// what the user changed in that window and never puts back what another workstation (another
// administrator, the outside companion program) changed in the row meanwhile.
//
// The window names its form as (field symbol, value) pairs, each value as the window would
// store it. When it shows a row it calls read(); when it saves it locks the row and calls
// changes() on the row as the lock read it again:
//  - the user changed a field when the form's value differs from the one shown;
//  - another workstation changed a field when its stored bytes differ from those read.
// The save writes only the fields the user changed. When another workstation changed one of
// them too (or a field tied to it, as the parts of one return rule are), it writes nothing: the
// window says so and shows the row as it is now.
#include <string>
#include <utility>
#include <vector>

#include "data/officeserver.h"

namespace tp::data {

// Field symbol and value, as the window would store it.
using FormValues = std::vector<std::pair<std::string, std::string>>;

class EditedRow {
public:
    // `together`: sets of fields that stand or fall as one (a change of one of them here and of
    // another elsewhere is a conflict too). Every other field stands alone.
    explicit EditedRow(std::vector<std::vector<std::string>> together = {});

    // The server stands on the row the form now shows, and `shown` is the form as filled.
    void read(const OfficeServer& server, FormValues shown);
    // Nothing on view (a new row, the built-in entries, an empty page).
    void forget();
    bool isRead() const { return read_; }

    // Whether the user changed `field` in the form (no table needed).
    bool userChanged(const std::string& field, const FormValues& now) const;

    struct Changes {
        std::vector<std::string> fields; // the fields to write: those the user changed
        bool conflict = false;           // one of them was changed elsewhere too: write nothing
        bool has(const std::string& field) const;
    };
    // On the row as its lock read it again. Without a read(), every field counts as the user's
    // change and none as another's.
    Changes changes(const OfficeServer& server, const FormValues& now) const;

private:
    struct Field {
        std::string symbol;
        std::string shown;
        std::string stored; // the field's bytes as read
    };
    int groupOf(const std::string& symbol) const;
    static const std::string* valueOf(const FormValues& values, const std::string& symbol);

    std::vector<std::vector<std::string>> together_;
    std::vector<Field> fields_;
    bool read_ = false;
};

} // namespace tp::data
