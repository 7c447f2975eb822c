#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

#include "data/conventions.h"
#include "data/factory.h"
#include "data/ids.h"
#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/file.h"
#include "tests/data/idlockholder.h"
#include "tests/support/datafolder.h"
#include "tests/support/walk.h"

extern char** environ;

using namespace tp;
using namespace tp::data;
using tp::test::DataFolder;
using tp::test::Row;

namespace {

class Ids : public ::testing::Test {
protected:
    void SetUp() override { folder.use(); }
    DataFolder folder;
};

Row idRow(const char* field, const char* id) {
    return {{field, std::string(id)}};
}

} // namespace

// The next id continues from every row, those marked deleted included.
TEST_F(Ids, DeletedRowsKeepTheirIds) {
    struct Case {
        const char* cls;
        const char* field;
        IdRule rule;
        std::vector<const char*> live;
        const char* deleted; // highest id, marked deleted
        const char* next;
        const char* following; // after the appended one
        const char* nextInEmptyTable;
    } cases[] = {
        {"EMPSERVER", "NAME_ID", IdRule::Employee, {"1001", "1002"}, "1005", "1006", "1007", "1001"},
        {"DEPTSERVER", "DEPT_ID", IdRule::Department, {"1", "9"}, "10", "11", "12", "1"},
        {"STATCODE", "S_ID", IdRule::StatusCode, {"10", "11"}, "19", "1A", "1B", " !"},
        {"RESTYPESSERVER",
         "RESTYPE_ID",
         IdRule::Padded,
         {"    1", "    2"},
         "    3",
         "    4",
         "    5",
         "    1"},
        {"RESOURCESERVER", "RES_ID", IdRule::Padded, {"    9"}, "   10", "   11", "   12", "    1"},
        {"BOOKINGSSERVER", "B_ID", IdRule::Padded, {"   12"}, "   99", "  100", "  101", "    1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        {
            auto empty = makeServer(c.cls);
            EXPECT_EQ(nextId(*empty, c.rule, c.field), c.nextInEmptyTable);
        }
        for (const char* id : c.live)
            folder.addRow(c.cls, idRow(c.field, id));
        folder.addRow(c.cls, idRow(c.field, c.deleted), true);
        auto server = makeServer(c.cls);
        ASSERT_TRUE(server->isOpen());
        const long before = server->RECNO();
        EXPECT_EQ(nextId(*server, c.rule, c.field), c.next);
        EXPECT_EQ(server->RECNO(), before);
        const std::string id = appendWithNewId(*server, c.rule, c.field);
        EXPECT_EQ(id, c.next);
        EXPECT_EQ(server->getText(c.field).substr(0, id.size()), id);
        EXPECT_TRUE(server->table().isLocked(server->RECNO())); // still the caller's to fill in
        EXPECT_TRUE(server->UNLOCK());
        {
            auto other = makeServer(c.cls); // another opening finds the new row by its id
            const std::string tag = c.field == std::string("DEPT_ID") ? "DEPT" : c.field; // the id's tag
            ASSERT_TRUE(other->SETORDER(tag));
            EXPECT_TRUE(other->SEEK(id)) << id;
        }
        EXPECT_EQ(nextId(*server, c.rule, c.field), c.following);
        // Without the index file the rule reads every row and comes to the same id.
        EXPECT_TRUE(server->CLOSE());
        folder.eraseIndex(c.cls);
        auto unindexed = makeServer(c.cls);
        ASSERT_FALSE(unindexed->hasIndex());
        EXPECT_EQ(nextId(*unindexed, c.rule, c.field), c.following);
    }
}

