// Bitmaps: the toolbar strips and their cells, button and dialog pictures, the banners,
// and the dragging pointer.
#include "resources/icons/drawings.h"
#include "resources/icons/painting.h"

#include <QLinearGradient>

namespace tp::icons {

using namespace vga;

namespace {

// Toolbar cells are drawn on the mask colour, which the toolbar makes transparent; no cell
// uses that colour for anything it shows.
using CellFn = void (*)(Canvas&);

void cellFolder(Canvas& c) {
    drawFolder(c, 0, 0, 16, yellow, olive, false);
}
void cellClock(Canvas& c) {
    drawClock(c, 1, 1, 14);
}
void cellWindowList(Canvas& c) {
    c.rect(0, 1, 16, 14, white, black);
    c.rect(1, 2, 14, 3, navy);
    c.pixel(13, 3, white);
    for (int y : {7, 9, 11}) {
        c.pixel(3, y, blue);
        c.line(5, y, 12, y, gray);
    }
}
void cellAddressCard(Canvas& c) {
    c.rect(0, 3, 16, 11, white, black);
    c.ellipse(2, 5, 4, 4, yellow, black);
    c.rect(2, 9, 5, 3, navy);
    for (int y : {6, 8, 10})
        c.line(8, y, 13, y, gray);
    c.rect(6, 1, 4, 3, gray, black); // the card's ring holder
}
void cellPrinter(Canvas& c) {
    drawPrinter(c, 0, 0, 16);
}
// The days are a grid of 6 by 4 dots, at the odd x values 3 to 13 and the even y values 8 to 14.
// Only the dot at (7, 10) is drawn red.
void cellCalendar(Canvas& c) {
    c.rect(1, 2, 14, 14, white, black);
    c.rect(1, 2, 14, 4, red, black);
    c.pixel(4, 1, black);
    c.pixel(11, 1, black);
    for (int y = 8; y < 15; y += 2)
        for (int x = 3; x < 14; x += 2)
            c.pixel(x, y, y == 10 && x == 7 ? red : black);
}
void cellHelpPage(Canvas& c) {
    drawPage(c, 2, 0, 12, 16, 0);
    // The question mark is drawn in blue at size 11 inside an 11 by 13 box over the page.
    c.text(QRect(2, 3, 11, 13), QStringLiteral("?"), blue, 11);
}
void cellPhoneComputer(Canvas& c) {
    c.rect(0, 0, 12, 10, gray, black); // monitor
    c.rect(2, 2, 8, 6, blue);
    c.line(3, 4, 7, 4, aqua);
    c.rect(4, 10, 4, 2, gray, black);  // stand
    c.rect(1, 12, 10, 3, gray, black); // keyboard
    c.rect(11, 11, 5, 5, red, black);  // telephone
    c.poly({{10, 8}, {15, 8}, {15, 10}, {10, 10}}, black);
}
void cellTelephone(Canvas& c) {
    c.poly({{1, 4}, {14, 4}, {15, 7}, {12, 7}, {11, 6}, {4, 6}, {3, 7}, {0, 7}}, black); // handset
    c.poly({{3, 8}, {12, 8}, {15, 15}, {0, 15}}, red, maroon);                           // base
    c.rect(6, 9, 4, 4, white, black);                                                    // dial
}
void cellMagnifier(Canvas& c) {
    drawMagnifier(c, 1, 1, 14);
}
void cellTextPage(Canvas& c) {
    drawPage(c, 2, 0, 12, 16, 5);
}
// Two columns of three items, spaced 8 pixels across and 5 down, each a 3 by 3 square with a short
// line to its right. For example, row 1, column 1 puts its square at (9, 7) and its line from (13,
// 8) to (15, 8).
void cellSmallList(Canvas& c) {
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col) {
            c.rect(1 + col * 8, 2 + row * 5, 3, 3, blue, navy);
            c.line(5 + col * 8, 3 + row * 5, 7 + col * 8, 3 + row * 5, black);
        }
}
void cellDottedList(Canvas& c) {
    for (int y : {2, 6, 10, 14}) {
        c.rect(1, y - 1, 2, 2, blue);
        c.line(5, y, 14, y, black);
    }
}
void cellDetailList(Canvas& c) {
    c.rect(0, 1, 16, 14, white, black);
    c.rect(1, 2, 14, 2, gray);
    c.line(6, 2, 6, 13, gray);
    for (int y : {6, 8, 10, 12}) {
        c.line(2, y, 4, y, black);
        c.line(8, y, 13, y, black);
    }
}
void cellCloseFolder(Canvas& c) {
    drawFolder(c, 0, 2, 14, yellow, olive, true);
    c.line(10, 1, 15, 6, red, 2);
    c.line(15, 1, 10, 6, red, 2);
}
void cellNotePage(Canvas& c) {
    c.poly({{2, 1}, {14, 1}, {14, 11}, {10, 15}, {2, 15}}, yellow, olive);
    c.poly({{10, 15}, {10, 11}, {14, 11}}, olive, black);
    for (int y : {4, 7, 10})
        c.line(4, y, 11, y, gray);
}
void cellRefresh(Canvas& c) {
    c.arc(1, 1, 14, 14, 30, 150, green, 2);
    c.poly({{12, 0}, {15, 6}, {9, 5}}, green);
    c.arc(1, 1, 14, 14, 210, 150, blue, 2);
    c.poly({{3, 15}, {0, 9}, {6, 10}}, blue);
}
// i % 3 picks the column and i / 3 the row, with a 5-pixel step. For example, i = 5 puts a 4 by 4
// fuchsia square at (11, 6).
void cellColourGrid(Canvas& c) {
    const QColor colours[] = {red, lime, blue, yellow, aqua, fuchsia, green, navy, maroon};
    for (int i = 0; i < 9; ++i)
        c.rect(1 + (i % 3) * 5, 1 + (i / 3) * 5, 4, 4, colours[i], black);
}
void cellKey(Canvas& c) {
    c.ellipse(0, 3, 7, 7, yellow, olive);
    c.ellipse(2, 5, 3, 3, olive);
    c.rect(6, 5, 9, 3, yellow, olive);
    c.rect(11, 8, 2, 3, yellow, olive);
    c.rect(14, 8, 2, 2, yellow, olive);
}
void cellNotePadPencil(Canvas& c) {
    c.rect(1, 2, 11, 14, white, black);
    c.rect(1, 2, 11, 3, blue, navy);
    for (int y : {7, 10, 13})
        c.line(3, y, 9, y, gray);
    c.poly({{13, 1}, {15, 3}, {8, 11}, {6, 9}}, yellow, olive);
    c.poly({{6, 9}, {8, 11}, {5, 12}}, black);
}
void cellBin(Canvas& c) {
    drawBin(c, 0, 0, 16);
}
void cellRedCross(Canvas& c) {
    c.line(2, 2, 13, 13, red, 3);
    c.line(13, 2, 2, 13, red, 3);
}

// The order matters in three places. drawToolbarCell(n) draws entry n - 1, the strips place entry
// i at x = 16 * i, and drawTBGRAY uses only the first 19 entries.
const CellFn kToolbarCells[22] = {
    cellFolder,     cellClock,         cellWindowList,  cellAddressCard, cellPrinter,  cellCalendar,
    cellHelpPage,   cellPhoneComputer, cellTelephone,   cellMagnifier,   cellTextPage, cellSmallList,
    cellDottedList, cellDetailList,    cellCloseFolder, cellNotePage,    cellRefresh,  cellColourGrid,
    cellKey,        cellNotePadPencil, cellBin,         cellRedCross};

// Each cell is drawn on its own 16 by 16 silver canvas and then copied into place. A cell that
// draws past its edges is therefore cut off at its own square and does not spill into its
// neighbour. cells must hold at least count entries; for example, a count of 22 gives a strip 352
// by 16.
QImage strip(const CellFn* cells, int count) {
    Canvas c(16 * count, 16, silver);
    for (int i = 0; i < count; ++i) {
        Canvas cell(16, 16, silver);
        cells[i](cell);
        c.painter().drawImage(16 * i, 0, cell.take());
    }
    return c.take();
}

void cellSmallPages(Canvas& c) {
    drawPage(c, 0, 0, 10, 12, 3);
    drawPage(c, 5, 4, 10, 12, 3);
}
void cellTreeList(Canvas& c) {
    c.rect(0, 1, 4, 3, yellow, olive);
    c.line(2, 4, 2, 13, black);
    for (int y : {7, 13}) {
        c.line(2, y, 5, y, black);
        c.rect(6, y - 1, 3, 3, blue, navy);
        c.line(10, y, 15, y, black);
    }
}
void cellForm(Canvas& c) {
    c.rect(0, 1, 16, 14, white, black);
    for (int y : {4, 8, 12}) {
        c.line(2, y, 5, y, black);
        c.rect(7, y - 1, 7, 3, white, gray);
    }
}
void cellOpenFolder(Canvas& c) {
    drawFolder(c, 0, 0, 16, yellow, olive, true);
}

// The explorer strip reuses the toolbar's dotted-list, clock and printer cells next to four cells
// of its own.
const CellFn kExplorerCells[7] = {cellSmallPages, cellDottedList, cellOpenFolder, cellClock,
                                  cellForm,       cellTreeList,   cellPrinter};

// Fills a 320 by 44 image with a gradient from dark blue at the left to light blue at the right.
// It then draws AAAICON scaled into a 36 by 36 square, the 24-pixel bold title, and the subtitle
// in 11 pixels and a paler blue beneath it.
QImage banner(const QString& subtitle) {
    Canvas c(320, 44, Qt::white, true);
    QPainter& p = c.painter();
    QLinearGradient g(0, 0, 320, 0);
    g.setColorAt(0, QColor(10, 40, 120));
    g.setColorAt(1, QColor(80, 150, 230));
    p.fillRect(QRect(0, 0, 320, 44), g);
    p.drawImage(QRect(6, 4, 36, 36), drawAAAICON());
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(24);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(50, 2, 260, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tallyport"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(220, 235, 255));
    p.drawText(QRect(52, 28, 260, 14), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    return c.take();
}

} // namespace

// Numbers 1 to 22 pick the cell at that one-based position in kToolbarCells. Any other number
// returns a blank silver square, without indexing the array.
QImage drawToolbarCell(int number) {
    Canvas c(16, 16, silver);
    if (number >= 1 && number <= 22) kToolbarCells[number - 1](c);
    return c.take();
}

QImage drawTBCOLOR() {
    return strip(kToolbarCells, 22);
}

// Greys the first 19 cells, a strip 304 pixels wide. Pixels equal to the mask are skipped so the
// toolbar can still make them transparent. Any other pixel whose grey level comes out at 192, the
// mask's own level, becomes 191. For example, (196, 190, 190) gives qGray (2156 + 3040 + 950) / 32
// = 192, so it is stored as (191, 191, 191).
QImage drawTBGRAY() {
    QImage img = strip(kToolbarCells, 19);
    const QRgb mask = silver.rgb();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QRgb px = img.pixel(x, y);
            if (px == mask) continue;
            int g = qGray(px);
            if (g == 192) g = 191; // only the mask may be that grey
            img.setPixel(x, y, qRgb(g, g, g));
        }
    return img;
}

QImage drawEXPLORERTOOLBAR() {
    return strip(kExplorerCells, 7);
}

// This draws the same picture as toolbar cell 5, the printer, on its own 16 by 16 silver square.
QImage drawPRINTBMP() {
    Canvas c(16, 16, silver);
    drawPrinter(c, 0, 0, 16);
    return c.take();
}

// A 32 by 32 page with lines every 3 pixels, with the 24-pixel magnifier placed over its lower
// right.
QImage drawMAGNIFY() {
    Canvas c(32, 32, silver);
    c.rect(2, 2, 24, 28, white, black);
    for (int y = 6; y < 28; y += 3)
        c.line(5, y, 22, y, gray);
    drawMagnifier(c, 8, 8, 24);
    return c.take();
}

// The magnifier on the left, with the two words stacked in 10-pixel rows in navy to its right.
QImage drawFASTFIND() {
    Canvas c(46, 20, silver);
    drawMagnifier(c, 1, 2, 16);
    c.text(QRect(18, 0, 28, 10), QStringLiteral("Fast"), navy, 9);
    c.text(QRect(18, 10, 28, 10), QStringLiteral("Find"), navy, 9);
    return c.take();
}

// The four icons are placed every 32 pixels, at x 0, 32, 64 and 96, on a pale blue 128 by 32
// background.
QImage drawSTARTUPRIBBON() {
    Canvas c(128, 32, QColor(235, 240, 250), true);
    QPainter& p = c.painter();
    p.drawImage(0, 0, drawINICON());
    p.drawImage(32, 0, drawOUTICON());
    p.drawImage(64, 0, drawNOMSGICON());
    p.drawImage(96, 0, drawAAAICON());
    return c.take();
}

// Both the About and Login logos use the same banner and differ only in the subtitle.
QImage drawABOUT_LOGO() {
    return banner(QStringLiteral("Office In/Out Board"));
}
QImage drawLOGIN_LOGO() {
    return banner(QStringLiteral("Please log in"));
}

// The page is drawn first, so the arrow drawn after it covers the page where the two overlap.
QImage drawCURDRAGMOVE() {
    Canvas c(32, 32);
    // A page, then the arrow over it with its tip at the hot spot (0, 0).
    c.poly({{12, 12}, {24, 12}, {29, 17}, {29, 31}, {12, 31}}, white, black);
    for (int y : {18, 21, 24, 27})
        c.line(15, y, 26, y, black);
    c.poly({{0, 0}, {0, 15}, {4, 11}, {7, 18}, {10, 17}, {7, 10}, {12, 10}}, white, black);
    return c.take();
}

} // namespace tp::icons
