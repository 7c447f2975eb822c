#pragma once
// A run's bands laid out on the pages of a printer: page header and footer on every
// page, the body bands from top to bottom, a band that no longer fits starting a new
// page. A page that continues a group repeats the group's header, marked as continued;
// a group header never ends a page without a row under it, and a group's closing
// band (or the report's) never starts a page without the row before it. The same pages
// paint onto the printer (or the preview), one page at a time, and dump as text.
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
    // Lays the bands out on the page size, margins and resolution of `printer`.
    PagedReport(const Layout& layout, const RunResult& run, QPrinter& printer);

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
    void paintBand(QPainter& p, const Placed& placed, int page) const;
    std::string pageText(int page) const;

    const Layout& layout_;
    const RunResult& run_;
    double dotsPerMm_ = 1;
    int resolution_ = 0;
    QRectF paintRect_;
    double pageHeight_ = 0;
    double headerHeight_ = 0, footerHeight_ = 0;
    std::vector<std::vector<ItemFont>> fonts_; // per band of the layout
    std::vector<Page> pages_;
};

} // namespace tp::report
