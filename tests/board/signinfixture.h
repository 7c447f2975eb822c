/*
 * Sets up the sign in/out tests and gives them ways to read and write the tables directly. SetUp
 * resets the program options to this folder, adds the employee and status-code rows, logs in as
 * 1001, fixes the clock at 14:00 and installs a tray object as the global TrayIcon. TearDown
 * clears that global and the shared state again. store, stored and history each open their own
 * table handle and close it before returning, so each call sees what is on disk.
 */
#pragma once
// A data folder with three employees, a few status codes and a logged-in user, scripted
// message boxes, the test clock, and stand-ins for the main window and the status board that
// record what the sign in/out dialog asks of them.
#include <QIcon>
#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "data/tables.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "frame/tray.h"
#include "frame/windowmakers.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/text.h"
#include "platform/table/table.h"
#include "tests/frame/startsandbox.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/mainwindowdouble.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/walk.h"

namespace tp::test {

// The status board: a window of the main window's that can be refreshed.
class BoardSpy : public QWidget, public RefreshableWindow {
public:
    explicit BoardSpy(QWidget* mainWindow) : QWidget(mainWindow, Qt::Window) {}
    // Only counts calls, so tests can check that a change refreshed the board exactly once, or not
    // at all.
    void REFRESH() override { ++refreshes; }
    int refreshes = 0;
};

// The stored status of one employee.
struct StoredStatus {
    std::string status, returnTime, comments, updated, changedBy;
    Date returnDate;
};

struct HistoryRow {
    std::string nameId, trxTime, returnTime, status, comments, changedBy;
    Date trxDate, returnDate;
};

// Compares 16x16 renders. A null icon never matches, not even another null one, so a missing icon
// always fails the check.
inline bool sameIcon(const QIcon& a, const QIcon& b) {
    return !a.isNull() && !b.isNull() && a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

class SignInTest : public GuiTest {
protected:
    void SetUp() override {
        folder.use();
        programOptions() = ProgramOptions{};
        programOptions().DataPath = folder.path() + "/";
        // The third row repeats the first Ann's name and has no _STATUS or RETURNTIME, so tests
        // can tell rows apart by NAME_ID alone.
        employeeRows =
            folder.addRows("EMPSERVER", {
                                            {{"NAME", "Ann Able"},
                                             {"NAME_ID", "1001"},
                                             {"PASSWORD", "AB"},
                                             {"_STATUS", "A "},
                                             {"RETURNTIME", " "}},
                                            {{"NAME", "Bob Baker"},
                                             {"NAME_ID", "1002"},
                                             {"PASSWORD", "ABC"},
                                             {"_STATUS", "B "},
                                             {"RETURNTIME", " "}},
                                            {{"NAME", "Ann Able"}, {"NAME_ID", "1003"}, {"PASSWORD", "CAT"}},
                                        });
        folder.addRows("STATCODE", {
                                       code("C ", "Lunch", "2", 90, 0, 6),
                                       code("D ", "Meeting", "1", 0, 0, 3, "3 ", "30", "PM"),
                                       code("E ", "Vacation", "2", 0, 2, 5),
                                       code("F ", "Early", "1", 0, 0, 9, "12", "00", "AM"),
                                   });
        // Called only after the STATCODE rows exist, so the list it builds can see them.
        POPULATESTATUSCODES();
        loginSession() = LoginSession{};
        logIn("1001", "AB");
        setNow(14, 0);
        // Created after the login, then published through the global TrayIcon for the dialog to
        // reach.
        tray = std::make_unique<ZETTRAYOBJECT>(&mainWindow, QIcon(), QStringLiteral("Tallyport"));
        TrayIcon = tray.get();
    }
    void TearDown() override {
        // The global is cleared before the object is destroyed, so it never points at a freed
        // tray.
        TrayIcon = nullptr;
        tray.reset();
        StatusCodeTable().clear();
        loginSession() = LoginSession{};
        programOptions() = ProgramOptions{};
    }

    static Row code(const std::string& id, const std::string& desc, const std::string& type, double minutes,
                    double days, double icon, const std::string& hour = " ", const std::string& minute = "",
                    const std::string& ampm = " ") {
        return {{"S_ID", id},     {"S_DESC", desc},    {"S_TYPE", type}, {"S_HOUR", hour}, {"S_MIN", minute},
                {"S_AMPM", ampm}, {"S_TIME", minutes}, {"S_DATE", days}, {"S_ICON", icon}};
    }

    // EXPECT rather than ASSERT, so a failed login still lets the test go on. A minutes value of 0
    // means no message-check timer, as the timer tests rely on.
    static void logIn(const std::string& id, const std::string& key, int minutes = 0) {
        EXPECT_TRUE(logInFromRow(id, key));
        loginSession().SecurityLevel = "1";
        loginSession().MessageCheckMinutes = minutes;
    }

    static void setNow(int hour, int minute, Date day = Date::fromYmd(2026, 3, 14)) {
        // Every read of the clock returns the same instant, with seconds at 0. The default day
        // matches today().
        setClockOverride([=] { return DateTime{day, hour, minute, 0}; });
    }

    // Writes status fields of an employee as another workstation would.
    static void store(const std::string& id, const Row& fields) {
        data::EMPSERVER e;
        // A failed ASSERT here returns only from this helper, not from the test that called it.
        ASSERT_TRUE(e.SETORDER(std::string("NAME_ID")) && e.SEEK(table::Value(id)));
        ASSERT_TRUE(e.RLOCK());
        for (const auto& [name, value] : fields)
            e.FIELDPUT(name, value);
        EXPECT_TRUE(e.COMMIT());
        EXPECT_TRUE(e.UNLOCK());
        EXPECT_TRUE(e.CLOSE());
    }

    static StoredStatus stored(const std::string& id) {
        data::EMPSERVER e;
        StoredStatus s;
        // An id with no row gives a default StoredStatus with all strings empty. status is kept
        // untrimmed, so "A " keeps its trailing blank.
        if (!e.SETORDER(std::string("NAME_ID")) || !e.SEEK(table::Value(id))) return s;
        s = {e.STATUS_(),
             trimRight(e.RETURNTIME()),
             trimRight(e.COMMENTS()),
             trimRight(e.UPDATED()),
             trimRight(e.CHANGED_BY()),
             e.RETURNDATE()};
        EXPECT_TRUE(e.CLOSE());
        return s;
    }

    static std::vector<HistoryRow> history() {
        data::HISTORY h;
        std::vector<HistoryRow> rows;
        h.SETORDER(0);
        // Walks from the top to EOF using the shared step helper.
        for (h.GOTOP(); !h.EOF_(); tp::test::step(h))
            rows.push_back({trimRight(h.NAME_ID()), trimRight(h.TRX_TIME()), trimRight(h.RETURNTIME()),
                            h.STATUS_(), trimRight(h.COMMENTS()), trimRight(h.CHANGED_BY()), h.TRX_DATE(),
                            h.RETURNDATE()});
        EXPECT_TRUE(h.CLOSE());
        return rows;
    }

    static Date today() { return Date::fromYmd(2026, 3, 14); }

    StartSandbox sandbox;
    DataFolder folder;
    ScriptedMessageBoxes boxes;
    std::vector<long> employeeRows; // Ann 1001, Bob 1002, the second Ann 1003
    // Declared before tray, so the tray, which takes this window as its first argument, is
    // destroyed first.
    MainWindowDouble mainWindow;
    std::unique_ptr<ZETTRAYOBJECT> tray;
};

} // namespace tp::test
