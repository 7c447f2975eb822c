#include "board/emplistview.h"

#include <QFontMetrics>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

#include "platform/runtime/collation.h"

namespace tp::board {

namespace {

int compareTexts(const tp::window::ListView& list, int a, int b, const QString& column, bool ascending) {
    const int order = collate(EMPLISTVIEW::sortText(list, a, column).toStdString(),
                              EMPLISTVIEW::sortText(list, b, column).toStdString());
    return ascending ? order : -order;
}

} // namespace

EMPLISTVIEW::EMPLISTVIEW(QWidget* parent) : tp::window::ListView(parent) {}

QString EMPLISTVIEW::sortText(const ListView& list, int row, const QString& column) {
    const QStandardItem* item = list.model()->item(row, list.columnIndex(column));
    const QVariant key = item ? item->data(SortTextRole) : QVariant();
    return key.isValid() ? key.toString() : list.text(row, column);
}

#define TP_SORT_ROUTINES(NAME, COLUMN)                                                                       \
    int EMPLISTVIEW::SORTBY##NAME##ASCENDING(const ListView& list, int a, int b) {                           \
        return compareTexts(list, a, b, QStringLiteral(COLUMN), true);                                       \
    }                                                                                                        \
    int EMPLISTVIEW::SORTBY##NAME##DESCENDING(const ListView& list, int a, int b) {                          \
        return compareTexts(list, a, b, QStringLiteral(COLUMN), false);                                      \
    }

TP_SORT_ROUTINES(NAME, "NAME")
TP_SORT_ROUTINES(PHONE, "PHONE")
TP_SORT_ROUTINES(STATUS, "_STATUS")
TP_SORT_ROUTINES(TIME, "RETURNTIME")
TP_SORT_ROUTINES(UPDATED, "UPDATED")

#undef TP_SORT_ROUTINES

void EMPLISTVIEW::openContextMenu(const QPoint& localPos) {
    emit contextMenuAboutToOpen();
    tp::window::ListView::openContextMenu(localPos);
}

} // namespace tp::board
