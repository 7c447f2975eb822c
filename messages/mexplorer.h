#pragma once
// The message explorer: one employee's phone messages, "New Messages" and (for one's own)
// "Saved Messages" in a tree beside a list of the folder's messages. Reads a message in the
// message form, deletes one, and shows the table anew every two minutes.
#include <array>
#include <memory>
#include <string>

#include "data/tables.h"
#include "frame/session.h"
#include "platform/window/images.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/splitwindow.h"
#include "platform/window/treeview.h"

namespace tp {
class ListReader;
class REBAR;
class MESSAGELISTVIEWMENU;
} // namespace tp

namespace tp::messages {

// Whether the next click on a column header sorts ascending: date, time, caller, company.
// Shared by every explorer for the whole program run.
std::array<bool, 4>& MessageSortToggles();

class MEXPLORERTREEVIEW : public window::TreeView {
    Q_OBJECT
public:
    using TreeView::TreeView;
};

class MEXPLORERLISTVIEW : public window::ListView {
    Q_OBJECT
public:
    using ListView::ListView;

    // Each compares the same cell of two rows: -1 when the first goes first, 1 when it goes
    // after, 0 when equal.
    static int SORTBYDATEASCENDING(const ListView& list, int a, int b);
    static int SORTBYDATEDESCENDING(const ListView& list, int a, int b);
    static int SORTBYTIMEASCENDING(const ListView& list, int a, int b);
    static int SORTBYTIMEDESCENDING(const ListView& list, int a, int b);
    static int SORTBYFROMASCENDING(const ListView& list, int a, int b);
    static int SORTBYFROMDESCENDING(const ListView& list, int a, int b);
    static int SORTBYCOMPANYASCENDING(const ListView& list, int a, int b);
    static int SORTBYCOMPANYDESCENDING(const ListView& list, int a, int b);
};

class MEXPLORER : public window::ExplorerWindow, public window::MenuCommandHandler {
    Q_OBJECT
public:
    // `employeeId` empty: the logged-in user's messages, those of the user as their row is when
    // the window reads them (the first reading step checks it, and every refresh, read and delete
    // again); `viewerId`: the signed-in user as the maker checked them, empty: none. Who may open
    // another employee's messages is the maker's to decide (windows.cpp).
    MEXPLORER(QWidget* owner, const std::string& employeeId = {}, const std::string& viewerId = {});
    ~MEXPLORER() override;

    const std::string& CURRENTEMPID() const { return currentEmpId_; }
    const std::string& CURRENTEMPNAME() const { return currentEmpName_; }
    const std::string& SIGNEDBY() const { return signedBy_; }
    const std::string& CURRENTVIEW() const { return currentView_; }
    MEXPLORERLISTVIEW* list() const { return list_; }
    MEXPLORERTREEVIEW* tree() const { return tree_; }
    REBAR* rebar() const { return rebar_; }
    data::MESSAGESERVER* messageServer() const { return messages_.get(); }

    // Whether the window shows the signed-in user's own messages.
    bool ownMessages() const { return own_; }

    // The messages of `view` ("UNREAD", "READ"); while the explorer still opens, the reading
    // starts again for that view.
    void BUILDLISTVIEWITEMS(const std::string& view);
    // The employee's name, the message table or the list are still being read.
    bool filling() const;
    void DELETELISTVIEWITEMS();
    void TREEVIEWSELECTIONCHANGED(const QString& itemName);
    void LISTVIEWCOLUMNCLICK(const QString& column);

    bool menuCommand(const window::MenuCommand& command) override;

public slots:
    void REFRESH();
    void MESSAGEREAD();
    void MESSAGEDELETE();

protected:
    void windowTimer(int id) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void INITDATA();
    void BUILDLISTVIEWCOLUMNS();
    void CREATEREBAR();
    // The opening size and place: every column shown, over the owner, wholly on its screen.
    void placeOnScreen();
    // The record number of the selected row; 0 when none is selected or the row has none.
    long selectedRecord(bool* selected) const;
    // Goes to the record; true when it still holds a message of this explorer's employee.
    bool toMessage(long recno);
    void closeTable();
    // Reads (with `name`, the employee's name first, then) the messages of the current view, in
    // steps from the event loop (with `soon`, the first step too); the message table opens in
    // its own step when not yet open.
    void readTables(bool name, bool soon = false, bool tell = true);
    // Whether a table the list needs could not be opened (the reading opens it again).
    bool tablesNotOpen() const;
    // Adds the message the table stands on to the list.
    void addMessageRow();
    // The user of the own messages as their row is now, checked on the window's employee table:
    // Same when the list's id is still theirs (or the window shows another employee's
    // messages); Changed when it is theirs no more and the window now holds the user's id as it
    // is now (the list not yet read again); Lost when the user cannot be told apart (with `tell`,
    // after the box) or their row cannot be read, and the list is emptied.
    UserNow followUser(bool tell);
    // Whether the list's entries are still the user's own (always for another's messages); else
    // says so and reads the list again under the user's id as it is now (or, for a user who
    // cannot be told apart, after its box, empties it).
    bool listStillTheUsers();
    // REFRESH, telling a user who cannot be told apart (`tell`) or not (the timer's).
    void refreshList(bool tell);
    // Takes the user as the check found them; false when nobody may be shown.
    bool takeUser(const SignedInUser& me);

    bool own_ = false;
    QPointer<QWidget> owner_;
    MEXPLORERTREEVIEW* tree_;
    MEXPLORERLISTVIEW* list_;
    std::unique_ptr<data::MESSAGESERVER> messages_;
    // The employee table the own messages' user is checked on, kept open with the window.
    std::unique_ptr<data::EMPSERVER> employees_;
    std::string currentEmpId_;
    std::string currentEmpName_;
    std::string signedBy_;
    std::string currentView_ = "UNREAD";
    window::ListView::SortRoutine comparison_;
    window::ImageList treeImages_;
    window::ImageList listImages_;
    REBAR* rebar_ = nullptr;
    MESSAGELISTVIEWMENU* contextMenu_ = nullptr;
    std::unique_ptr<ListReader> lists_;
};

} // namespace tp::messages
