#include "booking/resourceexplorer.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMetaObject>
#include <QTreeView>

#include <map>
#include <memory>

#include "booking/bookingform.h"
#include "booking/bookingtimes.h"
#include "booking/common.h"
#include "booking/daterange.h"
#include "data/conventions.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/writefailure.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/orderkeeper.h"
#include "platform/table/storedvalues.h"
#include "platform/window/frame.h"
#include "platform/window/tabletext.h"
#include "resources/icons/icons.h"

namespace tp::booking {

using table::Value;

namespace {

const QString kRoot = QStringLiteral("ALL_RESOURCES");
const QString kResourcePrefix = QStringLiteral("RESOURCE_");
const QString kTypePrefix = QStringLiteral("RESTYPE_");

QString q(const char* text) {
    return QString::fromUtf8(text);
}

QString displayTime(const std::string& stored) {
    return QString::fromStdString(programOptions().TimeFormat == "AMPM" ? CONVERTTIMETOAMPM(stored) : stored);
}

} // namespace

QString RESOURCEEXPLORER::selectResourceText() {
    return QStringLiteral("Please select a resource before pressing the Add Booking button.");
}
QString RESOURCEEXPLORER::selectToEditText() {
    return QStringLiteral("Please select a booking to Edit.");
}
QString RESOURCEEXPLORER::selectToDeleteText() {
    return QStringLiteral("Please select a booking before you press the delete button.");
}
QString RESOURCEEXPLORER::notAuthorizedText() {
    return QStringLiteral(
        "You do not have authorization to delete a booking from the 'Deleted Items' folder.");
}

RESOURCEEXPLORER::RESOURCEEXPLORER(QWidget* owner)
    : window::ExplorerWindow(owner, new EMPTREEVIEW(), new RESOURCELISTVIEW()), owner_(owner),
      lists_(std::make_unique<ListReader>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own beside the main window, so that it counts among the open windows.
    setWindowFlag(Qt::Window, true);
    list()->setFullRowSelect(true);
    list()->setMultiSelect(false);
    if (QTreeView* report = list()->reportView()) report->header()->setSectionsMovable(true);
    tree()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree()->setRootIsDecorated(true);

    setHelpFile(QStringLiteral("TALLYPORT.HLP"));
    setWindowTitle(QStringLiteral("Resource Management"));
    setWindowIcon(RESOURCEICON().icon());
    treeImages_ = std::make_unique<window::ImageList>(QSize(16, 16));
    for (const char* name : {"FOLDERICON", "OPENFOLDERICON", "RESOURCEICON", "TRASHCAN"})
        treeImages_->addIcon(q(name));
    tree()->setImageList(treeImages_.get());

    list()->setView(window::ListView::View::Report);
    contextMenu_ = std::make_unique<RESOURCELISTVIEWMENU>();
    contextMenu_->setTarget(this);
    list()->setContextMenu(contextMenu_.get(), this);

    resize(860, 480);
    setPaneSizes({180, std::max(1, width() - 180)});

    INSTARTUPMODE_ = true;
    BUILDTREEVIEW();
    BUILDLISTVIEWCOLUMNS();
    INSTARTUPMODE_ = false;

    CREATEREBAR();
    (new MAINMENU())->attachTo(this);
    CURRENTRESID_ = "0";

    connect(tree(), &window::TreeView::selectionChangedTo, this, &RESOURCEEXPLORER::TREEVIEWSELECTIONCHANGED);
    // Once the window is up, the categories, the resources and the bookings table, each opened
    // in a step of its own, and the rows a few at a time: on a slow file server each opening
    // takes a while.
    readTables();
    // The form a double click opens runs its own event loop: not from inside the view's mouse
    // handling.
    connect(list(), &window::ListView::rowDoubleClicked, this, [this](int) {
        QMetaObject::invokeMethod(this, &RESOURCEEXPLORER::BUTTON_EDITBOOKING, Qt::QueuedConnection);
    });
}

RESOURCEEXPLORER::~RESOURCEEXPLORER() {
    closeTables();
}

EMPTREEVIEW* RESOURCEEXPLORER::tree() const {
    return static_cast<EMPTREEVIEW*>(treeView());
}

RESOURCELISTVIEW* RESOURCEEXPLORER::list() const {
    return static_cast<RESOURCELISTVIEW*>(listView());
}

void RESOURCEEXPLORER::CREATEREBAR() {
    rebar_ = createRebar(
        this,
        {captionedButton(16, CmdAdd, "Add Booking"), captionedButton(20, CmdEdit, "Edit Booking"),
         captionedButton(22, CmdDelete, "Delete Booking"), captionedButton(6, CmdDateRange, "Set Date Range"),
         captionedButton(17, CmdRefresh, "Refresh"), captionedButton(15, CmdClose, "Close")});
}

void RESOURCEEXPLORER::closeTables() {
    lists_->stop();
    // Each change of the window committed itself and was looked at where it was made.
    if (ODBRESOURCES_ && ODBRESOURCES_->isOpen()) (void)ODBRESOURCES_->CLOSE();
    if (ODBBOOKINGS_ && ODBBOOKINGS_->isOpen()) (void)ODBBOOKINGS_->CLOSE();
    ODBBOOKINGS_.reset();
}

void RESOURCEEXPLORER::closeEvent(QCloseEvent* event) {
    closeTables();
    window::ExplorerWindow::closeEvent(event);
}

// ---- the tree ----------------------------------------------------------------------------------

bool RESOURCEEXPLORER::filling() const {
    return lists_->reading();
}

void RESOURCEEXPLORER::readTables() {
    struct Read {
        std::vector<NamedId> categories;
        std::map<std::string, std::vector<NamedId>> resources; // by category id
    };
    auto read = std::make_shared<Read>();
    ListSource types;
    types.open = [] { return std::make_unique<data::RESTYPESSERVER>(); };
    types.order = "RT_DESC";
    types.row = [read](table::DBSERVER& table) {
        auto& t = static_cast<data::RESTYPESSERVER&>(table);
        if (!trim(t.RESTYPE_ID()).empty())
            read->categories.push_back(
                {window::screenText(t.RT_DESC(), table::codePageOf(t), Trim::Both), t.RESTYPE_ID()});
    };
    ListSource resources;
    resources.use = [this]() -> table::DBSERVER* { return data::openedTable(ODBRESOURCES_); };
    resources.order = "RESTYPE_ID";
    resources.row = [read](table::DBSERVER& table) {
        auto& r = static_cast<data::RESOURCESERVER&>(table);
        read->resources[r.RESTYPE_ID()].push_back(
            {window::screenText(r.RES_DESC(), table::codePageOf(r), Trim::Both), r.RES_ID()});
    };
    // Only opened here: its rows are read for the resource chosen.
    ListSource bookings;
    bookings.use = [this]() -> table::DBSERVER* { return data::openedTable(ODBBOOKINGS_); };
    bookings.enough = [] { return true; };
    lists_->readSoon({std::move(types), std::move(resources), std::move(bookings)}, [this, read] {
        // A table another program held alone has been named; Refresh reads the tree again.
        treeWhole_ = !lists_->failed();
        INSTARTUPMODE_ = true;
        showTree(read->categories, read->resources);
        INSTARTUPMODE_ = false;
        CURRENTRESID_ = "0";
    });
}

void RESOURCEEXPLORER::BUILDTREEVIEW() {
    std::vector<NamedId> categories;
    std::map<std::string, std::vector<NamedId>> resources;
    if (ODBRESOURCES_) {
        data::RESOURCESERVER& res = *ODBRESOURCES_;
        res.SETORDER(std::string("RESTYPE_ID"));
        data::RESTYPESSERVER types;
        types.SETORDER(std::string("RT_DESC"));
        const CodePage typesCp = table::codePageOf(types);
        const CodePage resCp = table::codePageOf(res);
        table::RangeWalked walked = table::forEachRow(types, [&] {
            if (!trim(types.RESTYPE_ID()).empty())
                categories.push_back(
                    {window::screenText(types.RT_DESC(), typesCp, Trim::Both), types.RESTYPE_ID()});
            return true;
        });
        std::string cut = walked.whole ? std::string() : types.table().path();
        (void)types.CLOSE(); // only read
        for (const NamedId& category : categories) {
            if (!cut.empty()) break;
            std::vector<NamedId>& of = resources[category.id];
            walked = table::forEachRowUnderKey(
                res, Value(category.id), [&] { return res.RESTYPE_ID() == category.id; },
                [&] {
                    of.push_back({window::screenText(res.RES_DESC(), resCp, Trim::Both), res.RES_ID()});
                });
            if (!walked.whole) cut = res.table().path();
        }
        showTree(categories, resources);
        if (!cut.empty()) ERROR(this, listNotWholeText(cut, walked.failure));
        return;
    }
    showTree(categories, resources);
}

void RESOURCEEXPLORER::showTree(const std::vector<NamedId>& categories,
                                const std::map<std::string, std::vector<NamedId>>& resources) {
    EMPTREEVIEW* t = tree();
    t->removeAll();
    const ProgramOptions& o = programOptions();
    t->addItem(QString(), kRoot,
               QStringLiteral("Resources (") + QString::fromStdString(DTOC(o.BookingRangeStart)) +
                   QStringLiteral(" through ") + QString::fromStdString(DTOC(o.BookingRangeEnd)) +
                   QStringLiteral(")"),
               1, 2);
    t->setBold(kRoot, true);
    // Categories and the resources of each in the program's collation of their names.
    for (const NamedId& category : byName(categories)) {
        const QString typeNode = kTypePrefix + QString::fromStdString(category.id);
        if (!t->addItem(kRoot, typeNode, category.name, 1, 2)) continue;
        const auto of = resources.find(category.id);
        if (of == resources.end()) continue;
        for (const NamedId& r : byName(of->second))
            t->addItem(typeNode, kResourcePrefix + QString::fromStdString(r.id), r.name, 3, 3);
    }
    t->addItem(kRoot, kResourcePrefix + QString::fromStdString(std::string(data::DeletedItemsId)),
               QStringLiteral("Deleted Items"), 4, 4);
    t->expand(kRoot);
    t->select(kRoot);
}

CodePage RESOURCEEXPLORER::bookingsCodePage() const {
    return ODBBOOKINGS_ ? table::codePageOf(*ODBBOOKINGS_) : CodePage::CP437;
}

void RESOURCEEXPLORER::TREEVIEWSELECTIONCHANGED(const QString& nodeName) {
    if (INSTARTUPMODE_) return;
    CURRENTRESID_ = "0";
    if (nodeName.startsWith(kResourcePrefix)) {
        const std::string id = nodeName.mid(kResourcePrefix.size(), 5).toStdString();
        BUILDLISTVIEWITEMS(id);
        CURRENTRESID_ = id;
        CURRENTRESNAME_ = window::tableText(tree()->text(nodeName), bookingsCodePage(), Trim::Both);
    } else if (nodeName == kRoot) {
        DELETELISTVIEWITEMS();
    }
}

// ---- the list ----------------------------------------------------------------------------------

void RESOURCEEXPLORER::BUILDLISTVIEWCOLUMNS() {
    RESOURCELISTVIEW* l = list();
    // A little wider than the texts' lengths: the widths count average characters of a
    // proportional font, and the captions are in capitals.
    l->addColumn(QStringLiteral("BOOKINGDATE"), QStringLiteral("BOOKING DATE"), 16);
    l->addColumn(QStringLiteral("STARTTIME"), QStringLiteral("START TIME"), 11);
    l->addColumn(QStringLiteral("ENDTIME"), QStringLiteral("END TIME"), 19);
    l->addColumn(QStringLiteral("TITLE"), QStringLiteral("BOOKING DESCRIPTION"), 30);
    l->addColumn(QStringLiteral("RESERVEDFOR"), QStringLiteral("RESERVED FOR"), 15);
    l->addColumn(QStringLiteral("B_ID"), QStringLiteral("BID"), 0);
}

void RESOURCEEXPLORER::DELETELISTVIEWITEMS() {
    list()->clear();
}

void RESOURCEEXPLORER::BUILDLISTVIEWITEMS(const std::string& resId) {
    DELETELISTVIEWITEMS();
    if (!ODBBOOKINGS_ || resId == "0") return;
    // Held alone by another program when the window opened: opened again, or named.
    if (!openedOrTold(this, *ODBBOOKINGS_)) return;
    const ProgramOptions& o = programOptions();
    data::EMPSERVER employees;
    employees.SETORDER(std::string("NAME_ID"));
    data::BOOKINGSSERVER& b = *ODBBOOKINGS_;
    b.SETORDER(std::string("RES_ID"));
    // The resource's entries from the range's first day on, each row checked: the keys bound
    // the walk, not the first row whose resource or date says otherwise (an entry can be older
    // than its row).
    auto inRange = [&] {
        return b.RES_ID() == resId && b.STARTDATE() >= o.BookingRangeStart &&
               b.STARTDATE() <= o.BookingRangeEnd;
    };
    // A booking whose employee could not be read shows no name, and the box says so.
    std::string unread, unreadWhy;
    const table::RangeWalked walked =
        table::forEachRowUnderKey(b, table::KeyRange(Value(resId), DTOS(o.BookingRangeStart)), inRange, [&] {
            QString reservedFor;
            const std::string forId = b.FOR_NAMEID();
            const table::KeyedRow found =
                trim(forId).empty() ? table::KeyedRow::None : data::findEmployeeId(employees, forId);
            if (found == table::KeyedRow::Found)
                reservedFor = window::screenText(employees.NAME(), table::codePageOf(employees), Trim::Right);
            if (found == table::KeyedRow::Unreadable && unread.empty()) {
                unread = employees.table().path();
                unreadWhy = employees.table().errorText();
            }
            const std::string endTime = b.ENDTIME();
            list()->addRow(
                {{QStringLiteral("BOOKINGDATE"), QString::fromStdString(listDateText(b.STARTDATE()))},
                 {QStringLiteral("STARTTIME"), displayTime(b.STARTTIME())},
                 {QStringLiteral("ENDTIME"), data::isNoTime(endTime)
                                                 ? QString::fromStdString(DTOC(b.ENDDATE()))
                                                 : QString::fromStdString(DTOC(b.ENDDATE())) +
                                                       QStringLiteral(" ") + displayTime(endTime)},
                 {QStringLiteral("TITLE"),
                  window::screenText(b.B_TITLE(), table::codePageOf(b), Trim::Right)},
                 {QStringLiteral("RESERVEDFOR"), reservedFor},
                 {QStringLiteral("B_ID"), QString::fromStdString(b.B_ID())}});
        });
    (void)employees.CLOSE(); // only read
    if (!walked.whole)
        ERROR(this, listNotWholeText(b.table().path(), walked.failure));
    else if (!unread.empty())
        ERROR(this, listNotWholeText(unread, unreadWhy));
}

void RESOURCEEXPLORER::REFRESH() {
    DELETELISTVIEWITEMS();
    // A tree read while a table could not be opened is read again (its tables opened again).
    if (!treeWhole_ && !filling()) {
        CURRENTRESID_ = "0";
        readTables();
        return;
    }
    BUILDLISTVIEWITEMS(CURRENTRESID_);
    const DateTime now = clockNow();
    if (auto* shell = qobject_cast<window::ShellWindow*>(owner_.data()))
        shell->setPermanentText(QStringLiteral("Last Refresh was at ") +
                                QString::fromStdString(timeHHMMSS(now.hour, now.minute, now.second)));
}

// ---- commands ----------------------------------------------------------------------------------

bool RESOURCEEXPLORER::MENUCOMMAND(unsigned id) {
    // The main window sees every command first: its own menu's commands are its to carry out,
    // and it does nothing for the explorer's ids.
    bool ran = false;
    if (auto* main = dynamic_cast<MainWindowCalls*>(owner_.data())) ran = main->MENUCOMMAND(id);
    switch (id) {
    case CmdAdd:
        BUTTON_ADDBOOKING();
        return true;
    case CmdEdit:
        BUTTON_EDITBOOKING();
        return true;
    case CmdDelete:
        BUTTON_DELETEBOOKING();
        return true;
    case CmdDateRange:
        BUTTON_SETDATERANGE();
        return true;
    case CmdRefresh:
        REFRESH();
        return true;
    case CmdClose:
        close();
        return true;
    default:
        return ran;
    }
}

void RESOURCEEXPLORER::BUTTON_ADDBOOKING() {
    if (CURRENTRESID_ == "0") {
        ERROR(this, selectResourceText());
        return;
    }
    const std::string resId = CURRENTRESID_;
    {
        BOOKINGFORM form(this);
        form.ADDBOOKING(ODBBOOKINGS_.get(), resId,
                        window::screenText(CURRENTRESNAME_, bookingsCodePage(), Trim::Both));
        form.SHOW();
    }
    BUILDLISTVIEWITEMS(resId);
}

void RESOURCEEXPLORER::BUTTON_EDITBOOKING() {
    const int row = list()->nextSelected();
    if (row < 0) {
        ERROR(this, selectToEditText());
        return;
    }
    const std::string bookingId = list()->text(row, QStringLiteral("B_ID")).toStdString();
    const std::string resId = CURRENTRESID_;
    {
        BOOKINGFORM form(this);
        form.EDITBOOKING(ODBBOOKINGS_.get(), bookingId);
        if (!form.isClosed()) form.SHOW();
    }
    BUILDLISTVIEWITEMS(resId);
}

void RESOURCEEXPLORER::BUTTON_DELETEBOOKING() {
    const int row = list()->nextSelected();
    if (row < 0) {
        ERROR(this, selectToDeleteText());
        return;
    }
    const std::string bookingId = list()->text(row, QStringLiteral("B_ID")).toStdString();
    const QString title = list()->text(row, QStringLiteral("TITLE"));
    if (!YESORNO(this, QStringLiteral("Delete Booking"),
                 QStringLiteral("Ok to Delete Booking: '") + title + QStringLiteral("'?")))
        return;
    if (!ODBBOOKINGS_) return;
    data::BOOKINGSSERVER& b = *ODBBOOKINGS_;
    b.SETORDER(std::string("B_ID"));
    if (!data::seekKeyedRow(b, "B_ID", "B_ID", bookingId)) return;
    // Checked before the row is locked: the box it may show waits for the user.
    const std::string me = signedInUserId(this);
    if (me.empty()) return;
    bool denied = false;
    data::WriteFailure failure;
    data::WriteFailure refused;
    {
        // Record order keeps the row current while its resource id changes.
        table::OrderKeeper keep(b);
        b.SETORDER(0);
        if (!b.RLOCK()) {
            refused = data::lockRefusalOf(b);
        } else {
            // The booking is moved to "Deleted Items" (or, there, deleted by a super user); a
            // change that did not land shows it where it was.
            if (b.RES_ID() != data::DeletedItemsId) {
                b.RES_ID(std::string(data::DeletedItemsId));
                b.UPDATED(today());
                b.UPDATED_BY(me);
                b.B_TITLE(trim(CURRENTRESNAME_) + ": " + trim(b.B_TITLE()));
                const std::string notes =
                    trimRight(data::joinNotes(b.B_NOTES1(), b.B_NOTES2())) + " *** DELETED ***";
                const auto parts = data::splitNotes(notes);
                b.B_NOTES1(parts.first);
                b.B_NOTES2(parts.second);
            } else if (isSuperUser()) {
                failure = data::deleteOf(b);
            } else {
                denied = true;
            }
            if (!failure && !denied) failure = data::commitOf(b);
            if (failure) b.GOTO(b.RECNO());
            (void)b.UNLOCK(); // the commits above wrote the row or said why not
        }
    }
    // Said once the row's lock is released.
    if (refused) ERROR(this, lockToUpdateText(refused));
    if (denied) NOTICE(this, notAuthorizedText());
    if (failure) tellNotSaved(this, QStringLiteral("The deletion of the booking"), failure);
    REFRESH();
}

void RESOURCEEXPLORER::BUTTON_SETDATERANGE() {
    {
        DLGDATERANGE dialog(this);
        dialog.SHOW();
    }
    // Applied or not, the root shows the range; with the root selected no resource is current.
    // The tree is read again in steps, as the window's opening reads it: the categories'
    // opening alone would hold a slow file server's program for a good while.
    CURRENTRESID_ = "0";
    DELETELISTVIEWITEMS();
    readTables();
}

} // namespace tp::booking
