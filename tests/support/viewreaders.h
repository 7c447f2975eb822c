#pragma once
// Reading what list views, tree views, list boxes and combo boxes show, for checks in tests.
#include <QString>

#include <vector>

class QComboBox;
class QListWidget;

namespace tp::window {
class ListView;
class TreeView;
} // namespace tp::window

namespace tp::test {

// The texts of the given columns, row by row in display order (hidden columns included).
std::vector<std::vector<QString>> listRows(const tp::window::ListView& list,
                                           const std::vector<QString>& columns);
// One column's texts, row by row.
std::vector<QString> listColumn(const tp::window::ListView& list, const QString& column);
// The given column of each selected row.
std::vector<QString> selectedValues(const tp::window::ListView& list, const QString& column);

struct TreeItemInfo {
    QString name;
    QString text;
    int depth = 0;
    bool bold = false;
    bool expanded = false;
    bool selected = false;
    int image = 0;
    int selectedImage = 0;
};

// Every item in display order (depth first), with its level below the top (0).
std::vector<TreeItemInfo> treeItems(const tp::window::TreeView& tree);

// The texts of a list box's items, in display order, as shown (blanks kept).
std::vector<QString> listBoxTexts(const QListWidget& list);
// The texts of a combo box's entries, in order, as shown (blanks kept).
std::vector<QString> comboTexts(const QComboBox& box);

} // namespace tp::test
