#include "messages/mexplorer.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>

#include "data/conventions.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/menus.h"
#include "frame/options.h"
#include "frame/rebar.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "frame/windowmakers.h"
#include "messages/messageform.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/tabletext.h"
#include "resources/menus/ids.h"

namespace tp::messages {

namespace {

constexpr int MessageExplorerTimer = 1;
constexpr int RefreshMilliseconds = 120000;
constexpr int TreePaneWidth = 170;
constexpr int OpeningHeight = 400;
constexpr int DateRole = Qt::UserRole + 1;
constexpr int StoredTimeRole = Qt::UserRole + 3;

constexpr unsigned ReadCommand = cmd::ExplorerEdit;
constexpr unsigned DeleteCommand = cmd::ExplorerDelete;
constexpr unsigned RefreshCommand = cmd::ExplorerRefresh;
constexpr unsigned CloseCommand = cmd::CloseWindow;

int sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

long dateOf(const window::ListView& list, int row) {
    const int column = list.columnIndex(QStringLiteral("CALL_DATE"));
    const QStandardItem* item = list.model()->item(row, column);
    return item ? item->data(DateRole).toLongLong() : 0;
}

// The time key: the stored 24-hour time, so that 12:15 AM sorts before 11:59 AM and 12:30 PM
// before 01:15 PM, whichever clock the list shows.
QString timeKey(const window::ListView& list, int row) {
    const QStandardItem* item = list.model()->item(row, list.columnIndex(QStringLiteral("CALL_TIME")));
    return item ? item->data(StoredTimeRole).toString() : QString();
}

// The caller and the company compare as stored, blank-padded to the width of their fields,
// in the program's text collation, which ignores case as the other lists of the program do.
constexpr int CallerWidth = 36;

int compareText(const window::ListView& list, const char* column, int a, int b) {
    const auto key = [&](int row) {
        return list.text(row, QString::fromLatin1(column)).leftJustified(CallerWidth).toStdString();
    };
    return collate(key(a), key(b));
}

} // namespace

std::array<bool, 4>& MessageSortToggles() {
    static std::array<bool, 4> toggles{false, true, true, true};
    return toggles;
}

// ---- comparisons ------------------------------------------------------------------------------

int MEXPLORERLISTVIEW::SORTBYDATEASCENDING(const ListView& list, int a, int b) {
    const long x = dateOf(list, a), y = dateOf(list, b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
int MEXPLORERLISTVIEW::SORTBYDATEDESCENDING(const ListView& list, int a, int b) {
    return -SORTBYDATEASCENDING(list, a, b);
}
int MEXPLORERLISTVIEW::SORTBYTIMEASCENDING(const ListView& list, int a, int b) {
    return sign(timeKey(list, a).compare(timeKey(list, b)));
}
int MEXPLORERLISTVIEW::SORTBYTIMEDESCENDING(const ListView& list, int a, int b) {
    return -SORTBYTIMEASCENDING(list, a, b);
}
int MEXPLORERLISTVIEW::SORTBYFROMASCENDING(const ListView& list, int a, int b) {
    return compareText(list, "FROM", a, b);
}
int MEXPLORERLISTVIEW::SORTBYFROMDESCENDING(const ListView& list, int a, int b) {
    return -compareText(list, "FROM", a, b);
}
int MEXPLORERLISTVIEW::SORTBYCOMPANYASCENDING(const ListView& list, int a, int b) {
    return compareText(list, "COMPANY", a, b);
}
int MEXPLORERLISTVIEW::SORTBYCOMPANYDESCENDING(const ListView& list, int a, int b) {
    return -compareText(list, "COMPANY", a, b);
}

// ---- the window -------------------------------------------------------------------------------

MEXPLORER::MEXPLORER(QWidget* owner, const std::string& employeeId, const std::string& viewerId)
    : ExplorerWindow(owner, new MEXPLORERTREEVIEW(), new MEXPLORERLISTVIEW()), owner_(owner),
      lists_(std::make_unique<ListReader>()) {
    tree_ = static_cast<MEXPLORERTREEVIEW*>(treeView());
    list_ = static_cast<MEXPLORERLISTVIEW*>(listView());
    CREATEREBAR();
    own_ = trim(employeeId).empty();
    // The user's own id is known once the first reading step has checked their row.
    if (!own_) currentEmpId_ = data::employeeIdKey(employeeId);
    signedBy_ = trimRight(viewerId).empty() ? std::string(" ") : viewerId;
    setWindowTimer(MessageExplorerTimer, RefreshMilliseconds);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    setWindowTitle(QStringLiteral("Messages"));
    setWindowIcon(window::loadIcon(QStringLiteral("NOMSGICON")));
    list_->setView(window::ListView::View::Report);
    comparison_ = &MEXPLORERLISTVIEW::SORTBYDATEASCENDING;
    list_->enableSort(comparison_);
    contextMenu_ = new MESSAGELISTVIEWMENU(this);
    list_->setContextMenu(contextMenu_, this);
    treeImages_.addIcon(QStringLiteral("FOLDERICON"));
    treeImages_.addIcon(QStringLiteral("OPENFOLDERICON"));
    tree_->setImageList(&treeImages_);
    listImages_.addIcon(QStringLiteral("PHONEMSGICON"));
    listImages_.addIcon(QStringLiteral("URGENTICON"));
    list_->setImageList(&listImages_);

    connect(tree_, &window::TreeView::selectionChangedTo, this,
            [this](const QString& name) { TREEVIEWSELECTIONCHANGED(name); });
    connect(list_, &window::ListView::columnClicked, this,
            [this](const QString& column) { LISTVIEWCOLUMNCLICK(column); });
    connect(list_, &window::ListView::rowDoubleClicked, this, [this](int) { MESSAGEREAD(); });

    INITDATA();
    currentView_ = "UNREAD";
    placeOnScreen();
}

void MEXPLORER::placeOnScreen() {
    // Wide enough for the tree pane and every column of the list.
    const QTreeView* report = list_->reportView();
    int listWidth = 2 * report->frameWidth() + report->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < list_->columnCount(); ++c)
        listWidth += list_->columnWidthPixels(list_->columnName(c));
    resize(TreePaneWidth + splitter()->handleWidth() + listWidth, OpeningHeight);

    window::placeOverOwner(*this, owner_);
    setPaneSizes({TreePaneWidth, std::max(1, width() - TreePaneWidth)});
}

MEXPLORER::~MEXPLORER() {
    killWindowTimer(MessageExplorerTimer);
    closeTable();
}

void MEXPLORER::CREATEREBAR() {
    rebar_ = createRebar(this, {captionedButton(20, ReadCommand, "Read Message"),
                                captionedButton(22, DeleteCommand, "Delete Message"),
                                captionedButton(17, RefreshCommand, "Refresh"),
                                captionedButton(15, CloseCommand, "Close")});
}

void MEXPLORER::INITDATA() {
    BUILDLISTVIEWCOLUMNS();
    tree_->addItem(QString(), QStringLiteral("EMPNAME"), QString());
    tree_->setBold(QStringLiteral("EMPNAME"), true);
    tree_->addItem(QStringLiteral("EMPNAME"), QStringLiteral("UNREAD_ROOT"), QStringLiteral("New Messages"),
                   1, 2);
    // Only the owner sees what he has read.
    if (own_ || currentEmpId_ == data::employeeIdKey(signedBy_) || trimRight(signedBy_).empty())
        tree_->addItem(QStringLiteral("EMPNAME"), QStringLiteral("READ_ROOT"),
                       QStringLiteral("Saved Messages"), 1, 2);
    tree_->expand(QStringLiteral("EMPNAME"));
    // The new messages: the employee's name and the message table open in steps of their own,
    // once the window is up, and the list fills a few rows at a time (on a slow file server
    // each opening takes a while).
    {
        const QSignalBlocker quiet(tree_);
        tree_->select(QStringLiteral("UNREAD_ROOT"));
    }
    readTables(true, true);
}

void MEXPLORER::readTables(bool name, bool soon, bool tell) {
    list_->clear();
    std::vector<ListSource> sources;
    if (name && own_) {
        // The user as their row is now: the list is of their id, and of nobody's when they
        // cannot be told apart.
        sources.push_back(
            signedInUserNow(this, employees_, [this](const SignedInUser& me) { takeUser(me); }));
    } else if (name) {
        sources.push_back(employeeWithId(currentEmpId_, [this](data::EMPSERVER* employee) {
            currentEmpName_ = employee
                                  ? screenText(employee->NAME(), table::codePageOf(*employee), Trim::Both)
                                  : "UNKNOWN EMPLOYEE";
            tree_->setText(QStringLiteral("EMPNAME"), QString::fromStdString(currentEmpName_));
        }));
    }
    ListSource messages;
    messages.use = [this]() -> table::DBSERVER* {
        if (trim(currentEmpId_).empty()) return nullptr;
        return data::openedTable(messages_);
    };
    messages.range = [this](table::DBSERVER&) { return table::KeyRange(table::Value(currentEmpId_)); };
    const bool unread = currentView_ == "UNREAD";
    messages.row = [this, unread](table::DBSERVER&) {
        if (data::employeeIdKey(messages_->ID_TO()) == currentEmpId_ && messages_->MSG_READ() != unread)
            addMessageRow();
    };
    messages.list = list_;
    sources.push_back(std::move(messages));
    const ListReader::Telling telling = tell ? ListReader::Telling::Tell : ListReader::Telling::Quiet;
    if (soon)
        lists_->readSoon(
            std::move(sources), [this] { list_->sort(); }, telling);
    else
        lists_->read(
            std::move(sources), [this] { list_->sort(); }, telling);
}

bool MEXPLORER::tablesNotOpen() const {
    return (messages_ && !messages_->isOpen()) || (own_ && employees_ && !employees_->isOpen());
}

bool MEXPLORER::filling() const {
    return lists_->reading();
}

void MEXPLORER::BUILDLISTVIEWCOLUMNS() {
    list_->addColumn(QStringLiteral("CALL_DATE"), QStringLiteral("DATE"), 9);
    list_->addColumn(QStringLiteral("CALL_TIME"), QStringLiteral("TIME"), 8);
    list_->addColumn(QStringLiteral("FROM"), QStringLiteral("FROM"), 14);
    list_->addColumn(QStringLiteral("COMPANY"), QStringLiteral("COMPANY"), 38);
    list_->addColumn(QStringLiteral("RECNO"), QStringLiteral("Message ID#"), 0);
}

void MEXPLORER::BUILDLISTVIEWITEMS(const std::string& view) {
    // Still opening: the reading lists the view chosen now.
    if (filling() || !messages_) {
        currentView_ = view;
        readTables(currentEmpName_.empty() || trim(currentEmpId_).empty());
        return;
    }
    // Nobody's messages when the user cannot be told apart.
    if (trim(currentEmpId_).empty()) return;
    const bool unread = view == "UNREAD";
    // Every entry under the employee's id, each row checked: one left for a message that is
    // someone else's now is passed over, not taken for the end of the list.
    auto belongs = [&] {
        return data::employeeIdKey(messages_->ID_TO()) == currentEmpId_ && messages_->MSG_READ() != unread;
    };
    const table::RangeWalked walked =
        table::forEachRowUnderKey(*messages_, table::Value(currentEmpId_), belongs, [&] { addMessageRow(); });
    if (!walked.whole) ERROR(this, listNotWholeText(messages_->table().path(), walked.failure));
}

void MEXPLORER::addMessageRow() {
    const bool ampm = programOptions().TimeFormat == "AMPM";
    const CodePage cp = table::codePageOf(*messages_);
    {
        {
            const Date date = messages_->CALL_DATE();
            const std::string time =
                ampm ? CONVERTTIMETOAMPM(messages_->CALL_TIME()) : messages_->CALL_TIME();
            // Stored texts without the blanks that pad them to their fields' widths.
            auto shown = [cp](const std::string& stored) {
                return window::screenText(stored, cp, Trim::Right);
            };
            const int row = list_->addRow({{QStringLiteral("CALL_DATE"), QString::fromStdString(DTOC(date))},
                                           {QStringLiteral("CALL_TIME"), shown(time)},
                                           {QStringLiteral("FROM"), shown(messages_->FROM())},
                                           {QStringLiteral("COMPANY"), shown(messages_->COMPANY())},
                                           {QStringLiteral("RECNO"), QString::number(messages_->RECNO())}});
            if (QStandardItem* item =
                    list_->model()->item(row, list_->columnIndex(QStringLiteral("CALL_DATE"))))
                item->setData(static_cast<qlonglong>(date.serial()), DateRole);
            if (QStandardItem* item =
                    list_->model()->item(row, list_->columnIndex(QStringLiteral("CALL_TIME"))))
                item->setData(shown(messages_->CALL_TIME()), StoredTimeRole);
            list_->setImage(row, messages_->URGENT() ? 2 : 1);
        }
    }
}

void MEXPLORER::DELETELISTVIEWITEMS() {
    list_->clear();
}

bool MEXPLORER::takeUser(const SignedInUser& me) {
    if (!me) {
        // Nobody's messages: the window stays, empty (a message form open over it still reads
        // its message table).
        currentEmpId_.clear();
        currentEmpName_.clear();
        tree_->setText(QStringLiteral("EMPNAME"), QString());
        list_->clear();
        return false;
    }
    currentEmpId_ = data::employeeIdKey(me.nameId);
    const CodePage cp = employees_ ? table::codePageOf(*employees_) : CodePage::CP437;
    currentEmpName_ = screenText(me.name, cp, Trim::Both);
    tree_->setText(QStringLiteral("EMPNAME"), QString::fromStdString(currentEmpName_));
    return true;
}

UserNow MEXPLORER::followUser(bool tell) {
    // Another employee's messages are that employee's whoever the user is; and while the window
    // still opens, its reading checks the user.
    if (!own_ || filling()) return UserNow::Same;
    const std::string before = currentEmpId_;
    SignedInUser me;
    if (employees_) me = tell ? signedInUser(this, employees_.get()) : checkSignedInUser(employees_.get());
    // A read refused for a moment says nothing of whose the list is: it stays, and no step is
    // taken on it now.
    if (me.row == OwnRow::Refused) return UserNow::Lost;
    if (!takeUser(me)) return UserNow::Lost;
    return currentEmpId_ == before ? UserNow::Same : UserNow::Changed;
}

bool MEXPLORER::listStillTheUsers() {
    return tp::listStillTheUsers(this, followUser(true), [this] { REFRESH(); });
}

void MEXPLORER::REFRESH() {
    refreshList(true);
}

void MEXPLORER::refreshList(bool tell) {
    // Tables that could not be opened (held alone by another program) are opened again, the
    // user checked there, in a reading.
    if (tablesNotOpen()) {
        readTables(true, false, tell);
        return;
    }
    if (followUser(tell) == UserNow::Lost) return;
    DELETELISTVIEWITEMS();
    BUILDLISTVIEWITEMS(currentView_);
    list_->sort();
}

void MEXPLORER::TREEVIEWSELECTIONCHANGED(const QString& itemName) {
    if (itemName == QLatin1String("UNREAD_ROOT")) {
        DELETELISTVIEWITEMS();
        currentView_ = "UNREAD";
        BUILDLISTVIEWITEMS("UNREAD");
    } else if (itemName == QLatin1String("READ_ROOT")) {
        DELETELISTVIEWITEMS();
        currentView_ = "READ";
        BUILDLISTVIEWITEMS("READ");
    }
}

void MEXPLORER::LISTVIEWCOLUMNCLICK(const QString& column) {
    using L = MEXPLORERLISTVIEW;
    struct Choice {
        const char* column;
        window::ListView::SortRoutine ascending, descending;
    };
    static const Choice choices[] = {
        {"CALL_DATE", &L::SORTBYDATEASCENDING, &L::SORTBYDATEDESCENDING},
        {"CALL_TIME", &L::SORTBYTIMEASCENDING, &L::SORTBYTIMEDESCENDING},
        {"FROM", &L::SORTBYFROMASCENDING, &L::SORTBYFROMDESCENDING},
        {"COMPANY", &L::SORTBYCOMPANYASCENDING, &L::SORTBYCOMPANYDESCENDING},
    };
    for (size_t i = 0; i < std::size(choices); ++i) {
        if (column != QLatin1String(choices[i].column)) continue;
        bool& toggle = MessageSortToggles()[i];
        comparison_ = toggle ? choices[i].ascending : choices[i].descending;
        toggle = !toggle;
        list_->enableSort(comparison_);
        list_->sort();
        return;
    }
}

long MEXPLORER::selectedRecord(bool* selected) const {
    const int row = list_->nextSelected();
    *selected = row >= 0;
    if (row < 0) return 0;
    bool ok = false;
    const long recno = list_->text(row, QStringLiteral("RECNO")).toLong(&ok);
    return ok && recno > 0 ? recno : 0;
}

bool MEXPLORER::toMessage(long recno) {
    // Record numbers are carried whole, and the row must still be a message of this
    // employee: another workstation may have deleted it since the list was built.
    if (!messages_ || !messages_->GOTO(recno)) return false;
    return !messages_->EOF_() && !messages_->DELETED() &&
           data::employeeIdKey(messages_->ID_TO()) == currentEmpId_;
}

void MEXPLORER::MESSAGEREAD() {
    bool selected = false;
    const long recno = selectedRecord(&selected);
    if (!selected) {
        ERROR(this, QStringLiteral("You haven't selected a message to read!"));
        return;
    }
    if (recno == 0) return;
    // The user's own list: read and marked read only while its id is still the user's.
    if (!listStillTheUsers()) return;
    if (toMessage(recno)) {
        MESSAGEFORM form(owner_ ? owner_.data() : this, *messages_);
        form.EDITMESSAGE(recno);
        if (own_) form.OWNMESSAGE();
        form.SHOW();
    }
    REFRESH();
}

void MEXPLORER::MESSAGEDELETE() {
    bool selected = false;
    const long recno = selectedRecord(&selected);
    if (!selected) {
        ERROR(this, QStringLiteral("You haven't selected a message to delete!"));
        return;
    }
    if (recno == 0) return;
    if (!listStillTheUsers()) return;
    if (toMessage(recno) &&
        YESORNO(this, QStringLiteral("Delete Message"), QStringLiteral("Ok to delete message?"))) {
        // The question ran a nested loop in which the timer may have moved the table, and another
        // program may have renumbered the user: the message is deleted only while the list is
        // still theirs.
        if (!listStillTheUsers()) return;
        if (toMessage(recno)) deleteUnderLock(*messages_, this);
    }
    REFRESH();
}

bool MEXPLORER::menuCommand(const window::MenuCommand& command) {
    // The main window acts on none of these ids; it sees every command first all the same.
    if (auto* calls = dynamic_cast<MainWindowCalls*>(owner_.data())) calls->MENUCOMMAND(command.id);
    switch (command.id) {
    case ReadCommand:
        MESSAGEREAD();
        return true;
    case DeleteCommand:
        MESSAGEDELETE();
        return true;
    case RefreshCommand:
        REFRESH();
        return true;
    case CloseCommand:
        close();
        return true;
    default:
        return false;
    }
}

void MEXPLORER::windowTimer(int) {
    // From the timer a user who cannot be told apart is told at their next step, not by a box
    // that comes up on its own (perhaps over a message being read).
    refreshList(false);
}

void MEXPLORER::closeTable() {
    lists_->stop();
    if (messages_) {
        (void)messages_->CLOSE(); // each change committed itself
        messages_.reset();
    }
    if (employees_) {
        (void)employees_->CLOSE(); // only read
        employees_.reset();
    }
}

void MEXPLORER::closeEvent(QCloseEvent* event) {
    killWindowTimer(MessageExplorerTimer);
    closeTable();
    ExplorerWindow::closeEvent(event);
}

} // namespace tp::messages
