#pragma once
// The layouts of the thirteen office tables and of the three template tables, as
// data: fields in file order, the tags each index file carries in the order they are
// built, and what each table class declares about itself. The table classes, the
// re-index, the tests and the sample data folder all read this one list.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tp::data {

struct FieldLayout {
    std::string_view symbol; // the name the table class reads and writes it under
    std::string_view name;   // the field's name in the file
    char type;               // 'C', 'D', 'N' or 'L'
    int width;
    int decimals;
    std::string_view caption; // caption of the field's label
    std::string_view picture; // edit template; empty when the field has none
};

// A tag: ascending, without condition, not unique.
struct TagLayout {
    std::string_view name;
    std::string_view key;
};

struct TableLayout {
    std::string_view className;  // EMPSERVER
    std::string_view specPrefix; // prefix of the FIELDSPEC class names (EMPSERVER_NAME)
    std::string_view fileName;   // default file name, as the class names it
    std::string_view indexName;  // base name of the index file in INDEXLIST
    std::string_view caption;    // the class's label; its fields' help contexts begin with it
    std::string_view description;
    std::string_view helpContext;
    std::optional<bool> sharedDefault; // unset: taken from the run time's exclusive setting
    bool earlierForm;                  // the earlier constructor form (department, watch list)
    std::span<const FieldLayout> fields;
    std::span<const TagLayout> tags;          // built by the re-index, in this order; order 1 first
    std::span<const TagLayout> indexListTags; // the tag rows the class lists in INDEXLIST
    std::string_view indexErrorText;          // what the re-index says when it cannot lock the table

    // Deletion flag plus every field.
    int recordLength() const;
    // The field with this file name or symbol, without regard to case; null when none.
    const FieldLayout* field(std::string_view nameOrSymbol) const;
    // 1-based position of a file field name; 0 when the layout has none.
    int fieldPos(std::string_view name) const;
    // The index file's name as it lies in the data folder ("EMP.CDX").
    std::string indexFileName() const;
    // Help context of a field's label: the class caption, "_", the field's symbol.
    std::string fieldHelpContext(const FieldLayout& f) const;
};

// The thirteen tables, in the order the re-index processes them: employee, department,
// message, message access, status code, history, calendar, calendar access, watch list,
// remarks, resource, resource category, booking.
std::span<const TableLayout> officeTables();
// By class name (EMPSERVER) or file name (EMP.DBF), without regard to case; null when none.
const TableLayout* findTable(std::string_view classOrFileName);
// The layout of one class, which must exist.
const TableLayout& tableLayout(std::string_view className);

// Empty tables of the current layouts that ship in the data folder for the layout
// upgrade at start, opened under their base names as aliases.
struct TemplateLayout {
    std::string_view fileName; // "NEWEMP.DBF"
    std::string_view alias;    // "NEWEMP"
    std::string_view target;   // the table it rebuilds: "EMP.DBF"
    const TableLayout* layout;
};
std::span<const TemplateLayout> templateTables();

} // namespace tp::data
