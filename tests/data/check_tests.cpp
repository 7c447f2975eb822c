#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>

#include "data/factory.h"
#include "data/ids.h"
#include "data/tables.h"
#include "platform/table/file.h"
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
        EXPECT_TRUE(emp.UNLOCK()); // writes the row back
        EXPECT_NE(appendWithNewId(emp, IdRule::Employee, "NAME_ID"), "");
        emp.NAME(std::string("Carter"));
        EXPECT_TRUE(emp.UNLOCK());
        DEPTSERVER dept;
        for (const char* name : {"Sales", "Accounts", "Stores"}) {
            ASSERT_NE(appendWithNewId(dept, IdRule::Department, "DEPT_ID"), "");
            dept.DEPT_NAME(std::string(name));
            EXPECT_TRUE(dept.UNLOCK());
        }
        ASSERT_TRUE(dept.SEEK(std::string("2")));
        ASSERT_TRUE(dept.RLOCK());
        EXPECT_TRUE(dept.DELETE());
        EXPECT_TRUE(dept.UNLOCK());
        HISTORY hist;
        ASSERT_TRUE(hist.APPEND());
        hist.NAME_ID(std::string("1001"));
        hist.TRX_DATE(Date::fromYmd(2026, 1, 5));
        hist.TRX_TIME(std::string("09:30"));
        hist.STATUS_(std::string("A "));
        EXPECT_TRUE(hist.CLOSE());
        BOOKINGSSERVER bookings;
        ASSERT_NE(appendWithNewId(bookings, IdRule::Padded, "B_ID"), "");
        bookings.RES_ID(std::string("    1"));
        bookings.STARTDATE(Date::fromYmd(2026, 2, 1));
        bookings.STARTTIME(std::string("10:00"));
        EXPECT_TRUE(bookings.UNLOCK());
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
        ASSERT_TRUE(raw.close()) << raw.errorText();
        std::filesystem::rename(folder.file("keep.cdx"), folder.file("Dept.cdx"));
    }
    ToolRun run = dbftool("check " + folder.tableFile("DEPTSERVER"));
    EXPECT_NE(run.exitCode, 0) << run.output;
}

// A full disk in the middle of a row's append, at each write in turn: the table stays sound,
// and once there is room the history log and the employee table take their next rows (a
// table left ending part-way into a row refused every later one, which the program read as
// a lock held elsewhere).
TEST(BuiltFolderCheck, ATableTakesRowsAgainOnceAFullDiskHasRoom) {
    struct Case {
        const char* table;
        std::function<bool()> append; // the row added as the program adds it
    };
    const Case cases[] = {
        {"HISTORY",
         [] {
             HISTORY h;
             bool good = h.isOpen() && h.APPEND();
             if (good) {
                 h.NAME_ID(std::string("1001"));
                 h.STATUS_(std::string("A "));
                 good = h.STATUS() == tp::table::Status::Ok && h.COMMIT();
             }
             return h.CLOSE() && good;
         }},
        {"EMPSERVER",
         [] {
             EMPSERVER e;
             NewIdError why = NewIdError::None;
             const bool good = e.isOpen() && !appendWithNewId(e, IdRule::Employee, "NAME_ID", &why).empty();
             return e.CLOSE() && good;
         }},
    };
    struct RoomAgain {
        ~RoomAgain() { tp::table::File::fillDiskAfter(0); }
    } roomAgain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        bool taken = false;
        int failures = 0;
        for (long n = 1; !taken; ++n) {
            ASSERT_LT(n, 100);
            SCOPED_TRACE(n);
            DataFolder folder;
            folder.use();
            const std::string file = folder.tableFile(c.table);
            // Rows until the next one needs a new block of the file.
            for (;;) {
                const auto size = std::filesystem::file_size(file);
                std::FILE* f = std::fopen(file.c_str(), "rb");
                ASSERT_NE(f, nullptr);
                unsigned char h[12] = {};
                ASSERT_EQ(std::fread(h, 1, sizeof h, f), sizeof h);
                std::fclose(f);
                const size_t rowLength = h[10] | h[11] << 8;
                if ((size - 1) / 4096 != (size - 1 + rowLength) / 4096) break;
                ASSERT_TRUE(c.append());
            }
            tp::table::File::fillDiskAfter(n);
            taken = c.append();
            tp::table::File::fillDiskAfter(0);
            if (!taken) ++failures;
            tp::table::DBCLOSEALL();
            ToolRun run = dbftool("check " + file);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_TRUE(c.append());
            for (const Case& other : cases)
                EXPECT_TRUE(other.append()) << other.table;
            tp::table::DBCLOSEALL();
            run = dbftool("check " + file);
            EXPECT_EQ(run.exitCode, 0) << run.output;
        }
        EXPECT_GT(failures, 0);
    }
}
