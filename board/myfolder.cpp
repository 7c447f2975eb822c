// The watch list: its add dialog and the board's add and delete operations.
#include "board/myfolder.h"

#include <memory>

#include "board/empexplorer.h"
#include "board/remarks.h"
#include "data/employeeranges.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/orderkeeper.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/boardfinders.h"

namespace tp::board {

QString watchListLockedText(const data::WriteFailure& refused) {
    return lockToUpdateText(refused);
}

QString watchEntryGoneText() {
    return QStringLiteral(
        "This employee is no longer on your watch list: another workstation removed them, or your "
        "employee id was changed since the list was read.  Nothing was deleted; the list is read "
        "again.");
}

// ---- the add dialog ----

MYFOLDERWINDOW_::MYFOLDERWINDOW_(QWidget* owner) : DataDialog(owner, resources::MyFolderWindowDialog()) {
    CBEMPLOYEES()->setSortedByText(true);
}

window::ComboBox* MYFOLDERWINDOW_::CBEMPLOYEES() const {
    return control<window::ComboBox>(QStringLiteral("CBEMPLOYEES"));
}

void MYFOLDERWINDOW_::BUTTON_CANCEL() {
    endDialog(0);
}

MYFOLDERWINDOW::MYFOLDERWINDOW(EMPEXPLORER* owner)
    : MYFOLDERWINDOW_(owner), board_(owner), employees_(std::make_unique<ListReader>()) {
    readEmployees();
}

void MYFOLDERWINDOW::readEmployees() {
    window::ComboBox* list = CBEMPLOYEES();
    list->clear();
    ListSource source;
    source.open = [] {
        auto employees = std::make_unique<data::EMPSERVER>();
        employees->SETORDER(0);
        return employees;
    };
    source.list = list;
    auto listed = std::make_shared<data::EmployeesListed>();
    source.row = [list, listed](table::DBSERVER& table) {
        auto& employees = static_cast<data::EMPSERVER&>(table);
        // A row another program is still appending is nobody yet.
        if (!listed->take(employees)) return;
        list->addEntry(window::screenText(employees.NAME(), table::codePageOf(employees), Trim::Right),
                       QString::fromStdString(trim(employees.NAME_ID())));
        // The box takes its first entry as chosen: nobody is, until the user chooses.
        if (list->count() == 1) list->clearSelection();
    };
    std::vector<ListSource> sources;
    sources.push_back(std::move(source));
    employees_->read(std::move(sources));
}

MYFOLDERWINDOW::~MYFOLDERWINDOW() = default;

bool MYFOLDERWINDOW::filling() const {
    return employees_->reading();
}

void MYFOLDERWINDOW::closing() {
    employees_->stop();
}

void MYFOLDERWINDOW::BUTTON_ADD() {
    const QVariant chosen = CBEMPLOYEES()->value();
    if (board_ && chosen.isValid() && !chosen.toString().trimmed().isEmpty() &&
        !board_->addToWatchList(chosen.toString().trimmed().toStdString(), CBEMPLOYEES()->currentText())) {
        // Not the employee listed any more: the list as it is now, to pick again.
        readEmployees();
        return;
    }
    endDialog(1);
}

// ---- the board's operations ----

void EMPEXPLORER::MYFOLDER_ADDEMPLOYEEWINDOW() {
    MYFOLDERWINDOW dialog(this);
    dialog.SHOW();
}

EMPEXPLORER& EMPEXPLORER::MYFOLDER_ADDEMPLOYEE(const std::string& nameId) {
    addToWatchList(nameId, {});
    return *this;
}

bool EMPEXPLORER::addToWatchList(const std::string& nameId, const QString& shownName) {
    if (!OMYFOLDER || !OEMPSERVER) return true;
    // The list is the user's own: written under their id only while it is still theirs.
    const std::string me = signedInUserId(this, OEMPSERVER.get());
    if (me.empty()) return true;
    // The picked employee as listed: another program may have given the id to someone else, or
    // deleted them, since the list was read.
    PickedRow picked = PickedRow::Same;
    std::string refusal;
    {
        tp::table::OrderKeeper keep(*OEMPSERVER);
        picked = seekPickedRow(*OEMPSERVER, nameId, shownName, &refusal);
    }
    if (picked != PickedRow::Same) {
        NOTICE(this, pickedRowText(picked, refusal));
        return false;
    }
    const data::WriteFailure refused = data::appendOf(*OMYFOLDER);
    if (refused) {
        NOTICE(this, watchListLockedText(refused));
        return true;
    }
    OMYFOLDER->NAME_ID(me);
    OMYFOLDER->OTHER_ID(trim(nameId));
    const data::WriteFailure failure = data::commitOf(*OMYFOLDER);
    (void)OMYFOLDER->UNLOCK(); // the commit above wrote the row or said why not
    if (failure) {
        tellNotSaved(this, QStringLiteral("The watch-list entry"), failure);
        return true;
    }
    rebuildWatchList();
    return true;
}

void EMPEXPLORER::MYFOLDER_DELETEEMPLOYEE() {
    const QString name = tree()->selectedName().toUpper();
    if (!name.contains(QStringLiteral("MYFOLDERTREE_"))) {
        NOTICE(this,
               QStringLiteral("Please select an Employee in MyFolder before attempting to delete an employee "
                              "from you list."));
        return;
    }
    if (!OMYFOLDER) return;
    const std::string id =
        trim(name.mid(name.indexOf(QStringLiteral("MYFOLDERTREE_")) + 13, 4).toStdString());
    const std::string me = signedInUserId(this, OEMPSERVER.get());
    if (me.empty()) return;
    if (!tp::data::seekKeyedRow(*OMYFOLDER, "NAME_ID", {{"NAME_ID", me}, {"OTHER_ID", id}})) {
        NOTICE(this, watchEntryGoneText());
        rebuildWatchList();
        return;
    }
    if (OMYFOLDER->RLOCK()) {
        const data::WriteFailure failure = data::deleteOf(*OMYFOLDER);
        (void)OMYFOLDER->UNLOCK(); // the delete committed itself or said why not
        if (failure) tellNotSaved(this, QStringLiteral("The removal from My Folder"), failure);
    } else {
        NOTICE(this, watchListLockedText(data::lockRefusalOf(*OMYFOLDER)));
    }
    rebuildWatchList();
}

void EMPEXPLORER::rebuildWatchList() {
    tree()->remove(QStringLiteral("MYFOLDER_ROOT"));
    BUILDTREEMYWATCHLIST();
    tree()->expand(QStringLiteral("MYFOLDER_ROOT"));
    // The branch was taken out and put back: choosing it is a change of the tree's selection,
    // whose handler reads the watch list's rows anew (and writes the refresh time once they are in).
    const int asked = listRequests_;
    tree()->select(QStringLiteral("MYFOLDER_ROOT"));
    if (listRequests_ == asked) TREEVIEWSELECTIONCHANGED(QStringLiteral("MYFOLDER_ROOT"));
}

} // namespace tp::board
