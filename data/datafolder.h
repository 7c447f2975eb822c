#pragma once
// Writing the office tables of a data folder: every table empty in its current
// layout, the template tables of the layout upgrade, and the tags of each table in
// the order the re-index builds them. The sample data folder and the tests' folders
// are made with it.
#include <string>
#include <string_view>
#include <vector>

#include "data/layouts.h"
#include "platform/table/table.h"

namespace tp::data {

// The field list of a layout, as the table driver creates it.
std::vector<tp::table::FieldDef> fieldDefs(const TableLayout& layout);

// Creates the table of a layout, empty, in `folder` (replacing a table there when
// `replace` is set). False with *error set when it cannot.
[[nodiscard]] bool createTable(const std::string& folder, std::string_view fileName,
                               const TableLayout& layout, bool replace, std::string* error = nullptr);

// Erases the table's index file and builds its tags anew, in order, on an exclusive
// opening. False when the table cannot be had exclusively or a tag fails.
[[nodiscard]] bool buildTags(const std::string& folder, const TableLayout& layout,
                             std::string* error = nullptr);

// All thirteen tables, the three template tables, and the tags of the thirteen.
[[nodiscard]] bool createOfficeTables(const std::string& folder, bool replace, std::string* error = nullptr);

} // namespace tp::data
