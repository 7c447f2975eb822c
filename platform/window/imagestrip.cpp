/*
 * Cuts a strip into cells of a fixed width, left to right, and can clear the mask colour in each
 * cell. The pixmap overload converts the strip to an image, cuts it with the image overload and
 * wraps each cell as an icon.
 */
#include "platform/window/imagestrip.h"

#include <algorithm>

namespace tp::window {

std::vector<QImage> cutImageStrip(const QImage& strip, QSize cell, const std::optional<QColor>& mask) {
    std::vector<QImage> cells;
    if (strip.isNull() || cell.width() <= 0 || cell.height() <= 0) return cells;
    // Converting to 32-bit ARGB makes each scanline an array of QRgb, which the mask loop reads
    // and writes in place.
    const QImage image = strip.convertToFormat(QImage::Format_ARGB32);
    // Only whole cells are taken: a strip 90 pixels wide with 16-pixel cells gives 5, since a
    // sixth would end at 96.
    for (int x = 0; x + cell.width() <= image.width(); x += cell.width()) {
        QImage picture = image.copy(x, 0, cell.width(), std::min(cell.height(), image.height()));
        if (mask) {
            // The mask compares colour only, with alpha tested apart, so only fully opaque pixels
            // of that colour are cleared.
            const QRgb key = mask->rgb() & 0xFFFFFF;
            for (int y = 0; y < picture.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int i = 0; i < picture.width(); ++i)
                    if ((line[i] & 0xFFFFFF) == key && qAlpha(line[i]) == 255) line[i] = qRgba(0, 0, 0, 0);
            }
        }
        cells.push_back(std::move(picture));
    }
    return cells;
}

std::vector<QIcon> cutImageStrip(const QPixmap& strip, QSize cell, const std::optional<QColor>& mask) {
    std::vector<QIcon> icons;
    for (const QImage& picture : cutImageStrip(strip.toImage(), cell, mask))
        icons.emplace_back(QPixmap::fromImage(picture));
    return icons;
}

} // namespace tp::window
