/*
 * Draws report pages for the preview. PageView renders one page of the PagedReport into a cached
 * image at a chosen scale and shows it centred on a grey field. ReportPreview puts that view in a
 * scroll area under a toolbar. Page and zoom changes go through PageView's setters, which drop the
 * cache so that the next paint renders the page again. While ReportPreview's fit mode is width or
 * whole page, each viewport resize recomputes the scale.
 */
#include "platform/report/preview.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/report/pages.h"

namespace tp::report {

namespace {
// Bounds for setScale; 1.0 means one screen pixel per printer pixel, so zooming in stops at the
// page's full device size.
constexpr double kMinScale = 0.02;
constexpr double kMaxScale = 1.0;
constexpr int kMargin = 12; // grey around the sheet, screen pixels
} // namespace

PageView::PageView(const PagedReport& pages, QPrinter& printer, QWidget* parent)
    : QWidget(parent), pages_(pages), resolution_(printer.resolution()) {
    setObjectName("PREVIEW_PAGES");
    // Both rectangles are in printer device pixels at the printer's resolution; every scale here
    // is screen pixels per one of those.
    paper_ = printer.pageLayout().fullRectPixels(resolution_);
    paint_ = printer.pageLayout().paintRectPixels(resolution_);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(pal);
}

void PageView::setPage(int page) {
    // Clamped to the report's pages, so a report with no pages still shows page 1; returning early
    // on the same page keeps the cached image.
    page = std::clamp(page, 1, std::max(1, pages_.pageCount()));
    if (page == page_) return;
    page_ = page;
    image_ = QImage();
    update();
}

void PageView::setScale(double scale) {
    scale = std::clamp(scale, kMinScale, kMaxScale);
    if (scale == scale_) return;
    scale_ = scale;
    // The scroll area does not resize its widget to follow sizeHint here, so the new size is
    // applied directly and the scroll range follows the zoom.
    image_ = QImage();
    updateGeometry();
    resize(sizeHint());
    update();
}

double PageView::widthScale(const QSize& area) const {
    // Takes the grey margin off both sides: a viewport 624 pixels wide and a sheet 4800 printer
    // pixels wide give (624 - 24) / 4800 = 0.125.
    return (area.width() - 2 * kMargin) / paper_.width();
}

double PageView::pageScale(const QSize& area) const {
    // Takes the smaller of the two ratios, so neither the sheet's width nor its height overflows
    // the viewport.
    return std::min(widthScale(area), (area.height() - 2 * kMargin) / paper_.height());
}

QSize PageView::sizeHint() const {
    return QSize(int(paper_.width() * scale_) + 2 * kMargin, int(paper_.height() * scale_) + 2 * kMargin);
}

void PageView::render() {
    // At least one pixel each way, so the image is never null and a tiny scale does not make every
    // paint render again.
    const QSize size(std::max(1, int(paper_.width() * scale_)), std::max(1, int(paper_.height() * scale_)));
    image_ = QImage(size, QImage::Format_RGB32);
    // The image claims the printer's resolution, so that text takes the sizes and widths
    // it has on paper; the painter scales everything down to the screen.
    const int dotsPerMeter = int(resolution_ / 0.0254 + 0.5);
    image_.setDotsPerMeterX(dotsPerMeter);
    image_.setDotsPerMeterY(dotsPerMeter);
    image_.fill(Qt::white);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale_, scale_);
    // Applied after the scale, so the offset is in printer pixels: the page is painted from the
    // printable area's corner, which lies that far inside the sheet.
    p.translate(paint_.topLeft() - paper_.topLeft());
    pages_.paintPage(p, page_);
}

QImage PageView::image() {
    if (image_.isNull()) render();
    return image_;
}

void PageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) render();
    QPainter p(this);
    // Centred horizontally and kMargin below the top; the dark rectangle is offset by 3 pixels and
    // drawn first, so only its right and bottom strips show, as a shadow.
    const QPoint at((width() - image_.width()) / 2, kMargin);
    p.fillRect(QRect(at + QPoint(3, 3), image_.size()), QColor(0x50, 0x50, 0x50));
    p.drawImage(at, image_);
}

ReportPreview::ReportPreview(QWidget* owner, const PagedReport& pages, QPrinter& printer,
                             const QString& caption, std::function<void(QWidget*)> print)
    : QDialog(owner), report_(pages), print_(std::move(print)) {
    setObjectName("ReportPreview");
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    // A page is taller than it is wide: with the bar always there, fitting the width never
    // brings a bar that would take the width away again.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The fit follows the viewport's own size, which is right only once the window is laid
    // out (when the window itself is resized, the viewport may not have been yet).
    scroll_->viewport()->installEventFilter(this);
    view_ = new PageView(pages, printer, scroll_);
    scroll_->setWidget(view_);
    layout->addWidget(scroll_, 1);

    auto addButton = [&](const QString& name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addButton("PREVIEW_PRINT", tr("Print"), [this] {
        if (print_) print_(this);
    });
    bar->addSeparator();
    addButton("PREVIEW_PREVIOUS", tr("Previous Page"), [this] { showPage(view_->page() - 1); });
    addButton("PREVIEW_NEXT", tr("Next Page"), [this] { showPage(view_->page() + 1); });
    label_ = new QLabel(bar);
    label_->setObjectName("PREVIEW_PAGE");
    label_->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(label_);
    bar->addSeparator();
    // Reciprocal factors, so Zoom In then Zoom Out returns to the earlier scale unless clamping
    // cut one of the steps.
    addButton("PREVIEW_ZOOMIN", tr("Zoom In"), [this] { zoom(1.25); });
    addButton("PREVIEW_ZOOMOUT", tr("Zoom Out"), [this] { zoom(0.8); });
    addButton("PREVIEW_WIDTH", tr("Page Width"), [this] { fit(false); });
    addButton("PREVIEW_FIT", tr("Whole Page"), [this] { fit(true); });
    bar->addSeparator();
    addButton("PREVIEW_CLOSE", tr("Close"), [this] { reject(); });
    // A page's shape, a good part of the screen, never more than it holds.
    QSize size(800, 900);
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Example: an available area of 1280 by 800 bounds the size to 1024 by 720, so the window
        // opens 800 by 720.
        size = size.boundedTo(QSize(area.width() * 4 / 5, area.height() * 9 / 10));
    }
    resize(size);
    updateLabel();
}

void ReportPreview::showPage(int page) {
    view_->setPage(page);
    // A new page starts at its top, whatever the old page was scrolled to.
    scroll_->verticalScrollBar()->setValue(0);
    updateLabel();
}

void ReportPreview::updateLabel() {
    label_->setText(tr("Page %1 of %2").arg(view_->page()).arg(report_.pageCount()));
}

void ReportPreview::zoom(double factor) {
    // Any zoom leaves fit mode, so later viewport resizes no longer change the scale.
    fitMode_ = 0;
    view_->setScale(view_->scale() * factor);
}

void ReportPreview::fit(bool wholePage) {
    fitMode_ = wholePage ? 2 : 1;
    const QSize area = scroll_->viewport()->size();
    view_->setScale(wholePage ? view_->pageScale(area) : view_->widthScale(area));
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    // The event is not consumed: the base class's answer is returned, so the viewport still
    // handles its own resize.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize && fitMode_) fit(fitMode_ == 2);
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(view_->page() + 1);
        return;
    case Qt::Key_PageUp:
        showPage(view_->page() - 1);
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            showPage(1);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            // With no pages, setPage clamps this to page 1.
            showPage(report_.pageCount());
            return;
        }
        break;
    default:
        break;
    }
    // Keys not handled above, such as Escape, go to QDialog's own handling.
    QDialog::keyPressEvent(event);
}

} // namespace tp::report
