#include "board/empexplorer.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMetaObject>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <utility>

#include "board/boardrows.h"
#include "board/signinform.h"
#include "data/conventions.h"
#include "data/departmentmembers.h"
#include "data/employeestatus.h"
#include "data/ids.h"
#include "data/keyedrow.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/options.h"
#include "frame/registry.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/orderkeeper.h"
#include "platform/table/storedvalues.h"
#include "platform/window/frame.h"
#include "platform/window/tabletext.h"
#include "resources/icons/icons.h"
#include "resources/menus/ids.h"

namespace tp::board {

using tp::table::Value;

namespace {

const std::string kKey = "SOFTWARE\\TALLYPORT";
const char* const kWidthValues[6] = {"STATUS BOARD COLUMN 1 WIDTH", "STATUS BOARD COLUMN 2 WIDTH",
                                     "STATUS BOARD COLUMN 3 WIDTH", "STATUS BOARD COLUMN 4 WIDTH",
                                     "STATUS BOARD COLUMN 5 WIDTH", "STATUS BOARD COLUMN 6 WIDTH"};
constexpr std::array<int, 6> kDefaultWidths = {14, 11, 13, 9, 30, 12};
const char* const kViewValue = "EMPLOYEE DETECTIVE VIEW";
const char* const kRateValue = "STATUS BOARD REFRESH RATE";

// The columns in display order: name, title.
const std::array<std::pair<const char*, const char*>, 6> kColumns = {{{"NAME", "EMPLOYEE"},
                                                                      {"_STATUS", "STATUS"},
                                                                      {"RETURNTIME", "RETURN"},
                                                                      {"PHONE", "PHONE #"},
                                                                      {"COMMENTS", "COMMENTS"},
                                                                      {"UPDATED", "UPDATED"}}};

// The refresh menu's rate items, by minutes.
const std::array<std::pair<int, unsigned>, 5> kRateItems = {{{1, cmd::RefreshEveryMinute},
                                                             {2, cmd::RefreshEvery2Minutes},
                                                             {3, cmd::RefreshEvery3Minutes},
                                                             {5, cmd::RefreshEvery5Minutes},
                                                             {10, cmd::RefreshEvery10Minutes}}};
constexpr unsigned kNoRefreshItem = cmd::RefreshNever;

// The longest interval a window timer takes: minutes whose milliseconds fit a signed 32-bit.
constexpr int kLongestRateMinutes = 35791;

// The status icons of the board's lists, by status icon number; position 7 is the question mark.
const std::array<const char*, 28> kStatusImages = {
    "INICON",         "OUTICON",   "MEETINGICON",  "DISTURBICON", "VACATIONICON", "LUNCHICON",
    "XPQUESTION",     "DOCTOR1",   "MEETING2",     "WORKATHOME",  "GOLFICON",     "AIRPLANEICON",
    "HELICOPTERICON", "TANKICON",  "SATELITEICON", "TRUCKICON",   "TOILETICON",   "PAGERICON",
    "ICONANCHOR",     "ICONARCH",  "ICONBRUSH",    "ICONFILES",   "ICONFLAG",     "ICONHAPPY",
    "ICONLOCK",       "ICONMONEY", "ICONRESTROOM", "ICONSCALES"};

QString q(const char* text) {
    return QString::fromUtf8(text);
}

std::string withoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out.push_back(c);
    return out;
}

bool amPm() {
    return programOptions().TimeFormat == "AMPM";
}

std::unique_ptr<tp::window::ImageList> largeStatusImages() {
    auto images = std::make_unique<tp::window::ImageList>(QSize(32, 32));
    for (const char* name : kStatusImages)
        images->addIcon(q(name));
    return images;
}

std::unique_ptr<tp::window::ImageList> smallStatusImages() {
    auto images = std::make_unique<tp::window::ImageList>(QSize(16, 16));
    images->addIcon(QStringLiteral("SMALL_IN_ICON"));
    for (int i = 2; i <= 28; ++i)
        images->addIcon(QStringLiteral("SMALL_OUT_ICON"));
    return images;
}

std::vector<BandItem> toolbarItems(bool fullToolbar) {
    const QString b = kMainToolbar;
    auto button = [&](int image, unsigned id, const char* caption, const char* tip,
                      ButtonKind kind = ButtonKind::Push) {
        return BandItem{b, image, id, q(caption), true, q(tip), kind};
    };
    auto separator = [&] { return BandItem{b, 0, 0}; };
    if (!fullToolbar)
        return {button(10, cmd::FindEmployee, "Find", "Find Employee"),
                button(17, cmd::BoardRefresh, "Refresh", "Refresh", ButtonKind::DropDown),
                button(18, cmd::BoardViewsMenu, "Views", "Views", ButtonKind::DropDown),
                button(15, cmd::CloseWindow, "Close", "Close")};
    return {button(10, cmd::FindEmployee, "Find", "Find Employee"),
            separator(),
            button(2, cmd::ChangeEmployeeStatus, "Change Status", "Change Employee's Status"),
            separator(),
            button(16, cmd::CreatePhoneMessage, "Create Msg", "Create Phone Message"),
            button(11, cmd::ViewEmployeeMessages, "View Msg", "View Phone Message"),
            button(6, cmd::ViewEmployeeCalendar, "View Calendar", "View Employee's Calendar"),
            button(17, cmd::BoardRefresh, "Refresh", "Refresh", ButtonKind::DropDown),
            button(18, cmd::BoardViewsMenu, "Views", "Views", ButtonKind::DropDown),
            button(15, cmd::CloseWindow, "Close", "Close")};
}

} // namespace

std::array<bool, 5>& BoardSortAscending() {
    static std::array<bool, 5> ascending = {true, true, true, true, true};
    return ascending;
}

// ---- Opening and closing --------------------------------------------------------------------------

