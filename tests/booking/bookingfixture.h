#pragma once
// A data folder for the booking windows, a logged-in user of a chosen level, scripted message
// boxes, a fixed clock, and readers of the booking tables as they stand.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <ostream>
#include <string>
#include <vector>

#include "data/tables.h"
#include "frame/options.h"
#include "frame/session.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/walk.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tp::test {

inline const Date Today = Date::fromYmd(2026, 3, 14);

class BookingTest : public GuiTest {
protected:
    void SetUp() override {
        folder.use();
        programOptions() = ProgramOptions{};
        programOptions().TimeFormat = "AMPM";
        programOptions().BookingRangeStart = Today;
        programOptions().BookingRangeEnd = Today + 366;
        dateTimeSettings() = DateTimeSettings{};
        logIn("1");
        setClockOverride([] { return DateTime{Today, 13, 5, 7}; });
    }
    void TearDown() override {
        setClockOverride({});
        loginSession() = LoginSession{};
        programOptions() = ProgramOptions{};
    }

    // As the login does, from the user's row when the folder has one.
    static void logIn(const std::string& level, const std::string& id = "1001") {
        loginSession() = LoginSession{};
        tp::test::logInFromRow(id, "");
        loginSession().SecurityLevel = level;
    }

    static Row category(const char* id, const char* name) {
        return {{"RESTYPE_ID", std::string(id)}, {"RT_DESC", std::string(name)}};
    }
    static Row resource(const char* id, const char* name, const char* type, const char* status = "A") {
        return {{"RES_ID", std::string(id)},
                {"RES_DESC", std::string(name)},
                {"RESTYPE_ID", std::string(type)},
                {"STATUS", std::string(status)}};
    }
    static Row booking(const char* id, const char* res, const Date& start, const char* startTime,
                       const Date& end, const char* endTime, const char* title, const char* forId = "1002") {
        return {{"B_ID", std::string(id)},
                {"RES_ID", std::string(res)},
                {"STARTDATE", start},
                {"STARTTIME", std::string(startTime)},
                {"ENDDATE", end},
                {"ENDTIME", std::string(endTime)},
                {"B_TITLE", std::string(title)},
                {"FOR_NAMEID", std::string(forId)},
                {"BY_NAMEID", std::string("1001")}};
    }

    // "id|name" of the live rows of a table's id and name fields, in record order.
    template <class Table> static std::vector<std::string> live(const char* idField, const char* nameField) {
        Table t;
        t.SETORDER(0);
        std::vector<std::string> out;
        for (t.GOTOP(); !t.EOF_(); tp::test::step(t))
            out.push_back(t.getText(idField) + "|" + trimRight(t.getText(nameField)));
        return out;
    }

    // Runs `open`; a modal dialog that comes up meanwhile is closed and counted.
    static int modalDialogsDuring(const std::function<void()>& open) {
        int seen = 0;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                ++seen;
                w->close();
            }
        });
        watch.start();
        open();
        return seen;
    }

    DataFolder folder;
    ScriptedMessageBoxes boxes;
};

} // namespace tp::test
