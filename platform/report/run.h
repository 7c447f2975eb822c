#pragma once
// One run of a report over its tables: opens the bound tables shared and read-only,
// positions them row by row (main table, children, look-ups), applies the seek,
// while and filter expressions and the groups, and gives the bands to print with
// their texts. Nothing of it depends on a printer.
//
// The rows under a key (a child's under the row above it, a look-up's) are those whose index
// entries lie under it, each read and checked by its own values, as platform/table/keyrange.h
// says: an entry older than its row drops nothing after it.
//
// A run opens its tables one a step and then reads in steps of a bounded number of rows, so
// that a caller on the GUI thread can keep its windows painting, show how far it got and stop
// between two steps. The tables stay open from the first step to the last; no lock is taken.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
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
    // By upper-case name; text as UTF-8, which the run stores as the main table's text.
    std::map<std::string, tp::table::ExprValue> variables;
    std::string filter, seek, whileExpr; // expression texts (table bytes)
    std::string title;                   // the job's title (UTF-8)
};

// A band to print. Its item texts (UTF-8; empty for lines, boxes, page numbers and
// "continued" marks, which the page fills in) are kept by the run's result.
struct PrintedBand {
    int band = -1;      // index into the layout's bands
    uint32_t texts = 0; // index of its first item's text in the result
};

class RunResult {
public:
    std::vector<PrintedBand> body;      // report header, groups, details, report footer in order
    PrintedBand pageHeader, pageFooter; // band -1 when the layout has none
    long rows = 0;                      // detail rows printed

    // The text of item `item` of a band of this result.
    std::string_view text(const PrintedBand& band, size_t item) const {
        const size_t i = band.texts + item;
        const size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(pool_).substr(begin, ends_[i] - begin);
    }

    // For the run: starts a band's texts, then adds them in item order.
    uint32_t nextText() const { return static_cast<uint32_t>(ends_.size()); }
    void addText(std::string_view text) {
        pool_.append(text);
        ends_.push_back(pool_.size());
    }

private:
    // Every text one after the other: a band's texts are a handful of short values, and
    // a large report has hundreds of thousands of them.
    std::string pool_;
    std::vector<size_t> ends_;
};

class ReportRun {
public:
    // Checks the bindings; throws RunError. The tables open in the first steps, one a step.
    ReportRun(const Layout& layout, const RunInput& input);
    ~ReportRun();
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    // Opens the next table, or once all are open reads on for about `rows` more rows (at least
    // one); true once the run has ended. Throws RunError.
    bool step(long rows);
    bool done() const;
    // Rows of the tables read so far, and detail rows printed so far.
    long rowsRead() const;
    long rowsPrinted() const;
    // The result, once done; the run is spent afterwards.
    RunResult take();

private:
    class Runner;
    std::unique_ptr<Runner> runner_;
};

// The whole run at once. Throws RunError.
RunResult runReport(const Layout& layout, const RunInput& input);

} // namespace tp::report
