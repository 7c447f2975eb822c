// The status board window: what a new board shows, the tree's views, the per-user settings in
// the registry, the refresh (on request and by the timer), and closing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>

#include "board/myfolder.h"
#include "data/tables.h"
#include "frame/registry.h"
#include "platform/runtime/codepage.h"
#include "platform/table/cdx.h"
#include "platform/table/table.h"
#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "resources/menus/ids.h"
#include "tests/board/boardfixture.h"
#include "tests/table/table_test_util.h"

using namespace tp;
using namespace tp::test;
using tp::board::EMPEXPLORER;
using View = EMPEXPLORER::View;

namespace {

const std::string kKey = "SOFTWARE\\TALLYPORT";

std::vector<QString> texts(std::initializer_list<const char*> list) {
    std::vector<QString> out;
    for (const char* t : list)
        out.push_back(QString::fromUtf8(t));
    return out;
}

// The board's refresh timer (a window timer lives as a QTimer below the window).
QTimer* refreshTimer(EMPEXPLORER& board) {
    QTimer* found = nullptr;
    for (QTimer* t : board.findChildren<QTimer*>())
        if (t->isActive() && t->interval() >= 60000) found = t;
    return found;
}

int widthOf(EMPEXPLORER& board, const char* column) {
    return board.list()->columnWidthChars(QString::fromUtf8(column));
}

class BoardWindow : public BoardTest {};

// What another program leaves on file while its user types a new employee: a blank row appended
// (every byte a blank, the deletion flag too), the end mark after it and the header's row count,
// with no keys in the index yet.
void appendBlankRow(const std::string& table) {
    using table::testing::readFile;
    using table::testing::writeFile;
    std::string bytes = readFile(table);
    auto number = [&](size_t at, int size) {
        uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    const uint32_t rows = number(4, 4);
    const size_t end = number(8, 2) + size_t{rows} * number(10, 2);
    bytes.resize(end);
    bytes.append(number(10, 2), ' ');
    bytes.push_back('\x1A');
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<size_t>(i)] = static_cast<char>((rows + 1) >> (8 * i));
    writeFile(table, bytes);
}

} // namespace

