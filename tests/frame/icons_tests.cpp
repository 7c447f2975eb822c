/*
 * Checks the program's pictures: the mapping from status number to icon class in FORMICON, that
 * every icon, bitmap and cursor class loads at its size, that pictures keep to their declared
 * colour depth and differ from one another, and how the toolbar strip is cut into masked cells.
 * The colour, distinctness and contact sheet tests walk imageResources, whose entries carry a
 * name, kind, size, depth and draw function. The last test paints the cells, icons, pointer and
 * bitmaps onto one contact sheet saved in the build tree and reads it back.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPainter>

#include <set>
#include <typeinfo>

#include "frame/helpers.h"
#include "platform/window/images.h"
#include "platform/window/imagestrip.h"
#include "resources/icons/icons.h"
#include "tests/support/guiapp.h"

using namespace tp;

namespace {

using Icons = tp::test::GuiTest;

// Converts to ARGB32 so pixel and alpha reads behave the same whatever format the pixmap came in.
QImage imageOf(const QIcon& icon, QSize size) {
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts fully opaque pixels only; partly transparent ones are left out.
int opaquePixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) == 255;
    return n;
}

template <class T> void expectIcon(int side) {
    T object;
    SCOPED_TRACE(typeid(T).name());
    EXPECT_FALSE(object.icon().isNull());
    EXPECT_EQ(object.size(), QSize(side, side));
    // More than an eighth of the pixels must be opaque: over 128 of 1024 at 32, over 32 of 256 at
    // 16, so a blank or nearly empty picture fails.
    EXPECT_GT(opaquePixels(imageOf(object.icon(), QSize(side, side))), side * side / 8);
}

template <class T> void expectBitmap(QSize size) {
    T object;
    SCOPED_TRACE(typeid(T).name());
    EXPECT_FALSE(object.pixmap().isNull());
    EXPECT_EQ(object.size(), size);
}

} // namespace

TEST_F(Icons, FormIconGivesTheClassOfEachStatusNumber) {
    // Whole numbers 1 to 28 pick a class; 0, 29, negatives, 99 and any fraction give UNKNOWNICON,
    // as does 7 itself, while 28.0 equals 28 and still maps.
    struct Case {
        double number;
        const std::type_info& type;
    } cases[] = {
        {1, typeid(INICON)},          {2, typeid(OUTICON)},        {3, typeid(MEETINGICON)},
        {4, typeid(DISTURBICON)},     {5, typeid(VACATIONICON)},   {6, typeid(LUNCHICON)},
        {7, typeid(UNKNOWNICON)},     {8, typeid(DOCTOR1)},        {9, typeid(MEETING2)},
        {10, typeid(WORKATHOME)},     {11, typeid(GOLFICON)},      {12, typeid(AIRPLANEICON)},
        {13, typeid(HELICOPTERICON)}, {14, typeid(TANKICON)},      {15, typeid(SATELITEICON)},
        {16, typeid(TRUCKICON)},      {17, typeid(TOILETICON)},    {18, typeid(PAGERICON)},
        {19, typeid(ICONANCHOR)},     {20, typeid(ICONARCH)},      {21, typeid(ICONBRUSH)},
        {22, typeid(ICONFILES)},      {23, typeid(ICONFLAG)},      {24, typeid(ICONHAPPY)},
        {25, typeid(ICONLOCK)},       {26, typeid(ICONMONEY)},     {27, typeid(ICONRESTROOM)},
        {28, typeid(ICONSCALES)},     {0, typeid(UNKNOWNICON)},    {29, typeid(UNKNOWNICON)},
        {-1, typeid(UNKNOWNICON)},    {99, typeid(UNKNOWNICON)},   {28.0, typeid(ICONSCALES)},
        {1.5, typeid(UNKNOWNICON)},   {28.5, typeid(UNKNOWNICON)}, {0.99, typeid(UNKNOWNICON)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ResourceIcon> icon = FORMICON(c.number);
        ASSERT_TRUE(icon) << c.number;
        // typeid on the dereferenced pointer gives the object's dynamic class, not ResourceIcon.
        EXPECT_EQ(typeid(*icon), c.type) << c.number << " gave " << icon->name().toStdString();
        EXPECT_EQ(icon->size(), QSize(32, 32)) << c.number;
        EXPECT_FALSE(icon->icon().isNull()) << c.number;
    }
    // Each call makes a new object.
    auto a = FORMICON(1), b = FORMICON(1);
    // Different addresses show that FORMICON builds a new object on each call.
    EXPECT_NE(a.get(), b.get());
}

TEST_F(Icons, EveryResourceClassLoadsAtItsSize) {
    // Each entry is a pointer to a template instantiation; the classes in this list must be 32 by
    // 32.
    for (auto check : {expectIcon<AAAICON>,        expectIcon<AIRPLANEICON>, expectIcon<DETECTIVEICON>,
                       expectIcon<DISTURBICON>,    expectIcon<DOCTOR1>,      expectIcon<GOLFICON>,
                       expectIcon<HELICOPTERICON>, expectIcon<ICONANCHOR>,   expectIcon<ICONARCH>,
                       expectIcon<ICONBRUSH>,      expectIcon<ICONFILES>,    expectIcon<ICONFLAG>,
                       expectIcon<ICONHAPPY>,      expectIcon<ICONLOCK>,     expectIcon<ICONMONEY>,
                       expectIcon<ICONRESTROOM>,   expectIcon<ICONSCALES>,   expectIcon<INICON>,
                       expectIcon<LUNCHICON>,      expectIcon<MEETING2>,     expectIcon<MEETINGICON>,
                       expectIcon<MESSAGEICON>,    expectIcon<NOMSGICON>,    expectIcon<OUTICON>,
                       expectIcon<PAGERICON>,      expectIcon<SATELITEICON>, expectIcon<TANKICON>,
                       expectIcon<TOILETICON>,     expectIcon<TRUCKICON>,    expectIcon<UNKNOWNICON>,
                       expectIcon<VACATIONICON>,   expectIcon<WORKATHOME>,   expectIcon<XPQUESTION>})
        check(32);
    for (auto check :
         {expectIcon<FOLDERGROUPICON>, expectIcon<FOLDERICON>, expectIcon<ICORESOURCE>,
          expectIcon<OPENFOLDERICON>, expectIcon<PHONEMSGICON>, expectIcon<RESOURCEICON>,
          expectIcon<SMALL_IN_ICON>, expectIcon<SMALL_OUT_ICON>, expectIcon<TRASHCAN>, expectIcon<URGENTICON>,
          expectIcon<XPCLOCK>, expectIcon<XPGROUP>, expectIcon<XPUSER>, expectIcon<XPUSERS>})
        check(16);
    expectBitmap<EXPLORERTOOLBAR>(QSize(112, 16));
    expectBitmap<FASTFIND>(QSize(46, 20));
    expectBitmap<MAGNIFY>(QSize(32, 32));
    expectBitmap<PRINTBMP>(QSize(16, 16));
    expectBitmap<STARTUPRIBBON>(QSize(128, 32));
    expectBitmap<TBCOLOR>(QSize(352, 16));
    expectBitmap<TBGRAY>(QSize(304, 16));

    CURDRAGMOVE pointer;
    EXPECT_EQ(pointer.cursor().pixmap().size(), QSize(32, 32));
    // The drag pointer's hot spot is its top-left corner.
    EXPECT_EQ(pointer.cursor().hotSpot(), QPoint(0, 0));

    // Dialog layouts name the banners and the magnifier; lookups by name ignore case.
    EXPECT_EQ(window::loadBitmap("ABOUT_LOGO").size(), QSize(320, 44));
    EXPECT_EQ(window::loadBitmap("login_logo").size(), QSize(320, 44));
    EXPECT_EQ(window::loadBitmap("Magnify").size(), QSize(32, 32));
    EXPECT_FALSE(window::loadIcon("inicon").isNull());
    EXPECT_FALSE(window::loadIcon("XPUSERS").isNull());
}

TEST_F(Icons, PicturesKeepToTheirColourDepth) {
    // The sixteen colours allowed in depth-4 pictures, without alpha.
    std::set<QRgb> vga;
    for (int i = 0; i < 16; ++i) {
        static const QRgb palette[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        vga.insert(palette[i]);
    }
    for (const ImageResource& r : imageResources()) {
        QImage img = r.draw().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(img.size(), r.size) << r.name;
        std::set<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                QRgb px = img.pixel(x, y);
                // Fully clear pixels are skipped, so transparency does not count as a colour.
                if (qAlpha(px) == 0) continue;
                // Pictures of depth 4 or less have no partial transparency: each pixel is either
                // fully clear or fully opaque.
                if (r.depth <= 4) {
                    EXPECT_EQ(qAlpha(px), 255) << r.name << " at " << x << "," << y;
                }
                // Masking off alpha compares colours by RGB only.
                colours.insert(px & 0xFFFFFF);
            }
        for (QRgb c : colours) {
            if (r.depth == 1) {
                EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << r.name;
            } else if (r.depth == 4) {
                EXPECT_TRUE(vga.count(c)) << r.name << " uses " << std::hex << c;
            }
        }
        // At depth 8 the only limit is 256 distinct colours.
        if (r.depth == 8) {
            EXPECT_LE(colours.size(), 256u) << r.name;
        }
    }
}

TEST_F(Icons, PicturesAreDistinct) {
    // Only these pairs share a picture on purpose.
    const std::set<std::pair<std::string, std::string>> twins = {{"AAAICON", "DETECTIVEICON"},
                                                                 {"ICORESOURCE", "RESOURCEICON"}};
    const auto& all = imageResources();
    std::vector<QImage> images;
    for (const ImageResource& r : all)
        images.push_back(r.draw());
    // Each pair is visited once with i before j, so a twin pair must be named in imageResources
    // order; pictures of different sizes are not compared.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            if (images[i].size() != images[j].size()) continue;
            bool same = images[i] == images[j];
            EXPECT_EQ(same, twins.count({all[i].name, all[j].name}) > 0)
                << all[i].name << " and " << all[j].name;
        }
}

// TBCOLOR is 352 by 16, so 16-pixel cells give 352 / 16 = 22.
TEST_F(Icons, ToolbarStripCutsIntoTwentyTwoMaskedCells) {
    TBCOLOR strip;
    QImage stripImage = strip.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The QImage and QPixmap overloads must agree on the cell count.
    std::vector<QImage> cells = window::cutImageStrip(stripImage, QSize(16, 16), window::StripMaskColor);
    ASSERT_EQ(cells.size(), 22u);
    std::vector<QIcon> icons = window::cutImageStrip(strip.pixmap(), QSize(16, 16), window::StripMaskColor);
    EXPECT_EQ(icons.size(), 22u);

    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i + 1));
        EXPECT_EQ(cells[i].size(), QSize(16, 16));
        int transparent = 0, shown = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Cell i covers strip columns i*16 to i*16+15; a pixel of the mask colour there
                // must be transparent in the cell, and any other pixel must not be.
                bool mask = stripImage.pixel(int(i) * 16 + x, y) == window::StripMaskColor.rgb();
                bool clear = qAlpha(cells[i].pixel(x, y)) == 0;
                EXPECT_EQ(mask, clear) << x << "," << y;
                clear ? ++transparent : ++shown;
            }
        EXPECT_GT(transparent, 0);
        EXPECT_GT(shown, 20);
        // Every cell differs from all earlier ones, so no toolbar picture is repeated.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(cells[i], cells[j]) << "same as cell " << j + 1;
    }

    // The last cell is the red cross of every delete button.
    int red = 0, other = 0;
    // Only pure red may show in that cell, and more than 30 pixels of it.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            QRgb px = cells[21].pixel(x, y);
            if (qAlpha(px) == 0) continue;
            (qRed(px) == 255 && qGreen(px) == 0 && qBlue(px) == 0) ? ++red : ++other;
        }
    EXPECT_GT(red, 30);
    EXPECT_EQ(other, 0);
}

TEST_F(Icons, ContactSheetOfToolbarCellsAndStatusIcons) {
    // Toolbar cells three times their size on a white ground, then the 28 status icons and
    // the other icons twice their size, each under its number or name.
    const int cellScale = 3, iconScale = 2, pitch = 104;
    // Twelve columns of 104-pixel slots over seven rows give 84 slots; the extra 420 pixels below
    // hold the bitmaps.
    QImage sheet(12 * pitch, 7 * pitch + 420, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::black);
    // Draws one slot: a light grey tile, the image scaled and centred horizontally 8 pixels from
    // the top, and the label in an 18-pixel band near the bottom; a 16-pixel cell at scale 3 is 48
    // wide, so it starts 28 pixels into its slot.
    auto place = [&](int slot, const QImage& img, int scale, const QString& label) {
        int x = (slot % 12) * pitch, y = (slot / 12) * pitch;
        QSize shown = img.size() * scale;
        p.fillRect(QRect(x + 2, y + 2, pitch - 4, pitch - 4), QColor(235, 235, 235));
        p.drawImage(QRect(QPoint(x + (pitch - shown.width()) / 2, y + 8), shown), img);
        p.drawText(QRect(x, y + pitch - 22, pitch, 18), Qt::AlignCenter, label);
    };
    std::vector<QImage> cells =
        window::cutImageStrip(TBCOLOR().pixmap().toImage(), QSize(16, 16), window::StripMaskColor);
    ASSERT_EQ(cells.size(), 22u);
    int slot = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        place(slot++, cells[i], cellScale, QString("cell %1").arg(i + 1));
    // Cells take slots 0 to 21; the status icons start the third row at slot 24 and take slots 24
    // to 51.
    slot = 24;
    for (int n = 1; n <= 28; ++n) {
        auto icon = FORMICON(n);
        place(slot++, imageOf(icon->icon(), QSize(32, 32)), iconScale,
              QString("%1 %2").arg(n).arg(icon->name()));
    }
    for (const ImageResource& r : imageResources()) {
        if (r.kind != ImageKind::Icon) continue;
        // Of the 32-pixel icons only these four are drawn here; 16-pixel icons are drawn three
        // times their size, the rest twice.
        if (r.size.width() == 32 && r.name != std::string("AAAICON") && r.name != std::string("XPQUESTION") &&
            r.name != std::string("MESSAGEICON") && r.name != std::string("NOMSGICON"))
            continue; // the status icons are shown above
        place(slot++, r.draw(), r.size.width() == 16 ? 3 : 2, r.name);
    }
    // The pointer, then the bitmaps, each on a row of its own below the grid.
    place(slot++, CURDRAGMOVE().cursor().pixmap().toImage(), 2, "CURDRAGMOVE");
    // All icons and the pointer must fit in the 84 grid slots.
    ASSERT_LE(slot, 12 * 7);
    int y = 7 * pitch + 4;
    for (const ImageResource& r : imageResources()) {
        if (r.kind != ImageKind::Bitmap) continue;
        // Wide bitmaps keep their own size: TBCOLOR at 352 wide stays at 1, STARTUPRIBBON at 128
        // is doubled.
        int scale = r.size.width() > 200 ? 1 : 2;
        // Each bitmap must end inside the 420-pixel band, or the test stops before drawing past
        // the sheet.
        ASSERT_LE(y + r.size.height() * scale, sheet.height()) << r.name;
        p.drawText(QRect(4, y, 110, r.size.height() * scale), Qt::AlignVCenter | Qt::AlignLeft, r.name);
        p.drawImage(QRect(QPoint(120, y), r.size * scale), r.draw());
        y += r.size.height() * scale + 4;
    }
    p.end();

    const QString path = QStringLiteral(TP_BINARY_DIR) + "/icons_contact_sheet.png";
    ASSERT_TRUE(sheet.save(path));
    // Reading the saved file back checks that the PNG was written at the sheet's size.
    QImage back(path);
    EXPECT_EQ(back.size(), sheet.size());
}
