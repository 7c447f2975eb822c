/*
 * Lays a run's body bands onto printer pages in device pixels and then paints or dumps them. The
 * constructor measures the page, every item's font and the page header and footer, which take the
 * same height on every page; layOut() walks the body in blocks that must share a page, with
 * height() measuring each band once and in body order. startPage() repeats the headers of the
 * groups still open across a break, and place() keeps that record (open_) current. paintPage() and
 * dump() only read the finished pages, and "Page x of y" counts the pages laid out so far, so both
 * belong after layout ends.
 */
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

// The band kind's name for dump(); "?" is returned only for a value outside the enum.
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

// An item naming no font takes the layout's first font in key order; an unknown name keeps
// FontDef's defaults. An empty family becomes Arial before metricCompatibleFace picks the face.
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

// Left is also the fallback for any other value.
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
    // Words are broken only when one is too long for a whole line.
    QTextOption option(Qt::Alignment(alignmentOf(item)) | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    // Each line starts right under the one before, from 0, so the returned height is the sum of
    // the line heights, and drawing at the field's top left repeats this exact placement.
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
    // CRLF is replaced first so that it becomes one separator, not two.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Lines and boxes carry neither text nor font.
bool isText(ItemKind k) {
    return k != ItemKind::Line && k != ItemKind::Box;
}

BandKind kindOf(const Layout& layout, const PrintedBand& b) {
    return layout.bands[static_cast<size_t>(b.band)].kind;
}

// A band that closes what came before it: it never starts a page alone.
bool closes(BandKind k) {
    return k == BandKind::GroupFooter || k == BandKind::ReportFooter;
}

} // namespace

PagedReport::PagedReport(const Layout& layout, const RunResult& run, QPrinter& printer)
    : PagedReport(layout, run, printer, InSteps{}) {
    // One call places the whole body, since its stop lies past the last band.
    while (!layOut(run.body.size() + 1)) {
    }
}

PagedReport::PagedReport(const Layout& layout, const RunResult& run, QPrinter& printer, InSteps)
    : layout_(layout), run_(run), device_(printer) {
    resolution_ = printer.resolution();
    // At 600 dpi this gives about 23.62 pixels per millimetre.
    dotsPerMm_ = resolution_ / 25.4;
    paintRect_ = printer.pageLayout().paintRectPixels(resolution_);
    pageHeight_ = paintRect_.height();
    fonts_.resize(layout.bands.size());
    for (size_t b = 0; b < layout.bands.size(); ++b)
        for (const Item& it : layout.bands[b].items) {
            // Lines and boxes get a default font so that fonts_[b] stays indexed like the band's
            // items.
            QFont f = isText(it.kind) ? fontOf(layout, it) : QFont();
            QFontMetricsF fm(f, &printer);
            // The height of one "X" wrapped to the item's width, at least 1 pixel, is the height
            // of one line.
            const double line =
                fm.boundingRect(QRectF(0, 0, std::max(1.0, it.w * dotsPerMm_), 1e6), Qt::TextWordWrap, "X")
                    .height();
            fonts_[b].push_back({f, fm, line});
        }

    headerHeight_ = run.pageHeader.band >= 0 ? measure(run.pageHeader, printer) : 0;
    footerHeight_ = run.pageFooter.band >= 0 ? measure(run.pageFooter, printer) : 0;
    // bottom_ stays at least one pixel below the header. With a page of 6000 px, a header of 300
    // and a footer of 400, it is 5600.
    bottom_ = std::max(headerHeight_ + 1, pageHeight_ - footerHeight_);
    y_ = headerHeight_;
    open_.assign(layout.groups.size(), -1);
    heights_.reserve(run.body.size());
    pages_.emplace_back();
    // An empty body is done at once but still has one page, so pageCount() is 1.
    done_ = run.body.empty();
}

double PagedReport::height(size_t i) {
    // Bands are measured in body order, so heights_[h] already exists for any header that
    // startPage() repeats.
    while (heights_.size() <= i)
        heights_.push_back(measure(run_.body[heights_.size()], device_));
    return heights_[i];
}

void PagedReport::startPage(size_t next) {
    pages_.emplace_back();
    Page& page = pages_.back();
    y_ = headerHeight_;
    bodyOnPage_ = false;
    // The headers of the groups that go on across the break, outermost first.
    const std::vector<PrintedBand>& body = run_.body;
    const Band& b = layout_.bands[static_cast<size_t>(body[next].band)];
    // A group header for group g repeats only the groups outside g. A footer of g also repeats g,
    // which it still closes. A detail repeats every open group, and other kinds repeat none. With
    // groups 0 and 1 open, a footer of group 0 repeats only group 0's header.
    size_t upTo = 0;
    switch (b.kind) {
    case BandKind::GroupHeader:
        upTo = static_cast<size_t>(b.group);
        break;
    case BandKind::GroupFooter:
        upTo = static_cast<size_t>(b.group) + 1;
        break;
    case BandKind::Detail:
        upTo = open_.size();
        break;
    default:
        break;
    }
    for (size_t g = 0; g < upTo; ++g)
        if (open_[g] >= 0) {
            const size_t h = static_cast<size_t>(open_[g]);
            // The last field marks the copy as continued, so its Continued items print.
            page.bands.push_back({&body[h], y_, heights_[h], true});
            y_ += heights_[h];
        }
}

