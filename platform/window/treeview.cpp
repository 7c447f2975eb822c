/*
 * Keeps a one-column tree whose items are reached by a name stored in each item's data rather than
 * by pointer. Every lookup walks the whole tree depth first, so addItem refuses a name already
 * present to keep each name unique. Image numbers are stored beside the name and turned into a
 * two-state icon whenever an item is added or its numbers change. Selection changes and
 * context-menu requests from the widget go out as a name and a menu popup.
 */
#include "platform/window/treeview.h"

#include "platform/window/errors.h"
#include "platform/window/menu.h"

#include <QHeaderView>

namespace tp::window {

namespace {
// Custom roles on column 0 keep the name and both image numbers apart from the visible text, so
// setText never disturbs them.
constexpr int NameRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;
constexpr int SelectedImageRole = Qt::UserRole + 3;

// Pre-order search: the item is checked before its children, and the first match down the tree
// wins.
QTreeWidgetItem* findIn(QTreeWidgetItem* item, const QString& name) {
    if (item->data(0, NameRole).toString() == name) return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = findIn(item->child(i), name)) return found;
    return nullptr;
}
} // namespace

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The request arrives in viewport coordinates; mapping to the widget suits openContextMenu,
    // which maps from the widget to the screen.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { openContextMenu(viewport()->mapTo(this, pos)); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        // A null current item gives an empty name through itemName.
        guarded([&] { emit selectionChangedTo(itemName(current)); });
    });
}

void TreeView::setImageList(const ImageList* images) {
    images_ = images;
    // Only items added or re-imaged afterwards pick up the list, since applyImages runs per item.
    if (images) setIconSize(images->size());
}

bool TreeView::addItem(const QString& parentName, const QString& name, const QString& text, int image,
                       int selectedImage) {
    // An empty name is refused because find never matches one, and a second item with a taken name
    // could never be found.
    if (name.isEmpty() || find(name)) return false;
    QTreeWidgetItem* parent = nullptr;
    if (!parentName.isEmpty()) {
        parent = find(parentName);
        if (!parent) return false;
    }
    // Items are appended after the existing children of the parent or of the top level.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, NameRole, name);
    item->setData(0, ImageRole, image);
    item->setData(0, SelectedImageRole, selectedImage);
    applyImages(item);
    return true;
}

void TreeView::applyImages(QTreeWidgetItem* item) {
    if (!images_) {
        item->setIcon(0, QIcon());
        return;
    }
    const int image = item->data(0, ImageRole).toInt();
    const int selected = item->data(0, SelectedImageRole).toInt();
    QIcon icon;
    const QIcon normal = images_->icon(image);
    // Only a positive selected number chooses another image: image 3 with selected 0 shows image 3
    // in both states.
    const QIcon chosen = selected > 0 ? images_->icon(selected) : normal;
    const QSize size = images_->size();
    // A null icon from the list leaves that state without a pixmap.
    if (!normal.isNull()) icon.addPixmap(normal.pixmap(size), QIcon::Normal);
    if (!chosen.isNull()) icon.addPixmap(chosen.pixmap(size), QIcon::Selected);
    item->setIcon(0, icon);
}

QTreeWidgetItem* TreeView::find(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = findIn(topLevelItem(i), name)) return found;
    return nullptr;
}

bool TreeView::remove(const QString& name) {
    QTreeWidgetItem* item = find(name);
    if (!item) return false;
    // Deleting the item takes it out of the tree together with every item below it.
    delete item;
    return true;
}

bool TreeView::expand(const QString& name, bool on) {
    QTreeWidgetItem* item = find(name);
    if (!item) return false;
    item->setExpanded(on);
    return true;
}

bool TreeView::isExpanded(const QString& name) const {
    const QTreeWidgetItem* item = find(name);
    return item && item->isExpanded();
}

bool TreeView::select(const QString& name) {
    QTreeWidgetItem* item = find(name);
    if (!item) return false;
    // As on Windows, the selected item is made visible: its parents open.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    // Parents are opened first so the row exists for scrollToItem; setting the current item also
    // emits selectionChangedTo.
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
    return true;
}

QString TreeView::selectedName() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    // Single selection mode means at most one item is selected.
    return items.isEmpty() ? QString() : itemName(items.front());
}

bool TreeView::setBold(const QString& name, bool bold) {
    QTreeWidgetItem* item = find(name);
    if (!item) return false;
    QFont f = item->font(0);
    f.setBold(bold);
    item->setFont(0, f);
    return true;
}

bool TreeView::isBold(const QString& name) const {
    const QTreeWidgetItem* item = find(name);
    return item && item->font(0).bold();
}

bool TreeView::setText(const QString& name, const QString& text) {
    QTreeWidgetItem* item = find(name);
    if (!item) return false;
    item->setText(0, text);
    return true;
}

QString TreeView::text(const QString& name) const {
    const QTreeWidgetItem* item = find(name);
    return item ? item->text(0) : QString();
}

bool TreeView::setImages(const QString& name, int image, int selectedImage) {
    QTreeWidgetItem* item = find(name);
    if (!item) return false;
    item->setData(0, ImageRole, image);
    item->setData(0, SelectedImageRole, selectedImage);
    applyImages(item);
    return true;
}

int TreeView::image(const QString& name) const {
    const QTreeWidgetItem* item = find(name);
    return item ? item->data(0, ImageRole).toInt() : 0;
}

int TreeView::selectedImage(const QString& name) const {
    const QTreeWidgetItem* item = find(name);
    return item ? item->data(0, SelectedImageRole).toInt() : 0;
}

QString TreeView::itemName(const QTreeWidgetItem* item) const {
    return item ? item->data(0, NameRole).toString() : QString();
}

QString TreeView::parentName(const QString& name) const {
    const QTreeWidgetItem* item = find(name);
    return item ? itemName(item->parent()) : QString();
}

std::vector<QString> TreeView::childNames(const QString& name) const {
    std::vector<QString> out;
    if (name.isEmpty()) {
        // No item can carry an empty name, so an empty name stands for the invisible root.
        for (int i = 0; i < topLevelItemCount(); ++i)
            out.push_back(itemName(topLevelItem(i)));
        return out;
    }
    // An unknown name gives an empty list, the same as an item without children.
    if (const QTreeWidgetItem* item = find(name))
        for (int i = 0; i < item->childCount(); ++i)
            out.push_back(itemName(item->child(i)));
    return out;
}

void TreeView::removeAll() {
    clear();
}

void TreeView::setContextMenu(Menu* menu, QObject* target) {
    contextMenu_ = menu;
    menuTarget_ = target;
}

void TreeView::openContextMenu(const QPoint& localPos) {
    if (!contextMenu_) return;
    // Without a target the menu goes to the top-level window.
    contextMenu_->popup(menuTarget_ ? menuTarget_ : static_cast<QObject*>(window()), mapToGlobal(localPos));
}

} // namespace tp::window
