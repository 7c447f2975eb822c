#pragma once
// The template every office table class is made from: a DBSERVER whose instance
// defaults, label, index list and field specifications come from the table's entry
// in data/layouts.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/layouts.h"
#include "platform/table/dbserver.h"

namespace tp::data {

using tp::table::InitArg;

class OfficeServer : public tp::table::DBSERVER {
public:
    const TableLayout& layout() const { return *layout_; }
    // One index-file row: the table's index base name, an empty folder, its tag rows.
    std::vector<tp::table::IndexListRow> INDEXLIST() const override;

protected:
    // Sets the instance defaults of the table's class.
    explicit OfficeServer(const TableLayout& layout);
    // The constructor of the template (or its earlier form, for the classes that use it).
    void open(const InitArg& file, const InitArg& shared, const InitArg& readOnly, const InitArg& driver);
    tp::table::HYPERLABEL classLabel() const override;

    void putText(const std::string& symbol, const std::string& value) { FIELDPUT(symbol, value); }
    void putDate(const std::string& symbol, const Date& value) { FIELDPUT(symbol, value); }
    void putNumber(const std::string& symbol, double value) { FIELDPUT(symbol, value); }
    void putLogic(const std::string& symbol, bool value) { FIELDPUT(symbol, value); }

private:
    const TableLayout* layout_;
};

// A window's own table object: made (and opened) at its first use, and opened again at each later
// use while its opening was refused (another program held the table alone past the wait, ...),
// so that a window made during such a hold works at its next step (DBSERVER::openAgain). Null
// stays null only where the caller keeps it so.
template <class Server> Server* openedTable(std::unique_ptr<Server>& table) {
    if (!table)
        table = std::make_unique<Server>();
    else
        table->openAgain();
    return table.get();
}

// The FIELDSPEC of a field, by the table's class prefix ("EMPSERVER",
// "DEPT") and the field's symbol: label (symbol, caption, empty description, help
// context), type, width, decimals and picture.
tp::table::FIELDSPEC fieldSpecOf(std::string_view specPrefix, std::string_view symbol);
// The file field name behind a symbol.
std::string_view fieldNameOf(std::string_view specPrefix, std::string_view symbol);

} // namespace tp::data
