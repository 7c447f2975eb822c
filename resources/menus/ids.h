#pragma once
// The command ids of the program's menus, accelerator keys and toolbar buttons, by name. The
// numbers are part of what the program shows the outside (a copied menu, a key, a stored
// setting all carry them), so they never change; only the names are ours. Grouped by the menu
// resource that first holds them.
namespace tp::cmd {

// MAINMENU: the main window's menu bar.
inline constexpr unsigned FileMenu = 29410;
inline constexpr unsigned FileExit = 29411;
inline constexpr unsigned WindowMenu = 29412;
inline constexpr unsigned WindowCloseAll = 29413;
inline constexpr unsigned HelpMenuBar = 29414;
inline constexpr unsigned HelpAboutTallyport = 29415;

// The main window's toolbar buttons and its keys without a menu bar (EMPTYSHELLMENU).
inline constexpr unsigned SetupDropDown = 22600; // Alt+F
inline constexpr unsigned SignIn = 22601;        // Alt+S
inline constexpr unsigned StatusBoard = 22602;   // Alt+B
inline constexpr unsigned Resources = 22603;
inline constexpr unsigned Messages = 22604; // Alt+M
inline constexpr unsigned Scheduler = 22605;
inline constexpr unsigned PrintKey = 22607;        // Ctrl+P
inline constexpr unsigned CloseKey = 22609;        // Alt+F4
inline constexpr unsigned HelpDropDown = 22610;    // Alt+H
inline constexpr unsigned HelpKey = 22611;         // F1
inline constexpr unsigned ReportsDropDown = 22615; // Alt+R

// MENUFILE: the Set-up drop-down.
inline constexpr unsigned SetupMenu = 28496;
inline constexpr unsigned AdministrationMenu = 28497;
inline constexpr unsigned CompanySetup = 28498;
inline constexpr unsigned DeptSetup = 28499;
inline constexpr unsigned EmployeeSetup = 28500;
inline constexpr unsigned StatusCodeSetup = 28501;
inline constexpr unsigned ResourceSetup = 28503;
inline constexpr unsigned ReindexFiles = 28505;
inline constexpr unsigned PurgeHistory = 28507;
inline constexpr unsigned PurgeBookings = 28508;
inline constexpr unsigned Preferences = 28509;
inline constexpr unsigned CalendarSetupMenu = 28510;
inline constexpr unsigned CalendarGrantAccess = 28511;
inline constexpr unsigned CalendarGrantedToYou = 28512;
inline constexpr unsigned MessageSetupMenu = 28513;
inline constexpr unsigned MessageGrantAccess = 28514;
inline constexpr unsigned MessageGrantedToYou = 28515;

// MENUPOPUPHELP: the Help drop-down.
inline constexpr unsigned HelpMenu = 23181;
inline constexpr unsigned HelpContents = 23182;
inline constexpr unsigned HelpHomePage = 23184;
inline constexpr unsigned HelpAbout = 23188;

// MENUREPORTS: the Reports drop-down.
inline constexpr unsigned ReportsMenu = 28530;
inline constexpr unsigned ReportEmployeeList = 28531;
inline constexpr unsigned ReportEmployeesByDept = 28532;
inline constexpr unsigned StatusReportsMenu = 28534;
inline constexpr unsigned ReportStatusByEmployee = 28535;
inline constexpr unsigned ReportStatusByDept = 28536;
inline constexpr unsigned ReportStatusByCode = 28537;
inline constexpr unsigned ReportHistory = 28538;
inline constexpr unsigned ReportFutureCalendar = 28539;

// REPORT_MENU: the report windows' Print menu and two-button toolbar.
inline constexpr unsigned PrintMenu = 28661;
inline constexpr unsigned Print = 28662;
inline constexpr unsigned PrintPreview = 28663;

// EMPLISTVIEWMENU: the status board's employee menu and toolbar. CloseWindow closes the message
// explorer, the scheduled-changes browser and the resource explorer from their toolbars too.
inline constexpr unsigned EmployeeMenu = 28671;
inline constexpr unsigned FindEmployee = 28672;
inline constexpr unsigned ChangeEmployeeStatus = 28674;
inline constexpr unsigned CreatePhoneMessage = 28676;
inline constexpr unsigned ViewEmployeeMessages = 28678;
inline constexpr unsigned ViewEmployeeCalendar = 28679;
inline constexpr unsigned BoardViewsMenu = 28681;
inline constexpr unsigned BoardViewIcons = 28682;
inline constexpr unsigned BoardViewSmallIcons = 28683;
inline constexpr unsigned BoardViewLargeIcons = 28684;
inline constexpr unsigned BoardRefresh = 28685;
inline constexpr unsigned CloseWindow = 28687;

// MULIPLESELECTIONMENU: the status board's menu for several selected employees.
inline constexpr unsigned SelectionMenu = 27011;
inline constexpr unsigned SignInSelected = 27012;
inline constexpr unsigned SignOutSelected = 27013;
inline constexpr unsigned ChangeStatusOfSelected = 27015;

// MENU_MYFOLDER: the watch list's menu.
inline constexpr unsigned WatchListMenu = 28696;
inline constexpr unsigned WatchListAdd = 28697;
inline constexpr unsigned WatchListDelete = 28699;

// MENUSTATUSBOARDREFRESH: the status board's Refresh drop-down.
inline constexpr unsigned RefreshMenu = 19387;
inline constexpr unsigned RefreshNow = 19388;
inline constexpr unsigned RefreshRateMenu = 19390;
inline constexpr unsigned RefreshEveryMinute = 19391;
inline constexpr unsigned RefreshEvery2Minutes = 19392;
inline constexpr unsigned RefreshEvery3Minutes = 19393;
inline constexpr unsigned RefreshEvery5Minutes = 19394;
inline constexpr unsigned RefreshEvery10Minutes = 19395;
inline constexpr unsigned RefreshNever = 19397;

// MENUSTATUSBOARDVIEWS: the status board's Views drop-down.
inline constexpr unsigned ViewsMenu = 19856;
inline constexpr unsigned ViewByIcons = 19857;
inline constexpr unsigned ViewByList = 19858;
inline constexpr unsigned ViewByDetails = 19859;

// MESSAGELISTVIEWMENU: the message explorer's list menu.
inline constexpr unsigned MessageMenu = 28706;
inline constexpr unsigned MessageRead = 28707;
inline constexpr unsigned MessageDelete = 28709;
inline constexpr unsigned MessageRefresh = 28711;

// RESOURCELISTVIEWMENU: the resource explorer's booking menu. The explorers' toolbars share
// its ids: the message explorer reads a message with ExplorerEdit, the scheduled-changes
// browser adds and edits an event with ExplorerAdd and ExplorerEdit.
inline constexpr unsigned BookingMenu = 28419;
inline constexpr unsigned ExplorerAdd = 28420;
inline constexpr unsigned ExplorerEdit = 28421;
inline constexpr unsigned ExplorerDelete = 28422;
inline constexpr unsigned ExplorerDateRange = 28424;
inline constexpr unsigned ExplorerRefresh = 28425;

// MENUSCHEDULER: the scheduled-changes browser's event menu.
inline constexpr unsigned SchedulerMenu = 1618;
inline constexpr unsigned EventEdit = 1619;
inline constexpr unsigned EventDelete = 1620;
inline constexpr unsigned EventAdd = 1621;
inline constexpr unsigned EventRefresh = 1623;

// The Add, Edit and Delete buttons of the set-up windows' toolbars (no menu holds them).
inline constexpr unsigned SetupAdd = 29488;
inline constexpr unsigned SetupEdit = 29489;
inline constexpr unsigned SetupDelete = 29490;

} // namespace tp::cmd
