#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "data/factory.h"
#include "data/ids.h"
#include "data/tables.h"
#include "tests/support/datafolder.h"

using namespace tp;
using namespace tp::data;
using tp::test::DataFolder;

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

ToolRun dbftool(const std::string& args) {
    ToolRun run;
    const std::string cmd = std::string(TP_BINARY_DIR) + "/tools/dbftool " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        run.output += buf;
    int status = pclose(p);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// A built folder, changed through the table classes as the windows change it, passes
// the tool's check of every tag against its table.
TEST(BuiltFolderCheck, EveryTablePassesTheToolsCheck) {
    DataFolder folder;
    folder.use();
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Brown")}, {"NAME_ID", std::string("1001")}},
                                 {{"NAME", std::string("Adams")}, {"NAME_ID", std::string("1002")}}});
    folder.addRow("EMPSERVER", {{"NAME", std::string("Gone")}, {"NAME_ID", std::string("1003")}}, true);
    {
        EMPSERVER emp;
        ASSERT_TRUE(emp.RLOCK());
        emp.STATUS_(std::string("B "));
        emp.DEPT(std::string("2"));
        emp.PASSWORD(std::string("SECRET"));
        emp.UNLOCK();
        EXPECT_NE(appendWithNewId(emp, IdRule::Employee, "NAME_ID"), "");
        emp.NAME(std::string("Carter"));
        emp.UNLOCK();
        DEPTSERVER dept;
        for (const char* name : {"Sales", "Accounts", "Stores"}) {
            ASSERT_NE(appendWithNewId(dept, IdRule::Department, "DEPT_ID"), "");
            dept.DEPT_NAME(std::string(name));
            dept.UNLOCK();
        }
        ASSERT_TRUE(dept.SEEK(std::string("2")));
        ASSERT_TRUE(dept.RLOCK());
        dept.DELETE();
        dept.UNLOCK();
        HISTORY hist;
        ASSERT_TRUE(hist.APPEND());
        hist.NAME_ID(std::string("1001"));
        hist.TRX_DATE(Date::fromYmd(2026, 1, 5));
        hist.TRX_TIME(std::string("09:30"));
        hist.STATUS_(std::string("A "));
        hist.CLOSE();
        BOOKINGSSERVER bookings;
        ASSERT_NE(appendWithNewId(bookings, IdRule::Padded, "B_ID"), "");
        bookings.RES_ID(std::string("    1"));
        bookings.STARTDATE(Date::fromYmd(2026, 2, 1));
        bookings.STARTTIME(std::string("10:00"));
        bookings.UNLOCK();
        tp::table::DBCOMMITALL();
    }
    tp::table::DBCLOSEALL();
    for (const auto& t : officeTables()) {
        SCOPED_TRACE(std::string(t.fileName));
        ToolRun run = dbftool("check " + folder.tableFile(t.className));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("tags=" + std::to_string(t.tags.size()) + " errors=0"), std::string::npos)
            << run.output;
    }
    for (const auto& t : templateTables()) {
        ToolRun run = dbftool("check " + folder.file(t.fileName));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("rows=0 tags=0 errors=0"), std::string::npos) << run.output;
    }
}

// The check is not blind: a key written behind the index's back is found.
TEST(BuiltFolderCheck, ToolFindsAStaleKey) {
    DataFolder folder;
    folder.addRow("DEPTSERVER", {{"DEPT_ID", std::string("1")}, {"DEPT_NAME", std::string("Sales")}});
    {
        tp::table::Table raw; // the file alone, as a program without the index would write it
        std::filesystem::rename(folder.indexFile("DEPTSERVER"), folder.file("keep.cdx"));
        ASSERT_TRUE(raw.open(folder.tableFile("DEPTSERVER"), {tp::table::ShareMode::Exclusive, false}));
        ASSERT_TRUE(raw.fieldPut("DEPT_NAME", std::string("Marketing")));
        raw.close();
        std::filesystem::rename(folder.file("keep.cdx"), folder.file("Dept.cdx"));
    }
    ToolRun run = dbftool("check " + folder.tableFile("DEPTSERVER"));
    EXPECT_NE(run.exitCode, 0) << run.output;
}