// The file server refuses one read of an add, each in turn: the add gives the next id, or none
// and says why; never an id after a row it could not read (which may hold a higher one: the add
// would give an id that is taken).
TEST_F(Ids, AnIdIsNeverGivenAfterARowThatCouldNotBeRead) {
    struct Case {
        const char* cls;
        const char* field;
        IdRule rule;
        std::vector<const char*> ids;
        const char* next;
        bool indexed; // the rule goes to the tag's last key; else it reads every row
    } cases[] = {
        {"EMPSERVER", "NAME_ID", IdRule::Employee, {"1001", "1007", "1003"}, "1008", true},
        {"EMPSERVER", "NAME_ID", IdRule::Employee, {"1001", "1007", "1003"}, "1008", false},
        {"DEPTSERVER", "DEPT_ID", IdRule::Department, {"1", "9", "4"}, "10", false},
        {"RESOURCESERVER", "RES_ID", IdRule::Padded, {"    9", "   12", "    3"}, "   13", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + (c.indexed ? ", by its tag" : ", every row"));
        int refused = 0;
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 200);
            SCOPED_TRACE("read " + std::to_string(n) + " refused");
            // A folder of its own each time: an add that gave an id wrote a row.
            DataFolder own;
            own.use();
            for (const char* id : c.ids)
                own.addRow(c.cls, idRow(c.field, id));
            if (!c.indexed) own.eraseIndex(c.cls);
            auto server = makeServer(c.cls);
            ASSERT_TRUE(server->isOpen());
            const long rows = server->LASTREC();
            NewIdError why = NewIdError::None;
            WriteFailure failure;
            tp::table::File::failReadsAfter(n, 1);
            const std::string id = appendWithNewId(*server, c.rule, c.field, &why, &failure);
            const bool refusedNone = tp::table::File::readFaultPending();
            tp::table::File::failReadsAfter(0);
            if (!id.empty()) {
                EXPECT_EQ(id, c.next);
                EXPECT_TRUE(server->UNLOCK());
            } else {
                ++refused;
                EXPECT_EQ(why, NewIdError::AppendFailed);
                EXPECT_TRUE(failure) << "no cause";
                EXPECT_EQ(server->LASTREC(), rows) << "a row added without an id";
            }
            if (refusedNone) break; // the add made fewer reads than n
        }
        EXPECT_GT(refused, 0);
    }
}

TEST_F(Ids, NextPaddedIdOfTheThreeBookingTables) {
    folder.addRow("RESOURCESERVER", idRow("RES_ID", "   41"));
    folder.addRow("BOOKINGSSERVER", idRow("B_ID", "ABC"));
    RESTYPESSERVER types;
    RESOURCESERVER resources;
    BOOKINGSSERVER bookings;
    EXPECT_EQ(NextPaddedId(types), "    1");
    EXPECT_EQ(NextPaddedId(resources), "   42");
    EXPECT_EQ(NextPaddedId(bookings), "    1"); // a last id without digits counts as 0
}

TEST_F(Ids, IdsThatDoNotFitAreRefused) {
    folder.addRow("RESTYPESSERVER", idRow("RESTYPE_ID", "99998"));
    folder.addRow("BOOKINGSSERVER", idRow("B_ID", "99998"));
    folder.addRow("STATCODE", idRow("S_ID", "9Z"));
    // Said as such, not as a lock that was refused.
    NewIdError why = NewIdError::None;
    RESTYPESSERVER types; // "99999" names the "Deleted Items" folder
    EXPECT_EQ(appendWithNewId(types, IdRule::Padded, "RESTYPE_ID", &why), "");
    EXPECT_EQ(why, NewIdError::NoFreeId);
    STATCODE codes;
    EXPECT_EQ(appendWithNewId(codes, IdRule::StatusCode, "S_ID", &why), "");
    EXPECT_EQ(why, NewIdError::NoFreeId);
    BOOKINGSSERVER bookings;
    EXPECT_EQ(appendWithNewId(bookings, IdRule::Padded, "B_ID", &why), "99999");
    EXPECT_EQ(why, NewIdError::None);
    EXPECT_TRUE(bookings.UNLOCK());
    EXPECT_EQ(appendWithNewId(bookings, IdRule::Padded, "B_ID", &why), "");
    EXPECT_EQ(why, NewIdError::NoFreeId);
}

