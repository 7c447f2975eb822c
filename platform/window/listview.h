#pragma once
// List view: rows of named columns in report view (icon, then text per column) or icon view.
// Columns have widths in characters and may be hidden (key columns: a row's record number or
// id, read back after any re-sort). Sorting uses the routine last enabled. Selection changes
// are announced before (itemChanging) and after (itemChanged) they apply.
#include "platform/window/images.h"

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QItemSelectionModel;
class QListView;
class QStackedLayout;
class QStandardItemModel;
class QTreeView;

namespace tp::window {

class Menu;

class ListView : public QWidget {
    Q_OBJECT
public:
    enum class View { Report, Icon };
    // Compares two rows by their current row numbers: negative when a goes first, positive when
    // b goes first, 0 for a tie (ties keep their order).
    using SortRoutine = std::function<int(const ListView& list, int rowA, int rowB)>;

    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // Columns --------------------------------------------------------------------------------
    // Width in characters of the list's font; 0 makes a hidden column.
    int addColumn(const QString& name, const QString& caption, int widthChars,
                  Qt::Alignment alignment = Qt::AlignLeft);
    int columnCount() const;
    int columnIndex(const QString& name) const; // -1 when absent
    QString columnName(int column) const;
    void setColumnHidden(const QString& name, bool hidden);
    bool isColumnHidden(const QString& name) const;
    void setColumnWidthChars(const QString& name, int widthChars);
    int columnWidthPixels(const QString& name) const;
    // The column's present width as a number of characters (the inverse of the width it was
    // given in characters); 0 for a hidden or unknown column.
    int columnWidthChars(const QString& name) const;
    void removeColumns();

    // Rows -----------------------------------------------------------------------------------
    int addRow(); // returns the new row
    // Appends `count` empty rows with one notice to the views; returns the first of them.
    int addRows(int count);
    // Adds a row from (column name, text) pairs; unknown names are ignored.
    int addRow(const std::vector<std::pair<QString, QString>>& values);
    void removeRow(int row);
    void clear(); // all rows
    int rowCount() const;
    void setText(int row, const QString& column, const QString& text); // shown as plain text
    QString text(int row, const QString& column) const;
    int findRow(const QString& column, const QString& text) const; // first row, or -1

    // Check boxes in the first column: rows added while they are on get one, unticked; the
    // user ticks them with the mouse or the space bar.
    void setCheckBoxes(bool on);
    bool checkBoxes() const { return checkBoxes_; }
    void setChecked(int row, bool checked);
    bool isChecked(int row) const;

    // Row images from an image list (1-based picture numbers; 0 none).
    void setImageList(const ImageList* images);
    void setImage(int row, int picture);
    int image(int row) const;

    // View -----------------------------------------------------------------------------------
    void setView(View view);
    View view() const { return view_; }
    void setIconSize(QSize size);
    void setFullRowSelect(bool on);
    void setMultiSelect(bool on);
    bool multiSelect() const;

    // Selection --------------------------------------------------------------------------------
    int selectedCount() const;
    // The first selected row after `after` (-1 searches from the start); -1 when none.
    int nextSelected(int after = -1) const;
    std::vector<int> selectedRows() const;
    void selectRow(int row, bool addToSelection = false);
    void deselectRow(int row);
    void clearSelection();
    int currentRow() const;

    // Sorting ----------------------------------------------------------------------------------
    void enableSort(SortRoutine routine);
    void sortByColumn(const QString& column, bool ascending); // enables a text routine and sorts
    void sort();                                              // with the routine last enabled
    bool hasSortRoutine() const { return static_cast<bool>(sortRoutine_); }

    // Context menu: shown at the mouse for a right click; its commands go to `target` (the
    // list's window when none is given).
    void setContextMenu(Menu* menu, QObject* target = nullptr);
    Menu* contextMenu() const { return contextMenu_; }
    // Opens the context menu as a right click at a point of the list would.
    virtual void openContextMenu(const QPoint& localPos);

    QTreeView* reportView() const { return report_; }
    QListView* iconView() const { return icons_; }
    QStandardItemModel* model() const { return model_; }

    // Used by the sort; not for callers.
    int compareRows(int a, int b) const;

signals:
    // A row's selected state is about to change; selectedCount() still gives the old count.
    void itemChanging(int row);
    // A row's selected state changed.
    void itemChanged(int row);
    void columnClicked(const QString& column);
    void rowDoubleClicked(int row);

private:
    int fontAverageCharWidth() const;
    int pixelsForChars(int column, int chars) const;
    QStandardItemModel* model_;
    QItemSelectionModel* selection_;
    QTreeView* report_;
    QListView* icons_;
    QStackedLayout* stack_;
    std::vector<QString> columnNames_;
    std::vector<int> columnWidthsChars_;
    const ImageList* images_ = nullptr;
    bool checkBoxes_ = false;
    View view_ = View::Report;
    SortRoutine sortRoutine_;
    Menu* contextMenu_ = nullptr;
    QObject* menuTarget_ = nullptr;
};

} // namespace tp::window