TEST_F(BoardWindow, ANewBoardListsEveryoneWithTheDefaultSettingsAndWritesThemOnClose) {
    EMPEXPLORER& b = open();
    EXPECT_EQ(b.windowTitle(), QStringLiteral("Employee Status Board"));
    EXPECT_EQ(b.helpFile(), QStringLiteral("TALLYPORT.HLP"));

    // The tree: the three branches expanded, "By Department" selected.
    std::vector<QString> tree;
    for (const TreeItemInfo& i : treeItems(*b.tree()))
        tree.push_back(QString(i.depth * 2, QLatin1Char(' ')) + i.name + QLatin1Char('|') + i.text +
                       QLatin1Char('|') + QString::number(i.image) + (i.bold ? "B" : "") +
                       (i.expanded ? "E" : "") + (i.selected ? "S" : ""));
    EXPECT_EQ(tree, texts({"ALL_ROOT|All Employees|1BE", "  ALL_ROOT_BY_DEPARTMENT|By Department|1ES",
                           "    DeptTree_2|Accounts|5", "    DeptTree_1|Sales|5", "    DeptTree_10|Support|5",
                           "  ALL_ROOT_BY_STATUS|By Status|1E", "    StatusTree_A|In|7",
                           "    StatusTree_B|Out|8", "    StatusTree_CA|At a client|17",
                           "    StatusTree_C|Conference|9", "    StatusTree_IB|Inspection|13",
                           "    StatusTree_L|Lunch|12", "  MYFOLDER_ROOT|My Watch List|1E",
                           "    Myfoldertree_1002|Bob Baker|4", "    Myfoldertree_1006|Bob Baker|4"}));

    EXPECT_EQ(b.CURRENTVIEW(), View::All);
    EXPECT_EQ(names(), texts({"Ann Able", "Bob Baker", "Bob Baker", "Cal Cole", "Dee Dunn", "Eve Evans",
                              "Ian Irwin"}));
    EXPECT_EQ(main.statusText(), QStringLiteral("Total Employee count:    7"));
    EXPECT_EQ(main.permanentText(), QStringLiteral("Last Refresh was at 13:05:07"));

    const std::vector<int> widths = {widthOf(b, "NAME"),  widthOf(b, "_STATUS"),  widthOf(b, "RETURNTIME"),
                                     widthOf(b, "PHONE"), widthOf(b, "COMMENTS"), widthOf(b, "UPDATED")};
    EXPECT_EQ(widths, (std::vector<int>{14, 11, 13, 9, 30, 12}));
    EXPECT_TRUE(b.list()->isColumnHidden(QStringLiteral("NAME_ID")));
    EXPECT_EQ(b.list()->view(), tp::window::ListView::View::Report);
    EXPECT_TRUE(b.viewsMenu()->isChecked(cmd::ViewByDetails));
    EXPECT_FALSE(b.viewsMenu()->isChecked(cmd::ViewByIcons));
    EXPECT_TRUE(b.refreshMenu()->isChecked(cmd::RefreshNever));
    EXPECT_EQ(refreshTimer(b), nullptr);

    // "Close" on the toolbar: settings written, tables closed, the main window's board gone.
    b.command(cmd::CloseWindow);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(board.isNull());
    EXPECT_EQ(main.OWIN(), nullptr);
    CLASS_HKCU reg;
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(reg.GETINT(kKey, "STATUS BOARD COLUMN " + std::to_string(i) + " WIDTH"),
                  widths[size_t(i - 1)]);
    EXPECT_EQ(reg.GETSTRING(kKey, "EMPLOYEE DETECTIVE VIEW"), "VIEWREPORTLARGE");
    EXPECT_EQ(reg.GETINT(kKey, "STATUS BOARD REFRESH RATE"), 0);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(BoardWindow, TheTreeChoosesTheEmployeesAndTheCountsInTheStatusBar) {
    struct Case {
        const char* node;
        std::vector<QString> ids;
        const char* message;
        View view;
    };
    const std::vector<Case> cases = {
        {"DeptTree_1", texts({"1001", "1003", "1007"}), "Employees in department Sales:    3",
         View::Department},
        {"DeptTree_10", texts({"1002", "1005"}), "Employees in department Support:    2", View::Department},
        {"DeptTree_2", texts({"1006", "1004"}), "Employees in department Accounts:    2", View::Department},
        // The In view and its count take in the blank status of a new employee, shown as In.
        {"StatusTree_A", texts({"1001", "1003"}), "Employees with in/out status of In:    2", View::Status},
        {"StatusTree_C", texts({"1004"}), "Employees with in/out status of Conference:    1", View::Status},
        {"StatusTree_CA", texts({}), "Employees with in/out status of At a client:    0", View::Status},
        {"StatusTree_B", texts({"1002"}), "Employees with in/out status of Out:    1", View::Status},
        // The watch list in the order of the watched ids; the deleted member gives no row.
        {"MYFOLDER_ROOT", texts({"1002", "1006"}), "", View::MyFolder},
        {"Myfoldertree_1006", texts({"1002", "1006"}), "", View::MyFolder},
        {"ALL_ROOT_BY_STATUS", texts({"1001", "1002", "1006", "1003", "1004", "1005", "1007"}),
         "Total Employee count:    7", View::All},
    };
    EMPEXPLORER& b = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        main.setStatusText(QStringLiteral("before"));
        ASSERT_TRUE(b.tree()->select(QString::fromUtf8(c.node)));
        EXPECT_EQ(ids(), c.ids);
        EXPECT_EQ(main.statusText(), QString::fromUtf8(c.message));
        EXPECT_EQ(b.CURRENTVIEW(), c.view);
    }
    // A refresh keeps the view and the order.
    b.tree()->select(QStringLiteral("DeptTree_2"));
    b.REFRESH();
    EXPECT_EQ(ids(), texts({"1006", "1004"}));
}