void PagedReport::place(size_t i) {
    const double h = height(i);
    pages_.back().bands.push_back({&run_.body[i], y_, h});
    y_ += h;
    bodyOnPage_ = true;
    const Band& b = layout_.bands[static_cast<size_t>(run_.body[i].band)];
    if (b.kind == BandKind::GroupHeader) {
        // A new header for g means the groups inside it have not started yet.
        open_[static_cast<size_t>(b.group)] = static_cast<long>(i);
        for (size_t g = static_cast<size_t>(b.group) + 1; g < open_.size(); ++g)
            open_[g] = -1;
    } else if (b.kind == BandKind::GroupFooter) {
        // A footer closes its group and every group inside it.
        for (size_t g = static_cast<size_t>(b.group); g < open_.size(); ++g)
            open_[g] = -1;
    } else if (b.kind == BandKind::ReportFooter) {
        std::fill(open_.begin(), open_.end(), -1);
    }
}

bool PagedReport::layOut(size_t bands) {
    const std::vector<PrintedBand>& body = run_.body;
    const size_t n = body.size();
    // The stop is only a target: a block started before it is always finished.
    const size_t stop = next_ + std::max<size_t>(bands, 1);
    while (next_ < n && next_ < stop) {
        const size_t i = next_;
        // What must share a page: a header with what follows it down to the first row,
        // and a closing band with the row before it.
        size_t j = i;
        // The block grows while band j is a group header or the band after it closes. Header,
        // header, detail, footer therefore form one block of four bands.
        while (j + 1 < n &&
               (kindOf(layout_, body[j]) == BandKind::GroupHeader || closes(kindOf(layout_, body[j + 1]))))
            ++j;
        double block = 0;
        for (size_t k = i; k <= j; ++k)
            block += height(k);
        // The whole block moves only when the page already holds body bands. On a page holding
        // only repeated headers, a break would gain nothing.
        if (y_ + block > bottom_ && bodyOnPage_) startPage(i);
        // A block taller than a page breaks where it must.
        for (size_t k = i; k <= j; ++k) {
            // Within the block each band may still break on its own. startPage(k) sees open_ as
            // the earlier bands of the block left it.
            if (y_ + heights_[k] > bottom_ && bodyOnPage_) startPage(k);
            place(k);
        }
        next_ = j + 1;
    }
    done_ = next_ >= n;
    return done_;
}

bool PagedReport::fits(QPrinter& printer) const {
    // The paint rect is compared rounded to whole pixels.
    return printer.resolution() == resolution_ &&
           printer.pageLayout().paintRectPixels(printer.resolution()) == paintRect_.toRect();
}

double PagedReport::measure(const PrintedBand& band, QPaintDevice& device) const {
    const size_t index = static_cast<size_t>(band.band);
    const Band& b = layout_.bands[index];
    // The band's own height is a floor. A wrapping field grows it to the field's top plus its text
    // height, or its own height if that is taller.
    double h = b.height * dotsPerMm_;
    for (size_t i = 0; i < b.items.size(); ++i) {
        const Item& it = b.items[i];
        if (!it.wrap || it.kind != ItemKind::Field) continue;
        const ItemFont& f = fonts_[index][i];
        const std::string_view bytes = run_.text(band, i);
        const double width = it.w * dotsPerMm_;
        // Most texts fit on one line: a short one needs no measure at all, a longer one one
        // measure, and only a text that wraps is laid out, as it will be painted.
        double height = f.lineHeight;
        // This is a cheap bound first: the byte count times the widest glyph. Only a text that
        // fails it gets converted and measured exactly.
        if (bytes.find('\n') != std::string_view::npos || bytes.size() * f.metrics.maxWidth() > width) {
            const QString text = QString::fromUtf8(bytes);
            if (text.contains('\n') || f.metrics.horizontalAdvance(text) > width) {
                QTextLayout lines(layoutText(text), f.font, &device);
                height = wrapLines(lines, it, width);
            }
        }
        // For a field at 10 mm holding three lines of 40 px at 23.6 px/mm, the band needs at least
        // 236 + max(120, h) pixels.
        h = std::max(h, it.y * dotsPerMm_ + std::max(height, it.h * dotsPerMm_));
    }
    return h;
}

