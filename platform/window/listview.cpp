/*
 * Builds the list on one QStandardItemModel shown by two views, a QTreeView for report view and a
 * QListView for icon view, stacked so that one shows at a time. Both views share one selection
 * model, so the selection survives a view switch. Columns are kept by name in columnNames_, beside
 * their widths in characters, and each public call finds its column by that name first. Rows are
 * added with a RowItem as their first cell, whose comparison lets a model sort call the enabled
 * SortRoutine. Selection requests pass through NotifyingSelectionModel, which sends itemChanging
 * and itemChanged around them.
 */
#include "platform/window/listview.h"

#include "platform/runtime/collation.h"
#include "platform/window/errors.h"
#include "platform/window/menu.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include <set>

namespace tp::window {

namespace {

constexpr int SortKeyRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;

// The first cell of a row: sorting the model compares rows through the list's routine.
class RowItem : public QStandardItem {
public:
    explicit RowItem(const ListView* list) : list_(list) {}
    // Compares by current row numbers, so the routine sees the rows as they stand in the model;
    // with no routine every pair ties.
    bool operator<(const QStandardItem& other) const override {
        return list_->compareRows(index().row(), other.index().row()) < 0;
    }
    // A copy keeps its list, so it still compares through the same routine.
    QStandardItem* clone() const override { return new RowItem(list_); }

private:
    const ListView* list_;
};

// Announces each row whose selected state a request is about to change, and again after.
class NotifyingSelectionModel : public QItemSelectionModel {
public:
    NotifyingSelectionModel(QAbstractItemModel* model, ListView* list)
        : QItemSelectionModel(model), list_(list) {}

    using QItemSelectionModel::select;
    void select(const QModelIndex& index, SelectionFlags command) override {
        select(QItemSelection(index, index), command);
    }
    // Works out which rows will change state before the request is applied: before holds the rows
    // selected now, named the rows the request covers, and after the predicted result. Example:
    // with row 2 selected, a Clear|Select on row 5 gives after {5}, so rows 2 and 5 are announced.
    void select(const QItemSelection& selection, SelectionFlags command) override {
        const std::set<int> before = rows(selectedIndexes());
        std::set<int> named;
        for (const QItemSelectionRange& range : selection)
            for (int r = range.top(); r <= range.bottom(); ++r)
                named.insert(r);
        std::set<int> after = before;
        if (command & Clear) after.clear();
        for (int r : named) {
            // Select wins over Deselect and Toggle when a command carries several of them, and
            // Toggle flips against the state before the request.
            if (command & Select)
                after.insert(r);
            else if (command & Deselect)
                after.erase(r);
            else if (command & Toggle) {
                if (before.count(r))
                    after.erase(r);
                else
                    after.insert(r);
            }
        }
        std::vector<int> changing;
        for (int r : before)
            if (!after.count(r)) changing.push_back(r);
        for (int r : after)
            if (!before.count(r)) changing.push_back(r);
        // itemChanging goes out while the old selection still holds, so handlers reading
        // selectedCount() see the old count.
        for (int r : changing)
            guarded([&] { emit list_->itemChanging(r); });
        QItemSelectionModel::select(selection, command);
        const std::set<int> now = rows(selectedIndexes());
        // After the base class applies the request, itemChanged is sent only for predicted rows
        // whose state really changed.
        for (int r : changing)
            if (now.count(r) != before.count(r)) guarded([&] { emit list_->itemChanged(r); });
    }

private:
    // A selected row yields one index per column, and the set keeps each row once.
    static std::set<int> rows(const QModelIndexList& list) {
        std::set<int> out;
        for (const QModelIndex& i : list)
            out.insert(i.row());
        return out;
    }
    ListView* list_;
};

} // namespace

ListView::ListView(QWidget* parent)
    : QWidget(parent), model_(new QStandardItemModel(this)), report_(new QTreeView(this)),
      icons_(new QListView(this)), stack_(new QStackedLayout(this)) {
    model_->setSortRole(SortKeyRole);
    // With one selection model for both views, switching view keeps the selection, and requests
    // from either view go through the notifying select.
    selection_ = new NotifyingSelectionModel(model_, this);
    report_->setModel(model_);
    report_->setSelectionModel(selection_);
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setUniformRowHeights(true);
    report_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    report_->setSelectionBehavior(QAbstractItemView::SelectRows);
    report_->setAllColumnsShowFocus(true);
    report_->header()->setSectionsClickable(true);
    report_->header()->setStretchLastSection(false);
    icons_->setModel(model_);
    icons_->setSelectionModel(selection_);
    icons_->setViewMode(QListView::IconMode);
    icons_->setSelectionBehavior(QAbstractItemView::SelectRows);
    icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setIconSize(QSize(32, 32));
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(report_);
    stack_->addWidget(icons_);
    // Both views start in single selection.
    setMultiSelect(false);

    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        // The request position is in the viewport's coordinates; it is mapped into the list's own,
        // so openContextMenu gets the same kind of point a caller would pass.
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint& pos) { openContextMenu(v->viewport()->mapTo(this, pos)); });
        connect(v, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { guarded([&] { emit rowDoubleClicked(index.row()); }); });
    }
    // Header clicks report the column's name, not its index.
    connect(report_->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { guarded([&] { emit columnClicked(columnName(section)); }); });
}