// An entry another program or a killed writer left wrong, sorting first in its range and
// pointing at a row of another status, department or owner, hides nobody from the views.
TEST_F(BoardWindow, AWrongIndexEntryFirstInItsRangeHidesNobody) {
    struct Planted {
        const char* table;
        const char* tag;
        long keyOf;       // the row whose key it carries ...
        const char* lead; // ... with these first bytes
        long recno;       // the row it points at
    };
    // Rows: 1 Ann Able (1001, dept 1, In), 2 Bob Baker (1002, dept 10, Out), 3 Cal Cole (blank);
    // watch list rows: 1-3 of 1001, 4 of 1002.
    const std::vector<Planted> planted = {
        {"EMPSERVER", "STATUS", 1, "A  ", 2}, // "A  nn Able" sorts before "A Ann Able"
        {"EMPSERVER", "DEPT", 1, "1    ", 2},
        {"MYFOLDER", "NAME_ID", 1, "10010", 4},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.tag);
        std::string key;
        {
            table::Table t;
            ASSERT_TRUE(t.open(folder.tableFile(p.table), {table::ShareMode::Shared, true}));
            const std::optional<std::string> k = t.expectedKey(t.orderPos(p.tag), p.keyOf);
            ASSERT_TRUE(k.has_value());
            key = std::string(p.lead) + k->substr(std::strlen(p.lead));
        }
        table::Cdx cdx;
        cdx.open(folder.indexFile(p.table), true);
        ASSERT_TRUE(
            cdx.insertKey(static_cast<size_t>(cdx.findTag(p.tag)), key, static_cast<uint32_t>(p.recno)));
        cdx.close();
    }
    struct Case {
        const char* node;
        std::vector<QString> ids;
    };
    const std::vector<Case> cases = {
        {"StatusTree_A", texts({"1001", "1003"})},       {"StatusTree_B", texts({"1002"})},
        {"DeptTree_1", texts({"1001", "1003", "1007"})}, {"DeptTree_10", texts({"1002", "1005"})},
        {"MYFOLDER_ROOT", texts({"1002", "1006"})},
    };
    EMPEXPLORER& b = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        ASSERT_TRUE(b.tree()->select(QString::fromUtf8(c.node)));
        EXPECT_EQ(ids(), c.ids);
    }
}

// Another row of the user's watch list changed in the table file alone to name an employee the
// list names already (its entry still under the one it named before), with a blank row another
// program is still appending to the employee table: the tree's branch and the list name each
// watched employee once, and the changed row's old employee (left only in its entry) not at all.
TEST_F(BoardWindow, TheWatchListNamesEachEmployeeOnceWhateverItsRowsSay) {
    appendBlankRow(folder.tableFile("EMPSERVER"));
    // Watch list rows: 1 1001 -> 1006, 2 1001 -> 9999, 3 1001 -> 1002, 4 1002 -> 1003.
    ASSERT_NO_FATAL_FAILURE(writeInTableFileAlone(folder.tableFile("MYFOLDER"), 3, "OTHER_ID", "1006"));
    EMPEXPLORER& b = open();
    EXPECT_EQ(b.tree()->childNames(QStringLiteral("MYFOLDER_ROOT")), texts({"Myfoldertree_1006"}));
    ASSERT_TRUE(b.tree()->select(QStringLiteral("MYFOLDER_ROOT")));
    EXPECT_EQ(ids(), texts({"1006"}));
}

