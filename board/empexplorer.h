#pragma once
// The status board: the main window's one explorer window of everybody's status. The tree on
// the left chooses what the list on the right shows (all employees, a department, a status or
// the user's watch list); a toolbar, two drop-down menus and the context menus send commands
// through one command table; a window timer rebuilds the list from the tables every few
// minutes, so that changes made on other workstations appear. The user's column widths, view
// and refresh rate are kept in the registry.
//
// On a slow file server two thousand employees take seconds to read: the board opens its
// tables and reads its tree and its list in steps from the event loop (ListReader), so that the
// program keeps answering meanwhile. A new list is gathered while the old one stays on view and
// is put in at once, with the selection (by employee id), the scroll position and the sort kept;
// the commands act on the rows on view.
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "board/boardrows.h"
#include "board/emplistview.h"
#include "board/statuschange.h"
#include "data/tables.h"
#include "frame/emptreeview.h"
#include "frame/listreader.h"
#include "frame/menus.h"
#include "frame/rebar.h"
#include "frame/tableopening.h"
#include "frame/windowmakers.h"
#include "platform/runtime/clock.h"
#include "platform/window/images.h"
#include "platform/window/splitwindow.h"

namespace tp::board {

// Whether the next click on each sortable column sorts ascending (NAME, _STATUS, RETURNTIME,
// PHONE, UPDATED); kept for the program's life, so a reopened board goes on from there.
std::array<bool, 5>& BoardSortAscending();

class EMPEXPLORER : public tp::window::ExplorerWindow,
                    public tp::window::MenuCommandHandler,
                    public tp::RefreshableWindow,
                    public tp::ChevronMenuOwner,
                    public tp::ToolbarMenuOwner,
                    public tp::ChevronSubmenuOwner {
    Q_OBJECT
public:
    static constexpr int BoardRefreshTimer = 1;
    static inline const QString RegistryKey = QStringLiteral("SOFTWARE\\TALLYPORT");
    static inline const QString HelpFile = QStringLiteral("TALLYPORT.HLP");

    // `owner` is the main window (MainWindowCalls): its status bar, OWIN and view commands.
    explicit EMPEXPLORER(QWidget* owner);
    ~EMPEXPLORER() override;

    EMPTREEVIEW* tree() const;
    EMPLISTVIEW* list() const;
    REBAR* rebar() const { return rebar_; }
    MenuResource* refreshMenu() const { return OMENUSTATUSBOARDREFRESH_.get(); }
    MenuResource* viewsMenu() const { return OMENUSTATUSBOARDVIEWS_.get(); }
    MenuResource* singleSelectionMenu() const { return singleMenu_.get(); }
    MenuResource* multipleSelectionMenu() const { return multipleMenu_.get(); }
    MenuResource* treeMenu() const { return treeMenu_.get(); }
    // The last popup shown for a drop-down button or the chevron.
    QMenu* lastPopup() const { return lastPopup_; }

    // ---- state the tree, the list build and the commands share ----
    // Which employees the list shows: all of them, a department's (CURRENTDEPT), those of one
    // in/out status (CURRENTSTATUS), or the user's watch list.
    enum class View { All, Department, Status, MyFolder };
    View CURRENTVIEW() const { return CURRENTVIEW_; }
    const std::string& CURRENTDEPT() const { return CURRENTDEPT_; }
    const std::string& CURRENTSTATUS() const { return CURRENTSTATUS_; }
    const std::string& EMPLOYEEDETECTIVEVIEW() const { return EMPLOYEEDETECTIVEVIEW_; }
    int REFRESHRATE() const { return REFRESHRATE_; }
    bool MULTIPLESELECTION() const { return MULTIPLESELECTION_; }
    // 1-based position of the row the employee commands act on (the current row when it is
    // selected, else the first selected row); 0 when no row is selected.
    int CURRENTEMPITEM() const;
    // That row's employee id; empty when there is none.
    std::string selectedEmployeeId() const;
    // That row's name as listed; empty when there is none.
    QString selectedEmployeeName() const;

    // The batch change's values (set by the batch dialog).
    std::string MSSTATUSCODE;
    std::string MSRETURNTIME;
    Date MSRETURNDATE;
    std::string MSCOMMENTS;

    // ---- the list ----
    void BUILDLISTVIEWCOLUMNS(const std::array<int, 6>& widths);
    // Reads the employees of the current view (a non-empty name: every employee whose name
    // begins with it, case and accents aside, in the all-employees view) in steps, and adds one
    // row for each once all are read. Neither empties nor sorts the list.
    void BUILDLISTVIEWITEMS(const std::string& name = {});
    // Lists the employees whose names begin with `name` (table text) in place of the rows on
    // view, once they are read (the employee search).
    void showEmployeesNamed(const std::string& name);
    // While the board opens its tables or reads its tree or its list.
    bool filling() const;
    // The status bar's line, in place of the count, for a list that a refused read cut short.
    static QString listCutText();
    // The code page of the employee table's text, in which a name to look for is given.
    CodePage employeesCodePage() const;
    void LISTVIEWCOLUMNCLICK(const QString& column);

    // ---- the batch change ----
    // An employee of the batch: the row's key and its name as listed (for the closing notice).
    struct SelectedEmployee {
        std::string nameId;
        QString name;
    };
    // The selected rows' employees, top to bottom.
    std::vector<SelectedEmployee> selectedEmployees() const;
    // Changes each given employee's status in the mode "IN", "OUT" or "WINDOW" (the batch
    // fields); any other mode changes nobody. Rows that could not be changed are named in one
    // notice; then the board refreshes once and MSSTATUSCODE becomes a blank.
    void MSCHANGESELECTEDEMPLOYEES(const std::string& mode, const std::vector<SelectedEmployee>& employees);
    // One employee, found by id: In, Out, or the batch fields. Written only while the row of
    // that id still carries the name the board showed (the id may be someone else's by now).
    // A change the table refused gives NotSaved and its cause in *notSaved.
    StatusChangeOutcome UPDATEDATAIN(const SelectedEmployee& employee,
                                     data::WriteFailure* notSaved = nullptr);
    StatusChangeOutcome UPDATEDATAOUT(const SelectedEmployee& employee,
                                      data::WriteFailure* notSaved = nullptr);
    StatusChangeOutcome UPDATEDATA(const SelectedEmployee& employee, data::WriteFailure* notSaved = nullptr);
    // The main window's status-bar line for a row that became selected.
    void LISTVIEWITEMCHANGED(int row);

    // ---- the watch list ----
    // Adds the employee to the user's watch list, rebuilds its branch and shows it.
    EMPEXPLORER& MYFOLDER_ADDEMPLOYEE(const std::string& nameId);
    // The same for an employee picked from a list that showed `shownName` (empty: not compared):
    // added only while the row of the id is still the one shown. False when it is not (said so):
    // the list it was picked from is read again.
    bool addToWatchList(const std::string& nameId, const QString& shownName);

    // ---- the tree ----
    // The tree's nodes but the departments and the watched employees, which come under their
    // nodes as they are read; selects "By Department".
    void BUILDTREEVIEWALL();
    // Adds the watch-list node; its members come under it as they are read.
    EMPEXPLORER& BUILDTREEMYWATCHLIST();
    void TREEVIEWSELECTIONCHANGED(const QString& nodeName);

    // ---- commands ----
    bool MENUCOMMAND(unsigned id);
    void ONTOOLBARMENU(unsigned id, const QPoint& point) override;
    void ONCHEVRONMENU(const QString& band, int firstHidden, const QPoint& point) override;
    std::unique_ptr<QMenu> ONCHEVRONMENUGETSUBMENU(unsigned id) override;
    void LISTVIEWMOUSEBUTTONDOUBLECLICK();
    // Whether a Sign In/Out of the board has its tables opening, or its dialog open.
    bool signInOpening() const;

    // The operations a command id runs; the table is what MENUCOMMAND acts on.
    struct Command {
        unsigned id;
        void (EMPEXPLORER::*run)();
    };
    static const std::vector<Command>& commandTable();

public slots:
    // Reads the current view anew in steps; the rows on view stay until the new ones are whole.
    void REFRESH() override;
    // Empties the list and stops a reading of it.
    void DELETELISTVIEWITEMS();
    void VIEWICON();
    void VIEWREPORTSMALL();
    void VIEWREPORTLARGE();
    void SETREFRESH1MINUTE();
    void SETREFRESH2MINUTES();
    void SETREFRESH3MINUTES();
    void SETREFRESH5MINUTES();
    void SETREFRESH10MINUTES();
    void SETFRESHNONE();
    // Sign In/Out on the selected employee: its tables open in steps, then the dialog opens.
    void EMPLOYEECHANGESTATUS();
    void PHONEMESSAGE();
    void VIEWMESSAGES();
    void VIEWEMPLOYEECALENDAR();
    // The batch change (batchchange.cpp), the watch list (myfolder.cpp) and the employee
    // search (findemployee.cpp).
    void MENU_FINDEMPLOYEE();
    void MSPOPUPMENUSIGNIN();
    void MSPOPUPMENUSIGNOUT();
    void MSPOPUPCHANGESTATUSWINDOW();
    void MYFOLDER_ADDEMPLOYEEWINDOW();
    void MYFOLDER_DELETEEMPLOYEE();

protected:
    bool menuCommand(const tp::window::MenuCommand& command) override { return MENUCOMMAND(command.id); }
    void windowTimer(int id) override;
    void closeEvent(QCloseEvent* event) override;

    // The board's table objects, open while the window is.
    std::unique_ptr<tp::data::EMPSERVER> OEMPSERVER;
    std::unique_ptr<tp::data::DEPTSERVER> ODEPTSERVER;
    std::unique_ptr<tp::data::MYFOLDER> OMYFOLDER;

private:
    tp::MainWindowCalls* mainWindow() const;
    void CREATEREBAR();
    void INITDATA();
    void setRefreshRate(int minutes);
    void tickRefreshMenu();
    void applyView(const std::string& view);
    // False, after saying so, for a user who may change no one's status (an employee only).
    bool mayChangeStatus();
    // One of the list's three views: its Views menu entry ticked alone, its registry name, its
    // status pictures (32 or 16 pixels) and its kind of list.
    void showList(unsigned menuId, const char* viewName, bool largeImages, tp::window::ListView::View view);
    void prepareSingleSelectionMenu();
    void chooseContextMenu();
    // "Last Refresh was at" and the time the reading of the rows on view began.
    void showLastRefresh(const DateTime& at);
    void setMessage(const QString& text);
    // The status bar's message for `count` rows of the current view: the total, the
    // department's or the status's count, nothing for the watch list.
    void showCount(int count);
    // Finds the employee by id in the board's table (its order is put back); false when the
    // employee is gone, and when the row of the id no longer carries `shownName` (the name the
    // board listed): then it says so and reads the list again.
    bool findEmployee(const std::string& nameId, const QString& shownName);
    // The id of the user whose watch list the board shows: the signed-in user as their row is now
    // in the board's employee table; empty when they cannot be told apart (or it is not open).
    std::string watchListOwner();
    BoardRow currentEmployeeRow() const;
    // Writes the rows into the list from row `first` on (the rows exist).
    void writeRows(const std::vector<BoardRow>& rows, int first);
    void addRows(const std::vector<BoardRow>& rows);
    // Puts `rows` on view in place of the list's rows, keeping the selected employees, the
    // current one and the scroll position.
    void replaceRows(const std::vector<BoardRow>& rows);
    // Puts rows in the order of the sort routine last chosen.
    void sortRows(std::vector<BoardRow>& rows) const;

    // What a reading of the list does with its rows once they are whole.
    struct ListRequest {
        std::string name;     // the name filter (table text); empty: none
        bool replace = true;  // in place of the rows on view, else added after them
        bool sorted = false;  // in the order of the sort routine last chosen
        bool counted = false; // the count and the refresh time go to the status bar
        // The timer's: a table held alone is not told in a box (the status bar says so).
        bool quiet = false;
    };
    // Reads the current view's employees in steps, replacing a reading under way; while the
    // board still opens its tables, once they are open.
    void readList(const ListRequest& request);
    void startListReading(const ListRequest& request);
    // The sources of the current view's employees, gathered into pendingRows_.
    std::vector<ListSource> viewSources(const std::string& name);
    void listRead(const ListRequest& request, const DateTime& started);
    // Refresh (the button, or quietly the timer).
    void refreshList(bool quiet);
    // The status bar's word for a list that could not be read (a table not open).
    void showNotRead(const tp::data::WriteFailure& failure);
    // The board's tables, opened at their first use by a reading (each opening a step of its own).
    tp::table::DBSERVER* departments();
    // The watch list, or the employee table when that cannot be opened (the watched are looked
    // up there).
    tp::table::DBSERVER* watchListWithEmployees();
    tp::table::DBSERVER* employees();
    tp::table::DBSERVER* watchList();
    // The department branch and the watch-list branch of the tree, read in steps.
    ListSource departmentBranch();
    ListSource watchBranch();
    // The view's tree node was chosen (the list is read for it).
    void showView(bool sorted);
    // The toolbar's Close and the context menu's Close Window.
    void closeBoard() { close(); }
    // One row of a batch, found by id, in the board's table.
    StatusChangeOutcome changeOne(const SelectedEmployee& employee, const StatusChangeInput& values,
                                  data::WriteFailure* notSaved);
    // The id a batch's changes are signed with: the user as the batch found them (empty outside
    // a batch, when each change checks the user itself).
    std::string batchAuthor_;
    // The batch change's history table while it runs (null otherwise: a change opens its own).
    tp::data::HISTORY* batchHistory_ = nullptr;
    // After a watch-list change: the branch rebuilt and shown, its list read anew.
    void rebuildWatchList();

    QPointer<QWidget> owner_;
    REBAR* rebar_ = nullptr;
    std::unique_ptr<MenuResource> OMENUSTATUSBOARDREFRESH_;
    std::unique_ptr<MenuResource> OMENUSTATUSBOARDVIEWS_;
    std::unique_ptr<MenuResource> singleMenu_;
    std::unique_ptr<MenuResource> multipleMenu_;
    std::unique_ptr<MenuResource> treeMenu_;
    std::unique_ptr<tp::window::ImageList> treeImages_;
    std::unique_ptr<tp::window::ImageList> listImages_;
    QPointer<QMenu> lastPopup_;

    View CURRENTVIEW_ = View::All;
    std::string CURRENTDEPT_;
    std::string CURRENTSTATUS_;
    // The caption of the department or status the list shows, as its count names it.
    QString viewCaption_;
    std::string EMPLOYEEDETECTIVEVIEW_;
    int REFRESHRATE_ = 0;
    bool MULTIPLESELECTION_ = false;
    // Positions of the employee fields the list shows, taken once the table is open (at its first
    // row read: it may have been opened again since the board was made).
    struct EmployeeFields {
        int name = 0, nameId = 0, status = 0, returnTime = 0, returnDate = 0, phone = 0, comments = 0,
            updated = 0;
    };
    mutable EmployeeFields fields_;
    // The column and direction of the sort routine last chosen (the list's enabled routine).
    QString sortColumn_ = QStringLiteral("NAME");
    bool sortAscending_ = true;
    bool closed_ = false;
    // The tables are open (or failed to): the list may be read.
    bool opened_ = false;
    // The readings of the list asked for so far.
    int listRequests_ = 0;

    // The rows of the list reading under way.
    std::vector<BoardRow> pendingRows_;
    // The all-employees view: each row's name as stored, which puts the rows read in file order
    // in the name index's order.
    std::vector<std::string> pendingNames_;
    // A reading of the list asked for while the tables still open.
    std::optional<ListRequest> listWanted_;
    // Tells the readings of the watch-list branch apart: a branch rebuilt meanwhile takes no
    // node from an older reading.
    int watchBranchReading_ = 0;
    // Declared after the tables: they stop before the tables close.
    std::unique_ptr<ListReader> opening_;
    std::unique_ptr<ListReader> listReader_;
    std::unique_ptr<ListReader> watchReader_;
    // The Sign In/Out of the selected employee while its tables open.
    std::unique_ptr<tp::TableOpening> signInOpening_;
};

} // namespace tp::board
