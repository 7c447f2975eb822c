/*
 * Implements the drawing kit. A Canvas owns an ARGB image and a QPainter that stays active on it
 * from construction until take(). Each shape helper sets its pen and brush afresh, so no style
 * carries over from one shape to the next. The helpers take sizes in whole pixels and pass one
 * less to Qt's outlined shapes, which would otherwise cover an extra pixel. The free figure
 * functions scale fixed proportions, mostly sixteenths of their box, and build shared figures from
 * Canvas calls for the icon files to reuse.
 */
#include "resources/icons/painting.h"

namespace tp::icons {

// Built once; entries keep the order written here, from black at index 0 to white at 15.
const std::vector<QColor>& vgaPalette() {
    static const std::vector<QColor> palette = {
        vga::black, vga::maroon, vga::green, vga::olive,  vga::navy, vga::purple,  vga::teal, vga::silver,
        vga::gray,  vga::red,    vga::lime,  vga::yellow, vga::blue, vga::fuchsia, vga::aqua, vga::white};
    return palette;
}

// Format_ARGB32 keeps an alpha channel, so with the default Qt::transparent background every pixel
// left unpainted stays see-through. The painter is begun here and stays active until take(), so no
// other painter may be opened on image_ before then. smooth turns both antialiasing hints on or
// off together.
Canvas::Canvas(int width, int height, const QColor& background, bool smooth)
    : image_(width, height, QImage::Format_ARGB32), smooth_(smooth) {
    image_.fill(background);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, smooth);
    painter_.setRenderHint(QPainter::TextAntialiasing, smooth);
}

// fillRect covers exactly w by h pixels, but drawRect with a one-pixel pen covers one pixel more,
// hence w - 1 and h - 1. For example, rect(1, 6, 14, 10) fills and outlines columns 1 to 14 and
// rows 6 to 15. An invalid fill draws only the outline.
void Canvas::rect(int x, int y, int w, int h, const QColor& fill, const QColor& outline) {
    if (fill.isValid()) painter_.fillRect(x, y, w, h, fill);
    if (outline.isValid()) {
        painter_.setPen(QPen(outline, 1));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(x, y, w - 1, h - 1);
    }
}

// Uses the same minus-one sizing as rect, so ellipse(1, 1, 30, 30) spans pixels 1 to 30. On a
// smooth canvas with no outline there is no pen at all, so the shape covers only the brush area.
void Canvas::ellipse(int x, int y, int w, int h, const QColor& fill, const QColor& outline) {
    painter_.setPen(outline.isValid() ? QPen(outline, 1) : QPen(Qt::NoPen));
    painter_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    if (!outline.isValid() && !smooth_)
        painter_.setPen(QPen(fill, 1)); // keep the filled size equal to the outlined one
    painter_.drawEllipse(x, y, w - 1, h - 1);
}

// The points are copied into a vector for drawPolygon's pointer-and-count form. Without an
// outline, the fill colour is used as the pen, so the edge pixels belong to the shape.
void Canvas::poly(std::initializer_list<QPoint> points, const QColor& fill, const QColor& outline) {
    std::vector<QPoint> pts(points);
    painter_.setPen(outline.isValid() ? QPen(outline, 1) : QPen(fill, 1));
    painter_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter_.drawPolygon(pts.data(), static_cast<int>(pts.size()));
}

// Square caps extend a stroke by half its width past each end. A width-2 easel leg therefore
// reaches slightly beyond its end points, while a width-1 line without smoothing covers both end
// pixels.
void Canvas::line(int x1, int y1, int x2, int y2, const QColor& colour, int width) {
    painter_.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter_.drawLine(x1, y1, x2, y2);
}

// QPainter angles are in sixteenths of a degree, counted anticlockwise from three o'clock. A start
// of 180 with a span of 180 therefore draws the lower half of the ellipse. Flat caps end the
// stroke at the angle limits.
void Canvas::arc(int x, int y, int w, int h, int startDegrees, int spanDegrees, const QColor& colour,
                 int width) {
    painter_.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawArc(x, y, w - 1, h - 1, startDegrees * 16, spanDegrees * 16);
}

// Points outside the image are skipped, so a figure may run past the edge, as the group icon's
// person at x -3 does.
void Canvas::pixel(int x, int y, const QColor& colour) {
    if (image_.rect().contains(x, y)) {
        painter_.setPen(QPen(colour, 1));
        painter_.drawPoint(x, y);
    }
}

// Sizing the font in pixels keeps text in image pixels whatever the screen density. The text is
// centred both ways in the box, and antialiasing follows smooth_.
void Canvas::text(const QRect& box, const QString& text, const QColor& colour, int pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(smooth_ ? QFont::PreferAntialias : QFont::NoAntialias);
    painter_.setFont(font);
    painter_.setPen(colour);
    painter_.drawText(box, Qt::AlignCenter, text);
}

// Ends the painter, which completes all drawing, and returns the image. The Canvas must not be
// drawn on after this, because its painter is no longer active.
QImage Canvas::take() {
    painter_.end();
    return image_;
}

// u(n) is n * s / 16 in integer division: with s = 16, u(n) is n, and with s = 12, u(3) is 2. The
// tab is drawn first so that the body covers its lower edge. An open folder has a narrower back
// with a slanted front flap laid over it.
void drawFolder(Canvas& c, int x, int y, int s, const QColor& body, const QColor& edge, bool open) {
    // Proportions in sixteenths of the box.
    auto u = [s](int n) { return n * s / 16; };
    c.rect(x + u(1), y + u(3), u(6), u(2) + 1, body, edge); // tab
    if (!open) {
        c.rect(x + u(1), y + u(4), u(14), u(10), body, edge);
        c.line(x + u(1) + 1, y + u(6), x + u(15) - 2, y + u(6), vga::white);
    } else {
        c.rect(x + u(1), y + u(4), u(12), u(10), body, edge);
        c.poly({{x + u(4), y + u(8)},
                {x + u(16) - 1, y + u(8)},
                {x + u(13), y + u(14) - 1},
                {x + u(1), y + u(14) - 1}},
               body, edge);
        c.line(x + u(5), y + u(9), x + u(15) - 1, y + u(9), vga::white);
    }
}

