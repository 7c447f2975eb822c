// The 16 by 16 icons of trees, lists and forms.
#include "resources/icons/drawings.h"
#include "resources/icons/painting.h"

namespace tp::icons {

using namespace vga;

// The folder fills the whole 16-pixel box, so drawFolder's u(n) is simply n.
QImage drawFOLDERICON() {
    Canvas c(16, 16);
    drawFolder(c, 0, 0, 16, yellow, olive, false);
    return c.take();
}

QImage drawOPENFOLDERICON() {
    Canvas c(16, 16);
    drawFolder(c, 0, 0, 16, yellow, olive, true);
    return c.take();
}

// The folder is drawn in darker colours, then its white highlight at row 6 is redrawn in yellow
// from x 2 to 13.
QImage drawFOLDERGROUPICON() {
    Canvas c(16, 16);
    drawFolder(c, 0, 0, 16, olive, black, false);
    c.line(2, 6, 13, 6, yellow);
    return c.take();
}

// The list is drawn first, so the 9-pixel clock at (5, 0) is painted over its top. That size is
// too small for the clock's inner ring.
QImage drawRESOURCEICON() {
    Canvas c(16, 16);
    c.rect(1, 6, 14, 10, white, black); // the list
    for (int y : {9, 11, 13}) {
        c.pixel(3, y, blue);
        c.line(5, y, 12, y, gray);
    }
    drawClock(c, 5, 0, 9); // the clock over it
    return c.take();
}

// Registered under its own name, but draws the same picture as RESOURCEICON.
QImage drawICORESOURCE() {
    return drawRESOURCEICON();
}

namespace {
// Shared by the phone-message and urgent icons, which differ only in colour. The head rectangle
// has no outline, so it is a plain fill over the top of the form.
QImage phoneForm(const QColor& colour) {
    Canvas c(16, 16);
    c.rect(2, 0, 12, 16, white, colour); // the form
    c.rect(2, 0, 12, 4, colour);         // its coloured head
    for (int y : {7, 10, 13})
        c.line(4, y, 11, y, colour);
    c.poly({{3, 1}, {12, 1}, {12, 3}, {10, 3}, {9, 2}, {6, 2}, {5, 3}, {3, 3}}, black); // handset
    return c.take();
}
} // namespace

QImage drawPHONEMSGICON() {
    return phoneForm(teal);
}
QImage drawURGENTICON() {
    return phoneForm(red);
}

// The small highlight ellipse has no outline, so on this unsmoothed canvas it is filled out to its
// edge pixels.
QImage drawSMALL_IN_ICON() {
    Canvas c(16, 16);
    c.ellipse(1, 1, 14, 14, green, black);
    c.ellipse(4, 3, 4, 3, lime);
    return c.take();
}

QImage drawSMALL_OUT_ICON() {
    Canvas c(16, 16);
    c.ellipse(1, 1, 14, 14, red, maroon);
    c.ellipse(4, 3, 4, 3, fuchsia);
    return c.take();
}

QImage drawTRASHCAN() {
    Canvas c(16, 16);
    drawBin(c, 0, 0, 16);
    return c.take();
}

// Each person is 12 pixels. The first starts at x -3 and is clipped at the edge, and the blue one,
// drawn last, stands in front.
QImage drawXPGROUP() {
    Canvas c(16, 16);
    drawPerson(c, -3, 2, 12, green, yellow);
    drawPerson(c, 7, 2, 12, red, yellow);
    drawPerson(c, 2, 4, 12, blue, yellow);
    return c.take();
}

namespace {
// Smoothly drawn person for the 256-colour icons.
void smoothPerson(QPainter& p, qreal x, qreal y, qreal s, const QColor& body) {
    // Every coordinate is a fraction of s in real numbers, so the figure depends on the
    // antialiased canvas to look right at small sizes.
    p.setPen(QPen(QColor(30, 30, 50), 0.8));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(x + s * 0.12, y + s * 0.52, s * 0.76, s * 0.48), s * 0.3, s * 0.3);
    p.setBrush(QColor(250, 205, 160));
    p.drawEllipse(QRectF(x + s * 0.28, y + s * 0.06, s * 0.44, s * 0.44));
}
} // namespace

// A smooth canvas, so these icons use colours outside the 16-colour palette.
QImage drawXPUSER() {
    Canvas c(16, 16, Qt::transparent, true);
    smoothPerson(c.painter(), 1, 0.5, 14.5, QColor(40, 110, 210));
    return c.take();
}

QImage drawXPUSERS() {
    Canvas c(16, 16, Qt::transparent, true);
    smoothPerson(c.painter(), 5, 0, 11, QColor(60, 160, 80));
    smoothPerson(c.painter(), 0, 4.5, 11, QColor(40, 110, 210));
    return c.take();
}

// Antialiased, like the other smooth icons, with real-valued coordinates.
QImage drawXPCLOCK() {
    Canvas c(16, 16, Qt::transparent, true);
    QPainter& p = c.painter();
    p.setPen(QPen(QColor(30, 60, 140), 1.2));
    p.setBrush(QColor(250, 250, 255));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(QColor(20, 20, 20), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
    p.drawLine(QPointF(8, 8), QPointF(11.5, 9.5));
    p.setPen(QPen(QColor(30, 60, 140), 1));
    // i takes the values 0, 3, 6 and 9, so i / 3 indexes d from 0 to 3, marking twelve, three, six
    // and nine o'clock.
    for (int i = 0; i < 12; i += 3) {
        QPointF d[] = {{8, 2}, {14, 8}, {8, 14}, {2, 8}};
        p.drawPoint(d[i / 3]);
    }
    return c.take();
}

} // namespace tp::icons
