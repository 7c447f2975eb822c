#pragma once
// The scheduled-changes browser "Future Status: Scheduled In/Out Changes": one employee's
// future status changes from the calendar table, in date and time order, beside a side pane
// with the employee's name, a month calendar and a note on the outside scheduler that applies
// the entries. Adds, edits and deletes entries; adding and editing go through the entry dialog,
// which works on this window's own calendar table.
//
// Who may open another employee's calendar is the maker's to decide (windows.cpp).
#include <QPointer>

#include <memory>
#include <string>

#include "data/tables.h"
#include "frame/session.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/splitwindow.h"

class QLabel;

namespace tp {
class ListReader;
class REBAR;
class MENUSCHEDULER;
} // namespace tp

namespace tp::calendar {

// The side pane: built from "wndSchedulerDetail".
class WNDSCHEDULERDETAIL : public window::DialogWindow {
    Q_OBJECT
public:
    explicit WNDSCHEDULERDETAIL(QWidget* owner);
    void SETNAME(const QString& text);
    QLabel* TXTEMPLOYEENAME() const;
};

class SCHEDLISTVIEW : public window::ListView {
    Q_OBJECT
public:
    using ListView::ListView;
};

class SCHEDULERBROWSER : public window::SplitWindow, public window::MenuCommandHandler {
    Q_OBJECT
public:
    // The side pane's width in pixels, kept whenever the window's size changes.
    static constexpr int DetailPaneWidth = 212;

    // `employeeId` empty: the logged-in user's calendar, that of the user as their row is when the
    // window reads it (the first reading step checks it, and every refresh and change again).
    explicit SCHEDULERBROWSER(QWidget* owner, const std::string& employeeId = {});
    ~SCHEDULERBROWSER() override;

    const std::string& THISNAMEID() const { return thisNameId_; }
    bool ISVIEWED() const { return isViewed_; }
    // The window's own open calendar table, in order NAME_ID; the entry dialog works on it.
    data::CALENDAR& ODBCALENDAR() { return *calendar_; }
    WNDSCHEDULERDETAIL* OSCHEDULERDETAIL() const { return detail_; }
    SCHEDLISTVIEW* OLV() const { return list_; }
    REBAR* rebar() const { return rebar_; }
    MENUSCHEDULER* contextMenu() const { return contextMenu_; }

    // The employee's entries; while the browser still opens, the reading starts again.
    // Whether a table the list needs is not open (not yet made, or another program held it alone).
    bool tablesNotOpen() const;
    void BUILDLISTVIEWITEMS();
    // The employee's name, the calendar table or the entries are still being read.
    bool filling() const;
    bool menuCommand(const window::MenuCommand& command) override;

    static QString selectToEditText();
    static QString selectToDeleteText();
    static QString entryGoneText();
    // Whether the window shows the signed-in user's own calendar.
    bool ownCalendar() const { return own_; }

public slots:
    void REFRESH();
    void EVENT_ADD();
    void EVENT_EDIT();
    void EVENT_DELETE();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BUILDLISTVIEWHEADER();
    void CREATEREBAR();
    // The record number of the selected row; 0 when none is selected or the row has none.
    long selectedRecord(bool* selected) const;
    // Goes to the record; true when it still holds an entry of this browser's employee.
    bool toEntry(long recno);
    void closeTable();
    // Reads (with `name`, the employee's name first, then) the entries, in steps from the event
    // loop (with `soon`, the first step too); the calendar table opens in its own step when not
    // yet open.
    void readTables(bool name, bool soon = false);
    // Adds the entry the calendar table stands on to the list.
    void addEntryRow();
    // The user of the own calendar as their row is now, checked on the window's employee table
    // (with the box of a user who cannot be told apart): Same when the list's id is still theirs
    // (or the window shows another employee's calendar); Changed when it is theirs no more and
    // the window now holds the user's id as it is now (the list not yet read again); Lost when
    // the user cannot be told apart or their row cannot be read, and the list is emptied.
    UserNow followUser();
    // Takes the user as the check found them; false when nobody may be shown.
    bool takeUser(const SignedInUser& me);
    // Whether the list's entries are still the user's own (always for another's calendar); else
    // says so and reads the list again under the user's id as it is now (or, for a user who
    // cannot be told apart, after its box, empties it).
    bool listStillTheUsers();

    QPointer<QWidget> owner_;
    WNDSCHEDULERDETAIL* detail_ = nullptr;
    SCHEDLISTVIEW* list_ = nullptr;
    bool isViewed_ = false;
    std::string thisNameId_;
    bool own_ = false;
    std::unique_ptr<data::CALENDAR> calendar_;
    // The employee table the own calendar's user is checked on, kept open with the window.
    std::unique_ptr<data::EMPSERVER> employees_;
    REBAR* rebar_ = nullptr;
    MENUSCHEDULER* contextMenu_ = nullptr;
    std::unique_ptr<ListReader> lists_;
    bool nameUnread_ = true;
};

} // namespace tp::calendar
