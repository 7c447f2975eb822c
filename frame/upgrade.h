#pragma once
// The table layout upgrade at start: the history, employee and message tables of older
// data folders are rebuilt in the current layout from the empty template tables that ship
// in the data folder, then every table is re-indexed.
#include <QString>

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tp {

namespace table {
class Table;
}
class OpenedTables;

// The three tables the upgrade looks after, in the order it looks at them.
enum class UpgradeTable { History, Employees, Messages };

// The heading of the error shown when a table of the data folder cannot be opened at start
// (then the cause).
QString dataFileErrorText();
// The notice shown before a table is rebuilt.
QString upgradeNotice(UpgradeTable table);
// The error shown when a rebuild cannot be done; nothing has changed then.
QString upgradeFailedText(UpgradeTable table, const std::string& reason);

// Rebuilds one outdated table from its template: the template's layout (never its rows)
// under a new name in the data folder, the old rows carried over (history and employees;
// rows marked deleted are not), then moved over the table. The old table (and the message
// table's memo file) are kept under backup names; the old index file is removed. The
// template is not changed. Empty on success; otherwise the reason, with the table as it was.
std::string rebuildFromTemplate(UpgradeTable table);

// Why the template of `table` cannot give the current layout (missing, unreadable, or of an
// old layout itself); empty when it can.
std::string templateProblem(UpgradeTable table);

// The name the old table file was kept under by the last rebuild of `table` in this process
// (empty when none).
std::string lastBackupName(UpgradeTable table);

// Whether an open table lacks the marks of the current layout of `table`.
bool lacksCurrentLayout(const table::Table& t, UpgradeTable table);

// Opens the table through its table class and tells whether it lacks the marks of its
// current layout; nullopt when it cannot be opened (such a table is never taken as old).
std::optional<bool> isOutdated(UpgradeTable table);

// At every start, before the login. Tests the three tables; rebuilds each outdated one
// after its notice; when anything was rebuilt, runs `reindex` with `owner`. False when the
// program must end (an error has been shown): a table could not be opened, or a rebuild
// failed. With `indexModeLog` (index mode, run by a scheduled job that nobody watches) no box
// is shown: each notice and error is written there as one line instead.
// `told`: the file names of tables whose failure the caller has already reported (index mode's
// check after its re-index): such a table's failure still ends the check, without a line.
bool CHECKDATATABLES(QWidget* owner, const std::function<void(QWidget* owner)>& reindex,
                     std::ostream* indexModeLog = nullptr, std::vector<std::string> told = {});

// CHECKDATATABLES in steps, for a caller that runs them from the event loop so that the
// windows paint in between: the data folder, then one table a step (each
// an opening, which on a slow file server takes a while), a rebuild with its notice in the
// step that found the table old, and the re-index after the last.
// With `opened`, each table found in the current layout stays open there for the steps after.
class DataTablesCheck {
public:
    DataTablesCheck(QWidget* owner, std::function<void(QWidget* owner)> reindex,
                    std::ostream* indexModeLog = nullptr, std::vector<std::string> told = {},
                    OpenedTables* opened = nullptr);
    // Does the next part; true once the check has ended.
    bool step();
    // Once it has ended: false when the program must end (an error has been shown).
    bool ready() const { return ready_; }

private:
    void notice(const QString& text);
    void error(const QString& text);
    // The end: the re-index when anything was rebuilt, then the verdict.
    bool end(bool ready);

    QWidget* owner_;
    std::function<void(QWidget*)> reindex_;
    std::ostream* log_;
    std::string folder_;
    std::vector<std::string> told_;
    OpenedTables* opened_;
    bool folderChecked_ = false;
    size_t next_ = 0;
    bool rebuilt_ = false;
    bool ended_ = false;
    bool ready_ = false;
};

} // namespace tp
