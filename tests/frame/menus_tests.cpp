// The program's menus and accelerator tables: every entry as built, its label, the popups'
// places, the "Window" list, the report toolbar, keys, and the menu copy.
#include "frame/menus.h"
#include "platform/window/frame.h"
#include "resources/menus/ids.h"
#include "resources/menus/menus.h"
#include "tests/support/guiapp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>
#include <set>

using namespace tp;
using tp::window::MenuData;
using tp::window::MenuEntry;

namespace {

enum Kind { I, P, S };

// One entry as the user sees it: depth below the menu's top, kind, id, caption, label,
// description, and the label's caption where it differs from the shown one.
struct Row {
    // Depth 0 is the menu's top. For a menu bar that is its top popups; for a drop-down it is the
    // single popup whose content the menu shows.
    int depth;
    Kind kind;
    unsigned id = 0;
    // Every text field defaults to "" so a table row can stop after its id, or after its kind for
    // a separator as in {2, S}. walk leaves the three label fields at "" when the menu has no
    // label for the id.
    const char* caption = "";
    const char* label = "";
    const char* description = "";
    // In the expected tables this field is set only where it differs from the caption, e.g. "File
    // Menu Alt+F" against "File Menu". The test blanks a shown row's value when it equals the
    // caption, so both sides compare alike.
    const char* labelCaption = "";
};

// One menu resource under test. Its name is used in traces and failure messages, make builds a
// fresh instance, and rows lists every entry depth first, starting with the top popup at depth 0.
struct MenuCase {
    const char* cls;
    // A factory rather than an instance, so each test and each loop pass gets a newly built
    // resource with no state left by an earlier one.
    std::function<std::unique_ptr<MenuResource>()> make;
    bool menuBar; // shown as a window's menu bar, else as the content of its single top popup
    std::vector<Row> rows;
};

// Builds a factory for T; each call of the returned function makes a new T on the heap and hands
// it over in a unique_ptr.
template <class T> std::function<std::unique_ptr<MenuResource>()> maker() {
    return [] { return std::unique_ptr<MenuResource>(new T); };
}

const std::vector<MenuCase>& menuCases() {
    // A function-local static, built on first use and shared by every test here. It holds 13
    // resources, the number the registry test expects registerMenuResources to provide.
    static const std::vector<MenuCase> cases = {
        {"MAINMENU",
         maker<MAINMENU>(),
         true,
         {{0, P, 29410, "File", "_FILE"},
          {1, I, 29411, "Exit", "FILE_EXIT"},
          {0, P, 29412, "Window", "_WINDOW"},
          {1, I, 29413, "Close All", "WINDOW_CLOSE_ALL"},
          {0, P, 29414, "Help", "_HELP"},
          {1, I, 29415, "About Tallyport", "HELP_ABOUT_TALLYPORT"}}},
        {"MENUFILE",
         maker<MENUFILE>(),
         false,
         {{0, P, 28496, "File Menu", "_FILE_MENU", "", "File Menu Alt+F"},
          {1, P, 28497, "Administration", "FILE_MENU_ADMINISTRATION"},
          {2, I, 28498, "Company Set-up...", "FILEMENU_COMPANY"},
          {2, I, 28499, "Department Set-up...", "FILEMENU_DEPTSETUP"},
          {2, I, 28500, "Employee Set-up...", "FILEMENU_EMPLOYEESETUP"},
          {2, I, 28501, "Status Code Set-up...", "FILEMENU_STATUSCODESETUP"},
          {2, S},
          {2, I, 28503, "Resources...", "FILEMENU_RESOURCES"},
          {2, S},
          {2, I, 28505, "Reindex Files...", "FILEMENU_REINDEXFILES"},
          {2, S},
          {2, I, 28507, "Purge History...", "FILE_MENU_ADMINISTRATION_PURGE_HISTORY"},
          {2, I, 28508, "Purge Resource Bookings...", "FILE_MENU_ADMINISTRATION_PURGE_RESOURCE_BOOKINGS"},
          {1, I, 28509, "Preferences...", "FILEMENU_PREFERENCES"},
          {1, P, 28510, "Future Calendar Set-up", "FILE_MENU_FUTURE_CALENDAR_SETUP"},
          {2, I, 28511, "Grant users access to your Calendar...", "CALENDARITEMS"},
          {2, I, 28512, "User's that have granted you access to their Calendar...", "YOURACCESSLIST"},
          {1, P, 28513, "Phone Message Set-up", "FILE_MENU_PHONE_MESSAGE_SETUP"},
          {2, I, 28514, "Grant users access to your Messages...", "MESSAGEACCESSGRANT"},
          {2, I, 28515, "User's that have granted you access to their Messages...", "MESSAGEACCESSLIST",
           "The list of users that have granted you access to their messages"}}},
        {"MENUPOPUPHELP",
         maker<MENUPOPUPHELP>(),
         false,
         {{0, P, 23181, "Help Menu", "_HELP_MENU"},
          {1, I, 23182, "Contents and Index", "HELPMENU_ONLINEHELP"},
          {1, S},
          {1, I, 23184, "Tallyport Home Page", "HELP_MENU_TALLYPORT_HOME_PAGE"},
          {1, S},
          {1, I, 23188, "About...", "HELPMENU_ABOUT"}}},
        {"MENUREPORTS",
         maker<MENUREPORTS>(),
         false,
         {{0, P, 28530, "&Reports", "_REPORTS", "", "&Reports Alt+R"},
          {1, I, 28531, "Employee List ...", "REPORTMENU_QUICKLIST"},
          {1, I, 28532, "Employee List by Department...", "REPORTMENU_EMPLISTBYGROUPS"},
          {1, S},
          {1, P, 28534, "Status Reports", "REPORTS_STATUS_REPORTS"},
          {2, I, 28535, "Sorted by Employee Name...", "REPORTS_STATUS_REPORTS_SORTED_BY_EMPLOYEE_NAME"},
          {2, I, 28536, "Sorted by Department...", "REPORTS_STATUS_REPORTS_SORTED_BY_DEPARTMENT"},
          {2, I, 28537, "Sorted by Status...", "REPORTS_STATUS_REPORTS_SORTED_BY_STATUS"},
          {1, I, 28538, "History Report...", "REPORTS_HISTORY_REPORT"},
          {1, I, 28539, "Future Status Report...", "REPORTS_FUTURE_STATUS_REPORT"}}},
        {"REPORT_MENU",
         maker<REPORT_MENU>(),
         true,
         {{0, P, 28661, "Print Menu", "_PRINT_MENU"},
          {1, I, 28662, "Print", "BUTTON_PRINT"},
          {1, I, 28663, "Print Preview", "BUTTON_DISPLAY", "Preview report before printing"}}},
        {"EMPLISTVIEWMENU",
         maker<EMPLISTVIEWMENU>(),
         false,
         {{0, P, 28671, "X", "_X"},
          {1, I, 28672, "Find Employee...", "MENU_FINDEMPLOYEE"},
          {1, S},
          {1, I, 28674, "Change Employee Status", "EMPLOYEECHANGESTATUS"},
          {1, S},
          {1, I, 28676, "Create Phone Message", "PHONEMESSAGE"},
          {1, S},
          {1, I, 28678, "View Employee's Phone Messages...", "VIEWMESSAGES",
           "View messages that you left for this employee"},
          {1, I, 28679, "View Employee's Calendar...", "VIEWEMPLOYEECALENDAR"},
          {1, S},
          {1, P, 28681, "Status Board Views...", "X_STATUS_BOARD_VIEWS"},
          {2, I, 28682, "Icon View", "VIEWICON"},
          {2, I, 28683, "Small Icons View with Details", "VIEWREPORTSMALL"},
          {2, I, 28684, "List View with Icons and Details", "VIEWREPORTLARGE"},
          {1, I, 28685, "Refresh Now...", "REFRESH"},
          {1, S},
          {1, I, 28687, "Close Window", "X_CLOSE_WINDOW"}}},
        {"MULIPLESELECTIONMENU",
         maker<MULIPLESELECTIONMENU>(),
         false,
         {{0, P, 27011, "X", "_X"},
          {1, I, 27012, "Sign In     (Selected Employees)", "MSPOPUPMENUSIGNIN",
           "Change status to In for selected employees"},
          {1, I, 27013, "Sign Out  (Selected Employees)", "MSPOPUPMENUSIGNOUT",
           "Change status to Out for selected employees"},
          {1, S},
          {1, I, 27015, "Change Status for Selected Employees", "MSPOPUPCHANGESTATUSWINDOW",
           "Select Status Code for the Selected Employees"}}},
        {"MENU_MYFOLDER",
         maker<MENU_MYFOLDER>(),
         false,
         {{0, P, 28696, "X", "_X"},
          {1, I, 28697, "Add Employee to My Watch List...", "MYFOLDER_ADDEMPLOYEEWINDOW"},
          {1, S},
          {1, I, 28699, "Delete Employee from My Watch List...", "MYFOLDER_DELETEEMPLOYEE"}}},
        {"MENUSTATUSBOARDREFRESH",
         maker<MENUSTATUSBOARDREFRESH>(),
         false,
         {{0, P, 19387, "&Refresh", "REFRESHNOW"},
          {1, I, 19388, "Refresh Now", "REFRESH_REFRESH_NOW"},
          {1, S},
          {1, P, 19390, "Set Refresh Rate", "REFRESH_SET_REFRESH_RATE"},
          {2, I, 19391, "Refresh the Status Board every minute",
           "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_MINUTE"},
          {2, I, 19392, "Refresh the Status Board every 2 minutes",
           "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_2_MINUTES"},
          {2, I, 19393, "Refresh the Status Board every 3 minutes",
           "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_3_MINUTES"},
          {2, I, 19394, "Refresh the Status Board every 5 minutes",
           "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_5_MINUTES"},
          {2, I, 19395, "Refresh the Status Board every 10 minutes",
           "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_10_MINUTES"},
          {2, S},
          {2, I, 19397, "Disable automatic refresh", "REFRESH_SET_REFRESH_RATE_DISABLE_AUTOMATIC_REFRESH"}}},
        {"MENUSTATUSBOARDVIEWS",
         maker<MENUSTATUSBOARDVIEWS>(),
         false,
         {{0, P, 19856, "Views", "_VIEWS"},
          {1, I, 19857, "Icons", "VIEWBYICONS"},
          {1, I, 19858, "Details with small icons", "VIEWBYLIST"},
          {1, I, 19859, "Details with large icons", "VIEWBYDETAILS"}}},
        {"MESSAGELISTVIEWMENU",
         maker<MESSAGELISTVIEWMENU>(),
         false,
         {{0, P, 28706, "X", "_X"},
          {1, I, 28707, "Read Message...", "MESSAGEREAD"},
          {1, S},
          {1, I, 28709, "Delete Message", "MESSAGEDELETE"},
          {1, S},
          {1, I, 28711, "Refresh Display", "REFRESH"}}},
        {"RESOURCELISTVIEWMENU",
         maker<RESOURCELISTVIEWMENU>(),
         false,
         {{0, P, 28419, "X", "_X"},
          {1, I, 28420, "Add Booking...", "X_ADD_BOOKING"},
          {1, I, 28421, "Edit Booking...", "X_EDIT_BOOKING"},
          {1, I, 28422, "Delete Booking...", "X_DELETE_BOOKING"},
          {1, S},
          {1, I, 28424, "Set Booking Date Range...", "X_SET_BOOKING_DATE_RANGE"},
          {1, I, 28425, "Refresh", "X_REFRESH"}}},
        {"MENUSCHEDULER",
         maker<MENUSCHEDULER>(),
         false,
         {{0, P, 1618, "Scheduler Menu", "_SCHEDULER_MENU"},
          {1, I, 1619, "Edit Event", "EVENT_EDIT"},
          {1, I, 1620, "Delete Event", "EVENT_DELETE"},
          {1, I, 1621, "Add New Event...", "EVENT_ADD"},
          {1, S},
          {1, I, 1623, "Refresh", "REFRESH"}}},
    };
    // Ids are unique within each resource but not across them; the REFRESH label appears under
    // 28711, 28685 and 1623, each with its own id.
    return cases;
}

// What a built menu shows, depth first, as rows with the labels the menu registered.
void walk(const MenuResource& menu, const QList<QAction*>& actions, int depth, std::vector<Row>& out,
          std::vector<std::string>& texts) {
    // Depth-first over the actions, so the output order matches the tables: a popup's row comes
    // just before the rows of its content.
    for (const QAction* a : actions) {
        // Only depth and kind are given; id and the text fields keep their defaults, which is all
        // a separator row ever has.
        Row row{depth, a->isSeparator() ? S : a->menu() ? P : I};
        if (row.kind != S) {
            // Separators are skipped here, so their id and texts stay 0 and "".
            row.id = commandIdOf(a);
            // Row keeps only char pointers, so each string is first copied into texts and the row
            // points into that copy. The caller reserves texts so these pointers stay valid while
            // later strings are added.
            texts.push_back(a->text().toStdString());
            row.caption = texts.back().c_str();
            // An id with no registered label leaves label, description and labelCaption empty,
            // printed as "" [] <>.
            if (const auto* label = menu.label(row.id)) {
                texts.push_back(label->name.toStdString());
                row.label = texts.back().c_str();
                texts.push_back(label->description.toStdString());
                row.description = texts.back().c_str();
                texts.push_back(label->caption.toStdString());
                row.labelCaption = texts.back().c_str();
            }
        }
        out.push_back(row);
        // Recursion adds one level per submenu, so an entry two popups deep under a menu bar gets
        // depth 2.
        if (row.kind == P) walk(menu, a->menu()->actions(), depth + 1, out, texts);
    }
}

// Renders a row for comparison, e.g. {1, I, 28509, "Preferences...", "FILEMENU_PREFERENCES"}
// becomes `  item 28509 "Preferences..." FILEMENU_PREFERENCES [] <>`. A separator prints only its
// indent and "separator".
std::string describe(const Row& r) {
    static const char* kinds[] = {"item", "popup", "separator"};
    // Two spaces of indent per depth level, so a mismatch in nesting shows up in the diff gtest
    // prints for the vectors.
    std::string s = std::string(r.depth * 2, ' ') + kinds[r.kind];
    if (r.kind != S)
        s += " " + std::to_string(r.id) + " \"" + r.caption + "\" " + r.label + " [" + r.description + "] <" +
             r.labelCaption + ">";
    return s;
}

// A frame window that records the commands it receives and has the operations some labels name.
class RecordingWindow : public tp::window::ShellWindow, public tp::window::MenuCommandHandler {
    Q_OBJECT
public:
    // Every id received through menuCommand, in arrival order. Tests clear it themselves between
    // steps.
    std::vector<unsigned> commands;
    // Names of the slots below that have run. The test at 580 shows a chosen entry reaching the
    // slot named by its label after menuCommand.
    std::vector<QString> operations;
    // Returned by menuCommand. While false, the chosen entry still goes on to the slot its label
    // names; when true, no slot is recorded.
    bool handleById = false;
    // Q_OBJECT in a .cpp file needs the moc output included at the end of this file, which
    // menus_tests.moc provides.
    bool menuCommand(const tp::window::MenuCommand& command) override {
        commands.push_back(command.id);
        return handleById;
    }
public slots:
    // Slot names match labels in the tables, REFRESH, BUTTON_PRINT and BUTTON_DISPLAY, so an entry
    // with one of those labels can reach the matching operation.
    void REFRESH() { operations.push_back(QStringLiteral("REFRESH")); }
    void BUTTON_PRINT() { operations.push_back(QStringLiteral("BUTTON_PRINT")); }
    void BUTTON_DISPLAY() { operations.push_back(QStringLiteral("BUTTON_DISPLAY")); }
};

class Menus : public tp::test::GuiTest {};

// For a menu bar the whole tree is compared, top popups included. For the other menus the top
// popup is checked only through its label, and the shown content is compared from depth 1 down.
TEST_F(Menus, EveryMenuShowsItsEntriesWithTheirIdsLabelsAndDescriptions) {
    for (const MenuCase& c : menuCases()) {
        SCOPED_TRACE(c.cls);
        std::unique_ptr<MenuResource> menu = c.make();
        std::vector<Row> shown;
        std::vector<std::string> texts;
        // Rows hold c_str() pointers into texts. With the capacity reserved up front, push_back
        // does not reallocate and move the strings, which would leave those pointers dangling;
        // 4096 is well above the four strings per entry these menus need.
        texts.reserve(4096);
        // A fresh window for each case, so a menu bar attached in one pass never shows up in the
        // next.
        RecordingWindow window;
        if (c.menuBar) {
            // Released so the unique_ptr does not delete the resource at the end of the pass; from
            // here on the test uses only the raw pointer.
            MenuResource* raw = menu.release();
            raw->attachTo(&window);
            // Walked from the window's menu bar at depth 0, so the top popups line up with the
            // depth-0 rows of the table.
            walk(*raw, window.menuBar()->actions(), 0, shown, texts);
            std::vector<std::string> expected, got;
            for (const Row& r : c.rows)
                expected.push_back(describe(r));
            for (Row& r : shown) {
                // Clears a label caption that only repeats the shown caption, matching the tables,
                // which spell it out only where it differs.
                if (r.kind != S && std::string(r.labelCaption) == r.caption) r.labelCaption = "";
                got.push_back(describe(r));
            }
            // The whole vectors are compared, so a missing, extra or reordered entry fails here as
            // well as a wrong id or text.
            EXPECT_EQ(got, expected);
            continue;
        }
        // A context or drop-down menu shows the content of its top popup, never the popup itself.
        const Row& top = c.rows.front();
        // Looked up before dropDown is called; the top popup's id must still have a label even
        // though the popup itself is never shown.
        const auto* topLabel = menu->label(top.id);
        ASSERT_NE(topLabel, nullptr);
        EXPECT_EQ(topLabel->name.toStdString(), top.label);
        // Where the table gives no labelCaption, the label's caption must equal the top caption:
        // "File Menu Alt+F" for MENUFILE, but plain "Scheduler Menu" for MENUSCHEDULER.
        EXPECT_EQ(topLabel->caption.toStdString(), *top.labelCaption ? top.labelCaption : top.caption);
        // Starts at depth 1 because the drop-down's own actions are the top popup's content, which
        // the table lists at depth 1.
        walk(*menu, menu->dropDown()->actions(), 1, shown, texts);
        std::vector<std::string> expected, got;
        // Row 0 is the top popup and is not expected among the shown entries.
        for (size_t i = 1; i < c.rows.size(); ++i)
            expected.push_back(describe(c.rows[i]));
        for (Row& r : shown) {
            if (r.kind != S && std::string(r.labelCaption) == r.caption) r.labelCaption = "";
            got.push_back(describe(r));
        }
        EXPECT_EQ(got, expected);
        // Makes sure the top popup does not appear as an entry of its own content; for the context
        // menus that caption is "X".
        for (const QAction* a : menu->dropDown()->actions())
            EXPECT_NE(a->text(), QString::fromUtf8(top.caption)) << "the top popup's caption is shown";
        // Registered ids: exactly the entries' ids, popups included.
        std::set<unsigned> expectedIds;
        // Separators carry no id and are not registered, so they are left out of the expected set.
        for (const Row& r : c.rows)
            if (r.kind != S) expectedIds.insert(r.id);
        const std::vector<unsigned> ids = menu->ids();
        // Compared as sets, so order and repeats in ids() do not matter; repeats are checked by
        // the registry test.
        EXPECT_EQ(std::set<unsigned>(ids.begin(), ids.end()), expectedIds);
    }
}

// Walks the registered data rather than built menus: within one resource no id may appear twice,
// and separators must have id 0 and no label.
TEST_F(Menus, IdsNeverRepeatWithinAResourceAndSeparatorsCarryNone) {
    tp::resources::registerMenuResources();
    // The registry must hold exactly as many resources as the table above describes, 13.
    EXPECT_EQ(tp::resources::menuResources().size(), menuCases().size());
    for (const MenuData* data : tp::resources::menuResources()) {
        SCOPED_TRACE(data->name.toStdString());
        // A multiset so repeats are kept and can be counted below. It is declared per resource
        // because ids may repeat across resources.
        std::multiset<unsigned> ids;
        std::function<void(const std::vector<MenuEntry>&)> visit =
            [&](const std::vector<MenuEntry>& entries) {
                for (const MenuEntry& e : entries) {
                    // A separator is checked and skipped; the visit does not descend into its
                    // entries.
                    if (e.kind == MenuEntry::Separator) {
                        EXPECT_EQ(e.id, 0u);
                        EXPECT_TRUE(e.label.isEmpty());
                        continue;
                    }
                    ids.insert(e.id);
                    // Popups are counted like items and then searched, so a popup id that repeats
                    // a nested item id also fails.
                    visit(e.entries);
                }
            };
        visit(data->entries);
        // An id inserted twice reports once per copy, each with a count of 2.
        for (unsigned id : ids)
            EXPECT_EQ(ids.count(id), 1u) << id;
        // Names are found without regard to case, as the windows ask for them in mixed case.
        EXPECT_EQ(tp::window::findMenu(data->name.toLower()), data);
    }
}

// The names the code uses for the ids stand for the numbers above: each menu entry's name is
// checked against the number and label the oracle gives it, and every entry has a name. The
// main window's buttons and keys and the set-up toolbars' buttons carry no label.
TEST(CommandIds, EachNameStandsForItsNumberAndEveryMenuEntryHasOne) {
    // One named command number: value is the name's number, id the number it must equal, and label
    // is "" for a button or key that belongs to no menu.
    struct Name {
        unsigned value;
        unsigned id;
        const char* label; // the menu entry's label; "" for a button or key of no menu
    };
    // The last three set-up toolbar buttons and 22600–22615 have empty labels, so they are checked
    // for their numbers only and never searched for in the menu tables.
    const Name names[] = {
        {cmd::FileMenu, 29410, "_FILE"},
        {cmd::FileExit, 29411, "FILE_EXIT"},
        {cmd::WindowMenu, 29412, "_WINDOW"},
        {cmd::WindowCloseAll, 29413, "WINDOW_CLOSE_ALL"},
        {cmd::HelpMenuBar, 29414, "_HELP"},
        {cmd::HelpAboutTallyport, 29415, "HELP_ABOUT_TALLYPORT"},
        {cmd::SetupDropDown, 22600, ""},
        {cmd::SignIn, 22601, ""},
        {cmd::StatusBoard, 22602, ""},
        {cmd::Resources, 22603, ""},
        {cmd::Messages, 22604, ""},
        {cmd::Scheduler, 22605, ""},
        {cmd::PrintKey, 22607, ""},
        {cmd::CloseKey, 22609, ""},
        {cmd::HelpDropDown, 22610, ""},
        {cmd::HelpKey, 22611, ""},
        {cmd::ReportsDropDown, 22615, ""},
        {cmd::SetupMenu, 28496, "_FILE_MENU"},
        {cmd::AdministrationMenu, 28497, "FILE_MENU_ADMINISTRATION"},
        {cmd::CompanySetup, 28498, "FILEMENU_COMPANY"},
        {cmd::DeptSetup, 28499, "FILEMENU_DEPTSETUP"},
        {cmd::EmployeeSetup, 28500, "FILEMENU_EMPLOYEESETUP"},
        {cmd::StatusCodeSetup, 28501, "FILEMENU_STATUSCODESETUP"},
        {cmd::ResourceSetup, 28503, "FILEMENU_RESOURCES"},
        {cmd::ReindexFiles, 28505, "FILEMENU_REINDEXFILES"},
        {cmd::PurgeHistory, 28507, "FILE_MENU_ADMINISTRATION_PURGE_HISTORY"},
        {cmd::PurgeBookings, 28508, "FILE_MENU_ADMINISTRATION_PURGE_RESOURCE_BOOKINGS"},
        {cmd::Preferences, 28509, "FILEMENU_PREFERENCES"},
        {cmd::CalendarSetupMenu, 28510, "FILE_MENU_FUTURE_CALENDAR_SETUP"},
        {cmd::CalendarGrantAccess, 28511, "CALENDARITEMS"},
        {cmd::CalendarGrantedToYou, 28512, "YOURACCESSLIST"},
        {cmd::MessageSetupMenu, 28513, "FILE_MENU_PHONE_MESSAGE_SETUP"},
        {cmd::MessageGrantAccess, 28514, "MESSAGEACCESSGRANT"},
        {cmd::MessageGrantedToYou, 28515, "MESSAGEACCESSLIST"},
        {cmd::HelpMenu, 23181, "_HELP_MENU"},
        {cmd::HelpContents, 23182, "HELPMENU_ONLINEHELP"},
        {cmd::HelpHomePage, 23184, "HELP_MENU_TALLYPORT_HOME_PAGE"},
        {cmd::HelpAbout, 23188, "HELPMENU_ABOUT"},
        {cmd::ReportsMenu, 28530, "_REPORTS"},
        {cmd::ReportEmployeeList, 28531, "REPORTMENU_QUICKLIST"},
        {cmd::ReportEmployeesByDept, 28532, "REPORTMENU_EMPLISTBYGROUPS"},
        {cmd::StatusReportsMenu, 28534, "REPORTS_STATUS_REPORTS"},
        {cmd::ReportStatusByEmployee, 28535, "REPORTS_STATUS_REPORTS_SORTED_BY_EMPLOYEE_NAME"},
        {cmd::ReportStatusByDept, 28536, "REPORTS_STATUS_REPORTS_SORTED_BY_DEPARTMENT"},
        {cmd::ReportStatusByCode, 28537, "REPORTS_STATUS_REPORTS_SORTED_BY_STATUS"},
        {cmd::ReportHistory, 28538, "REPORTS_HISTORY_REPORT"},
        {cmd::ReportFutureCalendar, 28539, "REPORTS_FUTURE_STATUS_REPORT"},
        {cmd::PrintMenu, 28661, "_PRINT_MENU"},
        {cmd::Print, 28662, "BUTTON_PRINT"},
        {cmd::PrintPreview, 28663, "BUTTON_DISPLAY"},
        {cmd::EmployeeMenu, 28671, "_X"},
        {cmd::FindEmployee, 28672, "MENU_FINDEMPLOYEE"},
        {cmd::ChangeEmployeeStatus, 28674, "EMPLOYEECHANGESTATUS"},
        {cmd::CreatePhoneMessage, 28676, "PHONEMESSAGE"},
        {cmd::ViewEmployeeMessages, 28678, "VIEWMESSAGES"},
        {cmd::ViewEmployeeCalendar, 28679, "VIEWEMPLOYEECALENDAR"},
        {cmd::BoardViewsMenu, 28681, "X_STATUS_BOARD_VIEWS"},
        {cmd::BoardViewIcons, 28682, "VIEWICON"},
        {cmd::BoardViewSmallIcons, 28683, "VIEWREPORTSMALL"},
        {cmd::BoardViewLargeIcons, 28684, "VIEWREPORTLARGE"},
        {cmd::BoardRefresh, 28685, "REFRESH"},
        {cmd::CloseWindow, 28687, "X_CLOSE_WINDOW"},
        {cmd::SelectionMenu, 27011, "_X"},
        {cmd::SignInSelected, 27012, "MSPOPUPMENUSIGNIN"},
        {cmd::SignOutSelected, 27013, "MSPOPUPMENUSIGNOUT"},
        {cmd::ChangeStatusOfSelected, 27015, "MSPOPUPCHANGESTATUSWINDOW"},
        {cmd::WatchListMenu, 28696, "_X"},
        {cmd::WatchListAdd, 28697, "MYFOLDER_ADDEMPLOYEEWINDOW"},
        {cmd::WatchListDelete, 28699, "MYFOLDER_DELETEEMPLOYEE"},
        {cmd::RefreshMenu, 19387, "REFRESHNOW"},
        {cmd::RefreshNow, 19388, "REFRESH_REFRESH_NOW"},
        {cmd::RefreshRateMenu, 19390, "REFRESH_SET_REFRESH_RATE"},
        {cmd::RefreshEveryMinute, 19391, "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_MINUTE"},
        {cmd::RefreshEvery2Minutes, 19392,
         "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_2_MINUTES"},
        {cmd::RefreshEvery3Minutes, 19393,
         "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_3_MINUTES"},
        {cmd::RefreshEvery5Minutes, 19394,
         "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_5_MINUTES"},
        {cmd::RefreshEvery10Minutes, 19395,
         "REFRESH_SET_REFRESH_RATE_REFRESH_THE_STATUS_BOARD_EVERY_10_MINUTES"},
        {cmd::RefreshNever, 19397, "REFRESH_SET_REFRESH_RATE_DISABLE_AUTOMATIC_REFRESH"},
        {cmd::ViewsMenu, 19856, "_VIEWS"},
        {cmd::ViewByIcons, 19857, "VIEWBYICONS"},
        {cmd::ViewByList, 19858, "VIEWBYLIST"},
        {cmd::ViewByDetails, 19859, "VIEWBYDETAILS"},
        {cmd::MessageMenu, 28706, "_X"},
        {cmd::MessageRead, 28707, "MESSAGEREAD"},
        {cmd::MessageDelete, 28709, "MESSAGEDELETE"},
        {cmd::MessageRefresh, 28711, "REFRESH"},
        {cmd::BookingMenu, 28419, "_X"},
        {cmd::ExplorerAdd, 28420, "X_ADD_BOOKING"},
        {cmd::ExplorerEdit, 28421, "X_EDIT_BOOKING"},
        {cmd::ExplorerDelete, 28422, "X_DELETE_BOOKING"},
        {cmd::ExplorerDateRange, 28424, "X_SET_BOOKING_DATE_RANGE"},
        {cmd::ExplorerRefresh, 28425, "X_REFRESH"},
        {cmd::SchedulerMenu, 1618, "_SCHEDULER_MENU"},
        {cmd::EventEdit, 1619, "EVENT_EDIT"},
        {cmd::EventDelete, 1620, "EVENT_DELETE"},
        {cmd::EventAdd, 1621, "EVENT_ADD"},
        {cmd::EventRefresh, 1623, "REFRESH"},
        {cmd::SetupAdd, 29488, ""},
        {cmd::SetupEdit, 29489, ""},
        {cmd::SetupDelete, 29490, ""},
    };
    std::set<unsigned> named;
    for (const Name& n : names) {
        // The label is streamed on failure, so a wrong number points at its entry; it prints
        // nothing for the unlabelled buttons and keys.
        EXPECT_EQ(n.value, n.id) << n.label;
        named.insert(n.id);
        // An empty label ends the check here; the number has already been recorded in named.
        if (*n.label == 0) continue;
        bool found = false;
        for (const MenuCase& c : menuCases())
            for (const Row& r : c.rows)
                found = found || (r.kind != S && r.id == n.id && std::string(r.label) == n.label);
        EXPECT_TRUE(found) << n.id << " " << n.label;
    }
    // A set collapses repeats, so two names for one number leave it smaller than the array.
    EXPECT_EQ(named.size(), std::size(names)) << "a number named twice";
    for (const MenuCase& c : menuCases())
        for (const Row& r : c.rows)
            if (r.kind != S) {
                // The reverse direction: every id in every table must be one of the names above,
                // popups included.
                EXPECT_TRUE(named.count(r.id)) << c.cls << " " << r.id << " has no name";
            }
    // Each key of the shell's table must also be named. The names go further than the keys, since
    // 22603 and 22605 are named but bound to no key.
    for (const auto& entry : EMPTYSHELLMENU_ACCELERATOR().data().entries)
        EXPECT_TRUE(named.count(entry.id)) << "key of " << entry.id << " has no name";
}

// popupPlace reports the id of the popup that holds a popup, 0 for the top level, and its index
// there. Separators count toward the index: in EMPLISTVIEWMENU, 28681 sits at index 9 after six
// items and separators at 0 to 8.
TEST_F(Menus, PopupsAreRegisteredWithTheirContainerAndPosition) {
    struct Case {
        std::function<std::unique_ptr<MenuResource>()> make;
        // The popup id asked about. 28498 is an ordinary item and 4711 no entry at all; both must
        // report not found.
        unsigned popup;
        bool found;
        unsigned container;
        int position;
    };
    const std::vector<Case> cases = {
        {maker<MAINMENU>(), 29410, true, 0, 0},
        {maker<MAINMENU>(), 29412, true, 0, 1},
        {maker<MAINMENU>(), 29414, true, 0, 2},
        {maker<MENUFILE>(), 28496, true, 0, 0},
        {maker<MENUFILE>(), 28497, true, 28496, 0},
        {maker<MENUFILE>(), 28510, true, 28496, 2},
        {maker<MENUFILE>(), 28513, true, 28496, 3},
        {maker<MENUREPORTS>(), 28534, true, 28530, 3},
        {maker<EMPLISTVIEWMENU>(), 28681, true, 28671, 9},
        {maker<MENUSTATUSBOARDREFRESH>(), 19390, true, 19387, 2},
        {maker<MENUFILE>(), 28498, false, 0, 0},
        {maker<MENUFILE>(), 4711, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        // Sentinel values that no expected case uses, so a found call that writes nothing shows up
        // as a mismatch.
        unsigned container = 99;
        int position = -1;
        // For a not-found case the outputs are not checked, so whatever the call leaves in them is
        // allowed.
        EXPECT_EQ(c.make()->popupPlace(c.popup, &container, &position), c.found);
        if (c.found) {
            EXPECT_EQ(container, c.container);
            EXPECT_EQ(position, c.position);
        }
    }
}

TEST_F(Menus, AcceleratorClassesLoadTheirTablesAndTheDropDownsCarryThem) {
    using E = std::vector<std::pair<QKeyCombination, unsigned>>;
    // Turns a table into ordered (key, id) pairs, so both the bindings and their order are
    // compared.
    auto entries = [](const tp::window::AcceleratorData& d) {
        E out;
        for (const auto& e : d.entries)
            out.emplace_back(e.key, e.id);
        return out;
    };
    // The shell's table binds Alt+F and Alt+R to 22600 and 22615, while the drop-downs' own tables
    // below bind the same keys to 28496 and 28530.
    EXPECT_EQ(entries(EMPTYSHELLMENU_ACCELERATOR().data()), (E{{Qt::ALT | Qt::Key_F, 22600},
                                                               {Qt::ALT | Qt::Key_S, 22601},
                                                               {Qt::ALT | Qt::Key_B, 22602},
                                                               {Qt::ALT | Qt::Key_M, 22604},
                                                               {Qt::CTRL | Qt::Key_P, 22607},
                                                               {Qt::ALT | Qt::Key_F4, 22609},
                                                               {Qt::ALT | Qt::Key_H, 22610},
                                                               {QKeyCombination(Qt::Key_F1), 22611},
                                                               {Qt::ALT | Qt::Key_R, 22615}}));
    EXPECT_EQ(entries(MENUFILE_ACCELERATOR().data()), (E{{Qt::ALT | Qt::Key_F, 28496}}));
    EXPECT_EQ(entries(MENUREPORTS_ACCELERATOR().data()), (E{{Qt::ALT | Qt::Key_R, 28530}}));
    // Compared by address, each through a separate temporary: this passes only if every instance
    // hands out the same shared table data.
    EXPECT_EQ(MENUFILE().data().accelerator, &MENUFILE_ACCELERATOR().data());
    EXPECT_EQ(MENUREPORTS().data().accelerator, &MENUREPORTS_ACCELERATOR().data());
    // A menu without its own table must report a null pointer.
    EXPECT_EQ(MAINMENU().data().accelerator, nullptr);
    EXPECT_EQ(EMPLISTVIEWMENU().data().accelerator, nullptr);
}

// Presses a key in an active window the way the keyboard would, shortcuts first.
void press(QWidget& window, QKeyCombination key) {
    // Built from the combination's key and modifiers, e.g. Alt+F4 becomes Key_F4 with AltModifier.
    QKeyEvent event(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    // sendEvent delivers synchronously, so anything the key triggers has happened when press
    // returns. The release follows so no key is left down for the next press.
    QApplication::sendEvent(&window, &event);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(&window, &release);
}

// Returns false if the window never becomes the application's active window within waitUntil's
// limit. Callers assert on it, since the key tests rely on presses reaching the active window.
bool activate(QWidget& window) {
    window.show();
    window.activateWindow();
    return tp::test::waitUntil([&] { return QApplication::activeWindow() == &window; });
}

// Each key of the shell table must produce exactly its own id once, e.g. F1 gives only 22611.
TEST_F(Menus, AnAttachedAcceleratorTableSendsItsCommandIds) {
    RecordingWindow window;
    window.setAccelerators(EMPTYSHELLMENU_ACCELERATOR());
    ASSERT_TRUE(activate(window));
    for (const auto& entry : EMPTYSHELLMENU_ACCELERATOR().data().entries) {
        // Cleared per key so one key sending two ids, or another key's id, fails on that key
        // alone.
        window.commands.clear();
        press(window, entry.key);
        EXPECT_EQ(window.commands, std::vector<unsigned>{entry.id}) << entry.id;
    }
}

// The shell table's keys, pressed with only the main menu and the drop-downs set up, must reach
// the window as no command at all.
TEST_F(Menus, WithTheMainMenuAttachedNoOtherTableFires) {
    // The main window as a normal start leaves it: menu bar MAINMENU, the three drop-downs made
    // and shown once, and no table of its own.
    RecordingWindow window;
    (new MAINMENU)->attachTo(&window);
    // Drop-downs are given the window only as their target; none is attached as a menu bar.
    MENUFILE file;
    MENUREPORTS reports;
    MENUPOPUPHELP help;
    for (MenuResource* m : std::initializer_list<MenuResource*>{&file, &reports, &help})
        m->setTarget(&window);
    ASSERT_TRUE(activate(window));
    // commands is not cleared between keys, so one stray id makes every later key fail too; the
    // message names the key where it first shows.
    for (const auto& entry : EMPTYSHELLMENU_ACCELERATOR().data().entries) {
        press(window, entry.key);
        EXPECT_TRUE(window.commands.empty()) << "key of " << entry.id;
    }
    // The drop-downs' own entries still reach the window when chosen.
    file.dropDown();
    // The drop-down is built before the entry's actions are looked up, and front() needs the
    // lookup to return at least one action. 28509 is "Preferences..." in MENUFILE.
    file.entryActions(28509).front()->trigger();
    EXPECT_EQ(window.commands, std::vector<unsigned>{28509});
}

// An entry's id reaches menuCommand first; only when that returns false does the window get the
// operation its label names.
TEST_F(Menus, ChosenEntriesReachTheWindowByIdThenByTheLabelsOperation) {
    RecordingWindow window;
    EMPLISTVIEWMENU context;
    context.setTarget(&window);
    // handleById is still false, so after the id the REFRESH slot also runs, as the second
    // expectation requires.
    context.entryActions(28685).front()->trigger(); // "Refresh Now..." labelled REFRESH
    EXPECT_EQ(window.commands, std::vector<unsigned>{28685});
    EXPECT_EQ(window.operations, std::vector<QString>{QStringLiteral("REFRESH")});

    window.commands.clear();
    window.operations.clear();
    window.handleById = true; // the booking menu's labels name no operation: the window goes by id
    RESOURCELISTVIEWMENU bookings;
    bookings.setTarget(&window);
    // 28425 is "Refresh" labelled X_REFRESH, which no slot here matches, so only the id is
    // recorded.
    bookings.entryActions(28425).front()->trigger();
    EXPECT_EQ(window.commands, std::vector<unsigned>{28425});
    EXPECT_TRUE(window.operations.empty());
}

// The Window popup is rebuilt on each aboutToShow: "Close All", then, only if any window is
// listed, a separator and the shown windows numbered with & mnemonics.
TEST_F(Menus, WindowPopupListsTheOpenWindowsOfTheMainWindow) {
    RecordingWindow main;
    auto* menu = new MAINMENU;
    menu->attachTo(&main);
    // Checked before the lambda below dereferences it.
    ASSERT_NE(menu->windowPopup(), nullptr);
    auto texts = [&] {
        std::vector<QString> out;
        for (const QAction* a : menu->windowPopup()->actions())
            out.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    // With no shown windows the list holds only "Close All", with no separator after it.
    emit menu->windowPopup()->aboutToShow();
    EXPECT_EQ(texts(), std::vector<QString>{QStringLiteral("Close All")});

    // Each is a top-level window (Qt::Window) owned by main. "Never shown" is never shown, so it
    // must not be listed.
    QWidget board(&main, Qt::Window);
    board.setWindowTitle(QStringLiteral("Status Board"));
    QWidget messages(&main, Qt::Window);
    messages.setWindowTitle(QStringLiteral("Messages & Calls"));
    QWidget hidden(&main, Qt::Window);
    hidden.setWindowTitle(QStringLiteral("Never shown"));
    // A modeless dialog of the main window's, and a window that one of its windows owns, are
    // listed; a modal dialog is not.
    QDialog reindex(&main);
    // The dialog is given no modality, so it stays modeless and is listed; "Modal" below is made
    // modal and must not be.
    reindex.setWindowTitle(QStringLiteral("Reindex Data Files"));
    // Owned by messages rather than by main, yet it must still be listed.
    QWidget form(&messages, Qt::Window);
    form.setWindowTitle(QStringLiteral("Phone Message"));
    QDialog modal(&main);
    modal.setWindowTitle(QStringLiteral("Modal"));
    modal.setModal(true);
    board.show();
    messages.show();
    reindex.show();
    form.show();
    modal.show();
    emit menu->windowPopup()->aboutToShow();
    // A & in a title is doubled so it shows literally instead of making a mnemonic: "Messages &
    // Calls" becomes "Messages && Calls". The expected order puts the form owned by messages
    // before the dialog.
    EXPECT_EQ(texts(), (std::vector<QString>{
                           QStringLiteral("Close All"), QStringLiteral("-"),
                           QStringLiteral("&1 Status Board"), QStringLiteral("&2 Messages && Calls"),
                           QStringLiteral("&3 Phone Message"), QStringLiteral("&4 Reindex Data Files")}));
    // Hidden and closed windows drop out, and the numbering starts again at &1 for what is left.
    modal.hide();
    reindex.hide();
    form.hide();
    board.close();
    emit menu->windowPopup()->aboutToShow();
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("Close All"), QStringLiteral("-"),
                                             QStringLiteral("&1 Messages && Calls")}));
    // Choosing an entry brings that window to the front.
    messages.showMinimized();
    // Rebuilt again so the last action is the entry for the now-minimized messages window.
    emit menu->windowPopup()->aboutToShow();
    // The last action is that window's entry; choosing it must bring the window back from
    // minimized.
    menu->windowPopup()->actions().back()->trigger();
    EXPECT_FALSE(messages.isMinimized());
}

// Attaching REPORT_MENU also gives the window a toolbar with one button each for its Print and
// Print Preview entries.
TEST_F(Menus, ReportMenuBringsItsPrintAndPreviewToolbar) {
    RecordingWindow window;
    auto* menu = new REPORT_MENU;
    menu->attachTo(&window);
    QToolBar* bar = menu->toolbar();
    ASSERT_NE(bar, nullptr);
    // The toolbar is parented to the window the menu was attached to.
    EXPECT_EQ(bar->parent(), &window);
    const QList<QAction*> buttons = bar->actions();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Print"));
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Print"));
    // The button reads "Preview" even though the menu entry's caption is "Print Preview".
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Preview"));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Preview"));
    buttons[0]->trigger();
    buttons[1]->trigger();
    // Buttons carry the entries' ids 28662 and 28663, and since handleById is false they also
    // reach the slots named by the labels BUTTON_PRINT and BUTTON_DISPLAY.
    EXPECT_EQ(window.commands, (std::vector<unsigned>{28662, 28663}));
    EXPECT_EQ(window.operations,
              (std::vector<QString>{QStringLiteral("BUTTON_PRINT"), QStringLiteral("BUTTON_DISPLAY")}));
}