// For a size of 9, as in the resource icon, the centre is (x + 4, y + 4) and the minute hand ends
// at y + 1. Sizes below 14 have no inner ring. The four tick pixels sit 2 pixels inside the edge.
void drawClock(Canvas& c, int x, int y, int s) {
    c.ellipse(x, y, s, s, vga::white, vga::black);
    if (s >= 14) c.ellipse(x + 1, y + 1, s - 2, s - 2, QColor(), vga::blue);
    int cx = x + s / 2, cy = y + s / 2;
    c.line(cx, cy, cx, y + s / 5, vga::black);   // minute hand at twelve
    c.line(cx, cy, x + s - s / 4, cy, vga::red); // hour hand at three
    c.pixel(cx, y + 2, vga::black);
    c.pixel(cx, y + s - 3, vga::black);
    c.pixel(x + 2, cy, vga::black);
    c.pixel(x + s - 3, cy, vga::black);
}

// The fold is at least 3 pixels, or a quarter of the width. With w 22, h 27 and 6 lines, the fold
// is 5 and the gap is max(2, 20 / 7) = 2, so the rules fall at y + 7, y + 9 and so on. Ruling
// stops within 2 pixels of the bottom, and every odd rule is shortened by w / 5.
void drawPage(Canvas& c, int x, int y, int w, int h, int lines) {
    int fold = std::max(3, w / 4);
    c.poly({{x, y}, {x + w - 1 - fold, y}, {x + w - 1, y + fold}, {x + w - 1, y + h - 1}, {x, y + h - 1}},
           vga::white, vga::black);
    c.line(x + w - 1 - fold, y, x + w - 1 - fold, y + fold, vga::black);
    c.line(x + w - 1 - fold, y + fold, x + w - 1, y + fold, vga::black);
    int gap = std::max(2, (h - fold - 2) / std::max(1, lines + 1));
    for (int i = 0; i < lines; ++i) {
        int ly = y + fold + 1 + gap * (i + 1) - gap / 2;
        if (ly >= y + h - 2) break;
        c.line(x + 2, ly, x + w - 3 - (i % 2 ? w / 5 : 0), ly, vga::gray);
    }
}

// The lens is five eighths of the box: for a size of 32 it is 20 across, with a handle 4 wide. The
// handle is drawn first so the lens covers its inner end. The inner ring appears only at 16 and
// above, and the second glint pixel shifts down one row below that size.
void drawMagnifier(Canvas& c, int x, int y, int s) {
    int lens = s * 5 / 8;
    c.line(x + lens - 2, y + lens - 2, x + s - 2, y + s - 2, vga::maroon, std::max(2, s / 7));
    c.ellipse(x, y, lens, lens, vga::aqua, vga::black);
    if (s >= 16) c.ellipse(x + 1, y + 1, lens - 2, lens - 2, QColor(), vga::navy);
    c.pixel(x + lens / 3, y + lens / 3, vga::white);
    c.pixel(x + lens / 3 + 1, y + lens / 3 - 1 + (s >= 16 ? 0 : 1), vga::white);
}

// Uses the same sixteenths as drawFolder. The body is drawn after the incoming paper, so it covers
// that paper's lower edge.
void drawPrinter(Canvas& c, int x, int y, int s) {
    auto u = [s](int n) { return n * s / 16; };
    c.rect(x + u(4), y + u(1), u(8), u(6), vga::white, vga::black); // paper in
    c.rect(x + u(1), y + u(6), u(14), u(6), vga::gray, vga::black); // body
    c.line(x + u(2), y + u(7), x + u(14) - 1, y + u(7), vga::white);
    c.pixel(x + u(12), y + u(9), vga::lime);                          // power light
    c.rect(x + u(3), y + u(11), u(10), u(4), vga::white, vga::black); // paper out
    c.line(x + u(5), y + u(13), x + u(11), y + u(13), vga::black);
}

// The head is 6 sixteenths across. The body polygon runs from shoulders at 7 sixteenths down to
// the bottom row of the box.
void drawPerson(Canvas& c, int x, int y, int s, const QColor& body, const QColor& head) {
    auto u = [s](int n) { return n * s / 16; };
    c.ellipse(x + u(5), y + u(1), u(6), u(6), head, vga::black);
    c.poly({{x + u(2), y + s - 1},
            {x + u(3), y + u(9)},
            {x + u(6), y + u(7)},
            {x + u(10), y + u(7)},
            {x + u(13), y + u(9)},
            {x + u(14), y + s - 1}},
           body, vga::black);
}

// The three black slats sit at 6, 8 and 10 sixteenths and stop 3 pixels above the bottom.
void drawBin(Canvas& c, int x, int y, int s) {
    auto u = [s](int n) { return n * s / 16; };
    c.rect(x + u(6), y + u(1), u(4), u(2), QColor(), vga::black);   // handle
    c.rect(x + u(2), y + u(3), u(12), u(2), vga::gray, vga::black); // lid
    c.poly(
        {{x + u(3), y + u(5)}, {x + u(13) - 1, y + u(5)}, {x + u(12) - 1, y + s - 1}, {x + u(4), y + s - 1}},
        vga::gray, vga::black);
    for (int i : {6, 8, 10})
        c.line(x + u(i), y + u(7), x + u(i), y + s - 3, vga::black);
}

} // namespace tp::icons
