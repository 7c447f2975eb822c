#include "tests/support/viewreaders.h"

#include <QComboBox>
#include <QListWidget>

#include "platform/window/listview.h"
#include "platform/window/treeview.h"

#include <functional>

namespace tp::test {

std::vector<std::vector<QString>> listRows(const tp::window::ListView& list,
                                           const std::vector<QString>& columns) {
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        std::vector<QString> row;
        for (const QString& c : columns)
            row.push_back(list.text(r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<QString> listColumn(const tp::window::ListView& list, const QString& column) {
    std::vector<QString> out;
    for (int r = 0; r < list.rowCount(); ++r)
        out.push_back(list.text(r, column));
    return out;
}

std::vector<QString> selectedValues(const tp::window::ListView& list, const QString& column) {
    std::vector<QString> out;
    for (int r : list.selectedRows())
        out.push_back(list.text(r, column));
    return out;
}

std::vector<TreeItemInfo> treeItems(const tp::window::TreeView& tree) {
    std::vector<TreeItemInfo> out;
    std::function<void(const QString&, int)> walk = [&](const QString& parent, int depth) {
        for (const QString& name : tree.childNames(parent)) {
            const QTreeWidgetItem* item = tree.find(name);
            out.push_back({name, tree.text(name), depth, tree.isBold(name), tree.isExpanded(name),
                           item && item->isSelected(), tree.image(name), tree.selectedImage(name)});
            walk(name, depth + 1);
        }
    };
    walk(QString(), 0);
    return out;
}

std::vector<QString> listBoxTexts(const QListWidget& list) {
    std::vector<QString> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.item(i)->text());
    return out;
}

std::vector<QString> comboTexts(const QComboBox& box) {
    std::vector<QString> out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemText(i));
    return out;
}

} // namespace tp::test