// Disabling a popup id such as 28497, "Administration", must also grey the action that shows it in
// the built drop-down, and enabling it must bring that action back.
TEST_F(Menus, APopupEntryIsDisabledWhereverItIsShown) {
    MENUFILE file;
    // Disabled before dropDown is ever called; the later checks require the built drop-down to
    // show that state.
    file.disableEntry(28497);
    file.disableEntry(28499);
    EXPECT_FALSE(file.isEntryEnabled(28497));
    EXPECT_FALSE(file.dropDown()->actions().front()->isEnabled()); // the "Administration" entry
    // Both isEntryEnabled and isEnabled are queried; 28499 sits inside the disabled popup and is
    // also disabled itself.
    EXPECT_FALSE(file.isEnabled(28499));
    // An entry never touched stays enabled.
    EXPECT_TRUE(file.isEntryEnabled(28509));
    file.enableEntry(28497);
    EXPECT_TRUE(file.dropDown()->actions().front()->isEnabled());
}

// One action's visible state with its depth. The defaulted == lets EXPECT_EQ compare whole
// vectors, and data is included so item data must be copied too.
struct Shape {
    int depth;
    QString text;
    unsigned id;
    bool separator, enabled, checked;
    QVariant data;
    bool operator==(const Shape&) const = default;
};