std::string PagedReport::pageText(int page) const {
    return "Page " + std::to_string(page) + " of " + std::to_string(pageCount());
}

void PagedReport::paintBand(QPainter& p, const Placed& placed, int page) const {
    const size_t index = static_cast<size_t>(placed.band->band);
    const Band& b = layout_.bands[index];
    const double k = dotsPerMm_;
    for (size_t i = 0; i < b.items.size(); ++i) {
        const Item& it = b.items[i];
        // The item's rectangle in device pixels is moved down by the band's top on the page.
        QRectF r(it.x * k, placed.top + it.y * k, it.w * k, it.h * k);
        if (it.kind == ItemKind::Line || it.kind == ItemKind::Box) {
            QPen pen(Qt::black);
            // The pen is at least one pixel wide: 0.25 mm at 600 dpi is about 5.9 px.
            pen.setWidthF(std::max(1.0, it.pen * k));
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            if (it.kind == ItemKind::Line)
                p.drawLine(r.topLeft(), r.bottomRight());
            else
                p.drawRect(r);
            continue;
        }
        // The continued mark prints only on a header repeated by startPage().
        if (it.kind == ItemKind::Continued && !placed.continued) continue;
        QString text;
        // The total uses pageCount() at paint time.
        if (it.kind == ItemKind::Page)
            text = QString::fromStdString(pageText(page));
        else if (it.kind == ItemKind::Continued)
            text = QString::fromStdString(it.text);
        else
            text = QString::fromUtf8(run_.text(*placed.band, i));
        // Empty texts draw nothing, and wrapping fields were sized by measure() with this same
        // wrapping.
        if (text.isEmpty()) continue;
        const ItemFont& f = fonts_[index][i];
        p.setFont(f.font);
        p.setPen(Qt::black);
        if (it.wrap) {
            QTextLayout lines(layoutText(text), f.font, p.device());
            wrapLines(lines, it, r.width());
            lines.draw(&p, r.topLeft());
        } else {
            // A field that does not wrap stays on one line, cut with an ellipsis at its width.
            p.drawText(r, alignmentOf(it) | Qt::AlignTop | Qt::TextSingleLine,
                       f.metrics.elidedText(text, Qt::ElideRight, r.width()));
        }
    }
}

void PagedReport::paintPage(QPainter& p, int n) const {
    // A page number outside 1..pageCount() paints nothing.
    if (n < 1 || n > pageCount()) return;
    // The header starts at the top of the printable area and the footer at pageHeight_ minus its
    // height.
    if (run_.pageHeader.band >= 0) paintBand(p, {&run_.pageHeader, 0, headerHeight_}, n);
    for (const Placed& placed : pages_[static_cast<size_t>(n - 1)].bands)
        paintBand(p, placed, n);
    if (run_.pageFooter.band >= 0)
        paintBand(p, {&run_.pageFooter, pageHeight_ - footerHeight_, footerHeight_}, n);
}

bool PagedReport::paint(QPrinter& printer, const std::function<void(int, int)>& pagePrinted) const {
    QPainter p;
    if (!p.begin(&printer)) return false;
    for (int n = 1; n <= pageCount(); ++n) {
        // Every page after the first needs its own sheet. A failure ends painting and returns
        // false.
        if (n > 1 && !printer.newPage()) return false;
        paintPage(p, n);
        if (pagePrinted) pagePrinted(n, pageCount());
    }
    return p.end();
}

std::string PagedReport::dump() const {
    std::string out;
    // Writes one line for the band, skipping lines, boxes and the continued mark of a band that is
    // not a repeat.
    auto line = [&](const PrintedBand& pb, int page, bool continued) {
        const Band& b = layout_.bands[static_cast<size_t>(pb.band)];
        std::string s = bandName(b.kind);
        s += ":";
        bool first = true;
        for (size_t i = 0; i < b.items.size(); ++i) {
            const ItemKind kind = b.items[i].kind;
            if (!isText(kind) || (kind == ItemKind::Continued && !continued)) continue;
            s += first ? " " : " | ";
            first = false;
            const std::string text = kind == ItemKind::Page        ? pageText(page)
                                     : kind == ItemKind::Continued ? b.items[i].text
                                                                   : std::string(run_.text(pb, i));
            // One line a band: a line break inside a text shows as "\n".
            for (char c : text)
                s += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        out += s + "\n";
    };
    for (int n = 1; n <= pageCount(); ++n) {
        out += "--- " + pageText(n) + " ---\n";
        if (run_.pageHeader.band >= 0) line(run_.pageHeader, n, false);
        for (const Placed& placed : pages_[static_cast<size_t>(n - 1)].bands)
            line(*placed.band, n, placed.continued);
        if (run_.pageFooter.band >= 0) line(run_.pageFooter, n, false);
    }
    return out;
}

} // namespace tp::report
