#pragma once
// The words every window uses when a change did not land: what was not saved, why, and what the
// user can do about it. The cause comes from the driver's error kinds (data::WriteFailure).
#include <QString>

#include "data/officeserver.h"
#include "data/writefailure.h"
#include "platform/system/profile.h"
#include "platform/window/tabletext.h"

class QWidget;

namespace tp {

// Why, and what to do: the disk is full; another workstation or program holds the table (try
// again in a moment); the index needs a re-index (what runs it, who may); the account lacks the
// right to write (which account, which path); a read-only folder; else the driver's words.
QString writeCauseText(const data::WriteFailure& failure);
// The same without what to do about it: for a change that must not be made again (a status that
// changed, whose history row is what is missing).
QString writeCauseReason(const data::WriteFailure& failure);

// A table that could not be opened because another program held it alone (a re-index, a purge,
// another program's exclusive use) past the wait: "<file> is being re-indexed or used alone by
// another program; try again when it is done." (`path`: the table's file). Never "could not be
// found": the table is there, and the next step opens it again.
QString heldAloneText(const std::string& path);
// Whether `table` is open; when it is not because another program held it alone past the wait, an
// error box over `owner` says so (any other cause was told by the opening itself). A step that
// needs the table goes on only then.
bool tableAtHand(QWidget* owner, const table::DBSERVER& table);
// The same, opening it again first when its opening was refused (DBSERVER::openAgain).
bool openedOrTold(QWidget* owner, table::DBSERVER& table);
// data::openedTable for a window whose edits hold the table's text: once the table is open (made,
// or opened again after a refused opening), the edits take its code page.
template <class Server> Server* openedTableFor(QWidget* window, std::unique_ptr<Server>& table) {
    const bool wasOpen = table && table->isOpen();
    data::openedTable(table);
    if (!wasOpen && table->isOpen()) window::useTableCodePage(window, table::codePageOf(*table));
    return table.get();
}

// Its two halves: the reason (without a stop) and the advice.
QString heldAloneReason(const std::string& path);
QString heldAloneAdvice();

// Why a settings file (the ini) could not be written, from the step that refused and its error
// number: the folder not writable (its work or lock file cannot be made), the disk full, the
// file locked by another workstation past the wait, the file write-protected.
QString settingsWriteCauseText(const std::string& path, const sys::ProfileFailure& failure);

// A window's own words for a step that did not happen (a refused lock: "Unable to lock
// record..."), then the cause on its own line; the words alone when there is none.
QString textWithCause(const QString& words, const data::WriteFailure& failure);

// "<what> was not saved." and the cause, for an error box.
QString notSavedText(const QString& what, const data::WriteFailure& failure);

// The one box of a change that did not land (shown with no lock held).
void tellNotSaved(QWidget* owner, const QString& what, const data::WriteFailure& failure);

// The words of a change that landed, but whose flush the file server refused (`failure`: its
// file and the driver's words): it is in the file and is not to be made again, and the file
// server is for the administrator to look at. No "try again": that would make it twice.
QString unflushedText(const data::WriteFailure& failure);

} // namespace tp
