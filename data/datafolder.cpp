/*
 * Creates the office tables of a data folder and builds their index tags. createOfficeTables makes
 * every office table and every template table empty through createTable, which turns a layout's
 * field list into the driver's field definitions. Only after all tables exist does it build the
 * tags of the office tables, so each buildTags finds its table on file. The first failing step
 * stops the run, and its error text is what the caller gets.
 */
#include "data/datafolder.h"

#include <cstdio>

#include "data/factory.h"
#include "platform/table/fieldspec.h"
#include "platform/table/table.h"

namespace tp::data {

std::vector<tp::table::FieldDef> fieldDefs(const TableLayout& layout) {
    std::vector<tp::table::FieldDef> defs;
    for (const auto& f : layout.fields)
        defs.push_back({std::string(f.name), f.type, f.width, f.decimals});
    return defs;
}

bool createTable(const std::string& folder, std::string_view fileName, const TableLayout& layout,
                 bool replace, std::string* error) {
    tp::table::CreateOptions options;
    options.overwrite = replace;
    return tp::table::Table::create(folder + "/" + std::string(fileName), fieldDefs(layout), error, options);
}

bool buildTags(const std::string& folder, const TableLayout& layout, std::string* error) {
    // findNoCase finds the table's file whatever the case of its stored name; when none is found,
    // the layout's own file name is used both for removing the indexes and for the opening.
    const std::string file = tp::table::findNoCase(folder, std::string(layout.fileName));
    // Every index beside the table goes (any case): the new one takes the derived name.
    for (const std::string& index :
         tp::table::indexFilesBeside(file.empty() ? folder + "/" + std::string(layout.fileName) : file))
        std::remove(index.c_str());
    auto server = makeServer(layout.className,
                             file.empty() ? folder + "/" + std::string(layout.fileName) : file, false);
    // The exclusive lock must hold before any tag is created; once ok turns false, the && stops
    // any later tag from being tried.
    bool ok = server && server->isOpen() && server->FLOCK();
    for (const auto& tag : layout.tags)
        ok = ok &&
             server->CREATEORDER(std::string(tag.name), std::string(layout.indexName), std::string(tag.key));
    if (!ok && error) {
        *error = "cannot build the tags of " + std::string(layout.fileName);
        if (server && !server->table().errorText().empty()) *error += ": " + server->table().errorText();
    }
    // The close writes what the opening still holds: a failure there is the build's too.
    if (server && !server->CLOSE() && ok) {
        ok = false;
        if (error)
            *error = "cannot build the tags of " + std::string(layout.fileName) + ": " +
                     server->table().errorText();
    }
    return ok;
}

bool createOfficeTables(const std::string& folder, bool replace, std::string* error) {
    for (const auto& t : officeTables())
        if (!createTable(folder, t.fileName, t, replace, error)) return false;
    for (const auto& t : templateTables())
        if (!createTable(folder, t.fileName, *t.layout, replace, error)) return false;
    for (const auto& t : officeTables())
        if (!buildTags(folder, t, error)) return false;
    return true;
}

} // namespace tp::data
