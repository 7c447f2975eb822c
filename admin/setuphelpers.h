#pragma once
// Small pieces the administrator's windows share: table text at the window edge, the
// security check every set-up window makes itself, and keeping a table's order and row.
#include <QString>

#include <string>

#include "platform/table/dbserver.h"

class QWidget;

namespace tp::admin {

// Edit text (Unicode) as table text, and stored text (trailing blanks dropped) for an edit.
std::string tableText(const QString& text);
QString shownText(const std::string& field);

// True when the logged-in user may use the administrator's windows (level "1"; an empty
// level counts as "1").
bool isSuperUser();
// What a window says when it refuses a user below that level.
QString notAllowedText();

// The help file the set-up windows name.
inline const QString HelpFile = QStringLiteral("TALLYPORT.HLP");

// The texts of a refused row lock.
QString lockToUpdateText();

// Notes a table's order and row and goes back to them when the step is done.
class PositionKeeper {
public:
    explicit PositionKeeper(table::DBSERVER& table) : table_(table), order_(table.INDEXORD()), recno_(table.RECNO()) {}
    ~PositionKeeper() {
        table_.SETORDER(order_);
        table_.GOTO(recno_);
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    table::DBSERVER& table_;
    int order_;
    long recno_;
};

} // namespace tp::admin