// Flattens a menu depth first, each submenu's actions following its own entry, the same order walk
// uses.
std::vector<Shape> shape(const QMenu* menu, int depth = 0) {
    std::vector<Shape> out;
    for (const QAction* a : menu->actions()) {
        out.push_back(
            {depth, a->text(), commandIdOf(a), a->isSeparator(), a->isEnabled(), a->isChecked(), a->data()});
        if (a->menu()) {
            auto sub = shape(a->menu(), depth + 1);
            out.insert(out.end(), sub.begin(), sub.end());
        }
    }
    return out;
}

// Source tree flattened: First (10, data 7), a separator, Second (20), a 100-character item (21,
// checked), Third (30), Deep (31, disabled, with data), which makes six shapes.
TEST_F(Menus, CloneCopiesThreeLevelsWithStatesAndSharesNothing) {
    QMenu source;
    QAction* a = source.addAction(QStringLiteral("First"));
    setCommandId(a, 10);
    a->setData(7);
    source.addSeparator();
    QMenu* second = source.addMenu(QStringLiteral("Second"));
    setCommandId(second->menuAction(), 20);
    QAction* b = second->addAction(QString(100, QLatin1Char('x')));
    setCommandId(b, 21);
    b->setCheckable(true);
    b->setChecked(true);
    QMenu* third = second->addMenu(QStringLiteral("Third"));
    setCommandId(third->menuAction(), 30);
    QAction* c = third->addAction(QStringLiteral("Deep"));
    setCommandId(c, 31);
    c->setEnabled(false);
    c->setData(QStringLiteral("item data"));

    // The copy comes back in a unique_ptr, so this test owns it and it outlives nothing in the
    // source.
    std::unique_ptr<QMenu> copy = CLONEMENU(&source);
    std::vector<Shape> expected = shape(&source);
    // expected[3] is the 100-character item; the copy must hold its first 79 characters, while
    // everything else stays as in the source.
    expected[3].text = QString(79, QLatin1Char('x')); // texts are held to 79 characters
    EXPECT_EQ(shape(copy.get()), expected);
    ASSERT_EQ(expected.size(), 6u);

    // The copy is its own: changing or dropping the source leaves it as it was.
    c->setEnabled(true);
    // Source changes made after the copy: Deep re-enabled and a fourth-level action added to
    // Third.
    third->addAction(QStringLiteral("Later"));
    // Index 2 is Second and index 1 of its menu is Third, with the separator counted at top-level
    // index 1.
    QMenu* copiedThird = copy->actions()[2]->menu()->actions()[1]->menu();
    ASSERT_NE(copiedThird, nullptr);
    // A different menu object, so the copy's submenus are new menus and not the source's own.
    EXPECT_NE(copiedThird, third);
    // Still one action and still disabled, so neither later change reached the copy.
    EXPECT_EQ(copiedThird->actions().size(), 1);
    EXPECT_FALSE(copiedThird->actions()[0]->isEnabled());
}

// The copy of a built drop-down keeps disabled states at both levels: the greyed Administration
// popup and, inside it, the greyed Company entry.
TEST_F(Menus, CloneOfADropDownCarriesItsGreyedAdministrationSubmenu) {
    MENUFILE file;
    file.disableEntry(28497);
    file.disableEntry(28498);
    std::unique_ptr<QMenu> copy = CLONEMENU(file.dropDown());
    const QList<QAction*> top = copy->actions();
    // Four top-level actions: Administration, Preferences, Future Calendar and Phone Message. The
    // "File Menu" popup itself is not among them.
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(commandIdOf(top[0]), 28497u);
    EXPECT_FALSE(top[0]->isEnabled());
    ASSERT_NE(top[0]->menu(), nullptr);
    EXPECT_FALSE(top[0]->menu()->actions()[0]->isEnabled());
    // 28499, the second entry of Administration, was never disabled, so it stays enabled in the
    // copy.
    EXPECT_TRUE(top[0]->menu()->actions()[1]->isEnabled());
    EXPECT_EQ(top[1]->text(), QStringLiteral("Preferences..."));
    EXPECT_TRUE(top[1]->isEnabled());
}

} // namespace

#include "menus_tests.moc"
