/*
 * Builds the program's menu and accelerator resources as trees of popups, items and separators,
 * each tree named by its resource name and using the command ids from the ids header, then
 * registers them all with the window library. Small helpers turn UTF-8 literals into the window
 * library's entries. Each menu builder returns a fresh MenuData, and menuFile and menuReports also
 * point it at an accelerator table kept in a function-local static. menuResources keeps the built
 * menus in one static vector and hands out pointers into it, and acceleratorResources lists the
 * three tables. registerMenuResources passes both lists to the library once, and a namespace-scope
 * initializer triggers it when the program starts.
 */
#include "resources/menus/menus.h"

#include "resources/menus/ids.h"

#include <mutex>

namespace tp::resources {

using namespace tp::window;

namespace {

// Every resource name, caption, label and description in this file passes through here, so each
// literal is read as UTF-8.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Wraps menuItem with its strings converted. The description may be left out, and most items here
// do leave it out.
MenuEntry item(unsigned id, const char* caption, const char* label, const char* description = "") {
    return menuItem(id, s(caption), s(label), s(description));
}

// The entries vector is moved into menuPopup, not copied. Only menuFile and menuReports pass the
// optional last string ("File Menu Alt+F", "&Reports Alt+R"); every other popup leaves it out.
MenuEntry popup(unsigned id, const char* caption, const char* label, std::vector<MenuEntry> entries,
                const char* labelCaption = "") {
    return menuPopup(id, s(caption), s(label), std::move(entries), s(labelCaption));
}

// A separator takes no id. Placed between items, it splits a popup into groups, as in the
// Administration popup.
MenuEntry sep() {
    return menuSeparator();
}

// Pairs a key combination with the command id the key sends; for example, Alt+S here sends
// cmd::SignIn.
AcceleratorEntry key(QKeyCombination combination, unsigned id) {
    return AcceleratorEntry{combination, id};
}

// The table is a function-local static, so it is built on first call and its address stays valid
// for the program's life; acceleratorResources keeps that address. It holds nine keys, and none of
// the menus built here points at it.
const AcceleratorData& emptyShellAccelerator() {
    static const AcceleratorData table{
        s("EMPTYSHELLMENU"),
        {key(Qt::ALT | Qt::Key_F, cmd::SetupDropDown), key(Qt::ALT | Qt::Key_S, cmd::SignIn),
         key(Qt::ALT | Qt::Key_B, cmd::StatusBoard), key(Qt::ALT | Qt::Key_M, cmd::Messages),
         key(Qt::CTRL | Qt::Key_P, cmd::PrintKey), key(Qt::ALT | Qt::Key_F4, cmd::CloseKey),
         key(Qt::ALT | Qt::Key_H, cmd::HelpDropDown), key(QKeyCombination(Qt::Key_F1), cmd::HelpKey),
         key(Qt::ALT | Qt::Key_R, cmd::ReportsDropDown)}};
    return table;
}

// A single key: Alt+F sends cmd::SetupMenu. menuFile stores this table's address, and
// acceleratorResources lists the same object, so both paths share one table.
const AcceleratorData& menuFileAccelerator() {
    static const AcceleratorData table{s("MENUFILE"), {key(Qt::ALT | Qt::Key_F, cmd::SetupMenu)}};
    return table;
}

// A single key: Alt+R sends cmd::ReportsMenu. It is shared with menuReports in the same way as the
// Set-up table.
const AcceleratorData& menuReportsAccelerator() {
    static const AcceleratorData table{s("MENUREPORTS"), {key(Qt::ALT | Qt::Key_R, cmd::ReportsMenu)}};
    return table;
}

// The menu bar has three popups with one item each, and no accelerator table is attached.
MenuData mainMenu() {
    return {s("MAINMENU"),
            {popup(cmd::FileMenu, "File", "_FILE", {item(cmd::FileExit, "Exit", "FILE_EXIT")}),
             popup(cmd::WindowMenu, "Window", "_WINDOW",
                   {item(cmd::WindowCloseAll, "Close All", "WINDOW_CLOSE_ALL")}),
             popup(cmd::HelpMenuBar, "Help", "_HELP",
                   {item(cmd::HelpAboutTallyport, "About Tallyport", "HELP_ABOUT_TALLYPORT")})}};
}

// Administration is a nested popup whose separators split it into four groups: the four set-up
// items, Resources, Reindex, and the two purges.
MenuData menuFile() {
    MenuData m{
        s("MENUFILE"),
        {popup(
            cmd::SetupMenu, "File Menu", "_FILE_MENU",
            {popup(cmd::AdministrationMenu, "Administration", "FILE_MENU_ADMINISTRATION",
                   {item(cmd::CompanySetup, "Company Set-up...", "FILEMENU_COMPANY"),
                    item(cmd::DeptSetup, "Department Set-up...", "FILEMENU_DEPTSETUP"),
                    item(cmd::EmployeeSetup, "Employee Set-up...", "FILEMENU_EMPLOYEESETUP"),
                    item(cmd::StatusCodeSetup, "Status Code Set-up...", "FILEMENU_STATUSCODESETUP"), sep(),
                    item(cmd::ResourceSetup, "Resources...", "FILEMENU_RESOURCES"), sep(),
                    item(cmd::ReindexFiles, "Reindex Files...", "FILEMENU_REINDEXFILES"), sep(),
                    item(cmd::PurgeHistory, "Purge History...", "FILE_MENU_ADMINISTRATION_PURGE_HISTORY"),
                    item(cmd::PurgeBookings, "Purge Resource Bookings...",
                         "FILE_MENU_ADMINISTRATION_PURGE_RESOURCE_BOOKINGS")}),
             item(cmd::Preferences, "Preferences...", "FILEMENU_PREFERENCES"),
             popup(cmd::CalendarSetupMenu, "Future Calendar Set-up", "FILE_MENU_FUTURE_CALENDAR_SETUP",
                   {item(cmd::CalendarGrantAccess, "Grant users access to your Calendar...", "CALENDARITEMS"),
                    item(cmd::CalendarGrantedToYou,
                         "User's that have granted you access to their Calendar...", "YOURACCESSLIST")}),
             popup(cmd::MessageSetupMenu, "Phone Message Set-up", "FILE_MENU_PHONE_MESSAGE_SETUP",
                   {item(cmd::MessageGrantAccess, "Grant users access to your Messages...",
                         "MESSAGEACCESSGRANT"),
                    item(cmd::MessageGrantedToYou, "User's that have granted you access to their Messages...",
                         "MESSAGEACCESSLIST",
                         "The list of users that have granted you access to their messages")})},
            "File Menu Alt+F")}};
    // The menu stores a pointer to the static table, not a copy, so this pointer stays valid when
    // the MenuData is copied into the vector in menuResources.
    m.accelerator = &menuFileAccelerator();
    return m;
}

MenuData menuPopupHelp() {
    return {s("MENUPOPUPHELP"),
            {popup(cmd::HelpMenu, "Help Menu", "_HELP_MENU",
                   {item(cmd::HelpContents, "Contents and Index", "HELPMENU_ONLINEHELP"), sep(),
                    item(cmd::HelpHomePage, "Tallyport Home Page", "HELP_MENU_TALLYPORT_HOME_PAGE"), sep(),
                    item(cmd::HelpAbout, "About...", "HELPMENU_ABOUT")})}};
}

// The Status Reports popup nests three sort orders under one entry, between the employee lists and
// the two other reports.
MenuData menuReports() {
    MenuData m{
        s("MENUREPORTS"),
        {popup(
            cmd::ReportsMenu, "&Reports", "_REPORTS",
            {item(cmd::ReportEmployeeList, "Employee List ...", "REPORTMENU_QUICKLIST"),
             item(cmd::ReportEmployeesByDept, "Employee List by Department...", "REPORTMENU_EMPLISTBYGROUPS"),
             sep(),
             popup(cmd::StatusReportsMenu, "Status Reports", "REPORTS_STATUS_REPORTS",
                   {item(cmd::ReportStatusByEmployee, "Sorted by Employee Name...",
                         "REPORTS_STATUS_REPORTS_SORTED_BY_EMPLOYEE_NAME"),
                    item(cmd::ReportStatusByDept, "Sorted by Department...",
                         "REPORTS_STATUS_REPORTS_SORTED_BY_DEPARTMENT"),
                    item(cmd::ReportStatusByCode, "Sorted by Status...",
                         "REPORTS_STATUS_REPORTS_SORTED_BY_STATUS")}),
             item(cmd::ReportHistory, "History Report...", "REPORTS_HISTORY_REPORT"),
             item(cmd::ReportFutureCalendar, "Future Status Report...", "REPORTS_FUTURE_STATUS_REPORT")},
            "&Reports Alt+R")}};
    // As in menuFile, the menu points at the static table, so the menu and the accelerator list
    // share it.
    m.accelerator = &menuReportsAccelerator();
    return m;
}

// The two items share the ids of the report windows' two toolbar buttons.
MenuData reportMenu() {
    return {s("REPORT_MENU"),
            {popup(cmd::PrintMenu, "Print Menu", "_PRINT_MENU",
                   {item(cmd::Print, "Print", "BUTTON_PRINT"),
                    item(cmd::PrintPreview, "Print Preview", "BUTTON_DISPLAY",
                         "Preview report before printing")})}};
}

// The popup's caption "X" and label "_X" stand as given. The nested popup holds the three board
// views.
MenuData empListViewMenu() {
    return {
        s("EMPLISTVIEWMENU"),
        {popup(
            cmd::EmployeeMenu, "X", "_X",
            {item(cmd::FindEmployee, "Find Employee...", "MENU_FINDEMPLOYEE"), sep(),
             item(cmd::ChangeEmployeeStatus, "Change Employee Status", "EMPLOYEECHANGESTATUS"), sep(),
             item(cmd::CreatePhoneMessage, "Create Phone Message", "PHONEMESSAGE"), sep(),
             item(cmd::ViewEmployeeMessages, "View Employee's Phone Messages...", "VIEWMESSAGES",
                  "View messages that you left for this employee"),
             item(cmd::ViewEmployeeCalendar, "View Employee's Calendar...", "VIEWEMPLOYEECALENDAR"), sep(),
             popup(cmd::BoardViewsMenu, "Status Board Views...", "X_STATUS_BOARD_VIEWS",
                   {item(cmd::BoardViewIcons, "Icon View", "VIEWICON"),
                    item(cmd::BoardViewSmallIcons, "Small Icons View with Details", "VIEWREPORTSMALL"),
                    item(cmd::BoardViewLargeIcons, "List View with Icons and Details", "VIEWREPORTLARGE")}),
             item(cmd::BoardRefresh, "Refresh Now...", "REFRESH"), sep(),
             item(cmd::CloseWindow, "Close Window", "X_CLOSE_WINDOW")})}};
}

// The popup holds the three actions for several selected employees: sign in, sign out and change
// status.
MenuData multipleSelectionMenu() {
    return {s("MULIPLESELECTIONMENU"),
            {popup(cmd::SelectionMenu, "X", "_X",
                   {item(cmd::SignInSelected, "Sign In     (Selected Employees)", "MSPOPUPMENUSIGNIN",
                         "Change status to In for selected employees"),
                    item(cmd::SignOutSelected, "Sign Out  (Selected Employees)", "MSPOPUPMENUSIGNOUT",
                         "Change status to Out for selected employees"),
                    sep(),
                    item(cmd::ChangeStatusOfSelected, "Change Status for Selected Employees",
                         "MSPOPUPCHANGESTATUSWINDOW", "Select Status Code for the Selected Employees")})}};
}

// The popup holds two items, add and delete, with a separator between them.
MenuData myFolderMenu() {
    return {s("MENU_MYFOLDER"),
            {popup(cmd::WatchListMenu, "X", "_X",
                   {item(cmd::WatchListAdd, "Add Employee to My Watch List...", "MYFOLDER_ADDEMPLOYEEWINDOW"),
                    sep(),
                    item(cmd::WatchListDelete, "Delete Employee from My Watch List...",
                         "MYFOLDER_DELETEEMPLOYEE")})}};
}

// The rate popup lists five intervals and then, after a separator, the item that turns the
// automatic refresh off.
MenuData statusBoardRefreshMenu() {
    return {s("MENUSTATUSBOARDREFRESH"),
            {popup(cmd::RefreshMenu, "&Refresh", "REFRESHNOW",
                   {item(cmd::RefreshNow, "Refresh Now", "REFRESH_REFRESH_NOW"), sep(),
                    popup(cmd::RefreshRateMenu, "Set Refresh Rate", "REFRESH_SET_REFRESH_RATE",
                          {item(cmd::RefreshEveryMinute, "Refresh the Status Board every minute",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_MINUTE"),
                           item(cmd::RefreshEvery2Minutes, "Refresh the Status Board every 2 minutes",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_2_MINUTES"),
                           item(cmd::RefreshEvery3Minutes, "Refresh the Status Board every 3 minutes",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_3_MINUTES"),
                           item(cmd::RefreshEvery5Minutes, "Refresh the Status Board every 5 minutes",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_5_MINUTES"),
                           item(cmd::RefreshEvery10Minutes, "Refresh the Status Board every 10 minutes",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_10_MINUTES"),
                           sep(),
                           item(cmd::RefreshNever, "Disable automatic refresh",
                                "REFRESH_SET_REFRESH_RATE_DISABLE_AUTOMATIC_REFRESH")})})}};
}

// The popup holds three items, one for each view of the board.
MenuData statusBoardViewsMenu() {
    return {s("MENUSTATUSBOARDVIEWS"),
            {popup(cmd::ViewsMenu, "Views", "_VIEWS",
                   {item(cmd::ViewByIcons, "Icons", "VIEWBYICONS"),
                    item(cmd::ViewByList, "Details with small icons", "VIEWBYLIST"),
                    item(cmd::ViewByDetails, "Details with large icons", "VIEWBYDETAILS")})}};
}

// The Read, Delete and Refresh items are separated from one another.
MenuData messageListViewMenu() {
    return {s("MESSAGELISTVIEWMENU"),
            {popup(cmd::MessageMenu, "X", "_X",
                   {item(cmd::MessageRead, "Read Message...", "MESSAGEREAD"), sep(),
                    item(cmd::MessageDelete, "Delete Message", "MESSAGEDELETE"), sep(),
                    item(cmd::MessageRefresh, "Refresh Display", "REFRESH")})}};
}

// The Add, Edit and Delete ids also serve the other explorers' toolbars, as the ids header
// records.
MenuData resourceListViewMenu() {
    return {s("RESOURCELISTVIEWMENU"),
            {popup(cmd::BookingMenu, "X", "_X",
                   {item(cmd::ExplorerAdd, "Add Booking...", "X_ADD_BOOKING"),
                    item(cmd::ExplorerEdit, "Edit Booking...", "X_EDIT_BOOKING"),
                    item(cmd::ExplorerDelete, "Delete Booking...", "X_DELETE_BOOKING"), sep(),
                    item(cmd::ExplorerDateRange, "Set Booking Date Range...", "X_SET_BOOKING_DATE_RANGE"),
                    item(cmd::ExplorerRefresh, "Refresh", "X_REFRESH")})}};
}

// The popup lists Edit before Add, and Refresh comes after a separator.
MenuData schedulerMenu() {
    return {s("MENUSCHEDULER"),
            {popup(cmd::SchedulerMenu, "Scheduler Menu", "_SCHEDULER_MENU",
                   {item(cmd::EventEdit, "Edit Event", "EVENT_EDIT"),
                    item(cmd::EventDelete, "Delete Event", "EVENT_DELETE"),
                    item(cmd::EventAdd, "Add New Event...", "EVENT_ADD"), sep(),
                    item(cmd::EventRefresh, "Refresh", "REFRESH")})}};
}

} // namespace

// The menus are built once, on first call, into a static vector that never changes afterwards, so
// the pointers handed out stay valid. The order of this list is the order in which the menus are
// registered.
const std::vector<const MenuData*>& menuResources() {
    static const std::vector<MenuData> data = {mainMenu(),
                                               menuFile(),
                                               menuPopupHelp(),
                                               menuReports(),
                                               reportMenu(),
                                               empListViewMenu(),
                                               multipleSelectionMenu(),
                                               myFolderMenu(),
                                               statusBoardRefreshMenu(),
                                               statusBoardViewsMenu(),
                                               messageListViewMenu(),
                                               resourceListViewMenu(),
                                               schedulerMenu()};
    // Because data is declared first, it is fully built before this lambda takes the address of
    // each of its elements.
    static const std::vector<const MenuData*> list = [] {
        std::vector<const MenuData*> out;
        for (const MenuData& m : data)
            out.push_back(&m);
        return out;
    }();
    return list;
}

// The vector holds the three tables, and two of them are also reachable through their menus'
// accelerator pointers.
const std::vector<const AcceleratorData*>& acceleratorResources() {
    static const std::vector<const AcceleratorData*> list = {&emptyShellAccelerator(), &menuFileAccelerator(),
                                                             &menuReportsAccelerator()};
    return list;
}

// Because of std::call_once, repeated or simultaneous calls run the body only once. All menus are
// registered before any accelerator table.
void registerMenuResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const MenuData* m : menuResources())
            registerMenu(m);
        for (const AcceleratorData* a : acceleratorResources())
            registerAccelerator(a);
    });
}

namespace {
// The comma operator calls registration while this file's namespace-scope variables are
// initialized and discards the void result. The builders' function-local statics are safe here
// because each is created on its first use.
const bool registeredAtStart = (registerMenuResources(), true);
} // namespace

} // namespace tp::resources
