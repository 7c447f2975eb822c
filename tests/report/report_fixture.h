/*
 * ReportTest points layouts at the source tree, pins the clock at 2026-12-14 10:00, and fills the
 * department, employee, status, history and message tables; TearDown undoes the clock and layout
 * folder. A test binds a report with one of the bind helpers, which give each table its file,
 * index and tag, then optionally narrows it with chooseDept. It then takes a TextDump and picks
 * lines with bandLines, while Boxes counts the error boxes the engine raised.
 */
#pragma once
// The report tests' fixture: a data folder of departments, employees, history and messages on a
// fixed clock, the shipped layouts, and the helpers that read a report's text dump.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/literal.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/clock.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

namespace tp::test::reports {

using namespace tp::report;

inline Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

// A layout the program ships, parsed from its file in the source tree.
inline Layout shippedLayout(const char* file) {
    // A missing file fails the test through EXPECT, but reading and parsing still run, on empty
    // text.
    std::ifstream f(std::string(TP_SOURCE_DIR) + "/resources/reports/" + file);
    EXPECT_TRUE(f.is_open()) << file;
    // The extra parentheses make this a variable built from the stream, not a function
    // declaration; the whole file is read at once.
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return parseLayout(text, file);
}

// Lines of a dump that belong to one kind of band, without the band's name.
inline std::vector<std::string> bandLines(const QString& dump, const std::string& band) {
    std::vector<std::string> out;
    // rfind at position 0 tests for a prefix: band "detail" turns "detail: Adams, Ann | 1001" into
    // "Adams, Ann | 1001".
    const std::string prefix = band + ": ";
    for (const QString& l : dump.split('\n'))
        if (l.toStdString().rfind(prefix, 0) == 0) out.push_back(l.toStdString().substr(prefix.size()));
    return out;
}

// Counts the boxes the engine showed, and answers them.
struct Boxes : tp::test::ScriptedMessageBoxes {
    // Only Error boxes titled kReportErrorTitle are counted; other boxes are answered but ignored.
    size_t errors() const {
        size_t n = 0;
        for (const auto& b : boxes())
            if (b.kind == tp::window::MessageKind::Error && b.title == kReportErrorTitle) ++n;
        return n;
    }
};

class ReportTest : public tp::test::GuiTest {
public:
    void SetUp() override {
        // RpReport and shippedLayout read the same shipped files.
        setLayoutFolder(QString(TP_SOURCE_DIR) + "/resources/reports");
        // 2026-12-14 is also the last day of the date range the history tests filter on.
        tp::setClockOverride([] { return tp::DateTime{ymd(2026, 12, 14), 10, 0, 0}; });
        folder.use();
        auto dept = [](const char* id, const char* name) {
            return Row{{"DEPT_ID", id}, {"DEPT_NAME", name}};
        };
        // Two departments share the name "Sales" (ids 1 and 4), id "10" begins with "1", one name
        // carries quotes and brackets, and "Empty" gets no employee.
        folder.addRows("DEPTSERVER",
                       {dept("1", "Sales"), dept("10", "Service"), dept("2", "Men's Wear"),
                        dept("3", "The \"Best\" [Team]'s"), dept("4", "Sales"), dept("5", "Empty")});
        auto emp = [](const char* id, const char* name, const char* dept, const char* pw) {
            return Row{{"NAME_ID", id},
                       {"NAME", name},
                       {"DEPT", dept},
                       {"PHONE", std::string("555-") + id},
                       {"PASSWORD", pw}};
        };
        // Phones are built from the id, e.g. 1003 gives 555-1003; Ann and Fay share department 1.
        folder.addRows("EMPSERVER",
                       {emp("1001", "Adams, Ann", "1", "SECRETANN"), emp("1002", "Baker, Bob", "10", "PWBOB"),
                        emp("1003", "Carter, Cy", "2", "PWCY"), emp("1004", "Dunn, Di", "3", "PWDI"),
                        emp("1005", "Evans, Ed", "4", "PWED"), emp("1006", "Fox, Fay", "1", "PWFAY")});
        folder.addRow("STATCODE", {{"S_ID", "CL"}, {"S_DESC", "Client visit"}, {"S_TYPE", "2"}});
        auto hist = [](const char* id, Date d, const char* time, const char* status, const char* comment) {
            return Row{{"NAME_ID", id},    {"TRX_DATE", d},       {"TRX_TIME", time},
                       {"STATUS", status}, {"COMMENTS", comment}, {"CHANGED_BY", id}};
        };
        // Employee 1001 has one row before and one after the 12-01..12-14 range and two inside it;
        // 1003 has one inside.
        folder.addRows("HISTORY", {hist("1001", ymd(2026, 11, 30), "17:00", "B ", "before the range"),
                                   hist("1001", ymd(2026, 12, 1), "08:30", "A ", "first day"),
                                   hist("1001", ymd(2026, 12, 10), "11:15", "CL", "at a client"),
                                   hist("1001", ymd(2026, 12, 15), "09:00", "A ", "after the range"),
                                   hist("1003", ymd(2026, 12, 5), "12:00", "B ", "lunch")});
        // Every message is urgent and from 1002; two go to 1001 and one to 1002.
        auto msg = [](const char* to, Date d, const char* from, const char* text) {
            return Row{{"ID_TO", to},          {"ID_FROM", "1002"}, {"FROM", from},  {"CALL_DATE", d},
                       {"CALL_TIME", "10:00"}, {"MSG1", text},      {"URGENT", true}};
        };
        folder.addRows("MESSAGESERVER", {msg("1002", ymd(2026, 12, 3), "Zed", "for Bob"),
                                         msg("1001", ymd(2026, 12, 2), "Quinn O'Hara", "call back"),
                                         msg("1001", ymd(2026, 12, 1), "Pat", "first call")});
    }
    void TearDown() override {
        // Both overrides are cleared so later tests see the real clock and the default layout
        // folder.
        tp::setClockOverride({});
        setLayoutFolder({});
    }

