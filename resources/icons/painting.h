#pragma once
// Small drawing kit for the program's pictures. Pictures of 16 colours are drawn without
// smoothing in the 16 standard colours, so they keep to that palette.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include <initializer_list>
#include <vector>

namespace tp::icons {

namespace vga {
inline const QColor black(0, 0, 0), maroon(128, 0, 0), green(0, 128, 0), olive(128, 128, 0), navy(0, 0, 128),
    purple(128, 0, 128), teal(0, 128, 128), silver(192, 192, 192), gray(128, 128, 128), red(255, 0, 0),
    lime(0, 255, 0), yellow(255, 255, 0), blue(0, 0, 255), fuchsia(255, 0, 255), aqua(0, 255, 255),
    white(255, 255, 255);
} // namespace vga

// The 16 standard colours.
const std::vector<QColor>& vgaPalette();

class Canvas {
public:
    Canvas(int width, int height, const QColor& background = Qt::transparent, bool smooth = false);
    QPainter& painter() { return painter_; }

    // Filled shapes covering exactly width x height pixels from (x, y), with an optional
    // one-pixel outline (an invalid colour draws none).
    void rect(int x, int y, int w, int h, const QColor& fill, const QColor& outline = QColor());
    void ellipse(int x, int y, int w, int h, const QColor& fill, const QColor& outline = QColor());
    void poly(std::initializer_list<QPoint> points, const QColor& fill, const QColor& outline = QColor());
    void line(int x1, int y1, int x2, int y2, const QColor& colour, int width = 1);
    void arc(int x, int y, int w, int h, int startDegrees, int spanDegrees, const QColor& colour,
             int width = 1);
    void pixel(int x, int y, const QColor& colour);
    void text(const QRect& box, const QString& text, const QColor& colour, int pixelSize, bool bold = true);

    // Ends painting and hands over the picture.
    QImage take();

private:
    QImage image_;
    QPainter painter_;
    bool smooth_;
};

// Shared figures, drawn into the box given (x, y, size).
void drawFolder(Canvas& c, int x, int y, int size, const QColor& body, const QColor& edge, bool open);
void drawClock(Canvas& c, int x, int y, int size);
void drawPage(Canvas& c, int x, int y, int w, int h, int lines);
void drawMagnifier(Canvas& c, int x, int y, int size);
void drawPrinter(Canvas& c, int x, int y, int size);
void drawPerson(Canvas& c, int x, int y, int size, const QColor& body, const QColor& head);
void drawBin(Canvas& c, int x, int y, int size);

} // namespace tp::icons