EMPEXPLORER::EMPEXPLORER(QWidget* owner)
    : tp::window::ExplorerWindow(owner, new EMPTREEVIEW(), new EMPLISTVIEW()), owner_(owner),
      opening_(std::make_unique<ListReader>()), listReader_(std::make_unique<ListReader>()),
      watchReader_(std::make_unique<ListReader>()), signInOpening_(std::make_unique<tp::TableOpening>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    CREATEREBAR();

    list()->setFullRowSelect(true);
    list()->setMultiSelect(true);
    tree()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeMenu_ = std::make_unique<MENU_MYFOLDER>();
    treeMenu_->setTarget(this);
    tree()->setContextMenu(treeMenu_.get(), this);

    setHelpFile(HelpFile);
    setWindowTitle(QStringLiteral("Employee Status Board"));
    setWindowIcon(FOLDERICON().icon());

    list()->setView(tp::window::ListView::View::Report);
    list()->enableSort(&EMPLISTVIEW::SORTBYNAMEASCENDING);
    singleMenu_ = std::make_unique<EMPLISTVIEWMENU>();
    multipleMenu_ = std::make_unique<MULIPLESELECTIONMENU>();
    for (MenuResource* m : {singleMenu_.get(), multipleMenu_.get()})
        m->setTarget(this);
    prepareSingleSelectionMenu();
    list()->setContextMenu(singleMenu_.get(), this);

    treeImages_ = std::make_unique<tp::window::ImageList>(QSize(16, 16));
    for (const char* name :
         {"FOLDERICON", "OPENFOLDERICON", "FOLDERGROUPICON", "XPUSER", "XPGROUP", "XPCLOCK"})
        treeImages_->addIcon(q(name));
    for (const char* name : kStatusImages)
        treeImages_->addIcon(q(name));
    tree()->setImageList(treeImages_.get());

    listImages_ = largeStatusImages();
    list()->setImageList(listImages_.get());

    resize(820, 520);
    setPaneSizes({150, std::max(1, width() - 150)});

    connect(tree(), &tp::window::TreeView::selectionChangedTo, this, &EMPEXPLORER::TREEVIEWSELECTIONCHANGED);
    connect(list(), &tp::window::ListView::columnClicked, this, &EMPEXPLORER::LISTVIEWCOLUMNCLICK);
    connect(list(), &EMPLISTVIEW::contextMenuAboutToOpen, this, &EMPEXPLORER::chooseContextMenu);
    connect(list(), &tp::window::ListView::itemChanged, this, &EMPEXPLORER::LISTVIEWITEMCHANGED);
    // The dialog a double click opens runs its own event loop: not from inside the view's
    // mouse handling, whose row may be gone once the refresh timer has rebuilt the list.
    connect(list(), &tp::window::ListView::rowDoubleClicked, this, [this](int) {
        QMetaObject::invokeMethod(this, &EMPEXPLORER::LISTVIEWMOUSEBUTTONDOUBLECLICK, Qt::QueuedConnection);
    });

    INITDATA();
    CURRENTVIEW_ = View::All;
}

EMPEXPLORER::~EMPEXPLORER() {
    killWindowTimer(BoardRefreshTimer);
    for (ListReader* reader : {opening_.get(), listReader_.get(), watchReader_.get()})
        reader->stop();
}

EMPTREEVIEW* EMPEXPLORER::tree() const {
    return static_cast<EMPTREEVIEW*>(treeView());
}

EMPLISTVIEW* EMPEXPLORER::list() const {
    return static_cast<EMPLISTVIEW*>(listView());
}

tp::MainWindowCalls* EMPEXPLORER::mainWindow() const {
    return dynamic_cast<tp::MainWindowCalls*>(owner_.data());
}

void EMPEXPLORER::CREATEREBAR() {
    rebar_ = createRebar(this, toolbarItems(isSuperUser()));
    OMENUSTATUSBOARDREFRESH_ = std::make_unique<MENUSTATUSBOARDREFRESH>();
    OMENUSTATUSBOARDVIEWS_ = std::make_unique<MENUSTATUSBOARDVIEWS>();
    for (MenuResource* m : {OMENUSTATUSBOARDREFRESH_.get(), OMENUSTATUSBOARDVIEWS_.get()})
        m->setTarget(this);
}

void EMPEXPLORER::INITDATA() {
    CLASS_HKCU registry;
    std::array<int, 6> widths{};
    for (size_t i = 0; i < widths.size(); ++i) {
        const int stored = registry.GETINT(kKey, kWidthValues[i]);
        widths[i] = stored < 1 ? kDefaultWidths[i] : stored;
    }
    BUILDLISTVIEWCOLUMNS(widths);
    // The tables open in steps, departments, employees and the watch list, each opening a step
    // of its own; the tree's branches fill as they are read, and the list (asked for by the
    // tree's first selection) is read once the tables are open.
    BUILDTREEVIEWALL();
    std::vector<ListSource> sources;
    sources.push_back(departmentBranch());
    ListSource openEmployees;
    openEmployees.use = [this] { return employees(); };
    // Opened, not read: the list is read once every table is open.
    openEmployees.enough = [] { return true; };
    sources.push_back(std::move(openEmployees));
    sources.push_back(watchBranch());
    // From the event loop: making the window touches no file, and it shows at once.
    opening_->readSoon(std::move(sources), [this] {
        opened_ = true;
        std::optional<ListRequest> wanted = std::exchange(listWanted_, std::nullopt);
        // An employee table that could not be opened has been named: the list is read at the
        // next Refresh or tick, which opens it again, rather than after a second wait now.
        if (!OEMPSERVER || !OEMPSERVER->isOpen()) {
            showNotRead(opening_->unopened());
            return;
        }
        if (wanted) startListReading(*wanted);
    });

    std::string view = registry.GETSTRING(kKey, kViewValue);
    applyView(view.empty() ? "VIEWREPORTLARGE" : view);

    REFRESHRATE_ = registry.GETINT(kKey, kRateValue);
    if (REFRESHRATE_ > 0) setRefreshRate(REFRESHRATE_);
    tickRefreshMenu();
}

// Each made at its first use, and opened again at a later one while another program held it
// alone when the board wanted it (the order asked for at the making is the one it opens in).
tp::table::DBSERVER* EMPEXPLORER::departments() {
    if (closed_) return nullptr;
    const bool made = !ODEPTSERVER;
    tp::data::openedTable(ODEPTSERVER);
    if (made) ODEPTSERVER->SETORDER(std::string("DEPT"));
    return ODEPTSERVER.get();
}

tp::table::DBSERVER* EMPEXPLORER::employees() {
    if (closed_) return nullptr;
    const bool made = !OEMPSERVER;
    tp::data::openedTable(OEMPSERVER);
    if (made) OEMPSERVER->SETORDER(std::string("NAME"));
    return OEMPSERVER.get();
}

void EMPEXPLORER::showNotRead(const tp::data::WriteFailure& failure) {
    // The rows on view stay, and so does their count: they are what could be read last.
    if (failure) setMessage(listNotReadText(failure));
}

