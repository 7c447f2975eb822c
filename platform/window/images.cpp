/*
 * Keeps one name-to-loader map per picture type (icon, bitmap, pointer), each created on first
 * use, with names upper-cased both when registering and when looking up, so case never matters.
 * Registering a name again replaces its loader, and every load calls the loader anew, since
 * nothing is cached.
 */
#include "platform/window/images.h"

#include <map>

namespace tp::window {

namespace {

template <class T> std::map<QString, std::function<T()>>& registry() {
    static std::map<QString, std::function<T()>> map;
    return map;
}

// An unknown name gives the caller's fallback without calling any loader.
template <class T> T load(const QString& name, T fallback) {
    auto& map = registry<T>();
    const auto it = map.find(name.toUpper());
    return it == map.end() ? fallback : it->second();
}

} // namespace

void registerIcon(const QString& name, std::function<QIcon()> loader) {
    registry<QIcon>()[name.toUpper()] = std::move(loader);
}
void registerBitmap(const QString& name, std::function<QPixmap()> loader) {
    registry<QPixmap>()[name.toUpper()] = std::move(loader);
}
void registerPointer(const QString& name, std::function<QCursor()> loader) {
    registry<QCursor>()[name.toUpper()] = std::move(loader);
}

QIcon loadIcon(const QString& name) {
    return load<QIcon>(name, QIcon());
}
QPixmap loadBitmap(const QString& name) {
    return load<QPixmap>(name, QPixmap());
}
QCursor loadPointer(const QString& name) {
    return load<QCursor>(name, QCursor(Qt::ArrowCursor));
}
bool hasIcon(const QString& name) {
    return registry<QIcon>().count(name.toUpper()) > 0;
}
bool hasBitmap(const QString& name) {
    return registry<QPixmap>().count(name.toUpper()) > 0;
}

int ImageList::add(const QIcon& icon) {
    icons_.push_back(icon);
    // The count after the push is the new picture's 1-based number, so the first add returns 1.
    return count();
}

QIcon ImageList::icon(int n) const {
    if (n < 1 || n > count()) return QIcon();
    return icons_[static_cast<size_t>(n - 1)];
}

} // namespace tp::window
