#pragma once
// A status board on a fixture data folder: three departments, built-in and stored status
// codes, employees in every kind of status (two of them with one name), a watch list with a
// deleted member, a main window that records what the board asks of it, and spies in place
// of the sign in/out dialog and the message form. The board reads its tables in slices; here a
// slice is long enough that the small folder is read whole once the board has opened or a
// refresh has returned (the tests of the slicing itself set the program's slice again).
#include <QApplication>
#include <QPointer>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/empexplorer.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "frame/windowmakers.h"
#include "platform/runtime/datetext.h"
#include "platform/window/frame.h"
#include "resources/icons/icons.h"
#include "tests/admin/wholelists.h"
#include "tests/frame/startsandbox.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/mainwindowdouble.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/viewreaders.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tp::test {

class BoardTest : public GuiTest {
protected:
    static void SetUpTestSuite() {
        GuiTest::SetUpTestSuite();
        tp::registerImageResources();
    }

    void SetUp() override {
        folder.use();
        programOptions() = ProgramOptions{};
        programOptions().TimeFormat = "24HOUR";
        dateTimeSettings() = DateTimeSettings{};
        loginSession() = LoginSession{};
        tp::board::BoardSortAscending().fill(true);
        const Date today = Date::fromYmd(2026, 3, 14);
        folder.addRows("DEPTSERVER", {{{"DEPT_ID", "1"}, {"DEPT_NAME", "Sales"}},
                                      {{"DEPT_ID", "10"}, {"DEPT_NAME", "Support"}},
                                      {{"DEPT_ID", "2"}, {"DEPT_NAME", "Accounts"}}});
        folder.addRows("STATCODE", {{{"S_ID", "CA"}, {"S_DESC", "At a client"}, {"S_ICON", 11.0}},
                                    {{"S_ID", "C "}, {"S_DESC", "Conference"}, {"S_ICON", 3.0}},
                                    {{"S_ID", "IB"}, {"S_DESC", "Inspection"}, {"S_ICON", 40.0}},
                                    {{"S_ID", "L "}, {"S_DESC", "Lunch"}, {"S_ICON", 6.0}}});
        auto emp = [](const char* id, const char* name, const char* dept, const char* status,
                      const char* time, Date date, const char* comments, const char* updated) {
            return Row{{"NAME_ID", id},
                       {"NAME", name},
                       {"DEPT", dept},
                       {"_STATUS", status},
                       {"RETURNTIME", time},
                       {"RETURNDATE", date},
                       {"COMMENTS", comments},
                       {"UPDATED", updated},
                       {"PHONE", std::string("555-") + id},
                       {"PASSWORD", std::string("PW") + id}};
        };
        folder.addRows(
            "EMPSERVER",
            {emp("1001", "Ann Able", "1", "A ", " ", Date(), "", "03/14/26 08:01"),
             emp("1002", "Bob Baker", "10", "B ", "14:30", today + 1, "At the bank", "03/13/26 17:45"),
             emp("1003", "Cal Cole", "1", "  ", " ", Date(), "", ""),
             emp("1004", "Dee Dunn", "2", "C ", " ", today, "Room 4", "03/14/26 09:00"),
             emp("1005", "Eve Evans", "10", "ZZ", "9", today, "", "0"),
             emp("1006", "Bob Baker", "2", "L ", "13:00", today, "Canteen", "03/14/26 12:10"),
             emp("1007", "Ian Irwin", "1", "IB", "16:00", today, "Site visit", "03/14/26 10:30")});
        folder.addRows("MYFOLDER", {{{"NAME_ID", "1001"}, {"OTHER_ID", "1006"}},
                                    {{"NAME_ID", "1001"}, {"OTHER_ID", "9999"}},
                                    {{"NAME_ID", "1001"}, {"OTHER_ID", "1002"}},
                                    {{"NAME_ID", "1002"}, {"OTHER_ID", "1003"}}});
        logIn("1"); // as the login does: from the user's row
        POPULATESTATUSCODES();
        main.resize(1000, 600);
    }

    void TearDown() override {
        delete board.data();
        StatusCodeTable().clear();
        loginSession() = LoginSession{};
        programOptions() = ProgramOptions{};
    }

    void logIn(const std::string& level, const std::string& id = "1001") {
        EXPECT_TRUE(logInFromRow(id, "PW" + id));
        loginSession().SecurityLevel = level;
    }

    // Shows a board and lets the event loop turn once.
    tp::board::EMPEXPLORER& show(tp::board::EMPEXPLORER* made) {
        board = made;
        main.owin = board.data();
        board->show();
        QApplication::processEvents();
        return *board;
    }
    // A new board, its tree and list read (the board opens its tables from the event loop).
    tp::board::EMPEXPLORER& open() {
        show(new tp::board::EMPEXPLORER(&main));
        EXPECT_TRUE(waitUntil([this] { return !board->filling(); }));
        return *board;
    }

    // The ids of the selected rows, top to bottom.
    std::vector<QString> selectedIds() const {
        std::vector<QString> out;
        for (int r : board->list()->selectedRows())
            out.push_back(board->list()->text(r, QStringLiteral("NAME_ID")));
        return out;
    }

    std::vector<QString> names() const { return listColumn(*board->list(), QStringLiteral("NAME")); }
    std::vector<QString> ids() const { return listColumn(*board->list(), QStringLiteral("NAME_ID")); }
    // Selects the row of an employee id; its position.
    int selectId(const char* id) {
        const int row = board->list()->findRow(QStringLiteral("NAME_ID"), QString::fromUtf8(id));
        board->list()->selectRow(row);
        return row;
    }

    WholeListsAtOnce wholeLists;
    StartSandbox sandbox; // registry, clock (2026-03-14 13:05:07)
    DataFolder folder;
    ScriptedMessageBoxes boxes;
    MainWindowDouble main;
    QPointer<tp::board::EMPEXPLORER> board;
};

} // namespace tp::test