std::string EMPEXPLORER::watchListOwner() {
    // Said nothing of here (the board reads its lists from a timer): a step in the user's name
    // tells a user who cannot be told apart.
    if (!OEMPSERVER || !OEMPSERVER->isOpen()) return {};
    return tp::checkSignedInUser(OEMPSERVER.get()).nameId;
}

tp::table::DBSERVER* EMPEXPLORER::watchList() {
    if (closed_) return nullptr;
    const bool made = !OMYFOLDER;
    tp::data::openedTable(OMYFOLDER);
    if (made) OMYFOLDER->SETORDER(1);
    return OMYFOLDER.get();
}

tp::table::DBSERVER* EMPEXPLORER::watchListWithEmployees() {
    // The watched are looked up in the employee table: one that cannot be opened is the
    // reading's table, which then names it and is not whole.
    tp::table::DBSERVER* emp = employees();
    if (emp && !emp->isOpen()) return emp;
    return watchList();
}

bool EMPEXPLORER::filling() const {
    return (!opened_ && !closed_) || listReader_->reading() || watchReader_->reading();
}

void EMPEXPLORER::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        // No step of a reading may run on a closed table.
        for (ListReader* reader : {opening_.get(), listReader_.get(), watchReader_.get()})
            reader->stop();
        // A Sign In/Out still opening its tables does not open over a closed board.
        signInOpening_->stop();
        listWanted_.reset();
        // The board as it was left, for the next start: a store that refuses it leaves that
        // start with the defaults, and nobody is left to tell while the board closes.
        CLASS_HKCU registry;
        for (size_t i = 0; i < 6; ++i)
            (void)registry.WRITEINT(kKey, kWidthValues[i], list()->columnWidthChars(q(kColumns[i].first)));
        (void)registry.WRITESTRING(kKey, kViewValue, EMPLOYEEDETECTIVEVIEW_);
        (void)registry.WRITEINT(kKey, kRateValue, REFRESHRATE_);
        killWindowTimer(BoardRefreshTimer);
        for (tp::table::DBSERVER* t : {static_cast<tp::table::DBSERVER*>(OEMPSERVER.get()),
                                       static_cast<tp::table::DBSERVER*>(ODEPTSERVER.get()),
                                       static_cast<tp::table::DBSERVER*>(OMYFOLDER.get())})
            if (t && t->isOpen()) (void)t->CLOSE(); // each change committed itself
        OEMPSERVER.reset();
        ODEPTSERVER.reset();
        OMYFOLDER.reset();
        if (tp::MainWindowCalls* main = mainWindow(); main && main->OWIN() == this) main->OWIN(nullptr);
    }
    tp::window::ExplorerWindow::closeEvent(event);
}

// ---- Refresh, views and the refresh rate -----------------------------------------------------------

void EMPEXPLORER::windowTimer(int) {
    // A tick while the board reads lets that reading end: it began less than an interval ago.
    // On a server slow enough that a reading outlasts the interval, a tick that began it anew
    // each time would never let the list come.
    if (filling()) return;
    refreshList(true);
}

void EMPEXPLORER::REFRESH() {
    refreshList(false);
}

void EMPEXPLORER::refreshList(bool quiet) {
    // The count goes with the rows it counts: employees come and go on other workstations, and
    // a search's narrowed list gives way to the whole view.
    ListRequest request;
    request.sorted = true;
    request.counted = true;
    request.quiet = quiet;
    readList(request);
}

void EMPEXPLORER::DELETELISTVIEWITEMS() {
    listReader_->stop();
    listWanted_.reset();
    list()->clear();
}

void EMPEXPLORER::showLastRefresh(const DateTime& at) {
    if (auto* shell = qobject_cast<tp::window::ShellWindow*>(owner_.data()))
        shell->setPermanentText(QStringLiteral("Last Refresh was at ") +
                                QString::fromStdString(timeHHMMSS(at.hour, at.minute, at.second)));
}

void EMPEXPLORER::setMessage(const QString& text) {
    if (auto* shell = qobject_cast<tp::window::ShellWindow*>(owner_.data())) shell->setStatusText(text);
}

QString EMPEXPLORER::listCutText() {
    return QStringLiteral(
        "The list could not be read whole: it shows only the employees read before the error.");
}

void EMPEXPLORER::showCount(int count) {
    const QString n = QString::number(count).rightJustified(4, QLatin1Char(' '));
    switch (CURRENTVIEW_) {
    case View::All:
        setMessage(QStringLiteral("Total Employee count: ") + n);
        break;
    case View::Department:
        setMessage(QStringLiteral("Employees in department ") + viewCaption_ + QStringLiteral(": ") + n);
        break;
    case View::Status:
        setMessage(QStringLiteral("Employees with in/out status of ") + viewCaption_ + QStringLiteral(": ") +
                   n);
        break;
    case View::MyFolder:
        setMessage(QString());
        break;
    }
}

void EMPEXPLORER::applyView(const std::string& view) {
    if (view == "ICONVIEW")
        VIEWICON();
    else if (view == "VIEWREPORTSMALL")
        VIEWREPORTSMALL();
    else
        VIEWREPORTLARGE();
}

void EMPEXPLORER::showList(unsigned menuId, const char* viewName, bool largeImages,
                           tp::window::ListView::View view) {
    for (unsigned each : {cmd::ViewByIcons, cmd::ViewByList, cmd::ViewByDetails})
        OMENUSTATUSBOARDVIEWS_->check(each, each == menuId);
    EMPLOYEEDETECTIVEVIEW_ = viewName;
    listImages_ = largeImages ? largeStatusImages() : smallStatusImages();
    list()->setImageList(listImages_.get());
    list()->setIconSize(largeImages ? QSize(32, 32) : QSize(16, 16));
    // Every row gets the picture of its number from the new image list.
    for (int r = 0; r < list()->rowCount(); ++r)
        list()->setImage(r, list()->image(r));
    list()->setView(view);
}

void EMPEXPLORER::VIEWICON() {
    showList(cmd::ViewByIcons, "ICONVIEW", true, tp::window::ListView::View::Icon);
}

void EMPEXPLORER::VIEWREPORTSMALL() {
    showList(cmd::ViewByList, "VIEWREPORTSMALL", false, tp::window::ListView::View::Report);
}

