#pragma once
// Pictures kept side by side in one bitmap (a toolbar's strip of button images): cut into
// cells, left to right, with the pixels of a mask colour made transparent.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include <optional>
#include <vector>

namespace tp::window {

// The light grey that marks the transparent pixels of a toolbar strip.
inline const QColor StripMaskColor(192, 192, 192);

// The whole cells of the strip, left to right (a part cell at the right end is left out), each
// at most the strip's height; with a mask colour, its opaque pixels of that colour become
// transparent. None for an empty cell size.
std::vector<QImage> cutImageStrip(const QImage& strip, QSize cell, const std::optional<QColor>& mask);
std::vector<QIcon> cutImageStrip(const QPixmap& strip, QSize cell, const std::optional<QColor>& mask);

} // namespace tp::window