ListView::~ListView() = default;

int ListView::fontAverageCharWidth() const {
    const QFontMetrics fm(report_->font());
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Rounds the mean advance of the 52 letters to the nearest pixel: an alphabet 338 pixels wide
    // gives (338 + 26) / 52 = 7.
    return (fm.horizontalAdvance(alphabet) + 26) / 52;
}

// A width in characters makes room for that many average characters, the cell's margins and,
// in the first column, the row's picture: otherwise short texts such as "01:30 PM" or a name
// beside its icon end in an ellipsis at the width they were given.
int ListView::pixelsForChars(int column, int chars) const {
    constexpr int Margins = 12;
    // With a 7-pixel average, 10 characters take 82 pixels, or 98 in the first column beside
    // 16-pixel pictures.
    int pixels = chars * fontAverageCharWidth() + Margins;
    if (column == 0 && images_) pixels += report_->iconSize().width();
    return pixels;
}

int ListView::columnWidthChars(const QString& name) const {
    const int c = columnIndex(name);
    if (c < 0 || report_->isColumnHidden(c)) return 0;
    // Takes away the margins and the picture room, then rounds to whole characters: 98 pixels in
    // the first column with 16-pixel pictures leaves 70, and (70 + 3) / 7 gives 10. The result is
    // at least 1.
    const int room = report_->columnWidth(c) - pixelsForChars(c, 0);
    const int average = std::max(1, fontAverageCharWidth());
    return std::max(1, (room + average / 2) / average);
}

int ListView::addColumn(const QString& name, const QString& caption, int widthChars,
                        Qt::Alignment alignment) {
    const int column = columnCount();
    columnNames_.push_back(name);
    columnWidthsChars_.push_back(widthChars);
    model_->setColumnCount(column + 1);
    auto* header = new QStandardItem(caption);
    header->setTextAlignment(alignment | Qt::AlignVCenter);
    model_->setHorizontalHeaderItem(column, header);
    // Rows already present get an empty cell in the new column.
    for (int r = 0; r < rowCount(); ++r)
        model_->setItem(r, column, new QStandardItem());
    // A width of 0 or less hides the column, but its name stays, so its cells can still be written
    // and read.
    if (widthChars <= 0)
        report_->setColumnHidden(column, true);
    else
        report_->setColumnWidth(column, pixelsForChars(column, widthChars));
    return column;
}

int ListView::columnCount() const {
    return static_cast<int>(columnNames_.size());
}