void EMPEXPLORER::VIEWREPORTLARGE() {
    showList(cmd::ViewByDetails, "VIEWREPORTLARGE", true, tp::window::ListView::View::Report);
}

void EMPEXPLORER::setRefreshRate(int minutes) {
    killWindowTimer(BoardRefreshTimer);
    if (minutes <= 0) return;
    const int capped = std::min(minutes, kLongestRateMinutes);
    setWindowTimer(BoardRefreshTimer, capped * 60000);
}

void EMPEXPLORER::tickRefreshMenu() {
    unsigned ticked = REFRESHRATE_ == 0 ? kNoRefreshItem : 0;
    for (const auto& [minutes, id] : kRateItems)
        if (REFRESHRATE_ == minutes) ticked = id;
    for (const auto& [minutes, id] : kRateItems)
        OMENUSTATUSBOARDREFRESH_->check(id, id == ticked);
    OMENUSTATUSBOARDREFRESH_->check(kNoRefreshItem, kNoRefreshItem == ticked);
}

#define TP_SET_REFRESH(NAME, MINUTES)                                                                        \
    void EMPEXPLORER::NAME() {                                                                               \
        REFRESHRATE_ = MINUTES;                                                                              \
        setRefreshRate(MINUTES);                                                                             \
        tickRefreshMenu();                                                                                   \
    }

TP_SET_REFRESH(SETREFRESH1MINUTE, 1)
TP_SET_REFRESH(SETREFRESH2MINUTES, 2)
TP_SET_REFRESH(SETREFRESH3MINUTES, 3)
TP_SET_REFRESH(SETREFRESH5MINUTES, 5)
TP_SET_REFRESH(SETREFRESH10MINUTES, 10)

#undef TP_SET_REFRESH

void EMPEXPLORER::SETFRESHNONE() {
    REFRESHRATE_ = 0;
    killWindowTimer(BoardRefreshTimer);
    tickRefreshMenu();
    NOTICE(this,
           QStringLiteral("The Status Board will only be refreshed when you manually refresh the window."));
}

// ---- The list ---------------------------------------------------------------------------------------

void EMPEXPLORER::BUILDLISTVIEWCOLUMNS(const std::array<int, 6>& widths) {
    // Any stored width of one character or more is used as it is.
    list()->reportView()->header()->setMinimumSectionSize(1);
    for (size_t i = 0; i < kColumns.size(); ++i)
        list()->addColumn(q(kColumns[i].first), q(kColumns[i].second), widths[i]);
    // Each row keeps its employee's id, so that commands act on that employee after any sort.
    list()->addColumn(EMPLISTVIEW::KeyColumn, QString(), 0);
}

CodePage EMPEXPLORER::employeesCodePage() const {
    return OEMPSERVER ? table::codePageOf(*OEMPSERVER) : CodePage::CP437;
}

BoardRow EMPEXPLORER::currentEmployeeRow() const {
    // Fields by position, found once the table is open, read as the accessors would.
    const tp::data::EMPSERVER& emp = *OEMPSERVER;
    if (fields_.name <= 0)
        fields_ = {emp.FIELDPOS("NAME"),       emp.FIELDPOS("NAME_ID"),    emp.FIELDPOS("STATUS"),
                   emp.FIELDPOS("RETURNTIME"), emp.FIELDPOS("RETURNDATE"), emp.FIELDPOS("PHONE"),
                   emp.FIELDPOS("COMMENTS"),   emp.FIELDPOS("UPDATED")};
    auto text = [&](int pos) {
        const Value v = emp.FIELDGET(pos);
        const std::string* s = std::get_if<std::string>(&v);
        return s ? *s : std::string();
    };
    EmployeeRecord e;
    e.NAME = text(fields_.name);
    e.NAME_ID = text(fields_.nameId);
    e.STATUS = text(fields_.status);
    e.RETURNTIME = text(fields_.returnTime);
    const Value date = emp.FIELDGET(fields_.returnDate);
    if (const Date* d = std::get_if<Date>(&date)) e.RETURNDATE = *d;
    e.PHONE = text(fields_.phone);
    e.COMMENTS = text(fields_.comments);
    e.UPDATED = text(fields_.updated);
    e.codePage = table::codePageOf(emp);
    return composeBoardRow(e, amPm(), today());
}

void EMPEXPLORER::writeRows(const std::vector<BoardRow>& rows, int first) {
    EMPLISTVIEW& l = *list();
    // Columns by position, found once: the cells are set straight on the list's model.
    const int name = l.columnIndex(QStringLiteral("NAME"));
    const int status = l.columnIndex(QStringLiteral("_STATUS"));
    const int returnTime = l.columnIndex(QStringLiteral("RETURNTIME"));
    const int phone = l.columnIndex(QStringLiteral("PHONE"));
    const int comments = l.columnIndex(QStringLiteral("COMMENTS"));
    const int updated = l.columnIndex(QStringLiteral("UPDATED"));
    const int key = l.columnIndex(EMPLISTVIEW::KeyColumn);
    QStandardItemModel& model = *l.model();
    if (rows.empty()) return;
    {
        // The views hear of the rows' contents once, not cell by cell.
        const QSignalBlocker quiet(&model);
        int r = first;
        for (const BoardRow& row : rows) {
            model.item(r, name)->setText(row.name);
            model.item(r, status)->setText(row.status);
            model.item(r, returnTime)->setText(row.returnText);
            model.item(r, returnTime)->setData(row.returnSortKey, EMPLISTVIEW::SortTextRole);
            model.item(r, phone)->setText(row.phone);
            model.item(r, comments)->setText(row.comments);
            model.item(r, updated)->setText(row.updated);
            model.item(r, updated)->setData(row.updatedSortKey, EMPLISTVIEW::SortTextRole);
            model.item(r, key)->setText(row.nameId);
            l.setImage(r, row.image);
            ++r;
        }
    }
    emit model.dataChanged(model.index(first, 0),
                           model.index(first + static_cast<int>(rows.size()) - 1, l.columnCount() - 1));
}

void EMPEXPLORER::addRows(const std::vector<BoardRow>& rows) {
    if (rows.empty()) return;
    EMPLISTVIEW& l = *list();
    l.setUpdatesEnabled(false);
    writeRows(rows, l.addRows(static_cast<int>(rows.size())));
    l.setUpdatesEnabled(true);
}

