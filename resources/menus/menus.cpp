#include "resources/menus/menus.h"

#include <mutex>

namespace tp::resources {

using namespace tp::window;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

MenuEntry item(unsigned id, const char* caption, const char* label, const char* description = "") {
    return menuItem(id, s(caption), s(label), s(description));
}

MenuEntry popup(unsigned id, const char* caption, const char* label, std::vector<MenuEntry> entries,
                const char* labelCaption = "") {
    return menuPopup(id, s(caption), s(label), std::move(entries), s(labelCaption));
}

MenuEntry sep() {
    return menuSeparator();
}

AcceleratorEntry key(QKeyCombination combination, unsigned id) {
    return AcceleratorEntry{combination, id};
}

const AcceleratorData& emptyShellAccelerator() {
    static const AcceleratorData table{
        s("EMPTYSHELLMENU"),
        {key(Qt::ALT | Qt::Key_F, 22600), key(Qt::ALT | Qt::Key_S, 22601), key(Qt::ALT | Qt::Key_B, 22602),
         key(Qt::ALT | Qt::Key_M, 22604), key(Qt::CTRL | Qt::Key_P, 22607), key(Qt::ALT | Qt::Key_F4, 22609),
         key(Qt::ALT | Qt::Key_H, 22610), key(QKeyCombination(Qt::Key_F1), 22611),
         key(Qt::ALT | Qt::Key_R, 22615)}};
    return table;
}

const AcceleratorData& menuFileAccelerator() {
    static const AcceleratorData table{s("MENUFILE"), {key(Qt::ALT | Qt::Key_F, 28496)}};
    return table;
}

const AcceleratorData& menuReportsAccelerator() {
    static const AcceleratorData table{s("MENUREPORTS"), {key(Qt::ALT | Qt::Key_R, 28530)}};
    return table;
}

MenuData mainMenu() {
    return {s("MAINMENU"),
            {popup(29410, "File", "_FILE", {item(29411, "Exit", "FILE_EXIT")}),
             popup(29412, "Window", "_WINDOW", {item(29413, "Close All", "WINDOW_CLOSE_ALL")}),
             popup(29414, "Help", "_HELP", {item(29415, "About Tallyport", "HELP_ABOUT_TALLYPORT")})}};
}

MenuData menuFile() {
    MenuData m{s("MENUFILE"),
               {popup(28496, "File Menu", "_FILE_MENU",
                      {popup(28497, "Administration", "FILE_MENU_ADMINISTRATION",
                             {item(28498, "Company Set-up...", "FILEMENU_COMPANY"),
                              item(28499, "Department Set-up...", "FILEMENU_DEPTSETUP"),
                              item(28500, "Employee Set-up...", "FILEMENU_EMPLOYEESETUP"),
                              item(28501, "Status Code Set-up...", "FILEMENU_STATUSCODESETUP"), sep(),
                              item(28503, "Resources...", "FILEMENU_RESOURCES"), sep(),
                              item(28505, "Reindex Files...", "FILEMENU_REINDEXFILES"), sep(),
                              item(28507, "Purge History...", "FILE_MENU_ADMINISTRATION_PURGE_HISTORY"),
                              item(28508, "Purge Resource Bookings...",
                                   "FILE_MENU_ADMINISTRATION_PURGE_RESOURCE_BOOKINGS")}),
                       item(28509, "Preferences...", "FILEMENU_PREFERENCES"),
                       popup(28510, "Future Calendar Set-up", "FILE_MENU_FUTURE_CALENDAR_SETUP",
                             {item(28511, "Grant users access to your Calendar...", "CALENDARITEMS"),
                              item(28512, "User's that have granted you access to their Calendar...",
                                   "YOURACCESSLIST")}),
                       popup(28513, "Phone Message Set-up", "FILE_MENU_PHONE_MESSAGE_SETUP",
                             {item(28514, "Grant users access to your Messages...", "MESSAGEACCESSGRANT"),
                              item(28515, "User's that have granted you access to their Messages...",
                                   "MESSAGEACCESSLIST",
                                   "The list of users that have granted you access to their messages")})},
                      "File Menu Alt+F")}};
    m.accelerator = &menuFileAccelerator();
    return m;
}

MenuData menuPopupHelp() {
    return {s("MENUPOPUPHELP"),
            {popup(23181, "Help Menu", "_HELP_MENU",
                   {item(23182, "Contents and Index", "HELPMENU_ONLINEHELP"), sep(),
                    item(23184, "Tallyport Home Page", "HELP_MENU_TALLYPORT_HOME_PAGE"), sep(),
                    item(23188, "About...", "HELPMENU_ABOUT")})}};
}

MenuData menuReports() {
    MenuData m{
        s("MENUREPORTS"),
        {popup(28530, "&Reports", "_REPORTS",
               {item(28531, "Employee List ...", "REPORTMENU_QUICKLIST"),
                item(28532, "Employee List by Department...", "REPORTMENU_EMPLISTBYGROUPS"), sep(),
                popup(28534, "Status Reports", "REPORTS_STATUS_REPORTS",
                      {item(28535, "Sorted by Employee Name...",
                            "REPORTS_STATUS_REPORTS_SORTED_BY_EMPLOYEE_NAME"),
                       item(28536, "Sorted by Department...", "REPORTS_STATUS_REPORTS_SORTED_BY_DEPARTMENT"),
                       item(28537, "Sorted by Status...", "REPORTS_STATUS_REPORTS_SORTED_BY_STATUS")}),
                item(28538, "History Report...", "REPORTS_HISTORY_REPORT"),
                item(28539, "Future Status Report...", "REPORTS_FUTURE_STATUS_REPORT")},
               "&Reports Alt+R")}};
    m.accelerator = &menuReportsAccelerator();
    return m;
}

MenuData reportMenu() {
    return {s("REPORT_MENU"),
            {popup(28661, "Print Menu", "_PRINT_MENU",
                   {item(28662, "Print", "BUTTON_PRINT"),
                    item(28663, "Print Preview", "BUTTON_DISPLAY", "Preview report before printing")})}};
}

MenuData empListViewMenu() {
    return {s("EMPLISTVIEWMENU"),
            {popup(28671, "X", "_X",
                   {item(28672, "Find Employee...", "MENU_FINDEMPLOYEE"), sep(),
                    item(28674, "Change Employee Status", "EMPLOYEECHANGESTATUS"), sep(),
                    item(28676, "Create Phone Message", "PHONEMESSAGE"), sep(),
                    item(28678, "View Employee's Phone Messages...", "VIEWMESSAGES",
                         "View messages that you left for this employee"),
                    item(28679, "View Employee's Calendar...", "VIEWEMPLOYEECALENDAR"), sep(),
                    popup(28681, "Status Board Views...", "X_STATUS_BOARD_VIEWS",
                          {item(28682, "Icon View", "VIEWICON"),
                           item(28683, "Small Icons View with Details", "VIEWREPORTSMALL"),
                           item(28684, "List View with Icons and Details", "VIEWREPORTLARGE")}),
                    item(28685, "Refresh Now...", "REFRESH"), sep(),
                    item(28687, "Close Window", "X_CLOSE_WINDOW")})}};
}

MenuData multipleSelectionMenu() {
    return {s("MULIPLESELECTIONMENU"),
            {popup(27011, "X", "_X",
                   {item(27012, "Sign In     (Selected Employees)", "MSPOPUPMENUSIGNIN",
                         "Change status to In for selected employees"),
                    item(27013, "Sign Out  (Selected Employees)", "MSPOPUPMENUSIGNOUT",
                         "Change status to Out for selected employees"),
                    sep(),
                    item(27015, "Change Status for Selected Employees", "MSPOPUPCHANGESTATUSWINDOW",
                         "Select Status Code for the Selected Employees")})}};
}

MenuData myFolderMenu() {
    return {s("MENU_MYFOLDER"),
            {popup(28696, "X", "_X",
                   {item(28697, "Add Employee to My Watch List...", "MYFOLDER_ADDEMPLOYEEWINDOW"), sep(),
                    item(28699, "Delete Employee from My Watch List...", "MYFOLDER_DELETEEMPLOYEE")})}};
}

MenuData statusBoardRefreshMenu() {
    return {s("MENUSTATUSBOARDREFRESH"),
            {popup(19387, "&Refresh", "REFRESHNOW",
                   {item(19388, "Refresh Now", "REFRESH_REFRESH_NOW"), sep(),
                    popup(19390, "Set Refresh Rate", "REFRESH_SET_REFRESH_RATE",
                          {item(19391, "Refresh the Status Board every minute",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_MINUTE"),
                           item(19392, "Refresh the Status Board every 2 minutes",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_2_MINUTES"),
                           item(19393, "Refresh the Status Board every 3 minutes",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_3_MINUTES"),
                           item(19394, "Refresh the Status Board every 5 minutes",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_5_MINUTES"),
                           item(19395, "Refresh the Status Board every 10 minutes",
                                "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_10_MINUTES"),
                           sep(),
                           item(19397, "Disable automatic refresh",
                                "REFRESH_SET_REFRESH_RATE_DISABLE_AUTOMATIC_REFRESH")})})}};
}

MenuData statusBoardViewsMenu() {
    return {
        s("MENUSTATUSBOARDVIEWS"),
        {popup(19856, "Views", "_VIEWS",
               {item(19857, "Icons", "VIEWBYICONS"), item(19858, "Details with small icons", "VIEWBYLIST"),
                item(19859, "Details with large icons", "VIEWBYDETAILS")})}};
}

MenuData messageListViewMenu() {
    return {s("MESSAGELISTVIEWMENU"),
            {popup(28706, "X", "_X",
                   {item(28707, "Read Message...", "MESSAGEREAD"), sep(),
                    item(28709, "Delete Message", "MESSAGEDELETE"), sep(),
                    item(28711, "Refresh Display", "REFRESH")})}};
}

MenuData resourceListViewMenu() {
    return {s("RESOURCELISTVIEWMENU"),
            {popup(28419, "X", "_X",
                   {item(28420, "Add Booking...", "X_ADD_BOOKING"),
                    item(28421, "Edit Booking...", "X_EDIT_BOOKING"),
                    item(28422, "Delete Booking...", "X_DELETE_BOOKING"), sep(),
                    item(28424, "Set Booking Date Range...", "X_SET_BOOKING_DATE_RANGE"),
                    item(28425, "Refresh", "X_REFRESH")})}};
}

MenuData schedulerMenu() {
    return {s("MENUSCHEDULER"),
            {popup(1618, "Scheduler Menu", "_SCHEDULER_MENU",
                   {item(1619, "Edit Event", "EVENT_EDIT"), item(1620, "Delete Event", "EVENT_DELETE"),
                    item(1621, "Add New Event...", "EVENT_ADD"), sep(), item(1623, "Refresh", "REFRESH")})}};
}

} // namespace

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
    static const std::vector<const MenuData*> list = [] {
        std::vector<const MenuData*> out;
        for (const MenuData& m : data)
            out.push_back(&m);
        return out;
    }();
    return list;
}

const std::vector<const AcceleratorData*>& acceleratorResources() {
    static const std::vector<const AcceleratorData*> list = {&emptyShellAccelerator(), &menuFileAccelerator(),
                                                             &menuReportsAccelerator()};
    return list;
}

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
const bool registeredAtStart = (registerMenuResources(), true);
} // namespace

} // namespace tp::resources
