#pragma once
// One run of a report over its tables: opens the bound tables shared and read-only,
// positions them row by row (main table, children, look-ups), applies the seek,
// while and filter expressions and the groups, and gives the bands to print with
// their texts. Nothing of it depends on a printer.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/table/expr.h"

namespace tp::report {

// A failure of the run (a table that cannot be opened, an expression that cannot be
// evaluated), with a text for the user.
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A table binding the program gives: files by full path, the tag that sets the order.
struct Binding {
    std::string alias; // upper case
    std::string table;
    std::string index;
    std::string tag;
};

struct RunInput {
    std::vector<Binding> bindings;
    std::map<std::string, tp::table::ExprValue> variables; // by upper-case name
    std::string filter, seek, whileExpr;                   // expression texts (table bytes)
    std::string title;                                     // the job's title (UTF-8)
};

// A band to print with the text of each of its items (UTF-8; empty for lines, boxes
// and page numbers, which the page fills in).
struct PrintedBand {
    int band = -1; // index into the layout's bands
    std::vector<std::string> texts;
};

struct RunResult {
    std::vector<PrintedBand> body; // report header, groups, details, report footer in order
    PrintedBand pageHeader, pageFooter; // band -1 when the layout has none
    long rows = 0;                      // detail rows printed
};

// Throws RunError.
RunResult runReport(const Layout& layout, const RunInput& input);

} // namespace tp::report