void EMPEXPLORER::replaceRows(const std::vector<BoardRow>& rows) {
    EMPLISTVIEW& l = *list();
    // The view on show keeps its scroll position. The rows are a new list: as after any rebuild,
    // no row is selected and there is no current employee, so a command after a refresh acts on
    // rows the user has chosen from what is on view now.
    QAbstractItemView* view = l.view() == tp::window::ListView::View::Icon
                                  ? static_cast<QAbstractItemView*>(l.iconView())
                                  : static_cast<QAbstractItemView*>(l.reportView());
    const int vertical = view->verticalScrollBar()->value();
    const int horizontal = view->horizontalScrollBar()->value();
    const bool autoScroll = view->hasAutoScroll();
    view->setAutoScroll(false);
    l.setUpdatesEnabled(false);
    // The rows are written over in place, the surplus removed or the lack added: the views keep
    // their scroll position.
    const int count = static_cast<int>(rows.size());
    if (l.rowCount() > count) l.model()->removeRows(count, l.rowCount() - count);
    if (l.rowCount() < count) l.addRows(count - l.rowCount());
    writeRows(rows, 0);
    QItemSelectionModel* selection = l.reportView()->selectionModel();
    selection->clearSelection();
    selection->clearCurrentIndex();
    view->doItemsLayout();
    view->verticalScrollBar()->setValue(vertical);
    view->horizontalScrollBar()->setValue(horizontal);
    view->setAutoScroll(autoScroll);
    l.setUpdatesEnabled(true);
}

namespace {

const QString& sortText(const BoardRow& row, const QString& column) {
    if (column == QLatin1String("_STATUS")) return row.status;
    if (column == QLatin1String("RETURNTIME")) return row.returnSortKey;
    if (column == QLatin1String("PHONE")) return row.phone;
    if (column == QLatin1String("UPDATED")) return row.updatedSortKey;
    return row.name;
}

// Rows in the order of their texts of `column` (a stable sort, ties staying as they came), from
// one collation key per row instead of a comparison of texts per step.
void sortByColumn(std::vector<BoardRow>& rows, const QString& column, bool ascending) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const BoardRow& row : rows)
        keys.push_back(collationKey(sortText(row, column).toStdString()));
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ascending ? keys[a] < keys[b] : keys[b] < keys[a]; });
    std::vector<BoardRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

} // namespace

void EMPEXPLORER::sortRows(std::vector<BoardRow>& rows) const {
    // The order the list's own sort would give: the same collation, the same stable order of ties.
    sortByColumn(rows, sortColumn_, sortAscending_);
}

void EMPEXPLORER::BUILDLISTVIEWITEMS(const std::string& name) {
    ListRequest request;
    request.name = name;
    request.replace = false;
    readList(request);
}

void EMPEXPLORER::showEmployeesNamed(const std::string& name) {
    ListRequest request;
    request.name = name;
    readList(request);
}

void EMPEXPLORER::readList(const ListRequest& request) {
    ++listRequests_;
    // A name switches the board to the all-employees view at once, as the search is asked.
    if (!trim(request.name).empty()) CURRENTVIEW_ = View::All;
    if (!opened_) {
        // The tables are still opening: the reading follows once they are open (a later request
        // takes its place).
        listWanted_ = request;
        return;
    }
    startListReading(request);
}

void EMPEXPLORER::startListReading(const ListRequest& request) {
    pendingRows_.clear();
    pendingNames_.clear();
    const DateTime started = clockNow();
    listReader_->read(
        viewSources(request.name), [this, request, started] { listRead(request, started); },
        request.quiet ? ListReader::Telling::Quiet : ListReader::Telling::Tell);
}

void EMPEXPLORER::listRead(const ListRequest& request, const DateTime& started) {
    std::vector<BoardRow> rows = std::move(pendingRows_);
    std::vector<std::string> stored = std::move(pendingNames_);
    pendingRows_.clear();
    pendingNames_.clear();
    // A table that could not be opened leaves the rows as they were: what was read is no list.
    if (listReader_->unopened()) {
        showNotRead(listReader_->unopened());
        return;
    }
    // A list a refused read cut short goes on view as what it is: the status bar says it is not
    // whole in place of the count (which would give part of the list as its total), and the time
    // of the last whole refresh stays. The error box has said what could not be read.
    const bool whole = !listReader_->failed();
    if (stored.size() == rows.size()) {
        // Rows read in file order first go in the name index's order (the stored names' bytes,
        // equal ones as they stand in the file), so that names the collation holds equal come
        // as they did when the list was read by the index.
        std::vector<size_t> order(rows.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return stored[a] < stored[b]; });
        std::vector<BoardRow> byIndex;
        byIndex.reserve(rows.size());
        for (size_t i : order)
            byIndex.push_back(std::move(rows[i]));
        rows = std::move(byIndex);
    }
    // The index orders names by their stored bytes ("Zoë" before "bob", "Émile" after "z"):
    // the list gives them in the program's collation, the same before and after a sort. The
    // watch list keeps its own order.
    if (CURRENTVIEW_ != View::MyFolder) sortByColumn(rows, QStringLiteral("NAME"), true);
    if (request.sorted) sortRows(rows);
    if (request.replace)
        replaceRows(rows);
    else
        addRows(rows);
    if (!whole) {
        setMessage(listCutText());
    } else if (request.counted) {
        showCount(static_cast<int>(rows.size()));
        showLastRefresh(started);
    }
}

