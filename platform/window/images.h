#pragma once
// Icons, bitmaps and pointers loaded by name. Resources register a loader per name; windows
// ask by name (without regard to case). ImageList holds the pictures of a tree, list or toolbar.
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace tp::window {

void registerIcon(const QString& name, std::function<QIcon()> loader);
void registerBitmap(const QString& name, std::function<QPixmap()> loader);
void registerPointer(const QString& name, std::function<QCursor()> loader);

// A null icon or pixmap, or the arrow pointer, when nothing of that name is registered.
QIcon loadIcon(const QString& name);
QPixmap loadBitmap(const QString& name);
QCursor loadPointer(const QString& name);
bool hasIcon(const QString& name);
bool hasBitmap(const QString& name);

class ImageList {
public:
    explicit ImageList(QSize size = QSize(16, 16)) : size_(size) {}
    // Adds a picture; returns its number, counted from 1 as the windows use them.
    int add(const QIcon& icon);
    int addIcon(const QString& name) { return add(loadIcon(name)); }
    int addBitmap(const QString& name) { return add(QIcon(loadBitmap(name))); }
    // Picture number n (1-based); a null icon when out of range.
    QIcon icon(int n) const;
    int count() const { return static_cast<int>(icons_.size()); }
    QSize size() const { return size_; }

private:
    QSize size_;
    std::vector<QIcon> icons_;
};

} // namespace tp::window