// Once an id at "9999" leaves no room above, a new employee gets the lowest id that no row of
// the folder names, deleted rows included: each table that names employees counts.
TEST_F(Ids, WhenTheHighestEmployeeIdIsTakenTheLowestNeverNamedOneIsGiven) {
    const struct {
        const char* cls;
        const char* field;
        bool deleted;
    } namers[] = {
        {"EMPSERVER", "NAME_ID", true},
        {"EMPSERVER", "CHANGED_BY", false},
        {"HISTORY", "NAME_ID", true},
        {"HISTORY", "CHANGED_BY", false},
        {"MESSAGESERVER", "ID_TO", false},
        {"MESSAGESERVER", "ID_FROM", true},
        {"CALENDAR", "NAME_ID", false},
        {"MSGUSERSSERVER", "NAME_ID", false},
        {"MSGUSERSSERVER", "ACCESS_ID", false},
        {"CALUSERSSERVER", "NAME_ID", false},
        {"CALUSERSSERVER", "ACCESS_ID", true},
        {"MYFOLDER", "NAME_ID", false},
        {"MYFOLDER", "OTHER_ID", false},
        {"REMARKS", "NAME_ID", false},
        {"BOOKINGSSERVER", "FOR_NAMEID", false},
        {"BOOKINGSSERVER", "BY_NAMEID", false},
    };
    // A stray history row at the top, and employee 1001. Each table in turn names the id that
    // would come next, and the next one moves past it.
    folder.addRow("HISTORY", idRow("NAME_ID", "9999"));
    folder.addRow("EMPSERVER", idRow("NAME_ID", "1001"));
    int next = 1002;
    for (const auto& n : namers) {
        SCOPED_TRACE(std::string(n.cls) + "." + n.field);
        folder.addRow(n.cls, idRow(n.field, std::to_string(next).c_str()), n.deleted);
        EMPSERVER emp;
        EXPECT_EQ(nextId(emp, IdRule::Employee, "NAME_ID"), std::to_string(++next));
    }
    EMPSERVER added;
    NewIdError why = NewIdError::None;
    EXPECT_EQ(appendWithNewId(added, IdRule::Employee, "NAME_ID", &why), std::to_string(next));
    EXPECT_EQ(why, NewIdError::None);
    EXPECT_TRUE(added.UNLOCK());
    EXPECT_EQ(nextId(added, IdRule::Employee, "NAME_ID"), std::to_string(next + 1)) << "the id just given";
    EXPECT_TRUE(added.CLOSE());

    // Every four-digit id from 1001 named somewhere: none is left, and nothing is appended.
    std::vector<Row> history, messages;
    for (int id = next + 1; id <= 9998; ++id)
        (id % 2 ? history : messages)
            .push_back(idRow(id % 2 ? "NAME_ID" : "ID_FROM", std::to_string(id).c_str()));
    for (const auto& [table, rows] :
         {std::pair{"HISTORY", &history}, std::pair{"MESSAGESERVER", &messages}}) {
        folder.eraseIndex(table); // many rows: their tags are built once, after
        folder.addRows(table, *rows);
        ASSERT_TRUE(folder.buildTags(table));
    }
    EMPSERVER emp;
    const long rows = emp.LASTREC();
    EXPECT_EQ(appendWithNewId(emp, IdRule::Employee, "NAME_ID", &why), "");
    EXPECT_EQ(why, NewIdError::NoFreeId);
    EXPECT_EQ(emp.LASTREC(), rows);
    // A message that no longer names its sender (as when it is packed away) frees that id.
    {
        MESSAGESERVER m;
        m.SETORDER(0);
        m.GOBOTTOM();
        ASSERT_EQ(trim(m.ID_FROM()), "9998");
        ASSERT_TRUE(m.RLOCK());
        m.ID_FROM(std::string("9999"));
        EXPECT_TRUE(m.COMMIT());
        EXPECT_TRUE(m.UNLOCK());
    }
    EXPECT_EQ(appendWithNewId(emp, IdRule::Employee, "NAME_ID", &why), "9998");
}

// Another workstation that keeps the id lock makes an add give up after a bounded wait,
// as busy, with nothing appended; one that lets go soon is waited for.
TEST_F(Ids, AnIdLockHeldElsewhereIsWaitedForOnlySoLong) {
    const std::string helper = std::string(TP_DATA_HELPER_DIR) + "/data_holdidlock_helper";
    folder.addRow("EMPSERVER", idRow("NAME_ID", "1001"));
    setIdLockWait(std::chrono::milliseconds(300));
    {
        tp::test::IdLockHolder other(helper, folder.path(), "EMPSERVER");
        ASSERT_TRUE(other.holding());
        EMPSERVER emp;
        const long rows = emp.LASTREC();
        NewIdError why = NewIdError::None;
        EXPECT_EQ(appendWithNewId(emp, IdRule::Employee, "NAME_ID", &why), "");
        EXPECT_EQ(why, NewIdError::Busy);
        EXPECT_EQ(emp.LASTREC(), rows);
        EXPECT_FALSE(IdLock(emp).held());
    }
    setIdLockWait(DefaultIdLockWait);
    {
        tp::test::IdLockHolder other(helper, folder.path(), "EMPSERVER");
        ASSERT_TRUE(other.holding());
        other.letGo();
        EMPSERVER emp;
        EXPECT_EQ(appendWithNewId(emp, IdRule::Employee, "NAME_ID"), "1002");
    }
}