    QString table(const char* file) const { return QString::fromStdString(folder.file(file)); }

    // Binds as the employee list does: the file names in capitals, as the program names them.
    void bindEmpList(RpReport& r) const {
        // EMP is walked by its NAME tag and DEPT is read by its DEPT tag.
        r.SetTableAttributes("EMP", "DBFCDX", table("EMP.DBF"), table("EMP.CDX"), "NAME");
        r.SetTableAttributes("DEPT", "DBFCDX", table("DEPT.DBF"), table("DEPT.CDX"), "DEPT");
    }
    void bindDeptEmp(RpReport& r) const {
        // Here departments lead, in DEPT_NAME order, and employees are found through their DEPT
        // tag.
        r.SetTableAttributes("DEPT", "DBFCDX", table("DEPT.DBF"), table("DEPT.CDX"), "DEPT_NAME");
        r.SetTableAttributes("EMP", "DBFCDX", table("EMP.DBF"), table("EMP.CDX"), "DEPT");
    }
    // One department chosen by name and id, every value through the literal helper.
    static void chooseDept(RpReport& r, const std::string& name, const std::string& id) {
        // A name alone cannot tell the two "Sales" apart, so the filter on the id keeps one;
        // callers pass padded values such as "1   ".
        r.SetSeekExpression(textLiteral(name));
        r.SetWhileExpression("dept.dept_name = " + textLiteral(name));
        r.SetFilterExpression("dept.dept_id = " + textLiteral(id));
    }
    void bindHistory(RpReport& r) const {
        // The history report reads four tables: EMP by NAME, HISTORY by NAME_ID, STATCODE by S_ID
        // and DEPT by DEPT.
        r.SetTableAttributes("EMP", "DBFCDX", table("EMP.DBF"), table("EMP.CDX"), "NAME");
        r.SetTableAttributes("HISTORY", "DBFCDX", table("HISTORY.DBF"), table("HISTORY.CDX"), "NAME_ID");
        r.SetTableAttributes("STATCODE", "DBFCDX", table("STATCODE.DBF"), table("STATCODE.CDX"), "S_ID");
        r.SetTableAttributes("DEPT", "DBFCDX", table("DEPT.DBF"), table("DEPT.CDX"), "DEPT");
    }

    DataFolder folder;
    Boxes boxes;
    // A scratch folder for files a test writes, such as a rewritten layout.
    QTemporaryDir out;
};

} // namespace tp::test::reports
