/*
 * Builds a temporary table folder for a test, writes rows into it, and removes it afterwards. The
 * constructor makes a unique folder with mkdtemp. It then either has the data layer create the
 * sample office tables in one call, or writes each table file itself and builds tags as the
 * options ask. use() points the table settings at the folder, saving the earlier settings once;
 * the destructor closes every table, restores those settings only if use() ran, and deletes the
 * folder. addRows, writeTable and buildTags keep table files and their .cdx indexes in step, while
 * writeInTableFileAlone patches a row's bytes without touching the index.
 */
#include "tests/support/datafolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "data/datafolder.h"
#include "data/factory.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/fieldspec.h"

namespace tp::test {
namespace fs = std::filesystem;
using tp::data::fieldDefs;
using tp::data::TableLayout;
using tp::table::FieldDef;

namespace {

// Unknown names throw instead of returning null, so every caller below can dereference the result.
const TableLayout& layoutOf(std::string_view table) {
    const TableLayout* t = tp::data::findTable(table);
    if (!t) throw std::invalid_argument("no office table named " + std::string(table));
    return *t;
}

} // namespace

// Keeps every other field of the current layout in its current order; d is a copy, so the current
// layout itself is left unchanged.
std::vector<FieldDef> olderEmployeeLayout() {
    std::vector<FieldDef> defs;
    for (auto d : fieldDefs(tp::data::tableLayout("EMPSERVER"))) {
        if (d.name == "SMTP_ACCT" || d.name == "CHANGED_BY") continue;
        if (d.name == "COMMENTS") d.width = 80;
        defs.push_back(d);
    }
    return defs;
}

std::vector<FieldDef> olderHistoryLayout() {
    auto defs = fieldDefs(tp::data::tableLayout("HISTORY"));
    // pop_back removes whatever field is last; the code takes that to be CHANGED_BY, so a
    // reordered history layout would lose a different field.
    defs.pop_back(); // CHANGED_BY
    return defs;
}

std::vector<FieldDef> olderMessageLayout() {
    auto defs = fieldDefs(tp::data::tableLayout("MESSAGESERVER"));
    // Relies on MSG1 to MSG3 being the last three fields of the current message layout.
    defs.resize(defs.size() - 3); // MSG1, MSG2, MSG3
    return defs;
}

DataFolder::DataFolder() : DataFolder(Options{}) {}

DataFolder::DataFolder(Options options) {
    std::string tmpl = (fs::temp_directory_path() / "tallyport-data-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so tmpl holds the created folder's name afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = tmpl;
    if (options.tags && options.templates) { // the folder as the sample data folder is made
        std::string error;
        // One call makes the tables, templates and tags; any error text it sets becomes the
        // exception message.
        if (!tp::data::createOfficeTables(path_, false, &error)) throw std::runtime_error(error);
        return;
    }
    // Otherwise each office table is written empty in its current layout, templates follow if
    // asked, and tags are built only after all files exist.
    for (const auto& t : tp::data::officeTables())
        writeTable(t.fileName, fieldDefs(t));
    if (options.templates)
        for (const auto& t : tp::data::templateTables())
            writeTable(t.fileName, fieldDefs(*t.layout));
    if (options.tags)
        for (const auto& t : tp::data::officeTables())
            if (!buildTags(t.className))
                throw std::runtime_error("cannot build the tags of " + std::string(t.fileName));
}

DataFolder::~DataFolder() {
    // closeAll comes first so no open table holds files in the folder while it is removed.
    tp::table::Table::closeAll();
    if (used_) {
        tp::table::tableSettings() = saved_;
        // The lock wait goes back to 0, not to whatever it was before use().
        tp::table::setRowLockWaitMs(0);
    }
    std::error_code ec;
    // Removal errors land in ec and are dropped, so the destructor never throws.
    fs::remove_all(path_, ec);
}

std::string DataFolder::file(std::string_view name) const {
    // Plain concatenation: a name whose case differs from the file on disk yields a path that does
    // not exist.
    return path_ + "/" + std::string(name);
}

std::string DataFolder::tableFile(std::string_view table) const {
    return file(layoutOf(table).fileName);
}

std::string DataFolder::indexFile(std::string_view table) const {
    // The driver names the index after the table file's own spelling ("Emp.cdx").
    std::string found = tp::table::findNoCase(path_, layoutOf(table).indexFileName());
    // findNoCase gives an empty string when nothing matches; the layout's own spelling is then
    // used, so callers always get a usable path.
    return found.empty() ? file(layoutOf(table).indexFileName()) : found;
}

void DataFolder::use() {
    // Settings are saved only on the first call, so calling use() twice still restores what was
    // there before the first.
    if (!used_) saved_ = tp::table::tableSettings();
    used_ = true;
    auto& s = tp::table::tableSettings();
    s.searchPath = path_;
    s.deletedHidden = true;
    s.exclusiveByDefault = false;
    s.hardCommit = false; // a temporary folder needs no flush to the disk
    // A row another opening of a test locks stays locked: the window's wait for it is cut short
    // (the tests of that wait set their own bound).
    tp::table::setRowLockWaitMs(50);
}

void DataFolder::writeTable(std::string_view fileName, const std::vector<FieldDef>& fields) {
    std::string error;
    tp::table::CreateOptions opts;
    opts.overwrite = true;
    // overwrite lets an existing table of the same file name be replaced.
    if (!tp::table::Table::create(file(fileName), fields, &error, opts))
        throw std::runtime_error("cannot create " + std::string(fileName) + ": " + error);
    // An index left from the table replaced would describe rows that are gone.
    const std::string stem = tp::table::FILESPEC(std::string(fileName)).fileName();
    // The index name is the file's stem plus .cdx, matched whatever its case; a missing index or a
    // failed removal is ignored.
    const std::string index = tp::table::findNoCase(path_, stem + ".cdx");
    std::error_code ec;
    if (!index.empty()) fs::remove(index, ec);
}

void DataFolder::eraseIndex(std::string_view table) {
    std::error_code ec;
    fs::remove(indexFile(table), ec);
}

void DataFolder::setCodePage(std::string_view table, uint8_t langId) {
    // Opened read-write in binary, so only the one byte at offset 29 changes; a failed open or
    // write shows up in the stream state checked after put.
    std::fstream file(tableFile(table), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(29);
    file.put(static_cast<char>(langId));
    if (!file) throw std::runtime_error("cannot set the code page of " + std::string(table));
}

bool DataFolder::buildTags(std::string_view table) {
    std::string error;
    // The error text is collected and dropped; the caller sees only false.
    return tp::data::buildTags(path_, layoutOf(table), &error);
}

std::vector<long> DataFolder::addRows(std::string_view table, const std::vector<Row>& rows, bool deleted) {
    // An office table by class or file name, or any other table file of the folder
    // (a template, a table in an older layout) by its file name.
    const TableLayout* t = tp::data::findTable(table);
    std::string path = t ? tableFile(table) : tp::table::findNoCase(path_, std::string(table));
    // Nothing found: the name is used as given, and the open below reports the failure.
    if (path.empty()) path = file(table);
    std::vector<long> recnos;
    {
        // The inner scope ends this Table before the tags are rebuilt, so its exclusive opening is
        // released first.
        tp::table::Table tab;
        if (!tab.open(path, {tp::table::ShareMode::Exclusive, false}))
            throw std::runtime_error("cannot open " + path + ": " + tab.errorText());
        for (const auto& row : rows) {
            if (!tab.append()) throw std::runtime_error("cannot append to " + path);
            for (const auto& [name, value] : row) {
                // A symbol or name known to the layout becomes the layout's real field name for
                // fieldPut; unknown names, and every field of a non-office table, go through as
                // given.
                const auto* f = t ? t->field(name) : nullptr;
                const std::string field = f ? std::string(f->name) : name;
                if (!tab.fieldPut(field, value))
                    throw std::runtime_error("cannot write " + name + " of " + path);
            }
            if (deleted && !tab.deleteRecord()) throw std::runtime_error("cannot delete a row of " + path);
            // recNo after append, and after delete when asked, is the new row's number; the list
            // follows the order of rows.
            recnos.push_back(tab.recNo());
        }
        if (!tab.close()) throw std::runtime_error("cannot write " + path + ": " + tab.errorText());
    }
    // The driver keeps the keys of an attached index; building the tags anew as well
    // leaves the index exactly as the re-index would.
    if (t && fs::exists(indexFile(table)) && !buildTags(table))
        throw std::runtime_error("cannot rebuild the tags of " + std::string(table));
    return recnos;
}

void writeInTableFileAlone(const std::string& path, long recno, const std::string& field,
                           const std::string& value) {
    // The byte position comes from the table's own header: headerLength plus (recno-1) record
    // lengths plus the field offset. For example, a header of 322, a record length of 100, recno 3
    // and offset 11 give 533. The Table closes with its scope before the file is opened again for
    // the raw write; each ASSERT returns at once on failure.
    std::streamoff at = 0;
    size_t width = 0;
    {
        table::Table t;
        ASSERT_TRUE(t.open(path, {table::ShareMode::Shared, true})) << path;
        ASSERT_TRUE(recno >= 1 && recno <= t.lastRec()) << recno;
        const table::TableField* f = t.fieldInfo(t.fieldPos(field));
        ASSERT_NE(f, nullptr) << field;
        ASSERT_EQ(f->type, 'C') << field;
        width = static_cast<size_t>(f->width);
        at = static_cast<std::streamoff>(t.header().headerLength) +
             static_cast<std::streamoff>(recno - 1) * t.header().recordLength + f->offset;
    }
    ASSERT_LE(value.size(), width) << value;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << path;
    const std::string bytes = padRight(value, width);
    file.seekp(at);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

std::vector<std::string> column(const std::string& path, const std::string& field) {
    table::Table t;
    std::vector<std::string> values;
    if (!t.open(path, {table::ShareMode::Shared, true})) return values;
    // Visits each record number directly from 1 to lastRec, trimming trailing blanks.
    for (long r = 1; r <= t.lastRec(); ++r) {
        t.goTo(r);
        values.push_back(trimRight(t.fieldBytes(field)));
    }
    return values;
}

} // namespace tp::test
