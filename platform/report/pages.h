#pragma once
// A run's bands laid out on the pages of a printer: page header and footer on every
// page, the body bands from top to bottom, a band that no longer fits starting a new
// page. The same pages paint onto the printer (or the preview) and dump as text.
#include <functional>
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/run.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace tp::report {

class PagedReport {
public:
    // Lays the bands out on the page size, margins and resolution of `printer`.
    PagedReport(const Layout& layout, const RunResult& run, QPrinter& printer);

    int pageCount() const { return static_cast<int>(pages_.size()); }

    // Paints every page; `pagePrinted` (page number from 1, page count) may be null.
    // False when the printer cannot be painted on.
    bool paint(QPrinter& printer, const std::function<void(int, int)>& pagePrinted = nullptr) const;

    // The pages as text: a line "--- page x of y ---" per page, then one line per band,
    // "<band kind>: " and its item texts joined by " | ".
    std::string dump() const;

private:
    struct Placed {
        const PrintedBand* band;
        double top;    // device pixels from the top of the printable area
        double height; // device pixels
    };
    struct Page {
        std::vector<Placed> bands;
    };

    double measure(const PrintedBand& band, QPagedPaintDevice& device) const;
    void paintBand(QPainter& p, const Placed& placed, int page) const;
    std::string pageText(int page) const;

    const Layout& layout_;
    const RunResult& run_;
    double dotsPerMm_ = 1;
    double pageHeight_ = 0;
    std::vector<Page> pages_;
};

} // namespace tp::report