// A blank row another program is still appending is nobody yet: the All Employees view, its
// count, a search for every name and the watch list's add dialog, which read the employees in
// the order of the file, pass it over, as a walk by the name index does (it has no key there).
TEST_F(BoardWindow, ARowAnotherProgramIsStillAppendingIsListedNowhere) {
    appendBlankRow(folder.tableFile("EMPSERVER"));
    const std::vector<QString> everyone =
        texts({"Ann Able", "Bob Baker", "Bob Baker", "Cal Cole", "Dee Dunn", "Eve Evans", "Ian Irwin"});
    EMPEXPLORER& b = open();
    struct Case {
        const char* what;
        std::function<void()> ask;
    };
    const std::vector<Case> cases = {
        {"the board's opening", [] {}},
        {"a refresh", [&] { b.REFRESH(); }},
        {"a search for every name", [&] { b.showEmployeesNamed(""); }},
        {"All Employees chosen in the tree",
         [&] {
             b.tree()->select(QStringLiteral("DeptTree_1"));
             b.tree()->select(QStringLiteral("ALL_ROOT_BY_STATUS"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.ask();
        ASSERT_TRUE(waitUntil([&] { return !b.filling(); }, 10000));
        EXPECT_EQ(names(), everyone);
        EXPECT_EQ(main.statusText(), QStringLiteral("Total Employee count:    7"));
    }
    board::MYFOLDERWINDOW add(&b);
    ASSERT_TRUE(waitUntil([&] { return !add.filling(); }, 10000));
    std::vector<QString> offered;
    for (int i = 0; i < add.CBEMPLOYEES()->count(); ++i)
        offered.push_back(add.CBEMPLOYEES()->itemText(i));
    EXPECT_EQ(offered, everyone);
}

// The index orders names by their stored bytes (upper case before lower, "É" after "z"); the
// board lists them in the program's collation, at opening as after a refresh, a department
// choice and a click on the column.
TEST_F(BoardWindow, NamesAreInOneOrderAtOpeningAndAfterARefresh) {
    folder.addRows(
        "EMPSERVER",
        {{{"NAME_ID", "1008"}, {"NAME", fromUtf8("Zoë Adams", CodePage::CP437)}, {"DEPT", "1"}},
         {{"NAME_ID", "1009"}, {"NAME", "bob baker"}, {"DEPT", "1"}},
         {{"NAME_ID", "1010"}, {"NAME", fromUtf8("Émile Dupont", CodePage::CP437)}, {"DEPT", "1"}}});
    folder.addRow("DEPTSERVER", {{"DEPT_ID", "3"}, {"DEPT_NAME", fromUtf8("Éditions", CodePage::CP437)}});
    const std::vector<QString> everyone =
        texts({"Ann Able", "bob baker", "Bob Baker", "Bob Baker", "Cal Cole", "Dee Dunn", "Émile Dupont",
               "Eve Evans", "Ian Irwin", "Zoë Adams"});
    EMPEXPLORER& b = open();
    EXPECT_EQ(names(), everyone);
    b.REFRESH();
    EXPECT_EQ(names(), everyone);
    ASSERT_TRUE(b.tree()->select(QStringLiteral("DeptTree_1")));
    EXPECT_EQ(names(),
              texts({"Ann Able", "bob baker", "Cal Cole", "Émile Dupont", "Ian Irwin", "Zoë Adams"}));
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("NAME")); // descending after the first, ascending sort
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("NAME"));
    EXPECT_EQ(names(),
              texts({"Zoë Adams", "Ian Irwin", "Émile Dupont", "Cal Cole", "bob baker", "Ann Able"}));

    std::vector<QString> departments;
    for (const TreeItemInfo& i : treeItems(*b.tree()))
        if (i.name.startsWith(QStringLiteral("DeptTree_"))) departments.push_back(i.text);
    EXPECT_EQ(departments, texts({"Accounts", "Éditions", "Sales", "Support"}));
}

// The same order whatever locale the process runs under: the test above, run again in a
// process of its own under each.
TEST(BoardOrder, DoesNotFollowTheProcessLocale) {
    tp::test::expectPassesUnderEachLocale(
        QStringLiteral("BoardWindow.NamesAreInOneOrderAtOpeningAndAfterARefresh"));
}

TEST_F(BoardWindow, CellTextsInBothTimeFormats) {
    // Status and stamp as stored, without the blanks that fill the field; the return text exactly.
    struct Case {
        const char* format;
        std::vector<std::vector<QString>> rows; // by id 1001 ... 1007
    };
    const std::vector<Case> cases = {
        {"24HOUR",
         {texts({"In", " ", "03/14/26 08:01"}), texts({"Out", "14:30 Tomorrow", "03/13/26 17:45"}),
          texts({"In", " ", ""}), texts({"Conference", " Today", "03/14/26 09:00"}),
          texts({"UNKNOWN", "9 Today", "0"}), texts({"Lunch", "13:00 Today", "03/14/26 12:10"}),
          texts({"Inspection", " ", "03/14/26 10:30"})}},
        {"AMPM",
         {texts({"In", " ", "03/14/26 08:01 AM"}), texts({"Out", "02:30 PM Tomorrow", "03/13/26 05:45 PM"}),
          texts({"In", " ", ""}), texts({"Conference", " Today", "03/14/26 09:00 AM"}),
          texts({"UNKNOWN", "09: AM Today", "0"}), texts({"Lunch", "01:00 PM Today", "03/14/26 12:10 PM"}),
          texts({"Inspection", " ", "03/14/26 10:30 AM"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        programOptions().TimeFormat = c.format;
        EMPEXPLORER& b = open();
        b.tree()->select(QStringLiteral("ALL_ROOT_BY_STATUS"));
        b.list()->enableSort([](const tp::window::ListView& l, int x, int y) {
            return QString::compare(l.text(x, QStringLiteral("NAME_ID")),
                                    l.text(y, QStringLiteral("NAME_ID")));
        });
        b.list()->sort();
        EXPECT_EQ(listRows(*b.list(), texts({"_STATUS", "RETURNTIME", "UPDATED"})), c.rows);
        // Icons: the status's own, 7 for an unknown status and for an icon number out of range.
        std::vector<int> images;
        for (int r = 0; r < b.list()->rowCount(); ++r)
            images.push_back(b.list()->image(r));
        EXPECT_EQ(images, (std::vector<int>{1, 2, 1, 3, 7, 6, 7}));
        delete board.data();
    }
}

TEST_F(BoardWindow, AfterMidnightTheTwelveHourClockShowsTwelveAndSortsByTheTime) {
    const Date tomorrow = Date::fromYmd(2026, 3, 15);
    auto out = [&](const char* id, const char* name, const char* time, const char* updated) {
        return Row{{"NAME_ID", id},      {"NAME", name},
                   {"DEPT", "3"},        {"_STATUS", "B "},
                   {"RETURNTIME", time}, {"RETURNDATE", tomorrow},
                   {"UPDATED", updated}, {"PASSWORD", std::string("PW") + id}};
    };
    folder.addRows("EMPSERVER", {out("1008", "Kim Kurz", "00:15", "03/14/26 00:40"),
                                 out("1009", "Lou Long", "11:59", "03/14/26 11:59")});
    programOptions().TimeFormat = "AMPM";
    EMPEXPLORER& b = open();
    ASSERT_TRUE(b.tree()->select(QStringLiteral("StatusTree_B")));
    const int kim = b.list()->findRow(QStringLiteral("NAME_ID"), QStringLiteral("1008"));
    ASSERT_GE(kim, 0);
    EXPECT_EQ(b.list()->text(kim, QStringLiteral("RETURNTIME")), QStringLiteral("12:15 AM Tomorrow"));
    EXPECT_EQ(b.list()->text(kim, QStringLiteral("UPDATED")), QStringLiteral("03/14/26 12:40 AM"));

    // 12:15 AM comes before 11:59 AM and 02:30 PM, in the list's sort and in a refresh alike.
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("RETURNTIME"));
    EXPECT_EQ(ids(), texts({"1008", "1009", "1002"}));
    b.REFRESH();
    EXPECT_EQ(ids(), texts({"1008", "1009", "1002"}));
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("RETURNTIME")); // descending
    EXPECT_EQ(ids(), texts({"1002", "1009", "1008"}));
    // The stamp: by its date, then 12:40 AM before 11:59 AM.
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("UPDATED"));
    EXPECT_EQ(ids(), texts({"1002", "1008", "1009"}));
    b.REFRESH();
    EXPECT_EQ(ids(), texts({"1002", "1008", "1009"}));
}

TEST_F(BoardWindow, RegistryValuesAreReadWithTheirDefaultsAndWrittenBack) {
    struct Case {
        std::vector<int> widths; // stored, 0 = not stored
        const char* view;        // stored, nullptr = not stored
        std::optional<int> rate; // stored
        std::vector<int> shownWidths;
        tp::window::ListView::View shownView;
        unsigned viewTick;
        std::optional<unsigned> rateTick;
        int timerMinutes; // 0: no timer
        std::string viewWritten;
        int rateWritten;
    };
    using V = tp::window::ListView::View;
    const std::vector<Case> cases = {
        {{20, 20, 0, 20, 20, 20},
         "ICONVIEW",
         4,
         {20, 20, 13, 20, 20, 20},
         V::Icon,
         cmd::ViewByIcons,
         std::nullopt,
         4,
         "ICONVIEW",
         4},
        {{-5, 0, 0, 0, 0, 1},
         "SOMETHING",
         -1,
         {14, 11, 13, 9, 30, 1},
         V::Report,
         cmd::ViewByDetails,
         std::nullopt,
         0,
         "VIEWREPORTLARGE",
         -1},
        {{},
         "VIEWREPORTSMALL",
         10,
         {14, 11, 13, 9, 30, 12},
         V::Report,
         cmd::ViewByList,
         cmd::RefreshEvery10Minutes,
         10,
         "VIEWREPORTSMALL",
         10},
        // Too long for a window timer: the longest interval it takes, the rate kept as stored.
        {{},
         nullptr,
         99999,
         {14, 11, 13, 9, 30, 12},
         V::Report,
         cmd::ViewByDetails,
         std::nullopt,
         35791,
         "VIEWREPORTLARGE",
         99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewWritten + std::to_string(c.rateWritten));
        CLASS_HKCU reg;
        for (int i = 1; i <= 6; ++i)
            reg.DELETEVALUE(kKey, "STATUS BOARD COLUMN " + std::to_string(i) + " WIDTH");
        for (size_t i = 0; i < c.widths.size(); ++i)
            ASSERT_EQ(
                reg.WRITEINT(kKey, "STATUS BOARD COLUMN " + std::to_string(i + 1) + " WIDTH", c.widths[i]),
                sys::regerr::Success);
        reg.DELETEVALUE(kKey, "EMPLOYEE DETECTIVE VIEW");
        if (c.view) {
            ASSERT_EQ(reg.WRITESTRING(kKey, "EMPLOYEE DETECTIVE VIEW", c.view), sys::regerr::Success);
        }
        ASSERT_EQ(reg.WRITEINT(kKey, "STATUS BOARD REFRESH RATE", *c.rate), sys::regerr::Success);

        EMPEXPLORER& b = open();
        const std::vector<int> widths = {widthOf(b, "NAME"),       widthOf(b, "_STATUS"),
                                         widthOf(b, "RETURNTIME"), widthOf(b, "PHONE"),
                                         widthOf(b, "COMMENTS"),   widthOf(b, "UPDATED")};
        EXPECT_EQ(widths, c.shownWidths);
        EXPECT_EQ(b.list()->view(), c.shownView);
        for (unsigned id : {cmd::ViewByIcons, cmd::ViewByList, cmd::ViewByDetails})
            EXPECT_EQ(b.viewsMenu()->isChecked(id), id == c.viewTick) << id;
        for (unsigned id : {cmd::RefreshEveryMinute, cmd::RefreshEvery2Minutes, cmd::RefreshEvery3Minutes,
                            cmd::RefreshEvery5Minutes, cmd::RefreshEvery10Minutes, cmd::RefreshNever})
            EXPECT_EQ(b.refreshMenu()->isChecked(id), c.rateTick && id == *c.rateTick) << id;
        QTimer* timer = refreshTimer(b);
        if (c.timerMinutes == 0) {
            EXPECT_EQ(timer, nullptr);
        } else {
            ASSERT_NE(timer, nullptr);
            EXPECT_EQ(timer->interval(), c.timerMinutes * 60000);
        }
        b.close();
        EXPECT_EQ(reg.GETSTRING(kKey, "EMPLOYEE DETECTIVE VIEW"), c.viewWritten);
        EXPECT_EQ(reg.GETINT(kKey, "STATUS BOARD REFRESH RATE"), c.rateWritten);
        EXPECT_EQ(reg.GETINT(kKey, "STATUS BOARD COLUMN 3 WIDTH"), c.shownWidths[2]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BoardWindow, AChangeMadeElsewhereAppearsAtTheNextTimerTick) {
    ASSERT_EQ(CLASS_HKCU().WRITEINT(kKey, "STATUS BOARD REFRESH RATE", 3), sys::regerr::Success);
    EMPEXPLORER& b = open();
    b.tree()->select(QStringLiteral("StatusTree_L"));
    ASSERT_EQ(ids(), texts({"1006"}));

    // Another workstation signs Ann out to lunch.
    {
        tp::data::EMPSERVER other;
        other.SETORDER(std::string("NAME_ID"));
        ASSERT_TRUE(other.SEEK(tp::table::Value(std::string("1001"))));
        ASSERT_TRUE(other.RLOCK());
        other.STATUS_(std::string("L "));
        EXPECT_TRUE(other.COMMIT());
        EXPECT_TRUE(other.UNLOCK());
        EXPECT_TRUE(other.CLOSE());
    }
    EXPECT_EQ(ids(), texts({"1006"})); // nothing is pushed
    tp::setClockOverride([] { return tp::DateTime{tp::Date::fromYmd(2026, 3, 14), 13, 8, 9}; });
    b.list()->selectRow(0);
    QTimer* timer = refreshTimer(b);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 180000);
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(ids(), texts({"1001", "1006"}));
    EXPECT_EQ(b.list()->selectedCount(), 0);
    EXPECT_EQ(b.CURRENTEMPITEM(), 0);
    EXPECT_EQ(main.permanentText(), QStringLiteral("Last Refresh was at 13:08:09"));
}

TEST_F(BoardWindow, RefreshDropDownSetsTheIntervalAndViewsSwitchTheList) {
    EMPEXPLORER& b = open();
    BandToolBar* toolbar = b.rebar()->FINDTOOLBARHANDLE_(kMainToolbar);
    ASSERT_NE(toolbar, nullptr);
    auto* refresh = toolbar->buttonWidget(toolbar->commandToIndex(cmd::BoardRefresh));
    refresh->click();
    ASSERT_EQ(b.lastPopup(), b.refreshMenu()->dropDown());
    EXPECT_TRUE(b.lastPopup()->isVisible());
    // The button looks pressed while its menu is open, and no longer once it closes.
    EXPECT_TRUE(refresh->isDown());
    b.lastPopup()->hide();
    EXPECT_FALSE(refresh->isDown());
    b.refreshMenu()->action(cmd::RefreshEvery5Minutes)->trigger();
    ASSERT_NE(refreshTimer(b), nullptr);
    EXPECT_EQ(refreshTimer(b)->interval(), 300000);
    for (unsigned id : {cmd::RefreshEveryMinute, cmd::RefreshEvery2Minutes, cmd::RefreshEvery3Minutes,
                        cmd::RefreshEvery5Minutes, cmd::RefreshEvery10Minutes, cmd::RefreshNever})
        EXPECT_EQ(b.refreshMenu()->isChecked(id), id == cmd::RefreshEvery5Minutes) << id;
    EXPECT_EQ(b.REFRESHRATE(), 5);
    EXPECT_EQ(main.commands,
              std::vector<unsigned>{cmd::RefreshEvery5Minutes}); // the main window saw it first

    // "Disable automatic refresh" says so every time.
    b.refreshMenu()->action(cmd::RefreshNever)->trigger();
    b.refreshMenu()->action(cmd::RefreshNever)->trigger();
    EXPECT_EQ(refreshTimer(b), nullptr);
    EXPECT_EQ(b.REFRESHRATE(), 0);
    EXPECT_TRUE(b.refreshMenu()->isChecked(cmd::RefreshNever));
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(
        boxes.last().text,
        QStringLiteral("The Status Board will only be refreshed when you manually refresh the window."));

    toolbar->buttonWidget(toolbar->commandToIndex(cmd::BoardViewsMenu))->click();
    ASSERT_EQ(b.lastPopup(), b.viewsMenu()->dropDown());
    b.lastPopup()->hide();
    b.viewsMenu()->action(cmd::ViewByList)->trigger();
    EXPECT_EQ(b.EMPLOYEEDETECTIVEVIEW(), "VIEWREPORTSMALL");
    EXPECT_TRUE(b.viewsMenu()->isChecked(cmd::ViewByList));
    EXPECT_FALSE(b.viewsMenu()->isChecked(cmd::ViewByDetails));
    b.singleSelectionMenu()->trigger(cmd::BoardViewIcons); // "Icon View" in the context menu
    EXPECT_EQ(b.list()->view(), tp::window::ListView::View::Icon);
    EXPECT_TRUE(b.viewsMenu()->isChecked(cmd::ViewByIcons));
}

TEST_F(BoardWindow, ANarrowWindowOffersTheHiddenButtonsBehindTheChevron) {
    EMPEXPLORER& b = open();
    BandToolBar* toolbar = b.rebar()->FINDTOOLBARHANDLE_(kMainToolbar);
    // Narrow until "Views" is hidden: "Refresh" is then the last button shown.
    const int refresh = toolbar->commandToIndex(cmd::BoardRefresh);
    for (int i = 0; i < 200 && !toolbar->isButtonHidden(refresh + 1); ++i) {
        b.resize(b.width() - 5, b.height());
        QApplication::processEvents();
    }
    ASSERT_TRUE(toolbar->isButtonHidden(refresh + 1));
    ASSERT_FALSE(toolbar->isButtonHidden(refresh));
    ASSERT_TRUE(b.rebar()->pushChevron(0));
    ASSERT_NE(b.lastPopup(), nullptr);
    std::vector<QString> entries;
    for (const QAction* a : b.lastPopup()->actions()) {
        entries.push_back(a->text() + (a->menu() ? ">" : ""));
        if (a->menu())
            for (const QAction* s : a->menu()->actions())
                entries.push_back("  " + s->text() + (s->isChecked() ? "*" : ""));
    }
    EXPECT_EQ(entries, texts({"Views>", "  Icons", "  Details with small icons",
                              "  Details with large icons*", "Close"}));
    // Its entries are the board's commands.
    b.lastPopup()->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(b.list()->view(), tp::window::ListView::View::Icon);
    b.lastPopup()->hide();
}