int ListView::columnIndex(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i)
        if (columnNames_[static_cast<size_t>(i)].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString ListView::columnName(int column) const {
    return column >= 0 && column < columnCount() ? columnNames_[static_cast<size_t>(column)] : QString();
}

void ListView::setColumnHidden(const QString& name, bool hidden) {
    const int c = columnIndex(name);
    if (c >= 0) report_->setColumnHidden(c, hidden);
}

bool ListView::isColumnHidden(const QString& name) const {
    const int c = columnIndex(name);
    return c >= 0 && report_->isColumnHidden(c);
}

void ListView::setColumnWidthChars(const QString& name, int widthChars) {
    const int c = columnIndex(name);
    if (c < 0) return;
    columnWidthsChars_[static_cast<size_t>(c)] = widthChars;
    report_->setColumnHidden(c, widthChars <= 0);
    if (widthChars > 0) report_->setColumnWidth(c, pixelsForChars(c, widthChars));
}

int ListView::columnWidthPixels(const QString& name) const {
    const int c = columnIndex(name);
    return c < 0 || report_->isColumnHidden(c) ? 0 : report_->columnWidth(c);
}

void ListView::removeColumns() {
    // Rows go first, so no row is left holding cells of dropped columns.
    clear();
    model_->setColumnCount(0);
    columnNames_.clear();
    columnWidthsChars_.clear();
}

int ListView::addRow() {
    QList<QStandardItem*> items;
    // With no columns the row still gets one cell, its RowItem.
    for (int c = 0; c < std::max(1, columnCount()); ++c) {
        QStandardItem* item = c == 0 ? new RowItem(this) : new QStandardItem();
        item->setEditable(false);
        // Only rows added while check boxes are on get a box.
        if (c == 0 && checkBoxes_) {
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
        }
        items.append(item);
    }
    model_->appendRow(items);
    return model_->rowCount() - 1;
}

int ListView::addRows(int count) {
    const int first = rowCount();
    if (count <= 0) return first;
    model_->insertRows(first, count);
    // The views know of the rows; the cells of an empty row are nobody's news.
    const QSignalBlocker quiet(model_);
    const int columns = std::max(1, columnCount());
    for (int r = first; r < first + count; ++r) {
        for (int c = 0; c < columns; ++c) {
            // As in addRow, the first cell is a RowItem so these rows sort too; check boxes are
            // not set here.
            QStandardItem* item = c == 0 ? new RowItem(this) : new QStandardItem();
            item->setEditable(false);
            model_->setItem(r, c, item);
        }
    }
    return first;
}

int ListView::addRow(const std::vector<std::pair<QString, QString>>& values) {
    const int row = addRow();
    for (const auto& [column, text] : values)
        setText(row, column, text);
    return row;
}

void ListView::removeRow(int row) {
    if (row >= 0 && row < rowCount()) model_->removeRow(row);
}

void ListView::clear() {
    model_->removeRows(0, model_->rowCount());
}

int ListView::rowCount() const {
    return model_->rowCount();
}

void ListView::setText(int row, const QString& column, const QString& text) {
    const int c = columnIndex(column);
    if (c < 0 || row < 0 || row >= rowCount()) return;
    QStandardItem* item = model_->item(row, c);
    item->setText(text);
    // Cells after the first take their column's header alignment, while the first keeps the
    // default.
    if (c > 0) item->setTextAlignment(model_->horizontalHeaderItem(c)->textAlignment());
}

QString ListView::text(int row, const QString& column) const {
    const int c = columnIndex(column);
    if (c < 0 || row < 0 || row >= rowCount()) return QString();
    return model_->item(row, c)->text();
}

int ListView::findRow(const QString& column, const QString& text) const {
    const int c = columnIndex(column);
    if (c < 0) return -1;
    for (int r = 0; r < rowCount(); ++r)
        if (model_->item(r, c)->text() == text) return r;
    return -1;
}

void ListView::setCheckBoxes(bool on) {
    checkBoxes_ = on;
    for (int r = 0; r < rowCount(); ++r) {
        QStandardItem* item = model_->item(r, 0);
        item->setCheckable(on);
        // Clearing the check-state data removes the box itself, and turning boxes on unticks every
        // row.
        item->setData(on ? QVariant(Qt::Unchecked) : QVariant(), Qt::CheckStateRole);
    }
}

void ListView::setChecked(int row, bool checked) {
    if (!checkBoxes_ || row < 0 || row >= rowCount()) return;
    model_->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool ListView::isChecked(int row) const {
    return checkBoxes_ && row >= 0 && row < rowCount() && model_->item(row, 0)->checkState() == Qt::Checked;
}

void ListView::setImageList(const ImageList* images) {
    images_ = images;
    if (images) report_->setIconSize(images->size());
    // The first column makes room for the pictures.
    if (columnCount() > 0 && columnWidthsChars_[0] > 0 && !report_->isColumnHidden(0))
        report_->setColumnWidth(0, pixelsForChars(0, columnWidthsChars_[0]));
}

void ListView::setImage(int row, int picture) {
    if (row < 0 || row >= rowCount()) return;
    QStandardItem* item = model_->item(row, 0);
    // The picture number is stored apart from the icon, so image() returns it even with no list;
    // the icon is looked up here, from the list set at the time.
    item->setData(picture, ImageRole);
    item->setIcon(images_ ? images_->icon(picture) : QIcon());
}

int ListView::image(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return model_->item(row, 0)->data(ImageRole).toInt();
}

void ListView::setView(View view) {
    view_ = view;
    stack_->setCurrentWidget(view == View::Icon ? static_cast<QWidget*>(icons_) : report_);
}

void ListView::setIconSize(QSize size) {
    report_->setIconSize(size);
    icons_->setIconSize(size);
}

void ListView::setFullRowSelect(bool on) {
    report_->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void ListView::setMultiSelect(bool on) {
    const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    report_->setSelectionMode(mode);
    icons_->setSelectionMode(mode);
}

bool ListView::multiSelect() const {
    // setMultiSelect gives both views the same mode, so the report view's mode stands for both.
    return report_->selectionMode() == QAbstractItemView::ExtendedSelection;
}

std::vector<int> ListView::selectedRows() const {
    std::set<int> rows;
    for (const QModelIndex& i : selection_->selectedIndexes())
        rows.insert(i.row());
    // The set sorts the rows and drops duplicates, since a row appears once per selected column.
    return std::vector<int>(rows.begin(), rows.end());
}

int ListView::selectedCount() const {
    return static_cast<int>(selectedRows().size());
}

int ListView::nextSelected(int after) const {
    // Rows come in ascending order, so the first one past `after` is the next.
    for (int r : selectedRows())
        if (r > after) return r;
    return -1;
}

void ListView::selectRow(int row, bool addToSelection) {
    if (row < 0 || row >= rowCount()) return;
    const QModelIndex index = model_->index(row, 0);
    auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // When not adding, or in single selection, the request clears the other rows first.
    if (!addToSelection || !multiSelect()) flags |= QItemSelectionModel::Clear;
    // Moves the current row without changing the selection; the select that follows then goes
    // through the notifying model.
    selection_->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selection_->select(index, flags);
}

void ListView::deselectRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    selection_->select(model_->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void ListView::clearSelection() {
    // An empty selection with Clear announces every row that was selected until now.
    selection_->select(QItemSelection(), QItemSelectionModel::Clear);
}

int ListView::currentRow() const {
    const QModelIndex i = selection_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void ListView::enableSort(SortRoutine routine) {
    sortRoutine_ = std::move(routine);
}

void ListView::sortByColumn(const QString& column, bool ascending) {
    enableSort([column, ascending](const ListView& list, int a, int b) {
        // Compares the two rows' texts through the runtime's collation; negating the result
        // reverses the order.
        const int c = tp::collate(list.text(a, column).toStdString(), list.text(b, column).toStdString());
        return ascending ? c : -c;
    });
    sort();
}

void ListView::sort() {
    if (!sortRoutine_ || rowCount() < 2) return;
    // Rows are compared through RowItem::operator< on the first column, which calls compareRows;
    // fewer than two rows need no sort.
    model_->sort(0, Qt::AscendingOrder);
}

int ListView::compareRows(int a, int b) const {
    return sortRoutine_ ? sortRoutine_(*this, a, b) : 0;
}

void ListView::setContextMenu(Menu* menu, QObject* target) {
    contextMenu_ = menu;
    menuTarget_ = target;
}

void ListView::openContextMenu(const QPoint& localPos) {
    if (!contextMenu_) return;
    // With no target the commands go to the list's top-level window, and the point is turned into
    // screen coordinates for the popup.
    contextMenu_->popup(menuTarget_ ? menuTarget_ : static_cast<QObject*>(window()), mapToGlobal(localPos));
}

} // namespace tp::window