std::vector<ListSource> EMPEXPLORER::viewSources(const std::string& name) {
    std::vector<ListSource> sources;
    const bool filtered = !trim(name).empty();
    if (CURRENTVIEW_ == View::MyFolder) {
        sources.push_back(employeesWatchedBy(
            [this] { return watchListOwner(); }, [this] { return watchListWithEmployees(); },
            [this] { return OEMPSERVER.get(); },
            [this](tp::data::EMPSERVER&) { pendingRows_.push_back(currentEmployeeRow()); }, list()));
        return sources;
    }
    auto employees = [this](const tp::data::EmployeeRanges& ranges) {
        // The rows of the group's ranges, each checked, each listed once.
        return employeesIn(
            ranges, [this] { return this->employees(); },
            [this](tp::data::EMPSERVER&) { pendingRows_.push_back(currentEmployeeRow()); }, list());
    };
    if (CURRENTVIEW_ == View::Status) {
        // In takes in the blank statuses of new employees, as their cells show them.
        std::string code = padRight(CURRENTSTATUS_, 2);
        for (const StatusCodeRow& row : StatusCodeTable())
            if (withoutBlanks(row.S_ID) == CURRENTSTATUS_) {
                code = row.S_ID;
                break;
            }
        return employees(tp::data::statusRanges(code));
    }
    if (CURRENTVIEW_ == View::Department) return employees(tp::data::departmentRanges(CURRENTDEPT_));
    // A name is found as the lists sort it: whatever its case and accents.
    const CodePage cp = employeesCodePage();
    const std::string wanted = filtered ? toUtf8(name, cp) : std::string();
    ListSource s;
    s.list = list();
    auto listed = std::make_shared<tp::data::EmployeesListed>();
    s.row = [this, filtered, wanted, cp, listed](tp::table::DBSERVER&) {
        const std::string stored = OEMPSERVER->NAME();
        if (filtered && !beginsWithFolded(toUtf8(stored, cp), wanted)) return;
        // A row another program is still appending is nobody yet.
        if (!listed->take(*OEMPSERVER)) return;
        pendingRows_.push_back(currentEmployeeRow());
        pendingNames_.push_back(stored);
    };
    // Every employee is read in the order the rows stand in the file, then put in the order of
    // names: the file system reads ahead on a walk from one row to the next, where the name
    // index's order jumps about the file (on a share over sshfs, 2,001 employees took some 300
    // reads of a page each by name).
    s.use = [this]() -> tp::table::DBSERVER* {
        tp::table::DBSERVER* emp = this->employees();
        if (emp && emp->isOpen()) emp->SETORDER(0);
        return emp;
    };
    sources.push_back(std::move(s));
    return sources;
}

void EMPEXPLORER::LISTVIEWCOLUMNCLICK(const QString& column) {
    struct Sortable {
        const char* column;
        tp::window::ListView::SortRoutine ascending;
        tp::window::ListView::SortRoutine descending;
    };
    static const std::array<Sortable, 5> sortable = {{
        {"NAME", &EMPLISTVIEW::SORTBYNAMEASCENDING, &EMPLISTVIEW::SORTBYNAMEDESCENDING},
        {"_STATUS", &EMPLISTVIEW::SORTBYSTATUSASCENDING, &EMPLISTVIEW::SORTBYSTATUSDESCENDING},
        {"RETURNTIME", &EMPLISTVIEW::SORTBYTIMEASCENDING, &EMPLISTVIEW::SORTBYTIMEDESCENDING},
        {"PHONE", &EMPLISTVIEW::SORTBYPHONEASCENDING, &EMPLISTVIEW::SORTBYPHONEDESCENDING},
        {"UPDATED", &EMPLISTVIEW::SORTBYUPDATEDASCENDING, &EMPLISTVIEW::SORTBYUPDATEDDESCENDING},
    }};
    for (size_t i = 0; i < sortable.size(); ++i) {
        if (column.compare(q(sortable[i].column), Qt::CaseInsensitive) != 0) continue;
        bool& ascending = BoardSortAscending()[i];
        list()->enableSort(ascending ? sortable[i].ascending : sortable[i].descending);
        sortColumn_ = q(sortable[i].column);
        sortAscending_ = ascending;
        ascending = !ascending;
        list()->sort();
        return;
    }
}

int EMPEXPLORER::CURRENTEMPITEM() const {
    const std::vector<int> selected = list()->selectedRows();
    if (selected.empty()) return 0;
    const int current = list()->currentRow();
    if (std::find(selected.begin(), selected.end(), current) != selected.end()) return current + 1;
    return selected.front() + 1;
}

std::string EMPEXPLORER::selectedEmployeeId() const {
    const int item = CURRENTEMPITEM();
    if (item <= 0) return {};
    return list()->text(item - 1, EMPLISTVIEW::KeyColumn).toStdString();
}

QString EMPEXPLORER::selectedEmployeeName() const {
    const int item = CURRENTEMPITEM();
    if (item <= 0) return {};
    return list()->text(item - 1, QStringLiteral("NAME")).trimmed();
}

void EMPEXPLORER::prepareSingleSelectionMenu() {
    singleMenu_->enableEntry(cmd::ChangeEmployeeStatus, !isEmployeeOnly());
    singleMenu_->enableEntry(cmd::ViewEmployeeCalendar, programOptions().CalendarEnabled);
}

void EMPEXPLORER::chooseContextMenu() {
    if (list()->selectedCount() > 1) {
        MULTIPLESELECTION_ = true;
        list()->setContextMenu(multipleMenu_.get(), this);
    } else if (MULTIPLESELECTION_) {
        MULTIPLESELECTION_ = false;
        prepareSingleSelectionMenu();
        list()->setContextMenu(singleMenu_.get(), this);
    }
}

// ---- The tree ---------------------------------------------------------------------------------------

void EMPEXPLORER::BUILDTREEVIEWALL() {
    EMPTREEVIEW& t = *tree();
    t.addItem(QString(), QStringLiteral("ALL_ROOT"), QStringLiteral("All Employees"), 1, 2);
    t.setBold(QStringLiteral("ALL_ROOT"), true);
    // The departments come under their node once the opening has read them (departmentBranch).
    t.addItem(QStringLiteral("ALL_ROOT"), QStringLiteral("ALL_ROOT_BY_DEPARTMENT"),
              QStringLiteral("By Department"), 1, 2);
    t.addItem(QStringLiteral("ALL_ROOT"), QStringLiteral("ALL_ROOT_BY_STATUS"), QStringLiteral("By Status"),
              1, 2);
    const CodePage statusCp = StatusCodeTableCodePage();
    for (const StatusCodeRow& row : StatusCodeTable()) {
        if (trim(row.S_DESC).empty()) continue;
        const int image = statusShown(row.S_ID).icon + 6;
        t.addItem(QStringLiteral("ALL_ROOT_BY_STATUS"),
                  QStringLiteral("StatusTree_") +
                      window::screenText(withoutBlanks(row.S_ID), statusCp, Trim::None),
                  window::screenText(row.S_DESC, statusCp, Trim::Right), image, image);
    }
    // Its members likewise (watchBranch).
    t.addItem(QStringLiteral("ALL_ROOT"), QStringLiteral("MYFOLDER_ROOT"), QStringLiteral("My Watch List"), 1,
              2);
    for (const char* node : {"ALL_ROOT", "ALL_ROOT_BY_DEPARTMENT", "ALL_ROOT_BY_STATUS", "MYFOLDER_ROOT"})
        t.expand(q(node));
    t.select(QStringLiteral("ALL_ROOT_BY_DEPARTMENT"));
}

