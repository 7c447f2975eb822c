#include "calendar/schedulerbrowser.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

#include "calendar/calendarform.h"
#include "data/conventions.h"
#include "data/ids.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/menus.h"
#include "frame/options.h"
#include "frame/rebar.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "frame/statuscodes.h"
#include "frame/windowmakers.h"
#include "frame/writefailure.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/calendarform.h"
#include "resources/menus/ids.h"

namespace tp::calendar {

namespace {

constexpr unsigned AddCommand = cmd::ExplorerAdd;
constexpr unsigned EditCommand = cmd::ExplorerEdit;
constexpr unsigned DeleteCommand = cmd::ExplorerDelete;
constexpr unsigned RefreshCommand = cmd::ExplorerRefresh;
constexpr unsigned CloseCommand = cmd::CloseWindow;

bool amPm() {
    return programOptions().TimeFormat == "AMPM";
}

// How a stored time shows in the list.
std::string listTime(const std::string& stored) {
    return amPm() ? CONVERTTIMETOAMPM(trimRight(stored)) : trimRight(stored);
}

// A blank status is In, as on the board and in the reports.
std::string statusDescription(const std::string& code) {
    return trim(statusShown(code).description);
}

} // namespace

// ---- the side pane ----

WNDSCHEDULERDETAIL::WNDSCHEDULERDETAIL(QWidget* owner)
    : DialogWindow(owner, resources::SchedulerDetailDialog()) {
    setWindowTitle(QString());
    // The note comes in three pieces that each wrap on their own, so that the lines where one
    // ends and the next begins touch and break unevenly: shown as one text in the first piece's
    // place, over the room of all three, with the font's own line spacing throughout.
    auto* first = control<QLabel>(QStringLiteral("FIXEDTEXT1"));
    QRect room = first->geometry();
    QStringList pieces;
    for (const char* name : {"FIXEDTEXT1", "FIXEDTEXT2", "FIXEDTEXT3"}) {
        auto* piece = control<QLabel>(QString::fromLatin1(name));
        pieces << piece->text().trimmed();
        room = room.united(piece->geometry());
        if (piece != first) piece->hide();
    }
    first->setText(pieces.join(QLatin1Char(' ')));
    first->setWordWrap(true);
    first->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    room.setHeight(std::max(room.height(), first->heightForWidth(room.width())));
    first->setGeometry(room);
}

QLabel* WNDSCHEDULERDETAIL::TXTEMPLOYEENAME() const {
    return control<QLabel>(QStringLiteral("TXTEMPLOYEENAME"));
}

void WNDSCHEDULERDETAIL::SETNAME(const QString& text) {
    TXTEMPLOYEENAME()->setTextFormat(Qt::PlainText);
    TXTEMPLOYEENAME()->setText(text);
}

// ---- the window ----

QString SCHEDULERBROWSER::selectToEditText() {
    return QStringLiteral("Please select an item before pressing the Edit Button.");
}
QString SCHEDULERBROWSER::selectToDeleteText() {
    return QStringLiteral("You haven't selected an Event to delete!");
}
QString SCHEDULERBROWSER::entryGoneText() {
    return CALENDARFORM::entryGoneText();
}

SCHEDULERBROWSER::SCHEDULERBROWSER(QWidget* owner, const std::string& employeeId)
    : SplitWindow(owner, 2), owner_(owner), lists_(std::make_unique<ListReader>()) {
    CREATEREBAR();
    isViewed_ = false;
    setWindowTitle(QStringLiteral("Future Status: Scheduled In/Out Changes"));
    detail_ = new WNDSCHEDULERDETAIL(this);
    own_ = trim(employeeId).empty();
    // The user's own id is known once the first reading step has checked their row.
    if (!own_) thisNameId_ = trimRight(employeeId);

    list_ = new SCHEDLISTVIEW();
    list_->setView(window::ListView::View::Report);
    contextMenu_ = new MENUSCHEDULER(this);
    contextMenu_->setTarget(this);
    list_->setContextMenu(contextMenu_, this);
    list_->setFullRowSelect(true);
    list_->setMultiSelect(false);
    list_->reportView()->header()->setSectionsMovable(true);
    connect(list_, &window::ListView::rowDoubleClicked, this, [this](int) { EVENT_EDIT(); });

    setPaneClient(0, detail_);
    setPaneClient(1, list_);
    splitter()->setStretchFactor(1, 1);
    setPaneSizes({DetailPaneWidth, 520});

    BUILDLISTVIEWHEADER();
    resize(DetailPaneWidth + 600, 420);
    isViewed_ = true;
    // Once the window is up, the employee's name, then the calendar table, each opened in a
    // step of its own, and the entries a few at a time: on a slow file server each opening
    // takes a while.
    readTables(true, true);
}

void SCHEDULERBROWSER::readTables(bool name, bool soon) {
    list_->clear();
    std::vector<ListSource> sources;
    if (name && own_) {
        // The user as their row is now: the calendar is of their id, and of nobody's when they
        // cannot be told apart.
        sources.push_back(signedInUserNow(this, employees_, [this](const SignedInUser& me) {
            nameUnread_ = false;
            takeUser(me);
        }));
    } else if (name) {
        sources.push_back(employeeWithId(thisNameId_, [this](data::EMPSERVER* employee) {
            nameUnread_ = false;
            detail_->SETNAME(
                employee ? window::screenText(employee->NAME(), table::codePageOf(*employee), Trim::Both)
                         : QStringLiteral("UNKNOWN EMPLOYEE"));
        }));
    }
    ListSource entries;
    entries.use = [this]() -> table::DBSERVER* {
        data::openedTable(calendar_);
        // Nobody's entries when the user cannot be told apart.
        return trim(thisNameId_).empty() ? nullptr : calendar_.get();
    };
    entries.order = "NAME_ID";
    // The id as the first step found it.
    entries.range = [this](table::DBSERVER&) {
        return table::KeyRange(table::Value(data::employeeIdKey(thisNameId_)));
    };
    entries.row = [this](table::DBSERVER&) {
        // An entry left for a row that is another employee's now is passed over.
        if (data::employeeIdKey(calendar_->NAME_ID()) == data::employeeIdKey(thisNameId_)) addEntryRow();
    };
    entries.list = list_;
    sources.push_back(std::move(entries));
    auto whole = [this] {
        if (list_->rowCount() > 0) list_->selectRow(0);
    };
    if (soon)
        lists_->readSoon(std::move(sources), whole);
    else
        lists_->read(std::move(sources), whole);
}

bool SCHEDULERBROWSER::filling() const {
    return lists_->reading();
}

SCHEDULERBROWSER::~SCHEDULERBROWSER() {
    closeTable();
}

void SCHEDULERBROWSER::CREATEREBAR() {
    rebar_ = createRebar(
        this, {captionedButton(16, AddCommand, "Add Event"), captionedButton(20, EditCommand, "Edit Event"),
               captionedButton(22, DeleteCommand, "Delete Event"),
               captionedButton(17, RefreshCommand, "Refresh"), captionedButton(15, CloseCommand, "Close")});
}

void SCHEDULERBROWSER::BUILDLISTVIEWHEADER() {
    list_->setView(window::ListView::View::Report);
    list_->addColumn(QStringLiteral("F_DATE"), QStringLiteral("Date"), 8);
    list_->addColumn(QStringLiteral("F_TIME"), QStringLiteral("Time"), 8);
    list_->addColumn(QStringLiteral("DESC"), QStringLiteral("Future In/Out Desc."), 20);
    list_->addColumn(QStringLiteral("RETURNDATE"), QStringLiteral("Expected Return"), 15);
    list_->addColumn(QStringLiteral("COMMENTS"), QStringLiteral("Comments"), 15);
    list_->addColumn(QStringLiteral("RECNO"), QString(), 0);
}

bool SCHEDULERBROWSER::tablesNotOpen() const {
    return !calendar_ || !calendar_->isOpen() || (own_ && employees_ && !employees_->isOpen());
}

void SCHEDULERBROWSER::BUILDLISTVIEWITEMS() {
    // Still opening, or a table could not be opened (another program held it alone): the
    // reading starts again, and opens it again.
    if (filling() || tablesNotOpen()) {
        readTables(nameUnread_ || (own_ && employees_ && !employees_->isOpen()));
        return;
    }
    list_->clear();
    // Nobody's calendar when the user cannot be told apart.
    if (trim(thisNameId_).empty()) return;
    const std::string key = data::employeeIdKey(thisNameId_);
    int added = 0;
    // Only this employee's entries: the range of the tag's keys under the id, each row checked
    // (an entry left for a row that is another employee's now is passed over).
    auto belongs = [&] { return data::employeeIdKey(calendar_->NAME_ID()) == key; };
    const table::RangeWalked walked = table::forEachRowUnderKey(*calendar_, table::Value(key), belongs, [&] {
        addEntryRow();
        ++added;
    });
    if (added > 0) list_->selectRow(0);
    if (!walked.whole) ERROR(this, listNotWholeText(calendar_->table().path(), walked.failure));
}

void SCHEDULERBROWSER::addEntryRow() {
    const CodePage cp = table::codePageOf(*calendar_);
    auto shown = [cp](const std::string& stored) { return window::screenText(stored, cp, Trim::None); };
    {
        const Date returnDate = calendar_->RETURNDATE();
        const std::string expected = returnDate.isEmpty()
                                         ? std::string()
                                         : DTOC(returnDate) + " - " + listTime(calendar_->RETURNTIME());
        list_->addRow(
            {{QStringLiteral("F_DATE"), QString::fromStdString(DTOC(calendar_->START_DATE()))},
             {QStringLiteral("F_TIME"), shown(listTime(calendar_->START_TIME()))},
             {QStringLiteral("DESC"), window::screenText(statusDescription(calendar_->STATUS_()),
                                                         StatusCodeTableCodePage(), Trim::None)},
             {QStringLiteral("RETURNDATE"), shown(expected)},
             {QStringLiteral("COMMENTS"), window::screenText(calendar_->COMMENTS(), cp, Trim::Right)},
             {QStringLiteral("RECNO"), QString::number(calendar_->RECNO())}});
    }
}

bool SCHEDULERBROWSER::takeUser(const SignedInUser& me) {
    if (!me) {
        thisNameId_.clear();
        detail_->SETNAME(QString());
        list_->clear();
        return false;
    }
    thisNameId_ = me.nameId;
    detail_->SETNAME(window::screenText(me.name, loginSession().EmployeeCodePage, Trim::Both));
    return true;
}

UserNow SCHEDULERBROWSER::followUser() {
    // Another employee's calendar is that employee's whoever the user is; and while the window
    // still opens, its reading checks the user.
    if (!own_ || filling()) return UserNow::Same;
    const std::string before = data::employeeIdKey(thisNameId_);
    SignedInUser me;
    if (employees_) me = signedInUser(this, employees_.get());
    // A read refused for a moment says nothing of whose the list is: it stays, and no step is
    // taken on it now.
    if (me.row == OwnRow::Refused) return UserNow::Lost;
    if (!takeUser(me)) return UserNow::Lost;
    return data::employeeIdKey(thisNameId_) == before ? UserNow::Same : UserNow::Changed;
}

void SCHEDULERBROWSER::REFRESH() {
    // A table that could not be opened is opened again by the reading, which checks the user.
    if (!filling() && !tablesNotOpen() && followUser() == UserNow::Lost) return;
    BUILDLISTVIEWITEMS();
}

long SCHEDULERBROWSER::selectedRecord(bool* selected) const {
    const int row = list_->nextSelected();
    *selected = row >= 0;
    if (row < 0) return 0;
    bool ok = false;
    const long recno = list_->text(row, QStringLiteral("RECNO")).toLong(&ok);
    return ok && recno > 0 ? recno : 0;
}

bool SCHEDULERBROWSER::toEntry(long recno) {
    // The list may be older than the table: another workstation may have deleted the entry,
    // or a re-index renumbered the rows since.
    if (!calendar_ || !calendar_->GOTO(recno)) return false;
    return !calendar_->EOF_() && !calendar_->DELETED() && calendar_->RECNO() == recno &&
           data::employeeIdKey(calendar_->NAME_ID()) == data::employeeIdKey(thisNameId_);
}

void SCHEDULERBROWSER::EVENT_ADD() {
    if (filling()) return;
    // Tables another program held alone when the window opened are opened again now; one that
    // still cannot be is named, and nothing is added.
    if (own_ && employees_ && !openedOrTold(this, *employees_)) return;
    if (!openedOrTold(this, *data::openedTable(calendar_))) return;
    // Into the user's own calendar as it is now: under the id they have now, or nobody's.
    const UserNow user = followUser();
    if (user == UserNow::Lost) return;
    if (user == UserNow::Changed) BUILDLISTVIEWITEMS();
    {
        CALENDARFORM form(this, *calendar_, thisNameId_);
        form.ADDITEM();
        if (own_) form.OWNCALENDAR();
        form.SHOW();
    }
    REFRESH();
}

bool SCHEDULERBROWSER::listStillTheUsers() {
    return tp::listStillTheUsers(this, followUser(), [this] { BUILDLISTVIEWITEMS(); });
}

void SCHEDULERBROWSER::EVENT_EDIT() {
    bool selected = false;
    const long recno = selectedRecord(&selected);
    if (!selected || recno == 0) {
        NOTICE(this, selectToEditText());
        return;
    }
    if (!listStillTheUsers()) return;
    if (toEntry(recno)) {
        CALENDARFORM form(this, *calendar_, thisNameId_);
        form.EDITITEM();
        if (own_) form.OWNCALENDAR();
        form.SHOW();
    } else {
        NOTICE(this, entryGoneText());
    }
    REFRESH();
}

void SCHEDULERBROWSER::EVENT_DELETE() {
    bool selected = false;
    const long recno = selectedRecord(&selected);
    if (!selected) {
        ERROR(this, selectToDeleteText());
        return;
    }
    if (recno == 0) return;
    if (!listStillTheUsers()) return;
    if (!toEntry(recno)) {
        NOTICE(this, entryGoneText());
    } else if (YESORNO(this, QStringLiteral("Delete Future Calendar Event"),
                       QStringLiteral("Ok to delete event?"))) {
        // Another program may have renumbered the user while the question was up: the entry is
        // deleted only while the list is still theirs.
        if (!listStillTheUsers()) return;
        if (toEntry(recno)) deleteUnderLock(*calendar_, this);
    }
    REFRESH();
}

bool SCHEDULERBROWSER::menuCommand(const window::MenuCommand& command) {
    // The main window acts on none of these ids; it sees every command first all the same.
    if (auto* calls = dynamic_cast<MainWindowCalls*>(owner_.data())) calls->MENUCOMMAND(command.id);
    switch (command.id) {
    case AddCommand:
        EVENT_ADD();
        return true;
    case EditCommand:
        EVENT_EDIT();
        return true;
    case DeleteCommand:
        EVENT_DELETE();
        return true;
    case RefreshCommand:
        REFRESH();
        return true;
    case CloseCommand:
        close();
        return true;
    default:
        return false; // the context menu's items run the operations their labels name
    }
}

void SCHEDULERBROWSER::resizeEvent(QResizeEvent* event) {
    SplitWindow::resizeEvent(event);
    if (!isViewed_) return;
    // The side pane goes back to its width whatever the user dragged it to.
    int total = 0;
    for (int size : paneSizes())
        total += size;
    setPaneSizes({DetailPaneWidth, std::max(1, total - DetailPaneWidth)});
}

void SCHEDULERBROWSER::closeTable() {
    lists_->stop();
    if (calendar_) {
        (void)calendar_->CLOSE(); // each delete committed itself
        calendar_.reset();
    }
    if (employees_) {
        (void)employees_->CLOSE(); // only read
        employees_.reset();
    }
}

void SCHEDULERBROWSER::closeEvent(QCloseEvent* event) {
    closeTable();
    SplitWindow::closeEvent(event);
}

} // namespace tp::calendar
