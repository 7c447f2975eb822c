// The table layout upgrade at start: which tables count as old, the rebuild from the
// template (rows carried over, template untouched, old files kept), the notices, the one
// re-index afterwards, and the tables that must not be touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/tables.h"
#include "frame/startupcheck.h"
#include "frame/upgrade.h"
#include "frame/writefailure.h"
#include "platform/table/fieldspec.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "tests/support/datafolder.h"
#include "tests/support/files.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

namespace fs = std::filesystem;
using tp::UpgradeTable;
using tp::table::FieldDef;
using tp::table::ShareMode;
using tp::table::Table;
using tp::table::Value;
using tp::test::column;
using tp::test::DataFolder;
using tp::test::fileBytes;
using tp::test::Row;

namespace {

// Maps each entry name in the folder to its bytes, so two snapshots compare equal only if no file
// was added, removed or changed.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        files[e.path().filename().string()] = fileBytes(e.path().string());
    return files;
}

// Rows into a table of any layout, by field name; each marked deleted when asked.
void appendRows(const std::string& path, const std::vector<Row>& rows, bool deleted = false) {
    Table t;
    ASSERT_TRUE(t.open(path, {ShareMode::Exclusive, false})) << t.errorText();
    for (const auto& row : rows) {
        ASSERT_TRUE(t.append());
        for (const auto& [name, value] : row)
            ASSERT_TRUE(t.fieldPut(name, value)) << name;
        if (deleted) {
            ASSERT_TRUE(t.deleteRecord());
        }
    }
}

// Returns 0 when the layout lacks the field (fieldPos gives 0) and -1 when the table will not
// open, so a test can tell a missing field from a missing table.
int widthOf(const std::string& path, const std::string& field) {
    Table t;
    if (!t.open(path, {ShareMode::Shared, true})) return -1;
    const int pos = t.fieldPos(field);
    return pos ? t.fieldInfo(pos)->width : 0;
}

// The employee layout of a version between: SMTP_ACCT and CHANGED_BY, but COMMENTS 80 wide.
std::vector<FieldDef> narrowCommentsEmployeeLayout() {
    std::vector<FieldDef> defs;
    for (const auto& f : tp::data::tableLayout("EMPSERVER").fields)
        defs.push_back({std::string(f.name), f.type, f.name == "COMMENTS" ? 80 : f.width, f.decimals});
    return defs;
}

// Each test gets a fresh data folder. check runs the start check with no parent and a re-index
// callback that only counts. Boxes are scripted, and texts lists what they said in order.
class UpgradeTest : public tp::test::GuiTest {
protected:
    void SetUp() override { folder.use(); }
    bool check() {
        return tp::CHECKDATATABLES(nullptr, [this](QWidget*) { ++reindexRuns; });
    }
    std::vector<QString> texts() const {
        std::vector<QString> t;
        for (const auto& b : boxes.boxes())
            t.push_back(b.text);
        return t;
    }
    DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
    int reindexRuns = 0;
};

} // namespace

// With every layout current, the check passes without a box or a re-index, and every file stays
// byte for byte as it was.
TEST_F(UpgradeTest, CurrentLayoutsChangeNothing) {
    folder.addRow("EMPSERVER", {{"NAME", std::string("Ann")}, {"NAME_ID", std::string("1001")}});
    const auto before = snapshot(folder.path());
    EXPECT_TRUE(check());
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(reindexRuns, 0);
    EXPECT_EQ(snapshot(folder.path()), before);
}