ListSource EMPEXPLORER::departmentBranch() {
    // In the program's collation, not the index's byte order of the names.
    struct Department {
        std::string key;
        QString node;
        QString name;
    };
    auto read = std::make_shared<std::vector<Department>>();
    ListSource source;
    source.use = [this] { return departments(); };
    source.order = "DEPT_NAME";
    source.list = tree();
    source.row = [read](tp::table::DBSERVER& table) {
        auto& dept = static_cast<tp::data::DEPTSERVER&>(table);
        const CodePage cp = table::codePageOf(dept);
        const QString name = window::screenText(dept.DEPT_NAME(), cp, Trim::Right);
        read->push_back(
            {collationKey(name.toStdString()),
             QStringLiteral("DeptTree_") + window::screenText(withoutBlanks(dept.DEPT_ID()), cp, Trim::None),
             name});
    };
    source.done = [this, read] {
        std::stable_sort(read->begin(), read->end(),
                         [](const Department& a, const Department& b) { return a.key < b.key; });
        EMPTREEVIEW& t = *tree();
        for (const Department& d : *read)
            t.addItem(QStringLiteral("ALL_ROOT_BY_DEPARTMENT"), d.node, d.name, 5, 5);
        t.expand(QStringLiteral("ALL_ROOT_BY_DEPARTMENT"));
    };
    return source;
}

EMPEXPLORER& EMPEXPLORER::BUILDTREEMYWATCHLIST() {
    EMPTREEVIEW& t = *tree();
    t.addItem(QStringLiteral("ALL_ROOT"), QStringLiteral("MYFOLDER_ROOT"), QStringLiteral("My Watch List"), 1,
              2);
    std::vector<ListSource> sources;
    sources.push_back(watchBranch());
    watchReader_->read(std::move(sources));
    return *this;
}

ListSource EMPEXPLORER::watchBranch() {
    const int reading = ++watchBranchReading_;
    ListSource source = employeesWatchedBy(
        [this] { return watchListOwner(); }, [this] { return watchListWithEmployees(); },
        [this] { return OEMPSERVER.get(); },
        [this, reading](tp::data::EMPSERVER&) {
            if (reading != watchBranchReading_) return;
            const std::string other = trim(OMYFOLDER->OTHER_ID());
            tree()->addItem(
                QStringLiteral("MYFOLDER_ROOT"),
                QStringLiteral("Myfoldertree_") +
                    window::screenText(other, table::codePageOf(*OMYFOLDER), Trim::None),
                window::screenText(OEMPSERVER->NAME(), table::codePageOf(*OEMPSERVER), Trim::Right), 4, 4);
        },
        tree());
    source.done = [this, reading] {
        if (reading == watchBranchReading_) tree()->expand(QStringLiteral("MYFOLDER_ROOT"));
    };
    return source;
}

void EMPEXPLORER::TREEVIEWSELECTIONCHANGED(const QString& nodeName) {
    if (nodeName.isEmpty()) return;
    const QString name = nodeName.toUpper();
    bool sorted = true;
    if (name.contains(QStringLiteral("ALL_ROOT"))) {
        CURRENTVIEW_ = View::All;
        sorted = false;
    } else if (name.contains(QStringLiteral("DEPTTREE_"))) {
        CURRENTVIEW_ = View::Department;
        CURRENTDEPT_ = name.mid(9, 4).toStdString();
    } else if (name.contains(QStringLiteral("MYFOLDER_ROOT")) ||
               name.contains(QStringLiteral("MYFOLDERTREE_"))) {
        CURRENTVIEW_ = View::MyFolder;
    } else if (name.contains(QStringLiteral("STATUSTREE_"))) {
        CURRENTVIEW_ = View::Status;
        CURRENTSTATUS_ = window::tableText(nodeName.mid(11, 2), StatusCodeTableCodePage(), Trim::None);
    } else {
        return;
    }
    viewCaption_ = tree()->text(nodeName).trimmed();
    showView(sorted);
}

void EMPEXPLORER::showView(bool sorted) {
    ListRequest request;
    request.sorted = sorted;
    request.counted = true;
    readList(request);
}

// ---- Commands ---------------------------------------------------------------------------------------

const std::vector<EMPEXPLORER::Command>& EMPEXPLORER::commandTable() {
    static const std::vector<Command> table = {
        {cmd::FindEmployee, &EMPEXPLORER::MENU_FINDEMPLOYEE},
        {cmd::ChangeEmployeeStatus, &EMPEXPLORER::EMPLOYEECHANGESTATUS},
        {cmd::CreatePhoneMessage, &EMPEXPLORER::PHONEMESSAGE},
        {cmd::ViewEmployeeMessages, &EMPEXPLORER::VIEWMESSAGES},
        {cmd::ViewEmployeeCalendar, &EMPEXPLORER::VIEWEMPLOYEECALENDAR},
        {cmd::ViewByIcons, &EMPEXPLORER::VIEWICON},
        {cmd::ViewByList, &EMPEXPLORER::VIEWREPORTSMALL},
        {cmd::ViewByDetails, &EMPEXPLORER::VIEWREPORTLARGE},
        {cmd::RefreshNow, &EMPEXPLORER::REFRESH},
        {cmd::RefreshEveryMinute, &EMPEXPLORER::SETREFRESH1MINUTE},
        {cmd::RefreshEvery2Minutes, &EMPEXPLORER::SETREFRESH2MINUTES},
        {cmd::RefreshEvery3Minutes, &EMPEXPLORER::SETREFRESH3MINUTES},
        {cmd::RefreshEvery5Minutes, &EMPEXPLORER::SETREFRESH5MINUTES},
        {cmd::RefreshEvery10Minutes, &EMPEXPLORER::SETREFRESH10MINUTES},
        {cmd::RefreshNever, &EMPEXPLORER::SETFRESHNONE},
        {cmd::CloseWindow, &EMPEXPLORER::closeBoard},
        // The batch change and the watch list, chosen in the context menus.
        {cmd::SignInSelected, &EMPEXPLORER::MSPOPUPMENUSIGNIN},
        {cmd::SignOutSelected, &EMPEXPLORER::MSPOPUPMENUSIGNOUT},
        {cmd::ChangeStatusOfSelected, &EMPEXPLORER::MSPOPUPCHANGESTATUSWINDOW},
        {cmd::WatchListAdd, &EMPEXPLORER::MYFOLDER_ADDEMPLOYEEWINDOW},
        {cmd::WatchListDelete, &EMPEXPLORER::MYFOLDER_DELETEEMPLOYEE},
    };
    return table;
}

