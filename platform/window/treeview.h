#pragma once
// Tree view whose items are reached by name: found, added, expanded, selected and deleted by a
// name unique within the tree, with bold text and an image and a selected image from an image
// list. Item texts are plain text.
#include "platform/window/images.h"

#include <QString>
#include <QTreeWidget>

#include <vector>

namespace tp::window {

class Menu;

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);

    void setImageList(const ImageList* images);

    // Adds an item under the item named `parentName` (empty: at the top level); returns false
    // when the parent is missing or the name is already taken. Pictures are 1-based numbers of
    // the image list, 0 for none; a selected image of 0 shows the image when selected.
    bool addItem(const QString& parentName, const QString& name, const QString& text, int image = 0,
                 int selectedImage = 0);
    QTreeWidgetItem* find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }
    bool remove(const QString& name); // the item and all below it
    bool expand(const QString& name, bool on = true);
    bool isExpanded(const QString& name) const;
    bool select(const QString& name);
    QString selectedName() const; // empty when nothing is selected
    bool setBold(const QString& name, bool bold);
    bool isBold(const QString& name) const;
    bool setText(const QString& name, const QString& text);
    QString text(const QString& name) const;
    bool setImages(const QString& name, int image, int selectedImage);
    int image(const QString& name) const;
    int selectedImage(const QString& name) const;
    QString itemName(const QTreeWidgetItem* item) const;
    QString parentName(const QString& name) const;
    std::vector<QString> childNames(const QString& name) const; // empty name: the top level
    void removeAll();

    void setContextMenu(Menu* menu, QObject* target = nullptr);
    void openContextMenu(const QPoint& localPos);

signals:
    // The selected item changed; the new item's name (empty when none).
    void selectionChangedTo(const QString& name);

private:
    void applyImages(QTreeWidgetItem* item);
    const ImageList* images_ = nullptr;
    Menu* contextMenu_ = nullptr;
    QObject* menuTarget_ = nullptr;
};

} // namespace tp::window
