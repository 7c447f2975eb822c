#pragma once
// A fresh data folder in a temporary directory: all thirteen office tables and the
// three template tables in their current layouts, tagged, with the rows a test asks
// for. The folder is removed when the object goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/layouts.h"
#include "platform/table/table.h"

namespace tp::test {

// Field name (or symbol) and value of one row.
using Row = std::vector<std::pair<std::string, tp::table::Value>>;

// Earlier layouts that the layout upgrade at start rebuilds: the employee table with
// COMMENTS 80 wide and without SMTP_ACCT and CHANGED_BY, the history table without
// CHANGED_BY, and the message table without MSG1 to MSG3.
std::vector<tp::table::FieldDef> olderEmployeeLayout();
std::vector<tp::table::FieldDef> olderHistoryLayout();
std::vector<tp::table::FieldDef> olderMessageLayout();

class DataFolder {
public:
    struct Options {
        bool tags = true;      // build every table's tags
        bool templates = true; // write NEWEMP.DBF, NEWHIST.DBF and NEWMESG.DBF
    };
    DataFolder();
    explicit DataFolder(Options options);
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::string& path() const { return path_; }
    // The full path of a file in the folder (as named; no case matching).
    std::string file(std::string_view name) const;
    // The full path of a table's file or index file, by class or file name; the index
    // file as it lies in the folder, whatever the case of its name.
    std::string tableFile(std::string_view table) const;
    std::string indexFile(std::string_view table) const;

    // Makes this folder the run time's data folder: search path, rows marked deleted
    // hidden, tables open shared. The previous settings come back on destruction.
    void use();

    // Appends rows to a table, each marked deleted when asked, and keeps its tags up to
    // date. An office table is named by class or file name and its fields by name or
    // symbol; any other table of the folder (a template, an older layout) by its file
    // name, with fields by name. Returns the record numbers.
    std::vector<long> addRows(std::string_view table, const std::vector<Row>& rows, bool deleted = false);
    long addRow(std::string_view table, const Row& row, bool deleted = false) {
        return addRows(table, {row}, deleted).front();
    }

    // Replaces a table by one of another layout (empty); its index file is erased.
    void writeTable(std::string_view fileName, const std::vector<tp::table::FieldDef>& fields);
    // Erases a table's index file.
    void eraseIndex(std::string_view table);
    // Makes a table's header name another code page for its text (header byte 29: 0x01 437,
    // 0x02 850, 0x03 1252); the stored bytes stay as they are.
    void setCodePage(std::string_view table, uint8_t langId);
    // Builds the tags of a table anew (index file erased first), in the order of its layout.
    bool buildTags(std::string_view table);

private:
    std::string path_;
    bool used_ = false;
    tp::table::TableSettings saved_;
};

// Another workstation's change of one row: a second opening of the table (a table class such as
// data::EMPSERVER) locks row `recno`, changes it, commits and lets it go.
template <class Table, class Change> void changeElsewhere(long recno, Change change) {
    Table other;
    other.GOTO(recno);
    ASSERT_TRUE(other.RLOCK());
    change(other);
    EXPECT_TRUE(other.COMMIT());
    EXPECT_TRUE(other.UNLOCK());
}

// Another workstation's change of one text field of row `recno` (an employee renumbered or
// renamed by another program, for one).
template <class Table>
void changeFieldElsewhere(long recno, const std::string& field, const std::string& value) {
    changeElsewhere<Table>(recno, [&](Table& other) { other.FIELDPUT(field, tp::table::Value(value)); });
}

// Writes `value`, blank-filled to the field's width, into text field `field` of row `recno` of
// the table file at `path`, and nowhere else: the index keeps its entries for the old value, as
// another program killed between a row and its keys leaves them, or as a reader meets them while
// another workstation's change is under way.
void writeInTableFileAlone(const std::string& path, long recno, const std::string& field,
                           const std::string& value);

// The trimmed values of one field of a table file over all rows, deleted ones included,
// in natural order; empty when the table cannot be opened.
std::vector<std::string> column(const std::string& path, const std::string& field);

} // namespace tp::test