bool EMPEXPLORER::MENUCOMMAND(unsigned id) {
    // The main window sees every command first; it acts on none of the board's ids.
    if (tp::MainWindowCalls* main = mainWindow(); main && main->MENUCOMMAND(id)) return true;
    for (const Command& c : commandTable()) {
        if (c.id != id) continue;
        (this->*c.run)();
        return true;
    }
    return false; // the item's label names the operation, if any
}

void EMPEXPLORER::ONTOOLBARMENU(unsigned id, const QPoint& point) {
    MenuResource* menu = id == cmd::BoardRefresh     ? OMENUSTATUSBOARDREFRESH_.get()
                         : id == cmd::BoardViewsMenu ? OMENUSTATUSBOARDVIEWS_.get()
                                                     : nullptr;
    if (!menu) return;
    menu->popup(this, point);
    lastPopup_ = menu->popupMenu();
    if (rebar_) rebar_->pressWhileOpen(id, lastPopup_);
}

void EMPEXPLORER::ONCHEVRONMENU(const QString& band, int firstHidden, const QPoint& point) {
    if (!rebar_) return;
    if (std::unique_ptr<QMenu> menu = rebar_->CREATECHEVRONMENU(band, firstHidden))
        lastPopup_ = showPopupMenu(std::move(menu), point);
}

std::unique_ptr<QMenu> EMPEXPLORER::ONCHEVRONMENUGETSUBMENU(unsigned id) {
    if (id == cmd::BoardViewsMenu) return CLONEMENU(OMENUSTATUSBOARDVIEWS_->dropDown());
    if (id == cmd::BoardRefresh) return CLONEMENU(OMENUSTATUSBOARDREFRESH_->dropDown());
    return nullptr;
}

// ---- The employee commands ----------------------------------------------------------------------------

bool EMPEXPLORER::findEmployee(const std::string& nameId, const QString& shownName) {
    if (!OEMPSERVER || nameId.empty()) return false;
    PickedRow picked = PickedRow::Same;
    std::string refusal;
    {
        tp::table::OrderKeeper keep(*OEMPSERVER);
        picked = seekPickedRow(*OEMPSERVER, nameId, shownName, &refusal);
    }
    if (picked == PickedRow::Same) return true;
    // One deleted since the list was read opens nothing, without a word, as before.
    if (picked == PickedRow::Gone) return false;
    NOTICE(this, pickedRowText(picked, refusal));
    REFRESH();
    return false;
}

void EMPEXPLORER::LISTVIEWMOUSEBUTTONDOUBLECLICK() {
    if (CURRENTEMPITEM() > 0) EMPLOYEECHANGESTATUS();
}

bool EMPEXPLORER::mayChangeStatus() {
    if (!isEmployeeOnly()) return true;
    NOTICE(this, QStringLiteral("Sorry, you do not have access rights to change employee status. If you need "
                                "this option, check with your System Administrator."));
    return false;
}

void EMPEXPLORER::EMPLOYEECHANGESTATUS() {
    if (!mayChangeStatus()) return;
    // Taken before the dialog runs: the refresh timer may rebuild the list meanwhile.
    const std::string id = selectedEmployeeId();
    const QString name = selectedEmployeeName();
    if (id.empty()) {
        ERROR(this,
              QStringLiteral("No employee selected.  Please select an employee to change their status."));
        return;
    }
    // Its tables open one a turn of the event loop, as for the main window's Sign In/Out; a
    // second request meanwhile (another click, a double click) does nothing.
    signInOpening_->start({"EMPSERVER", "MESSAGESERVER"}, [this, id, name](tp::OpenedTables& opened) {
        const WindowMaker* maker = findWindowMaker("SIGNINFORM");
        if (!maker) return;
        WindowRequest request;
        request.owner = this; // the dialog asks the board to refresh after a change
        request.employeeId = id;
        request.employeeName = name; // the dialog opens only on the employee the row showed
        request.opened = &opened;
        (*maker)(request);
    });
}

bool EMPEXPLORER::signInOpening() const {
    return signInOpening_->busy();
}

void EMPEXPLORER::PHONEMESSAGE() {
    const std::string id = selectedEmployeeId();
    if (id.empty()) {
        ERROR(this,
              QStringLiteral("No employee selected.  Please select an employee before attempting to create "
                             "a phone message."));
        return;
    }
    const QString name = selectedEmployeeName();
    if (!findEmployee(id, name)) return;
    const WindowMaker* maker = findWindowMaker("MESSAGEFORM");
    if (!maker) return;
    WindowRequest request;
    request.owner = owner_; // the message form belongs to the main window
    request.employeeId = id;
    request.employeeName = name;
    (*maker)(request);
}

void EMPEXPLORER::VIEWMESSAGES() {
    const std::string id = selectedEmployeeId();
    if (id.empty()) {
        ERROR(this,
              QStringLiteral("No employee selected.  Please select an employee before attempting to view "
                             "their phone messages."));
        return;
    }
    if (!findEmployee(id, selectedEmployeeName())) return;
    const tp::SignedInUser me = signedInUser(this, OEMPSERVER.get());
    if (!me) return;
    if (!mayReadMessagesOf(me, id)) {
        ERROR(this, QStringLiteral("You don't have access to read this employee's phone messages."));
        return;
    }
    if (tp::MainWindowCalls* main = mainWindow()) main->STATUSBOARD_VIEWMESSAGES(id);
}

void EMPEXPLORER::VIEWEMPLOYEECALENDAR() {
    const std::string id = selectedEmployeeId();
    if (id.empty() || !findEmployee(id, selectedEmployeeName())) return;
    const tp::SignedInUser me = signedInUser(this, OEMPSERVER.get());
    if (!me) return;
    if (!mayViewCalendarOf(me, id)) {
        ERROR(this,
              QStringLiteral("You do not have authorization to view this employee's Calendar.  If you want "
                             "access to this Employee's calendar, contact the employee and have them add you "
                             "to their list."));
        return;
    }
    if (tp::MainWindowCalls* main = mainWindow()) main->STATUSBOARD_VIEWEMPLOYEECALENDAR(id);
}

} // namespace tp::board