// In each case an old table gets its rows plus a deleted copy of the first row. The check must
// show that table's notice alone, re-index once and leave the current layout's mark field. The key
// field must hold exactly the kept values, which for messages is no rows at all.
TEST_F(UpgradeTest, EachOldLayoutIsRebuiltFromItsTemplate) {
    const std::string comments80(80, 'c');
    struct Case {
        const char* name;
        UpgradeTable table;
        const char* file;
        const char* templateFile;
        std::vector<FieldDef> oldLayout;
        std::vector<Row> rows;
        const char* keyField;                // carried-over values checked here
        std::vector<std::string> keptValues; // what the rebuilt table holds
        const char* newField;                // the mark of the current layout
    };
    const std::vector<Case> cases = {
        {"history",
         UpgradeTable::History,
         "history.dbf",
         "NEWHIST.DBF",
         tp::test::olderHistoryLayout(),
         {{{"NAME_ID", std::string("1001")}, {"COMMENTS", std::string("out to lunch")}},
          {{"NAME_ID", std::string("1002")}}},
         "NAME_ID",
         {"1001", "1002"},
         "CHANGED_BY"},
        {"employee",
         UpgradeTable::Employees,
         "Emp.dbf",
         "NEWEMP.DBF",
         tp::test::olderEmployeeLayout(),
         {{{"NAME", std::string("Ann")}, {"NAME_ID", std::string("1001")}, {"COMMENTS", comments80}}},
         "COMMENTS",
         {comments80},
         "SMTP_ACCT"},
        {"employee, narrow comments only",
         UpgradeTable::Employees,
         "Emp.dbf",
         "NEWEMP.DBF",
         narrowCommentsEmployeeLayout(),
         {{{"NAME", std::string("Ann")},
           {"NAME_ID", std::string("1001")},
           {"SMTP_ACCT", std::string("a@b")}}},
         "SMTP_ACCT",
         {"a@b"},
         "CHANGED_BY"},
        {"messages",
         UpgradeTable::Messages,
         "MESSAGES.DBF",
         "NEWMESG.DBF",
         tp::test::olderMessageLayout(),
         {{{"ID_TO", std::string("1001")}, {"FROM", std::string("Caller")}}},
         "ID_TO",
         {},
         "MSG1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, and the box list and counter are reset, so files and
        // results from the earlier case cannot leak in.
        DataFolder f;
        f.use();
        boxes.clear();
        reindexRuns = 0;
        const std::string path = f.file(c.file);
        f.writeTable(c.file, c.oldLayout);
        appendRows(path, c.rows);
        appendRows(path, {c.rows.front()}, true); // rows marked deleted are not carried over
        // A memo file and an earlier backup sit beside the message table, so the test can check
        // that the memo is moved aside and that the new backup's name leaves the old one alone.
        if (c.table == UpgradeTable::Messages) {
            std::ofstream(f.file("MESSAGES.FPT"), std::ios::binary) << "old memo text";
            std::ofstream(f.file("MESSAGES.BAK"), std::ios::binary) << "an earlier backup";
        }
        const std::string oldBytes = fileBytes(path);
        const std::string templateBytes = fileBytes(f.file(c.templateFile));
        // isOutdated gives true before the rebuild and false after it.
        EXPECT_EQ(tp::isOutdated(c.table), std::optional<bool>(true));

        EXPECT_TRUE(tp::CHECKDATATABLES(nullptr, [&](QWidget*) { ++reindexRuns; }));
        EXPECT_EQ(texts(), std::vector<QString>{tp::upgradeNotice(c.table)});
        EXPECT_EQ(reindexRuns, 1);
        EXPECT_EQ(tp::isOutdated(c.table), std::optional<bool>(false));
        EXPECT_GT(widthOf(path, c.newField), 0);
        EXPECT_EQ(column(path, c.keyField), c.keptValues);
        if (c.table == UpgradeTable::Employees) {
            EXPECT_EQ(widthOf(path, "COMMENTS"), 250);
        }
        if (c.table == UpgradeTable::History) {
            EXPECT_EQ(column(path, "CHANGED_BY"), (std::vector<std::string>{"", ""}));
        }
        // The template stays as shipped, empty; the old files are kept, none overwritten.
        EXPECT_EQ(fileBytes(f.file(c.templateFile)), templateBytes);
        // The backup must hold the old table's bytes as they were, deleted row included.
        const std::string backup = tp::lastBackupName(c.table);
        EXPECT_EQ(fileBytes(f.file(backup)), oldBytes) << backup;
        if (c.table == UpgradeTable::Messages) {
            // MESSAGES.BAK is taken, so the backup gets the _1 suffix, and the memo goes to a .TBK
            // with the same number.
            EXPECT_EQ(backup, "MESSAGES_1.BAK");
            EXPECT_EQ(fileBytes(f.file("MESSAGES.BAK")), "an earlier backup");
            EXPECT_EQ(fileBytes(f.file("MESSAGES_1.TBK")), "old memo text");
            EXPECT_FALSE(fs::exists(f.file("MESSAGES.FPT")));
        }
        // No name starting with ".tp-" may be left in the folder after the rebuild.
        for (const auto& e : fs::directory_iterator(f.path()))
            EXPECT_NE(e.path().filename().string().rfind(".tp-", 0), 0u) << e.path();
    }
}

// Two old tables give their notices in the order history then messages, and a single re-index runs
// after both rebuilds rather than one per table.
TEST_F(UpgradeTest, TwoOldTablesTwoNoticesInOrderOneReindex) {
    folder.writeTable("MESSAGES.DBF", tp::test::olderMessageLayout());
    folder.writeTable("history.dbf", tp::test::olderHistoryLayout());
    EXPECT_TRUE(check());
    EXPECT_EQ(texts(), (std::vector<QString>{tp::upgradeNotice(UpgradeTable::History),
                                             tp::upgradeNotice(UpgradeTable::Messages)}));
    EXPECT_EQ(reindexRuns, 1);
}

// Rows left in the template must not reach the rebuilt table, which holds only the one old row,
// and the template's bytes must stay as they were.
TEST_F(UpgradeTest, ATemplateWithRowsGivesOnlyItsLayout) {
    // An earlier program left appended rows (with their passwords) in the template.
    appendRows(folder.file("NEWEMP.DBF"),
               {{{"NAME", std::string("Stale")}, {"PASSWORD", std::string("SECRET")}}});
    const std::string templateBytes = fileBytes(folder.file("NEWEMP.DBF"));
    folder.writeTable("Emp.dbf", tp::test::olderEmployeeLayout());
    appendRows(folder.file("Emp.dbf"), {{{"NAME", std::string("Ann")}, {"NAME_ID", std::string("1001")}}});
    EXPECT_TRUE(check());
    EXPECT_EQ(column(folder.file("Emp.dbf"), "NAME"), std::vector<std::string>{"Ann"});
    EXPECT_EQ(fileBytes(folder.file("NEWEMP.DBF")), templateBytes);
}

// A second opening holds the old table while the check runs, with the lock wait cut to 50 ms.
// Either way the check fails with an error box, runs no re-index and changes no file.
TEST_F(UpgradeTest, ATableThatCannotBeHadIsNeverRebuilt) {
    struct Case {
        const char* name;
        bool exclusiveHold; // another workstation's re-index, or a workstation at work
    };
    for (const Case& c : {Case{"held exclusively", true}, Case{"open elsewhere", false}}) {
        SCOPED_TRACE(c.name);
        DataFolder f;
        f.use();
        boxes.clear();
        reindexRuns = 0;
        f.writeTable("Emp.dbf", tp::test::olderEmployeeLayout());
        appendRows(f.file("Emp.dbf"), {{{"NAME", std::string("Ann")}, {"NAME_ID", std::string("1001")}}});
        const auto before = snapshot(f.path());
        {
            Table other;
            ASSERT_TRUE(other.open(f.file("Emp.dbf"),
                                   {c.exclusiveHold ? ShareMode::Exclusive : ShareMode::Shared, false}));
            // Held past the (shortened) wait.
            tp::table::File::setLockWaitMs(50);
            EXPECT_FALSE(tp::CHECKDATATABLES(nullptr, [&](QWidget*) { ++reindexRuns; }));
            tp::table::File::setLockWaitMs(0);
        }
        ASSERT_FALSE(boxes.boxes().empty());
        EXPECT_EQ(boxes.last().kind, tp::window::MessageKind::Error);
        if (c.exclusiveHold) {
            ASSERT_EQ(texts().size(), 1u);
            // Only the first line, up to the first CRLF, must name why the table was held.
            EXPECT_TRUE(texts().front().startsWith(tp::dataFileErrorText() + QStringLiteral(": ")));
            EXPECT_TRUE(texts()
                            .front()
                            .section(QStringLiteral("\r\n"), 0, 0)
                            .contains(tp::heldAloneReason(f.file("Emp.dbf"))));
            // Held by another program: no advice about the data folder.
            EXPECT_TRUE(
                texts().front().contains(QStringLiteral("Another workstation or program holds the table")));
            EXPECT_FALSE(texts().front().contains(QStringLiteral("Most likely")));
        } else {
            EXPECT_EQ(texts().front(), tp::upgradeNotice(UpgradeTable::Employees));
            EXPECT_TRUE(
                boxes.last().text.startsWith(QStringLiteral("The Employee file could not be converted")));
        }
        EXPECT_EQ(reindexRuns, 0);
        EXPECT_EQ(snapshot(f.path()), before);
    }
}

// The single error box must name the missing file on its first line, the folder tried, and the
// advice about the data folder.
TEST_F(UpgradeTest, AMissingHistoryTableEndsTheProgramNamingTheFolderAndTheFile) {
    fs::remove(folder.tableFile("HISTORY"));
    EXPECT_FALSE(check());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, tp::window::MessageKind::Error);
    const QString text = boxes.last().text;
    EXPECT_TRUE(text.startsWith(tp::dataFileErrorText() + QStringLiteral(": "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Data folder tried: ") + QString::fromStdString(folder.path())))
        << text.toStdString();
    EXPECT_TRUE(text.section(QStringLiteral("\r\n"), 0, 0).contains(QStringLiteral("history.dbf not found")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Most likely Tallyport was not started on its data folder")))
        << text.toStdString();
    EXPECT_EQ(reindexRuns, 0);
}

// searchPath points first at a missing folder, then at an empty one. With a stream, the check
// writes exactly one line naming the folder and shows no box; without one, it shows one box naming
// it. Neither folder is created or written to.
TEST_F(UpgradeTest, AFolderThatIsNoDataFolderIsNamedAndLeftAlone) {
    DataFolder parent;
    const std::string empty = parent.path() + "/empty";
    fs::create_directory(empty);
    for (const std::string& where : {parent.path() + "/missing", empty}) {
        SCOPED_TRACE(where);
        boxes.clear();
        tp::table::tableSettings().searchPath = where;
        std::ostringstream line;
        EXPECT_FALSE(tp::CHECKDATATABLES(
            nullptr, [&](QWidget*) { ++reindexRuns; }, &line));
        EXPECT_EQ(boxes.count(), 0u);
        const std::string written = line.str();
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
        EXPECT_NE(written.find("Data folder tried: " + where), std::string::npos) << written;
        EXPECT_FALSE(check());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_TRUE(boxes.last().text.contains(QString::fromStdString(where)));
    }
    EXPECT_FALSE(fs::exists(parent.path() + "/missing"));
    EXPECT_TRUE(fs::is_empty(empty));
    EXPECT_EQ(reindexRuns, 0);
}

// Each notice is split on CRLF and must have exactly 4, 4 or 9 lines. Once every CRLF is removed
// no carriage return may remain, so each break is a full pair.
TEST_F(UpgradeTest, NoticesBreakIntoTheirLines) {
    const std::vector<std::pair<UpgradeTable, int>> cases = {
        {UpgradeTable::History, 4}, {UpgradeTable::Employees, 4}, {UpgradeTable::Messages, 9}};
    for (const auto& [table, lines] : cases) {
        const QString notice = tp::upgradeNotice(table);
        EXPECT_EQ(notice.split(QStringLiteral("\r\n")).size(), lines);
        EXPECT_FALSE(QString(notice).remove(QStringLiteral("\r\n")).contains(QLatin1Char('\r')));
    }
}

// A template with the old layout fails the check before any conversion: one box and no notice. Run
// twice, it makes no backup and changes no file either time.
TEST_F(UpgradeTest, ATemplateOfAnOldLayoutIsReportedAndNothingIsConverted) {
    folder.writeTable("NEWEMP.DBF", tp::test::olderEmployeeLayout());
    folder.writeTable("Emp.dbf", tp::test::olderEmployeeLayout());
    appendRows(folder.file("Emp.dbf"), {{{"NAME", std::string("Ann")}, {"NAME_ID", std::string("1001")}}});
    const auto before = snapshot(folder.path());
    for (int start = 0; start < 2; ++start) {
        boxes.clear();
        EXPECT_FALSE(check());
        ASSERT_EQ(boxes.count(), 1u); // no notice: nothing is about to be converted
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("NEWEMP.DBF does not have the current layout")))
            << boxes.last().text.toStdString();
        EXPECT_EQ(snapshot(folder.path()), before); // no backup either, start after start
    }
    EXPECT_EQ(reindexRuns, 0);
}

// The old history row holds text in one code page, and the template is changed to be a table of
// another. The rebuilt row must hold the converted text, and the table must keep its mode and
// group through the rebuild.
TEST_F(UpgradeTest, TextOfAnotherCodePageIsConvertedAndTheTableKeepsItsModeAndGroup) {
    folder.writeTable("history.dbf", tp::test::olderHistoryLayout());
    const std::string path = folder.tableFile("HISTORY");
    appendRows(path, {{{"NAME_ID", std::string("1001")}, {"COMMENTS", std::string("M\x81ller")}}}); // 437
    {
        // The template is a code page 1252 table.
        std::fstream t(folder.file("NEWHIST.DBF"), std::ios::in | std::ios::out | std::ios::binary);
        t.seekp(29);
        t.put('\x03');
    }
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    // A group other than the process's own, where the process may give one.
    gid_t group = ::getegid();
    if (::geteuid() == 0) {
        group = group == 1 ? 2 : 1;
    } else {
        std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
        if (!groups.empty())
            groups.resize(static_cast<size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
        for (gid_t g : groups)
            if (g != ::getegid()) group = g;
    }
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    // A umask of 022 is set for the check and restored right after, so the test covers a rebuild
    // that runs under a umask clearing the group-write bit.
    const mode_t umaskWas = ::umask(022);
    EXPECT_TRUE(check());
    ::umask(umaskWas);
    EXPECT_EQ(column(path, "COMMENTS"), std::vector<std::string>{"M\xFCller"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_gid, group);
}

// Given a stream, the check shows no box: the notice becomes one line, and the re-index still
// runs. A table held exclusively also sends its failure to the stream, under the start error
// heading.
TEST_F(UpgradeTest, UnattendedItShowsNoBoxAndWritesEachMessageAsALine) {
    folder.writeTable("history.dbf", tp::test::olderHistoryLayout());
    std::ostringstream lines;
    EXPECT_TRUE(tp::CHECKDATATABLES(
        nullptr, [&](QWidget*) { ++reindexRuns; }, &lines));
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(reindexRuns, 1);
    const std::string written = lines.str();
    EXPECT_EQ(written.rfind("tallyport: The History file needs to be modified", 0), 0u) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;

    lines.str("");
    Table other;
    ASSERT_TRUE(other.open(folder.tableFile("EMPSERVER"), {ShareMode::Exclusive, false}));
    tp::table::File::setLockWaitMs(50); // held past the (shortened) wait
    EXPECT_FALSE(tp::CHECKDATATABLES(
        nullptr, [&](QWidget*) { ++reindexRuns; }, &lines));
    tp::table::File::setLockWaitMs(0);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_NE(lines.str().find(
                  tp::startupErrorHeading(QStringLiteral("a Tallyport data file")).toStdString() + ": "),
              std::string::npos);
}

// The write count given to failWritesAfter rises from 1 until the rebuild succeeds, so each write
// the rebuild makes gets its turn to fail, and 0 turns the failing off again. After every failure
// the folder must match the snapshot exactly. If the rebuild needs 100 writes or more, the ASSERT
// below fails.
TEST_F(UpgradeTest, AFailingWriteLeavesTheOldTableAndTheTemplateAsTheyWere) {
    folder.writeTable("history.dbf", tp::test::olderHistoryLayout());
    appendRows(folder.tableFile("HISTORY"),
               {{{"NAME_ID", std::string("1001")}}, {{"NAME_ID", std::string("1002")}}});
    const auto before = snapshot(folder.path());
    bool succeeded = false;
    for (long n = 1; n < 100 && !succeeded; ++n) {
        tp::table::File::failWritesAfter(n);
        const std::string why = tp::rebuildFromTemplate(UpgradeTable::History);
        tp::table::File::failWritesAfter(0);
        succeeded = why.empty();
        if (!succeeded) {
            EXPECT_EQ(snapshot(folder.path()), before) << "write " << n << ": " << why;
        }
    }
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(column(folder.tableFile("HISTORY"), "NAME_ID"), (std::vector<std::string>{"1001", "1002"}));
}

// On a slow file server the start opens each table once: the layout check's openings stay open
// for the steps after it. The re-index after a rebuild needs every table to itself, so none of
// them is open while it runs.
TEST_F(UpgradeTest, TheCheckKeepsItsOpeningsButNoneWhileTheReindexAfterARebuildRuns) {
    // Steps a DataTablesCheck until step returns true, leaving its openings in opened, and returns
    // ready().
    auto runCheck = [&](tp::OpenedTables& opened, const std::function<void()>& reindex) {
        tp::DataTablesCheck check(
            nullptr, [&](QWidget*) { reindex(); }, nullptr, {}, &opened);
        while (!check.step()) {
        }
        return check.ready();
    };
    {
        // With current layouts no re-index runs, and each of the three checked tables is left open
        // in opened; taking all three leaves it empty.
        tp::OpenedTables opened;
        EXPECT_TRUE(runCheck(opened, [&] { ++reindexRuns; }));
        EXPECT_EQ(reindexRuns, 0);
        for (const char* cls : {"HISTORY", "EMPSERVER", "MESSAGESERVER"}) {
            const auto server = opened.take(cls);
            ASSERT_NE(server, nullptr) << cls;
            EXPECT_TRUE(server->isOpen()) << cls;
        }
        EXPECT_TRUE(opened.empty());
    }
    // The message table is checked last, after the other two were kept.
    folder.writeTable("MESSAGES.DBF", tp::test::olderMessageLayout());
    tp::OpenedTables opened;
    std::vector<std::string> heldAtReindex;
    // Inside the re-index each table is opened exclusively, and any that refuses is recorded; none
    // may refuse, and opened must end empty.
    EXPECT_TRUE(runCheck(opened, [&] {
        ++reindexRuns;
        for (const char* cls : {"HISTORY", "EMPSERVER", "MESSAGESERVER"}) {
            Table alone;
            if (!alone.open(folder.tableFile(cls), {ShareMode::Exclusive, false}))
                heldAtReindex.push_back(cls);
        }
    }));
    EXPECT_EQ(reindexRuns, 1);
    EXPECT_EQ(heldAtReindex, std::vector<std::string>{});
    EXPECT_TRUE(opened.empty());
}

// A kept table goes to its next user as an opening leaves it, whatever the one before did with
// it; the index check keeps only what the start wants later and says what it said without them.
TEST_F(UpgradeTest, KeptTablesGoOnAsOpenedAndTheIndexCheckKeepsOnlyTheWantedOnes) {
    // Last by password, after the first by name.
    folder.addRows(
        "EMPSERVER",
        {{{"NAME", std::string("Zoe")}, {"NAME_ID", std::string("1002")}, {"PASSWORD", std::string("ZZZ")}},
         {{"NAME", std::string("Ann")}, {"NAME_ID", std::string("1001")}, {"PASSWORD", std::string("AAA")}}});
    // Without the department index, the index check has exactly one missing index to report.
    fs::remove(folder.indexFile("DEPTSERVER"));
    // Only EMPSERVER and STATCODE are wanted; the index check must keep these two and close any
    // other opening.
    tp::OpenedTables opened({"EMPSERVER", "STATCODE"});
    long firstRow = 0;
    int firstOrder = 0;
    {
        // Records the record number and order of a fresh opening before keeping it.
        auto employees = std::make_unique<tp::data::EMPSERVER>();
        firstRow = employees->RECNO();
        firstOrder = employees->INDEXORD();
        opened.keep(std::move(employees));
    }
    {
        // Changes the order and moves to the last row by password before keeping it again. The
        // take after the check must show the fresh opening's record number and order back again.
        auto employees = opened.take<tp::data::EMPSERVER>("EMPSERVER");
        ASSERT_NE(employees, nullptr);
        ASSERT_TRUE(employees->SETORDER(std::string("PASSWORD")));
        ASSERT_TRUE(employees->GOBOTTOM());
        ASSERT_NE(employees->RECNO(), firstRow);
        opened.keep(std::move(employees));
    }
    tp::MissingIndexCheck check(&opened);
    while (!check.step()) {
    }
    // Keeping openings must not change the lines: they must match missingIndexes(), which does the
    // same check without them.
    EXPECT_EQ(check.lines(), tp::missingIndexes());
    EXPECT_EQ(check.lines().size(), 1u);
    auto employees = opened.take<tp::data::EMPSERVER>("EMPSERVER");
    ASSERT_NE(employees, nullptr);
    EXPECT_EQ(employees->INDEXORD(), firstOrder);
    EXPECT_EQ(employees->RECNO(), firstRow);
    EXPECT_NE(opened.take("STATCODE"), nullptr);
    EXPECT_TRUE(opened.empty());
}

// A table the office's group may read but not write is named at start, not only where a window
// first needs it, with what gives the account its rights: the data folder's group, and that an
// account put in a group has its rights from its next login. The system's administrator reads
// and writes whatever the modes say: the check runs as "nobody", with and without the group.
TEST_F(UpgradeTest, TheIndexCheckNamesTheTablesThisAccountMayNotUseAndTheOfficeGroup) {
    // Root is needed to change owners and to become 65534 in the child. The test is also skipped
    // when a folder above the data folder lacks others-execute, since the child could not reach
    // the data folder at all.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another account in a group";
    const gid_t office = 64999;
    for (fs::path p = folder.path(); p != p.root_path(); p = p.parent_path())
        if (p != folder.path() && (fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
            GTEST_SKIP() << "another account cannot reach " << folder.path();
    const std::string bookings = folder.tableFile("BOOKINGS");
    const group* named = ::getgrgid(office);
    // Uses the group's name if the system has one for it, else its number, which is how the
    // expected texts name it.
    const std::string groupName = named ? named->gr_name : std::to_string(office);

    struct Case {
        const char* what;
        mode_t folderMode, fileMode, bookingsMode;
        bool inGroup;
        std::vector<std::string> unusable; // empty: every table
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        // As the set-up gives it: the folder and every file the group's, group-writable; but one
        // table copied in by hand, readable only.
        {"in the group",
         02770,
         0660,
         0640,
         true,
         {bookings},
         {"BOOKINGS.DBF", "The account nobody may not write the file " + bookings + ".",
          "data folder's group, " + groupName, "chgrp -R " + groupName + " " + folder.path()}},
        // Every account may read the folder, but only the group write it.
        {"not in the group",
         02775,
         0664,
         0664,
         false,
         {},
         {"The account nobody may not write the file " + folder.path() + "/",
          "usermod -a -G " + groupName + " nobody", "next login"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the folder and every file to root and the office group with this case's modes;
        // BOOKINGS gets its own mode.
        ASSERT_EQ(::chown(folder.path().c_str(), 0, office), 0);
        ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
        for (const auto& e : fs::directory_iterator(folder.path())) {
            ASSERT_EQ(::chown(e.path().c_str(), 0, office), 0);
            ASSERT_EQ(::chmod(e.path().c_str(), e.path() == bookings ? c.bookingsMode : c.fileMode), 0);
        }
        // The child sets its groups, then its group, then its user, so each earlier step still has
        // root rights. It reports only through its exit status, one bit per failed expectation,
        // because the parent tests only that status.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const gid_t groups[] = {office};
            if (::setgroups(c.inGroup ? 1 : 0, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            tp::MissingIndexCheck check;
            while (!check.step()) {
            }
            int failed = 0;
            std::vector<std::string> files;
            for (const tp::OpenFailure& f : check.unusable())
                files.push_back(f.file);
            // An empty expected list means every office table must be named as unusable.
            if (c.unusable.empty() ? files.size() != tp::data::officeTables().size() : files != c.unusable)
                failed |= 2;
            if (check.lines() != std::vector<std::string>{}) failed |= 4;
            const std::string text = tp::unusableTablesText(check.unusable()).toStdString();
            for (const std::string& said : c.says)
                if (text.find(said) == std::string::npos) failed |= 8;
            ::_exit(failed);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // 1: cannot become nobody; 2: other tables named than those it may not use; 4: an index
        // named missing; 8: the text misses the table, the right, the group or the remedy.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
