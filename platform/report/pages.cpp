#include "platform/report/pages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>

#include "platform/window/dialog.h"

namespace tp::report {

namespace {

const char* bandName(BandKind k) {
    switch (k) {
    case BandKind::ReportHeader:
        return "reportheader";
    case BandKind::PageHeader:
        return "pageheader";
    case BandKind::GroupHeader:
        return "groupheader";
    case BandKind::Detail:
        return "detail";
    case BandKind::GroupFooter:
        return "groupfooter";
    case BandKind::PageFooter:
        return "pagefooter";
    case BandKind::ReportFooter:
        return "reportfooter";
    }
    return "?";
}

QFont fontOf(const Layout& layout, const Item& item) {
    FontDef def;
    auto it = layout.fonts.find(item.font);
    if (it != layout.fonts.end())
        def = it->second;
    else if (!layout.fonts.empty() && item.font.empty())
        def = layout.fonts.begin()->second;
    if (def.family.empty()) def.family = "Arial";
    QFont f(tp::window::metricCompatibleFace(QString::fromStdString(def.family)));
    f.setPointSizeF(def.points);
    f.setBold(def.bold);
    f.setItalic(def.italic);
    f.setUnderline(def.underline);
    return f;
}

int alignmentOf(const Item& item) {
    switch (item.align) {
    case Align::Center:
        return Qt::AlignHCenter;
    case Align::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// A wrapping field's text in lines of `width` device pixels: broken between words, and inside a
// word too long for a whole line, so that no word runs past the field's edge. The same layout
// measures the band and paints it. Returns the height of the lines.
double wrapLines(QTextLayout& layout, const Item& item, double width) {
    QTextOption option(Qt::Alignment(alignmentOf(item)) | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// The text with its line breaks as a text layout takes them.
QString layoutText(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

bool isText(ItemKind k) {
    return k != ItemKind::Line && k != ItemKind::Box;
}

} // namespace

PagedReport::PagedReport(const Layout& layout, const RunResult& run, QPrinter& printer)
    : layout_(layout), run_(run) {
    dotsPerMm_ = printer.resolution() / 25.4;
    pageHeight_ = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    const double headerH = run.pageHeader.band >= 0 ? measure(run.pageHeader, printer) : 0;
    const double footerH = run.pageFooter.band >= 0 ? measure(run.pageFooter, printer) : 0;
    const double bottom = std::max(headerH + 1, pageHeight_ - footerH);
    Page page;
    double y = headerH;
    for (const PrintedBand& b : run.body) {
        double h = measure(b, printer);
        if (y + h > bottom && !page.bands.empty()) {
            pages_.push_back(std::move(page));
            page = Page();
            y = headerH;
        }
        page.bands.push_back({&b, y, h});
        y += h;
    }
    pages_.push_back(std::move(page));
}

double PagedReport::measure(const PrintedBand& band, QPagedPaintDevice& device) const {
    const Band& b = layout_.bands[static_cast<size_t>(band.band)];
    double h = b.height * dotsPerMm_;
    for (size_t i = 0; i < b.items.size(); ++i) {
        const Item& it = b.items[i];
        if (!it.wrap || it.kind != ItemKind::Field) continue;
        QTextLayout lines(layoutText(QString::fromStdString(band.texts[i])), fontOf(layout_, it), &device);
        const double textHeight = wrapLines(lines, it, it.w * dotsPerMm_);
        h = std::max(h, it.y * dotsPerMm_ + std::max(textHeight, it.h * dotsPerMm_));
    }
    return h;
}

std::string PagedReport::pageText(int page) const {
    return "Page " + std::to_string(page) + " of " + std::to_string(pageCount());
}

void PagedReport::paintBand(QPainter& p, const Placed& placed, int page) const {
    const Band& b = layout_.bands[static_cast<size_t>(placed.band->band)];
    const double k = dotsPerMm_;
    for (size_t i = 0; i < b.items.size(); ++i) {
        const Item& it = b.items[i];
        QRectF r(it.x * k, placed.top + it.y * k, it.w * k, it.h * k);
        if (it.kind == ItemKind::Line || it.kind == ItemKind::Box) {
            QPen pen(Qt::black);
            pen.setWidthF(std::max(1.0, it.pen * k));
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            if (it.kind == ItemKind::Line)
                p.drawLine(r.topLeft(), r.bottomRight());
            else
                p.drawRect(r);
            continue;
        }
        QString text = it.kind == ItemKind::Page ? QString::fromStdString(pageText(page))
                                                 : QString::fromStdString(placed.band->texts[i]);
        QFont f = fontOf(layout_, it);
        p.setFont(f);
        p.setPen(Qt::black);
        if (it.wrap) {
            QTextLayout lines(layoutText(text), f, p.device());
            wrapLines(lines, it, r.width());
            lines.draw(&p, r.topLeft());
        } else {
            QFontMetricsF fm(f, p.device());
            p.drawText(r, alignmentOf(it) | Qt::AlignTop | Qt::TextSingleLine,
                       fm.elidedText(text, Qt::ElideRight, r.width()));
        }
    }
}

bool PagedReport::paint(QPrinter& printer, const std::function<void(int, int)>& pagePrinted) const {
    QPainter p;
    if (!p.begin(&printer)) return false;
    for (int n = 1; n <= pageCount(); ++n) {
        if (n > 1 && !printer.newPage()) return false;
        if (run_.pageHeader.band >= 0)
            paintBand(p, {&run_.pageHeader, 0, measure(run_.pageHeader, printer)}, n);
        for (const Placed& placed : pages_[static_cast<size_t>(n - 1)].bands)
            paintBand(p, placed, n);
        if (run_.pageFooter.band >= 0) {
            double h = measure(run_.pageFooter, printer);
            paintBand(p, {&run_.pageFooter, pageHeight_ - h, h}, n);
        }
        if (pagePrinted) pagePrinted(n, pageCount());
    }
    return p.end();
}

std::string PagedReport::dump() const {
    std::string out;
    auto line = [&](const PrintedBand& pb, int page) {
        const Band& b = layout_.bands[static_cast<size_t>(pb.band)];
        std::string s = bandName(b.kind);
        s += ":";
        bool first = true;
        for (size_t i = 0; i < b.items.size(); ++i) {
            if (!isText(b.items[i].kind)) continue;
            s += first ? " " : " | ";
            first = false;
            // One line a band: a line break inside a text shows as "\n".
            for (char c : b.items[i].kind == ItemKind::Page ? pageText(page) : pb.texts[i])
                s += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        out += s + "\n";
    };
    for (int n = 1; n <= pageCount(); ++n) {
        out += "--- " + pageText(n) + " ---\n";
        if (run_.pageHeader.band >= 0) line(run_.pageHeader, n);
        for (const Placed& placed : pages_[static_cast<size_t>(n - 1)].bands)
            line(*placed.band, n);
        if (run_.pageFooter.band >= 0) line(run_.pageFooter, n);
    }
    return out;
}

} // namespace tp::report
