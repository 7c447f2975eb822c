// The 32 by 32 pictures: the status icons, the message notes and the program's own figure.
#include "resources/icons/drawings.h"
#include "resources/icons/painting.h"

namespace tp::icons {

using namespace vga;

namespace {

// A 30-pixel disc with an unoutlined shine at its upper left and a white bold word centred over
// the whole disc. The caller picks the text size so the word fits: 13 pixels for IN, 10 for OUT.
QImage ball(const QColor& body, const QColor& shine, const QColor& edge, const QString& word, int textSize) {
    Canvas c(32, 32);
    c.ellipse(1, 1, 30, 30, body, edge);
    c.ellipse(6, 4, 10, 7, shine);
    c.text(QRect(1, 1, 30, 30), word, white, textSize);
    return c.take();
}

} // namespace

QImage drawINICON() {
    return ball(green, lime, black, QStringLiteral("IN"), 13);
}
QImage drawOUTICON() {
    return ball(red, fuchsia, maroon, QStringLiteral("OUT"), 10);
}

// Shapes are drawn back to front: board, easel legs, person, then the arm over the board. The
// second board rectangle has an invalid fill, so only its outline shows.
QImage drawMEETINGICON() {
    Canvas c(32, 32);
    c.rect(11, 2, 20, 16, green, olive); // blackboard in its frame
    c.rect(12, 3, 18, 14, QColor(), olive);
    c.line(14, 7, 22, 7, white); // chalk writing
    c.line(14, 10, 26, 10, white);
    c.line(14, 13, 20, 13, white);
    c.line(19, 18, 17, 30, olive, 2); // easel legs
    c.line(23, 18, 25, 30, olive, 2);
    c.ellipse(2, 8, 8, 8, yellow, black); // the person
    c.poly({{1, 31}, {2, 18}, {5, 16}, {8, 16}, {11, 18}, {11, 31}}, navy, black);
    c.line(9, 19, 15, 12, navy, 2); // pointing arm
    return c.take();
}

// The sign is drawn after the panels, so it covers part of the upper panel.
QImage drawDISTURBICON() {
    Canvas c(32, 32);
    c.rect(6, 1, 20, 30, gray, black);   // door frame
    c.rect(8, 3, 16, 28, maroon, black); // closed door
    c.rect(10, 5, 12, 9, QColor(), red); // panels
    c.rect(10, 17, 12, 11, QColor(), red);
    c.ellipse(19, 15, 4, 4, yellow, black); // knob
    c.rect(11, 8, 10, 4, white, black);     // sign on the door
    c.line(13, 10, 18, 10, red);
    return c.take();
}

// Order matters because later shapes cover earlier ones: sea, island, trunk, fronds, and then the
// coconuts at the crown.
QImage drawVACATIONICON() {
    Canvas c(32, 32);
    c.rect(0, 26, 32, 6, blue);                                                       // sea
    c.ellipse(2, 22, 26, 10, yellow, olive);                                          // island
    c.poly({{14, 26}, {16, 14}, {18, 8}, {20, 8}, {19, 14}, {17, 26}}, olive, black); // trunk
    c.poly({{19, 8}, {6, 6}, {11, 3}, {19, 6}}, green, black);                        // fronds
    c.poly({{19, 8}, {30, 12}, {28, 5}, {20, 6}}, green, black);
    c.poly({{19, 7}, {12, 15}, {10, 10}, {18, 6}}, lime, black);
    c.poly({{19, 7}, {26, 16}, {27, 11}, {20, 6}}, lime, black);
    c.ellipse(17, 7, 4, 4, maroon); // coconuts
    c.ellipse(4, 1, 6, 6, yellow);  // sun
    return c.take();
}

// Three utensils side by side. The fork's tines are four one-pixel lines at x 3, 5, 7 and 9 above
// its bridge.
QImage drawLUNCHICON() {
    Canvas c(32, 32);
    // fork
    for (int x : {3, 5, 7, 9})
        c.line(x, 2, x, 9, gray);
    c.rect(3, 9, 7, 3, gray, black);
    c.rect(5, 12, 3, 18, gray, black);
    // knife
    c.poly({{13, 2}, {17, 2}, {17, 16}, {13, 16}}, silver, black);
    c.line(13, 2, 13, 16, white);
    c.rect(13, 16, 5, 14, maroon, black);
    // spoon
    c.ellipse(21, 2, 9, 12, silver, black);
    c.ellipse(23, 4, 3, 5, white);
    c.rect(24, 13, 3, 17, gray, black);
    return c.take();
}

// The text box equals the head ellipse, so the question mark is centred on the face.
QImage drawUNKNOWNICON() {
    Canvas c(32, 32);
    c.poly({{2, 31}, {4, 24}, {10, 20}, {22, 20}, {28, 24}, {30, 31}}, teal, black); // shoulders
    c.ellipse(7, 1, 18, 21, yellow, black);                                          // head
    c.text(QRect(7, 1, 18, 21), QStringLiteral("?"), blue, 18);
    return c.take();
}

// The coat is drawn before the head, which covers its collar. The arc from 180 degrees spanning
// 180 draws the lower half of a 14 by 12 ellipse as the stethoscope tube. The badge cross comes
// from a 5x2 and a 3x4 rectangle overlapping.
QImage drawDOCTOR1() {
    Canvas c(32, 32);
    c.poly({{2, 31}, {4, 21}, {11, 17}, {21, 17}, {28, 21}, {30, 31}}, white, black); // white coat
    c.line(16, 18, 16, 31, black);                                                    // coat opening
    c.arc(9, 17, 14, 12, 180, 180, black);                                            // stethoscope
    c.ellipse(19, 24, 4, 4, gray, black);
    c.rect(23, 25, 5, 2, red); // red cross badge
    c.rect(24, 24, 3, 4, red);
    c.ellipse(9, 2, 14, 15, yellow, black); // head
    c.rect(9, 2, 14, 3, white, black);      // cap
    c.ellipse(14, 1, 4, 4, silver, black);  // head mirror
    c.pixel(13, 9, black);
    c.pixel(18, 9, black);
    c.line(14, 13, 17, 13, maroon);
    return c.take();
}

// All three bars end on row 13: 9 + 5 - 1, 6 + 8 - 1 and 3 + 11 - 1.
QImage drawMEETING2() {
    Canvas c(32, 32);
    c.rect(6, 1, 20, 14, white, black); // chart
    c.rect(9, 9, 3, 5, red);
    c.rect(14, 6, 3, 8, blue);
    c.rect(19, 3, 3, 11, green);
    c.line(16, 15, 16, 17, black);
    // the group
    c.ellipse(1, 17, 7, 7, yellow, black);
    c.poly({{0, 31}, {1, 25}, {7, 25}, {9, 31}}, red, black);
    c.ellipse(12, 17, 8, 8, yellow, black);
    c.poly({{10, 31}, {11, 26}, {20, 26}, {22, 31}}, navy, black);
    c.ellipse(24, 17, 7, 7, yellow, black);
    c.poly({{23, 31}, {24, 25}, {30, 25}, {31, 31}}, green, black);
    return c.take();
}

QImage drawWORKATHOME() {
    Canvas c(32, 32);
    c.rect(1, 2, 20, 16, silver, black); // monitor
    c.rect(3, 4, 16, 12, blue, black);   // screen
    c.line(5, 7, 14, 7, aqua);
    c.line(5, 10, 16, 10, aqua);
    c.rect(8, 18, 6, 3, gray, black);    // stand
    c.rect(1, 21, 20, 6, silver, black); // keyboard
    // x steps 3, 6, 9, 12, 15 and 18, giving six key dots.
    for (int x = 3; x < 19; x += 3)
        c.pixel(x, 23, black);
    // telephone
    c.rect(21, 22, 10, 8, red, black);
    c.rect(23, 24, 6, 4, white, black);
    c.poly({{20, 17}, {31, 17}, {31, 20}, {29, 20}, {28, 19}, {23, 19}, {22, 20}, {20, 20}}, black);
    return c.take();
}

QImage drawGOLFICON() {
    Canvas c(32, 32);
    c.rect(0, 27, 32, 5, green);                                                         // grass
    c.poly({{11, 16}, {21, 16}, {17, 20}, {17, 28}, {15, 28}, {15, 20}}, yellow, black); // tee
    c.ellipse(7, 1, 18, 18, white, black);                                               // ball
    // The first pair is written as std::pair so the braced list deduces one element type for the
    // loop.
    for (auto [x, y] :
         {std::pair{11, 6}, {15, 5}, {19, 7}, {12, 10}, {16, 9}, {20, 11}, {14, 14}, {18, 14}, {10, 13}})
        c.pixel(x, y, gray);
    return c.take();
}

QImage drawAIRPLANEICON() {
    Canvas c(32, 32);
    // A single 18-point outline that is mirror-symmetric about x 16; for example, (1, 15) pairs
    // with (31, 15).
    c.poly({{1, 15},
            {14, 10},
            {14, 4},
            {16, 1},
            {18, 4},
            {18, 10},
            {31, 15},
            {31, 18},
            {18, 16},
            {17, 25},
            {22, 28},
            {22, 30},
            {16, 29},
            {10, 30},
            {10, 28},
            {15, 25},
            {14, 16},
            {1, 18}},
           white, navy);
    c.line(16, 4, 16, 24, silver);
    c.rect(6, 15, 3, 3, blue); // engines
    c.rect(24, 15, 3, 3, blue);
    return c.take();
}

QImage drawHELICOPTERICON() {
    Canvas c(32, 32);
    c.line(2, 5, 28, 5, black, 2); // main rotor
    c.line(13, 6, 13, 10, black, 2);
    c.ellipse(3, 9, 19, 13, blue, navy);                          // cabin
    c.ellipse(5, 11, 8, 6, aqua, navy);                           // window
    c.poly({{20, 13}, {30, 14}, {30, 16}, {20, 18}}, blue, navy); // tail boom
    c.line(29, 10, 29, 19, black);                                // tail rotor
    c.line(8, 22, 8, 25, black);                                  // skids
    c.line(17, 22, 17, 25, black);
    c.line(3, 26, 22, 26, black, 2);
    return c.take();
}

QImage drawTANKICON() {
    Canvas c(32, 32);
    c.line(15, 12, 31, 9, black, 2);                              // gun
    c.ellipse(7, 8, 14, 9, olive, black);                         // turret
    c.poly({{3, 16}, {29, 16}, {31, 21}, {1, 21}}, olive, black); // hull
    c.rect(1, 21, 30, 9, gray, black);                            // tracks
    // The wheels fall at x 3, 9, 15, 21 and 27, while the second loop places silver pixels at x 5,
    // 11, 17 and 23.
    for (int x = 3; x < 29; x += 6)
        c.ellipse(x, 22, 6, 6, black, black);
    for (int x = 5; x < 29; x += 6)
        c.pixel(x, 24, silver);
    return c.take();
}

QImage drawSATELITEICON() {
    Canvas c(32, 32);
    // The stand is drawn first, and the thick line at the end joins the dish to the stand over
    // both.
    c.poly({{14, 20}, {18, 20}, {22, 30}, {10, 30}}, gray, black); // stand
    // the dish, tilted towards the sky
    c.poly({{3, 5}, {8, 3}, {15, 4}, {22, 9}, {26, 16}, {26, 21}, {23, 23}, {15, 22}, {8, 17}, {4, 11}},
           white, black);
    c.line(7, 7, 22, 20, silver);
    c.line(14, 14, 27, 2, black);       // feed arm
    c.ellipse(25, 1, 5, 5, red, black); // feed
    c.line(14, 14, 16, 20, black, 2);
    return c.take();
}

QImage drawTRUCKICON() {
    Canvas c(32, 32);
    c.rect(1, 7, 19, 16, red, maroon); // box
    c.line(3, 10, 17, 10, white);
    c.poly({{20, 11}, {27, 11}, {31, 17}, {31, 24}, {20, 24}}, blue, navy); // cab
    c.poly({{22, 13}, {26, 13}, {29, 17}, {22, 17}}, aqua, navy);           // window
    c.rect(1, 23, 30, 2, gray, black);                                      // chassis
    // Each 7-pixel wheel spans x to x + 6, and the 3-pixel hub at x + 2 shares its centre column x
    // + 3.
    for (int x : {3, 11, 23}) {
        c.ellipse(x, 22, 7, 7, black);
        c.ellipse(x + 2, 24, 3, 3, silver);
    }
    return c.take();
}

QImage drawTOILETICON() {
    Canvas c(32, 32);
    c.rect(17, 2, 11, 14, white, black);   // cistern
    c.rect(23, 4, 3, 2, silver, black);    // flush handle
    // The bowl polygon drawn afterwards covers the lower part of the seat.
    c.ellipse(3, 13, 26, 8, white, black); // seat, seen from the side
    c.ellipse(6, 15, 18, 4, aqua, gray);
    c.poly({{6, 20}, {26, 20}, {21, 25}, {22, 30}, {10, 30}, {11, 25}}, white, black); // bowl and foot
    return c.take();
}

QImage drawPAGERICON() {
    Canvas c(32, 32);
    c.rect(3, 6, 26, 20, black, gray); // case
    c.rect(6, 9, 20, 9, lime, green);  // display
    // Not bold, at 8 pixels, centred in the 20 by 9 display.
    c.text(QRect(6, 9, 20, 9), QStringLiteral("555"), black, 8, false);
    c.rect(7, 20, 5, 3, gray); // buttons
    c.rect(14, 20, 5, 3, gray);
    c.rect(21, 20, 4, 3, red);
    c.rect(10, 3, 12, 3, gray, black); // belt clip
    return c.take();
}

QImage drawICONANCHOR() {
    Canvas c(32, 32);
    // Two outline-only ellipses, one inside the other, give a ring two pixels thick.
    c.ellipse(12, 1, 8, 8, QColor(), navy); // ring
    c.ellipse(13, 2, 6, 6, QColor(), navy);
    c.line(8, 11, 24, 11, navy, 3);            // stock
    c.line(16, 8, 16, 28, navy, 3);            // shank
    // Spans 180 to 360 degrees, the lower half, in a 3-pixel stroke.
    c.arc(3, 10, 26, 20, 180, 180, navy, 3);   // arms
    c.poly({{1, 20}, {6, 22}, {3, 25}}, navy); // flukes
    c.poly({{31, 20}, {26, 22}, {29, 25}}, navy);
    return c.take();
}

QImage drawICONARCH() {
    Canvas c(32, 32);
    // set square
    c.poly({{1, 30}, {1, 6}, {25, 30}}, yellow, black);
    // An invalid fill leaves only the outline of the inner cut-out.
    c.poly({{5, 26}, {5, 16}, {15, 26}}, QColor(), black);
    // compasses
    c.ellipse(18, 1, 6, 6, gray, black);
    c.line(20, 6, 14, 26, black, 2);
    c.line(22, 6, 29, 26, black, 2);
    c.line(14, 26, 13, 30, gray);
    c.line(29, 26, 30, 30, blue, 2);
    c.line(16, 17, 27, 17, gray);
    return c.take();
}

QImage drawICONBRUSH() {
    Canvas c(32, 32);
    // With a width of 22, a height of 27 and 6 lines, drawPage uses a fold of 5 and a gap of 2.
    // The pen drawn afterwards lies over the page's right side.
    drawPage(c, 2, 3, 22, 27, 6);
    c.poly({{28, 2}, {31, 5}, {15, 21}, {12, 18}}, blue, navy); // pen body
    c.poly({{12, 18}, {15, 21}, {10, 23}}, yellow, black);      // nib
    c.pixel(10, 23, black);
    c.line(27, 3, 30, 6, white);
    return c.take();
}

QImage drawICONFILES() {
    Canvas c(32, 32);
    c.rect(9, 2, 20, 18, white, black); // papers sticking out
    c.rect(6, 5, 20, 18, white, black);
    // The back folder is drawn at a size of 16 from row 14, and the front folder drawn next covers
    // most of it. The papers, drawn earlier, show only above the folders.
    drawFolder(c, 0, 14, 16, olive, black, false); // back folder
    c.rect(1, 10, 9, 3, yellow, black);            // front folder tab
    c.rect(1, 12, 30, 19, yellow, black);          // front folder
    c.line(2, 14, 29, 14, white);
    c.rect(12, 20, 8, 4, white, black); // label
    return c.take();
}

QImage drawICONFLAG() {
    Canvas c(32, 32);
    c.rect(2, 1, 3, 30, olive, black); // pole
    c.ellipse(1, 0, 5, 3, yellow);
    // Seven 2-pixel stripes from row 3 to row 16, red when i is even. The canton then covers the
    // top-left corner, and the final outline frames the 25 by 14 block.
    for (int i = 0; i < 7; ++i)
        c.rect(5, 3 + i * 2, 25, 2, i % 2 ? white : red); // stripes
    c.rect(5, 3, 11, 8, blue);                            // canton
    for (auto [x, y] : {std::pair{7, 5}, {10, 5}, {13, 5}, {8, 8}, {11, 8}, {14, 8}})
        c.pixel(x, y, white);
    c.rect(5, 3, 25, 14, QColor(), black);
    return c.take();
}

QImage drawICONHAPPY() {
    Canvas c(32, 32);
    c.ellipse(1, 1, 30, 30, yellow, black);
    c.ellipse(9, 8, 4, 6, black);
    c.ellipse(19, 8, 4, 6, black);
    // The arc runs from 200 to 340 degrees, the lower part of the ellipse, forming the smile.
    c.arc(7, 9, 18, 15, 200, 140, black, 2);
    return c.take();
}

QImage drawICONLOCK() {
    Canvas c(32, 32);
    // The upper half arc, 0 to 180 degrees, 4 pixels thick. The legs below join it to the body.
    c.arc(8, 1, 16, 22, 0, 180, gray, 4); // shackle
    c.line(9, 12, 9, 15, gray, 4);
    c.line(22, 12, 22, 15, gray, 4);
    c.rect(4, 14, 24, 17, yellow, olive); // body
    c.line(5, 16, 26, 16, white);
    c.ellipse(13, 18, 6, 6, black); // keyhole
    c.poly({{15, 22}, {16, 22}, {18, 28}, {13, 28}}, black);
    return c.take();
}

QImage drawICONMONEY() {
    Canvas c(32, 32);
    c.rect(0, 7, 32, 18, lime, green); // note
    c.rect(2, 9, 28, 14, QColor(), green);
    // Filled and outlined in the same green, so the dollar sign sits on a solid oval.
    c.ellipse(10, 9, 12, 14, green, green);
    c.text(QRect(10, 9, 12, 14), QStringLiteral("$"), white, 11);
    c.ellipse(3, 13, 5, 6, QColor(), green);
    c.ellipse(24, 13, 5, 6, QColor(), green);
    return c.take();
}

QImage drawICONRESTROOM() {
    Canvas c(32, 32);
    c.rect(0, 0, 32, 32, blue, navy);
    c.line(16, 2, 16, 29, white);
    // man
    c.ellipse(5, 3, 5, 5, white);
    c.rect(4, 9, 7, 10, white);
    c.rect(4, 19, 3, 9, white);
    c.rect(8, 19, 3, 9, white);
    // woman
    c.ellipse(22, 3, 5, 5, white);
    c.poly({{24, 9}, {25, 9}, {29, 21}, {20, 21}}, white);
    c.rect(22, 21, 2, 7, white);
    c.rect(25, 21, 2, 7, white);
    return c.take();
}

QImage drawICONSCALES() {
    Canvas c(32, 32);
    c.rect(15, 3, 3, 24, olive, black); // post
    c.rect(8, 27, 17, 4, olive, black); // base
    c.line(3, 6, 29, 6, black, 2);      // beam
    c.ellipse(14, 1, 5, 5, yellow, black);
    c.line(4, 7, 1, 17, gray); // hangers
    c.line(4, 7, 8, 17, gray);
    c.line(28, 7, 24, 17, gray);
    c.line(28, 7, 31, 17, gray);
    c.poly({{0, 17}, {9, 17}, {7, 21}, {2, 21}}, yellow, black); // pans
    c.poly({{23, 17}, {31, 17}, {30, 21}, {25, 21}}, yellow, black);
    return c.take();
}

// ---- the program's own figure ---------------------------------------------------------------

QImage drawAAAICON() {
    // Drawn smooth, with colours outside the 16-colour palette; the table lists this picture at
    // depth 8.
    Canvas c(32, 32, Qt::transparent, true);
    QPainter& p = c.painter();
    p.setPen(QPen(QColor(20, 20, 40), 1));
    // coat and hat of the figure
    p.setBrush(QColor(150, 110, 60));
    p.drawPolygon(QPolygonF({QPointF(3, 31), QPointF(5, 21), QPointF(10, 18), QPointF(18, 18),
                             QPointF(21, 23), QPointF(21, 31)}));
    p.setBrush(QColor(250, 215, 170));
    p.drawEllipse(QRectF(7, 7, 12, 13));
    p.setBrush(QColor(110, 80, 40));
    p.drawEllipse(QRectF(3, 7, 20, 4));
    p.drawRoundedRect(QRectF(8, 1, 10, 8), 2, 2);
    // the magnifying glass held up
    p.setPen(QPen(QColor(90, 50, 20), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17, 25), QPointF(22, 19));
    p.setPen(QPen(QColor(40, 40, 60), 2));
    // An alpha of 220 makes the lens slightly translucent over whatever lies beneath it.
    p.setBrush(QColor(150, 220, 255, 220));
    p.drawEllipse(QRectF(19, 8, 12, 12));
    p.setPen(QPen(Qt::white, 1.5));
    // A white arc from 100 to 170 degrees puts a glint at the upper left of the lens.
    p.drawArc(QRectF(22, 11, 6, 6), 100 * 16, 70 * 16);
    return c.take();
}

QImage drawDETECTIVEICON() {
    // Registered separately, but draws the same picture as AAAICON.
    return drawAAAICON();
}

QImage drawXPQUESTION() {
    Canvas c(32, 32, Qt::transparent, true);
    QPainter& p = c.painter();
    p.setPen(QPen(QColor(10, 30, 110), 1));
    p.setBrush(QColor(30, 80, 200));
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 140, 240));
    p.drawEllipse(QRectF(5, 3, 16, 10)); // light falling from the upper left
    // The text box is the disc itself, so the question mark is centred on it.
    c.text(QRect(1, 1, 30, 30), QStringLiteral("?"), Qt::white, 22);
    return c.take();
}

namespace {
// A pinned note with a folded corner. With urgent set, two red rectangles form an exclamation
// mark; otherwise four grey rules are drawn, the last one shorter.
QImage note(bool urgent) {
    Canvas c(32, 32);
    c.poly({{3, 5}, {29, 5}, {29, 24}, {23, 30}, {3, 30}}, yellow, olive);
    c.poly({{23, 30}, {23, 24}, {29, 24}}, olive, black);
    c.ellipse(13, 1, 7, 7, red, maroon); // pin
    c.pixel(15, 3, white);
    if (urgent) {
        c.rect(14, 10, 4, 12, red);
        c.rect(14, 24, 4, 4, red);
    } else {
        for (int y : {12, 16, 20})
            c.line(6, y, 25, y, gray);
        c.line(6, 24, 18, 24, gray);
    }
    return c.take();
}
} // namespace

QImage drawMESSAGEICON() {
    // This icon passes true and gets the exclamation mark; NOMSGICON passes false and gets the
    // ruled lines.
    return note(true);
}
QImage drawNOMSGICON() {
    return note(false);
}

} // namespace tp::icons
