/*
 * Turns a table's TableLayout entry into its DBSERVER set-up. The constructor sets the instance
 * defaults from the layout and keeps a pointer to it. open() calls INIT in the form the layout
 * names, and classLabel and INDEXLIST read that pointer. fieldSpecOf and fieldNameOf find a layout
 * by spec prefix rather than by class name.
 */
#include "data/officeserver.h"

#include <cstdlib>

namespace tp::data {
namespace {

// Matches the prefix exactly and with case. A prefix that no layout carries ends the program here,
// at the first FIELDSPEC or field name asked for, instead of yielding a default.
const TableLayout& bySpecPrefix(std::string_view prefix) {
    for (const auto& t : officeTables())
        if (t.specPrefix == prefix) return t;
    std::abort(); // the classes name only prefixes of the layout list
}

// Looks only at symbols, compared with case, unlike TableLayout::field, which also takes file
// names and ignores case. An unknown symbol aborts too.
const FieldLayout& fieldOf(const TableLayout& t, std::string_view symbol) {
    for (const auto& f : t.fields)
        if (f.symbol == symbol) return f;
    std::abort();
}

} // namespace

OfficeServer::OfficeServer(const TableLayout& layout) : layout_(&layout) {
    CDBFPATH.clear();
    CNAME = std::string(layout.fileName);
    XDRIVER = std::string("DBFCDX");
    LREADONLYMODE = false;
    LSHAREDMODE = layout.sharedDefault;
    NORDER = 1;
}

void OfficeServer::open(const InitArg& file, const InitArg& shared, const InitArg& readOnly,
                        const InitArg& driver) {
    // Layouts with earlierForm set go through the earlier INIT form; every other layout goes
    // through the template form.
    INIT(file, shared, readOnly, driver,
         layout_->earlierForm ? tp::table::InitForm::Earlier : tp::table::InitForm::Template);
}

tp::table::HYPERLABEL OfficeServer::classLabel() const {
    return {std::string(layout_->className), std::string(layout_->caption), std::string(layout_->description),
            std::string(layout_->helpContext)};
}

std::vector<tp::table::IndexListRow> OfficeServer::INDEXLIST() const {
    tp::table::IndexListRow row{std::string(layout_->indexName), "", {}};
    for (const auto& tag : layout_->indexListTags)
        row.tags.push_back({std::string(tag.name), true, true, std::string(tag.key), ""});
    return {row};
}

tp::table::FIELDSPEC fieldSpecOf(std::string_view specPrefix, std::string_view symbol) {
    const TableLayout& t = bySpecPrefix(specPrefix);
    const FieldLayout& f = fieldOf(t, symbol);
    tp::table::FIELDSPEC fieldSpec({std::string(f.symbol), std::string(f.caption), "", t.fieldHelpContext(f)},
                                   f.type, f.width, f.decimals);
    if (!f.picture.empty()) fieldSpec.setPicture(std::string(f.picture));
    return fieldSpec;
}

std::string_view fieldNameOf(std::string_view specPrefix, std::string_view symbol) {
    return fieldOf(bySpecPrefix(specPrefix), symbol).name;
}

} // namespace tp::data
