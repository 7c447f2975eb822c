#pragma once
// The status board's list pane: six columns (name, status, expected return, phone, comments,
// time of the last change) and a hidden key column with each row's NAME_ID, the ten sort
// routines of the sortable columns, and a context menu chosen when it opens.
#include "platform/window/listview.h"

#include <array>

namespace tp::board {

class EMPLISTVIEW : public tp::window::ListView {
    Q_OBJECT
public:
    // The key column: the employee of a row, read back after any sort.
    static inline const QString KeyColumn = QStringLiteral("NAME_ID");
    // A cell's sort text where it differs from the text shown: the return and updated
    // columns sort by their 24-hour texts. A cell without it sorts by what it shows.
    static constexpr int SortTextRole = Qt::UserRole + 16;
    static QString sortText(const ListView& list, int row, const QString& column);

    explicit EMPLISTVIEW(QWidget* parent = nullptr);

    // Sort routines: each compares its column's sort texts in the program's collation order.
    static int SORTBYNAMEASCENDING(const ListView& list, int a, int b);
    static int SORTBYNAMEDESCENDING(const ListView& list, int a, int b);
    static int SORTBYPHONEASCENDING(const ListView& list, int a, int b);
    static int SORTBYPHONEDESCENDING(const ListView& list, int a, int b);
    static int SORTBYSTATUSASCENDING(const ListView& list, int a, int b);
    static int SORTBYSTATUSDESCENDING(const ListView& list, int a, int b);
    static int SORTBYTIMEASCENDING(const ListView& list, int a, int b);
    static int SORTBYTIMEDESCENDING(const ListView& list, int a, int b);
    static int SORTBYUPDATEDASCENDING(const ListView& list, int a, int b);
    static int SORTBYUPDATEDDESCENDING(const ListView& list, int a, int b);

    // Lets the window choose the menu first (by the rows selected at this moment).
    void openContextMenu(const QPoint& localPos) override;

signals:
    void contextMenuAboutToOpen();
};

} // namespace tp::board