// A row is written only when it is still the one that was read: not deleted meanwhile and
// with the same id, whatever else has changed in it.
TEST_F(Ids, ARowIsLockedOnlyWhileItIsStillTheRowThatWasRead) {
    const std::vector<long> recs =
        folder.addRows("EMPSERVER", {{{"NAME_ID", std::string("1001")}, {"NAME", std::string("Ann")}},
                                     {{"NAME_ID", std::string("1002")}, {"NAME", std::string("Bob")}},
                                     {{"NAME_ID", std::string("1003")}, {"NAME", std::string("Cid")}},
                                     {{"NAME_ID", std::string("1004")}, {"NAME", std::string("Dee")}}});
    EMPSERVER other;     // another workstation
    other.GOTO(recs[0]); // signs Ann out
    ASSERT_TRUE(other.RLOCK());
    other.STATUS_("B ");
    EXPECT_TRUE(other.UNLOCK());
    other.GOTO(recs[1]); // deletes Bob
    ASSERT_TRUE(other.RLOCK());
    EXPECT_TRUE(other.DELETE());
    EXPECT_TRUE(other.UNLOCK());
    other.GOTO(recs[2]); // holds Cid
    ASSERT_TRUE(other.RLOCK());

    EMPSERVER emp;
    const struct {
        long recno;
        const char* id;
        RowLock expected;
        const char* name = nullptr; // the name the window shows, when it is checked too
    } cases[] = {
        {recs[0], "1001", RowLock::Held},
        {recs[0], " 1001 ", RowLock::Held},
        {recs[1], "1002", RowLock::Gone},
        {recs[2], "1003", RowLock::Refused},
        {recs[3], "1001", RowLock::Gone},
        {recs[3] + 5, "1004", RowLock::Gone},
        {recs[0], "1001", RowLock::Held, "Ann "},
        {recs[3], "1004", RowLock::Gone, "Zoe"}, // the id given to someone else
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.recno) + " " + c.id + " " + (c.name ? c.name : ""));
        EXPECT_EQ(c.name ? lockRowWithId(emp, c.recno, "NAME_ID", c.id, "NAME", c.name)
                         : lockRowWithId(emp, c.recno, "NAME_ID", c.id),
                  c.expected);
        EXPECT_EQ(emp.table().lockedRecords().size(), c.expected == RowLock::Held ? 1u : 0u);
        if (c.expected == RowLock::Held) {
            EXPECT_EQ(trim(emp.STATUS_()), "B") << "the row as the lock read it";
        }
        EXPECT_TRUE(emp.UNLOCK());
    }
}

// Workstations adding categories at the same moment get different ids.
TEST_F(Ids, ProcessesAddingAtOnceGetDifferentIds) {
    const std::string helper = std::string(TP_DATA_HELPER_DIR) + "/data_addcategories_helper";
    const std::string go = folder.file("go");
    const int perProcess = 60;
    std::vector<std::string> outputs;
    for (int i = 0; i < 4; ++i)
        outputs.push_back(folder.file("out" + std::to_string(i)));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < outputs.size(); ++i) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputs[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string count = std::to_string(perProcess);
        std::string name = "Station " + std::to_string(i);
        std::vector<char*> argv = {const_cast<char*>(helper.c_str()),
                                   const_cast<char*>(folder.path().c_str()),
                                   count.data(),
                                   name.data(),
                                   const_cast<char*>(go.c_str()),
                                   nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        pids.push_back(pid);
    }
    std::ofstream(go).put('x');
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> printed;
    for (const auto& out : outputs) {
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            EXPECT_TRUE(printed.insert(line).second) << line;
    }
    EXPECT_EQ(printed.size(), outputs.size() * perProcess);
    // The table agrees: one row per add, each id once, with no gap.
    RESTYPESSERVER types;
    std::set<std::string> stored;
    for (types.GOTOP(); !types.EOF_(); tp::test::step(types))
        EXPECT_TRUE(stored.insert(types.RESTYPE_ID()).second);
    EXPECT_EQ(stored.size(), outputs.size() * perProcess);
    EXPECT_EQ(stored, printed);
    EXPECT_EQ(*stored.rbegin(), paddedIdAfter(std::to_string(outputs.size() * perProcess - 1)));
}
