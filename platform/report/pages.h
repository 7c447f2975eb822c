#pragma once
// A run's bands laid out on the pages of a printer: page header and footer on every
// page, the body bands from top to bottom, a band that no longer fits starting a new
// page. A page that continues a group repeats the group's header, marked as continued;
// a group header never ends a page without a row under it, and a group's closing
// band (or the report's) never starts a page without the row before it. The same pages
// paint onto the printer (or the preview), one page at a time, and dump as text.
//
// A large report takes a while to lay out: a caller on the GUI thread lays it out in steps
// (layOut()) and lets the event loop run between two of them.
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>

#include <functional>
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/run.h"

class QPainter;
class QPrinter;

namespace tp::report {

class PagedReport {
public:
    // Lays the bands out on the page size, margins and resolution of `printer`, all at once.
    PagedReport(const Layout& layout, const RunResult& run, QPrinter& printer);
    // Only measures the page; layOut() places the bands. `printer` must stay until then.
    struct InSteps {};
    PagedReport(const Layout& layout, const RunResult& run, QPrinter& printer, InSteps);

    // Places about `bands` more bands (at least one, and a band that must share its page with
    // the next ones together with them); true once every band has its page.
    bool layOut(size_t bands);
    bool laidOut() const { return done_; }
    // Bands placed so far, of all the report's body.
    size_t bandsPlaced() const { return next_; }
    size_t bandCount() const { return run_.body.size(); }

    // Pages laid out (the last one counted while it is still being filled).
    int pageCount() const { return static_cast<int>(pages_.size()); }

    // Whether the pages were laid out for the page and resolution `printer` has now.
    bool fits(QPrinter& printer) const;

    // Paints page `page` (from 1) with the painter's origin at the top left of the
    // printable area.
    void paintPage(QPainter& p, int page) const;

    // Paints every page; `pagePrinted` (page number from 1, page count) may be null.
    // False when the printer cannot be painted on.
    bool paint(QPrinter& printer, const std::function<void(int, int)>& pagePrinted = nullptr) const;

    // The pages as text: a line "--- page x of y ---" per page, then one line per band,
    // "<band kind>: " and its item texts joined by " | " (a line break in a text as "\n").
    // A repeated group header shows its "continued" mark; elsewhere the mark is left out.
    std::string dump() const;

private:
    struct Placed {
        const PrintedBand* band;
        double top;    // device pixels from the top of the printable area
        double height; // device pixels
        bool continued = false;
    };
    struct Page {
        std::vector<Placed> bands;
    };
    // Per item of a band: its font and the font's metrics on the printer.
    struct ItemFont {
        QFont font;
        QFontMetricsF metrics;
        double lineHeight = 0; // one wrapped line's height
    };

    double measure(const PrintedBand& band, QPaintDevice& device) const;
    // The height of body band `i`, measured once.
    double height(size_t i);
    void startPage(size_t next);
    void place(size_t i);
    void paintBand(QPainter& p, const Placed& placed, int page) const;
    std::string pageText(int page) const;

    const Layout& layout_;
    const RunResult& run_;
    QPrinter& device_;
    double dotsPerMm_ = 1;
    int resolution_ = 0;
    QRectF paintRect_;
    double pageHeight_ = 0;
    double headerHeight_ = 0, footerHeight_ = 0;
    std::vector<std::vector<ItemFont>> fonts_; // per band of the layout
    std::vector<Page> pages_;                  // the last one is being filled until done_

    // Where the laying out stands.
    std::vector<double> heights_; // of the body bands measured so far
    size_t next_ = 0;             // the first body band not yet placed
    double y_ = 0;                // device pixels from the top of the printable area
    double bottom_ = 0;           // where the page footer begins
    bool bodyOnPage_ = false;     // the page holds a band of its own, not only repeated headers
    std::vector<long> open_;      // per group, the header printed last for it while it runs (-1: none)
    bool done_ = false;
};

} // namespace tp::report
