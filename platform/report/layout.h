#pragma once
// A report layout: our own small text format (resources/reports/README.md tells it).
// Parsing checks the whole file, expressions included; binding the expressions to
// the tables happens when a job runs.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/expr.h"

namespace tp::report {

// The first line of every layout file.
inline constexpr std::string_view kLayoutSignature = "TALLYPORT REPORT LAYOUT 1";

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FontDef {
    std::string family;
    double points = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

enum class ItemKind {
    Text,      // fixed text
    Field,     // an expression's value
    Title,     // the job's title
    Date,      // the report date (today)
    Page,      // "Page x of y"
    Count,     // rows printed so far in the enclosing group (the report outside groups)
    Continued, // a group header's mark, printed only where the header is repeated at the
               // top of a page that continues its group
    Line,
    Box,
};

enum class Align { Left, Center, Right };

struct Item {
    ItemKind kind = ItemKind::Text;
    double x = 0, y = 0, w = 0, h = 0; // millimetres from the band's top left; a line's end is x+w, y+h
    Align align = Align::Left;
    std::string font;     // a font name of the layout ("" for lines and boxes)
    bool wrap = false;    // a field whose text wraps onto further lines, growing its band
    double pen = 0.25;    // lines and boxes: the pen width in millimetres
    std::string text;     // Text and Continued: the text (UTF-8)
    tp::table::Expr expr; // Field
};

enum class BandKind { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, ReportFooter };

struct Band {
    BandKind kind = BandKind::Detail;
    double height = 0; // millimetres
    int group = -1;    // group headers and footers: the group's index
    std::vector<Item> items;
};

// A group: rows with the same value of its expression print under one header.
struct Group {
    tp::table::Expr expr;
    int header = -1; // band indexes; -1 when the layout has none
    int footer = -1;
};

// A table alias of the layout, with the binding it brings along (file, index and
// tag, resolved in the data folder) when the program binds none.
struct TableDecl {
    std::string alias; // upper case
    std::string file;
    std::string index;
    std::string tag;
};

// How a table other than the main one follows the rows: a child walks the rows of
// its order whose key begins with the key expression's value (master and detail);
// a lookup stands on the first such row, or on no row. The rows of a child of the
// main table that no main row has ("unmatched") may print after the main table's rows.
struct Relation {
    enum Kind { Child, Lookup } kind = Lookup;
    std::string alias;
    tp::table::Expr key;
    bool unmatched = false;
};

enum class VarType { Text, Date, Number, Logical };

// The order a table's rows print in where its tag's order is not the one people read: the rows
// of the main table, or a child's rows under each row above it, sorted by the value of an
// expression (text in the program's collation of names), rows of equal value in the tag's order.
struct SortOrder {
    std::string alias; // upper case: the main table or a child
    tp::table::Expr expr;
};

struct VariableDecl {
    std::string name; // upper case
    VarType type = VarType::Text;
};

struct Layout {
    std::string name; // the file name it was read from
    bool landscape = false;
    double margins[4] = {15, 15, 15, 15}; // left, top, right, bottom in millimetres
    std::map<std::string, FontDef> fonts;
    std::vector<TableDecl> tables;
    std::string mainAlias;
    std::vector<Relation> relations; // in the order they are applied
    std::vector<SortOrder> orders;
    std::vector<VariableDecl> variables;
    std::vector<Band> bands;
    std::vector<Group> groups; // outermost first

    const TableDecl* table(std::string_view alias) const;
    const VariableDecl* variable(std::string_view name) const;
    // The sort order of a table's rows, or null when they print in its tag's order.
    const SortOrder* order(std::string_view alias) const;
    // The band of a kind (the first one), or null.
    const Band* band(BandKind kind) const;
};

// Parses a layout from its text; throws LayoutError naming the file and line.
Layout parseLayout(std::string_view text, const std::string& fileName);

} // namespace tp::report
