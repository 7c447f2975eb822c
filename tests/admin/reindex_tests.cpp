// The re-index of all tables: clean-up, pack, tags in order, per-table failures that leave
// the table as it was, the window's progress marks and messages, index mode in a process of
// its own, and interruptions (write faults, a killed process).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "admin/reindex.h"
#include "admin/reindexer.h"
#include "data/datafolder.h"
#include "data/factory.h"
#include "data/layouts.h"
#include "frame/upgrade.h"
#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/dump.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "platform/window/frame.h"
#include "tests/admin/indexmode.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/files.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/walk.h"

namespace fs = std::filesystem;
using tp::table::ShareMode;
using tp::table::Table;
using tp::test::column;
using tp::test::DataFolder;
using tp::test::fileBytes;
using tp::test::HelperRun;
using tp::test::Row;
using tp::test::runIndexHelper;

namespace {

// Opens the table read-only and checks every tag against it; the problems, or the reason
// it would not open.
std::vector<std::string> problemsOf(const std::string& path) {
    Table t;
    // Opened shared, so a table that another program holds can still be checked. A table that will
    // not open gives one entry rather than an empty list, so callers comparing against an empty
    // vector see it as a failure.
    if (!t.open(path, {ShareMode::Shared, true})) return {"cannot open: " + t.errorText()};
    std::vector<std::string> problems;
    tp::table::checkOpenTable(t, problems);
    return problems;
}

// Lists each tag as name and key, in the table's own order. Orders are numbered from 1 to
// orderCount. A table that will not open gives an empty list, which differs from any layout that
// has tags.
std::vector<std::pair<std::string, std::string>> tagsOf(const std::string& path) {
    Table t;
    std::vector<std::pair<std::string, std::string>> tags;
    if (!t.open(path, {ShareMode::Shared, true})) return tags;
    for (int i = 1; i <= t.orderCount(); ++i)
        tags.emplace_back(t.orderName(i), t.orderKey(i));
    return tags;
}

// Builds the expected tags in the same shape as tagsOf, so one EXPECT_EQ checks names, keys and
// their order together.
std::vector<std::pair<std::string, std::string>> layoutTags(const tp::data::TableLayout& l) {
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& t : l.tags)
        tags.emplace_back(std::string(t.name), std::string(t.key));
    return tags;
}

// Takes the layout's first field as the column that fillForCleanUp fills with "K" and "D". Every
// layout this is called with must have at least one field.
std::string firstFieldOf(const tp::data::TableLayout& l) {
    return std::string(l.fields[0].name);
}

// Every table with a kept row and a row marked deleted; the employee and status-code
// tables besides with rows that the clean-up removes.
void fillForCleanUp(DataFolder& folder) {
    // The employee and status-code tables are skipped here because they get their own rows below,
    // which the clean-up rules judge. Every other table gets a kept "K" row and a "D" row that is
    // marked deleted (the trailing true). After the pack, only {"K"} is left in that column.
    for (const auto& t : tp::data::officeTables()) {
        if (t.className == "EMPSERVER" || t.className == "STATCODE") continue;
        folder.addRow(t.className, {{firstFieldOf(t), std::string("K")}});
        folder.addRow(t.className, {{firstFieldOf(t), std::string("D")}}, true);
    }
    // By the CleanUpRules cases, these rows go: the blank name, the all-zero id, the blank id and
    // the id with a letter. Only "Kept" survives the clean-up.
    folder.addRows("EMPSERVER", {
                                    {{"NAME", std::string("Kept")}, {"NAME_ID", std::string("1001")}},
                                    {{"NAME", std::string("")}, {"NAME_ID", std::string("1002")}},
                                    {{"NAME", std::string("Zero")}, {"NAME_ID", std::string("0000")}},
                                    {{"NAME", std::string("Blank")}, {"NAME_ID", std::string("")}},
                                    {{"NAME", std::string("Letter")}, {"NAME_ID", std::string("X123")}},
                                });
    // This row is valid by the clean-up rules, but it is marked deleted, so only the pack removes
    // it.
    folder.addRow("EMPSERVER", {{"NAME", std::string("Deleted")}, {"NAME_ID", std::string("1003")}}, true);
    // A status code goes when either its code or its description is blank, so of these only "LU"
    // remains; the deleted "DD" row goes in the pack.
    folder.addRows("STATCODE", {
                                   {{"S_ID", std::string("LU")}, {"S_DESC", std::string("Lunch")}},
                                   {{"S_ID", std::string("")}, {"S_DESC", std::string("No code")}},
                                   {{"S_ID", std::string("XX")}, {"S_DESC", std::string("")}},
                               });
    folder.addRow("STATCODE", {{"S_ID", std::string("DD")}, {"S_DESC", std::string("Gone")}}, true);
}

// What a successful run leaves: only the kept rows, every tag of the table in order, sound.
void expectReindexed(const DataFolder& folder, const tp::data::TableLayout& t) {
    const std::string path = folder.tableFile(t.className);
    SCOPED_TRACE(std::string(t.fileName));
    // The table must carry exactly the layout's tags, in the layout's order. Any stale extra tag,
    // or a missing one, makes the lists differ.
    EXPECT_EQ(tagsOf(path), layoutTags(t));
    EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
    // The employee and status-code tables keep one chosen row in a named column. Every other table
    // keeps the single "K" that fillForCleanUp wrote into its first field.
    if (t.className == "EMPSERVER")
        EXPECT_EQ(column(path, "NAME"), std::vector<std::string>{"Kept"});
    else if (t.className == "STATCODE")
        EXPECT_EQ(column(path, "S_ID"), std::vector<std::string>{"LU"});
    else
        EXPECT_EQ(column(path, firstFieldOf(t)), std::vector<std::string>{"K"});
}

// Another program holding a table open (shared), as a workstation or the scheduler would.
class Holder {
public:
    // Runs the separate table tool in "session" mode, so the hold comes from another process and
    // not from this one. The first line it prints tells whether its open worked. If nothing
    // arrives within ten seconds, opened_ stays false and the test's assertion stops there.
    explicit Holder(const std::string& path, bool exclusive = false) {
        QStringList args{"session", QString::fromStdString(path)};
        if (exclusive) args << "--exclusive";
        process_.start(QStringLiteral(TP_DBFTOOL), args);
        process_.waitForStarted();
        process_.waitForReadyRead(10000);
        opened_ = process_.readLine().trimmed() == "open 1";
    }
    // Asks the tool to quit and closes its input so it sees the end. It is killed if it has not
    // ended in five seconds, and the second wait collects it, so the hold is released before the
    // test looks at the files.
    ~Holder() {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool opened() const { return opened_; }

private:
    QProcess process_;
    bool opened_ = false;
};

QString errorTextOf(std::string_view className) {
    const auto& t = tp::data::tableLayout(className);
    // The layout's text is a string_view, so its size is passed explicitly rather than relying on
    // a terminating zero.
    return QString::fromLatin1(t.indexErrorText.data(), static_cast<qsizetype>(t.indexErrorText.size()));
}

// The program's own lines (the window library may add its warnings).
QStringList programLines(const QString& err) {
    // Only lines beginning "tallyport: " are kept, so line-count assertions are not thrown off by
    // the window library's own warnings.
    return err.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^tallyport: "));
}

class ReindexTest : public tp::test::GuiTest {
protected:
    // Each test makes its fresh data folder the current one before it runs.
    void SetUp() override { folder.use(); }
    DataFolder folder;
};

} // namespace

// The cases give the boundaries of the clean-up rules. An employee row goes when the name is all
// blank, or when the id is blank, all zeros, or has a letter. " 12 " is kept, so spaces around
// digits alone do not drop a row.
TEST(CleanUpRules, EmployeeAndStatusCodeRows) {
    struct Case {
        const char* name;
        const char* id;
        bool dropped;
    };
    const Case employees[] = {
        {"Kept", "1001", false}, {"Kept", "0001", false}, {"   ", "1001", true},    {"", "1001", true},
        {"Zero", "0000", true},  {"Blank", "    ", true}, {"Letter", "X123", true}, {"Lead", " 12 ", false},
    };
    for (const auto& c : employees)
        EXPECT_EQ(tp::admin::dropEmployeeRow(c.name, c.id), c.dropped)
            << '"' << c.name << "\" \"" << c.id << '"';
    // Here the Case fields carry a status code and its description. A row goes when either one is
    // blank.
    const Case codes[] = {
        {"LU", "Lunch", false}, {"  ", "Lunch", true}, {"LU", "     ", true}, {"", "", true}};
    for (const auto& c : codes)
        EXPECT_EQ(tp::admin::dropStatusCodeRow(c.name, c.id), c.dropped)
            << '"' << c.name << "\" \"" << c.id << '"';
}

TEST_F(ReindexTest, PacksCleansAndTagsEveryTableInOrder) {
    fillForCleanUp(folder);
    // A missing index file is no error, and a stale one with other tags is replaced.
    folder.eraseIndex("DEPTSERVER");
    {
        Table t;
        // A stale tag named STALE is added to REMARKS. The later expectReindexed passes only if
        // the re-index replaces the whole tag set with the layout's.
        ASSERT_TRUE(t.open(folder.tableFile("REMARKS"), {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.createOrder("STALE", "COMMENTS"));
    }
    const auto failures = tp::admin::reindexAll();
    EXPECT_TRUE(failures.empty());
    for (const auto& t : tp::data::officeTables())
        expectReindexed(folder, t);
    // Freshly opened, a table reads in the order of its first tag.
    folder.addRows("RESOURCESERVER",
                   {{{"RES_ID", std::string("2")}, {"RES_DESC", std::string("Beamer")}},
                    {{"RES_ID", std::string("3")}, {"RES_DESC", std::string("Alpha room")}}});
    // The resource rows are added after the first run, so this second run is what puts them into
    // the tags.
    ASSERT_TRUE(tp::admin::reindexAll().empty());
    auto resources = tp::data::makeServer("RESOURCESERVER");
    ASSERT_TRUE(resources->isOpen());
    // A freshly opened table must have its first tag selected, not record order.
    EXPECT_EQ(resources->INDEXORD(), 1);
    std::vector<std::string> order;
    for (; !resources->EOF_(); tp::test::step(*resources))
        order.push_back(resources->getText("RES_ID").substr(0, 1));
    // In id order the digits would come before the letter (2, 3, K). The expected K, 3, 2
    // therefore shows the first tag sorts by description: blank, then "Alpha room", then "Beamer".
    EXPECT_EQ(order, (std::vector<std::string>{"K", "3", "2"})); // blank, "Alpha room", "Beamer"
}

TEST_F(ReindexTest, IndexModeReindexesEveryTableAndExitsZero) {
    fillForCleanUp(folder);
    // The helper process runs the program in index mode with its own home folder and no display,
    // and its stderr is captured.
    const HelperRun run = runIndexHelper(folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("tallyport: "))) << run.err.toStdString();
    for (const auto& t : tp::data::officeTables())
        expectReindexed(folder, t);
}

TEST_F(ReindexTest, IndexModeLeavesAHeldTableAsItWasAndReportsIt) {
    fillForCleanUp(folder);
    const std::string emp = folder.tableFile("EMPSERVER");
    const std::string cdx = folder.indexFile("EMPSERVER");
    const std::string empBefore = fileBytes(emp), cdxBefore = fileBytes(cdx);
    HelperRun run;
    {
        // The holder lives only inside this block, so it has quit before the second run, which
        // then finds the table free.
        Holder other(emp);
        ASSERT_TRUE(other.opened());
        run = runIndexHelper(folder.path());
    }
    // A held table makes index mode exit with 1 and print exactly one program line, carrying that
    // table's own index error text. Its data and index files are left byte for byte as they were.
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = programLines(run.err);
    ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(lines[0].contains(errorTextOf("EMPSERVER"))) << lines[0].toStdString();
    EXPECT_EQ(fileBytes(emp), empBefore);
    EXPECT_EQ(fileBytes(cdx), cdxBefore);
    for (const auto& t : tp::data::officeTables())
        if (t.className != "EMPSERVER") expectReindexed(folder, t);

    // Nobody holds it any more: the next run gets it, and says nothing.
    run = runIndexHelper(folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.err.contains(QStringLiteral("tallyport: "))) << run.err.toStdString();
    expectReindexed(folder, tp::data::tableLayout("EMPSERVER"));
}

// Tables held by other workstations are named in one summary at the end, with why: no box per
// table before it.
TEST_F(ReindexTest, MenuRunNamesTheTablesInUseInOneSummary) {
    fillForCleanUp(folder);
    tp::test::ScriptedMessageBoxes boxes;
    const std::vector<std::string> held = {"HISTORY", "EMPSERVER", "CALENDAR"};
    std::vector<std::string> before;
    {
        // The held tables are opened in this process and kept in the vector, so they stay open
        // until the block ends and the dialog runs while they are held.
        std::vector<std::unique_ptr<Table>> others;
        for (const std::string& t : held) {
            others.push_back(std::make_unique<Table>());
            ASSERT_TRUE(others.back()->open(folder.tableFile(t), {ShareMode::Shared, false}));
            before.push_back(fileBytes(folder.tableFile(t)));
        }
        tp::admin::REINDEXFILES dialog(nullptr);
        dialog.STARTINDEXING();
        EXPECT_TRUE(dialog.ran());
        // Exactly one box appears, a notice, and it is not a completion message. Every held
        // table's file name is followed by the in-use text, and no other table is named.
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, tp::window::MessageKind::Notice);
        const QString summary = boxes.last().text;
        EXPECT_FALSE(summary.contains(QStringLiteral("Complete")));
        for (const auto& t : tp::data::officeTables()) {
            const QString line =
                QString::fromLatin1(t.fileName.data(), static_cast<qsizetype>(t.fileName.size())) +
                QStringLiteral(": in use by another workstation or program");
            const bool isHeld = std::find(held.begin(), held.end(), std::string(t.className)) != held.end();
            EXPECT_EQ(summary.contains(line), isHeld) << t.className << "\n" << summary.toStdString();
        }
        EXPECT_TRUE(summary.endsWith(QStringLiteral("run the reindex again."))) << summary.toStdString();
        // Every box ends ticked and enabled, the failed tables' too.
        for (const char* name : {"CBEMP", "CBDEPT", "CBMESSAGES", "CBSTATUSCODES", "CBHISTORY", "CBCALENDAR",
                                 "CBMYFOLDER", "CBREMARKS", "CBRESOURCE", "CBRESTYPES", "CBBOOKINGS"}) {
            // Even a table that failed ends with its box ticked and enabled.
            auto* cb = dialog.control<QCheckBox>(QString::fromLatin1(name));
            EXPECT_TRUE(cb->isChecked() && cb->isEnabled()) << name;
        }
    }
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(fileBytes(folder.tableFile(held[i])), before[i]) << held[i];
}

TEST_F(ReindexTest, TheBoxesStandInTheGroupInTheOrderTheTablesAreDone) {
    tp::admin::REINDEXFILES dialog(nullptr);
    // The boxes are listed in the order the tables are done. Each must lie inside the group,
    // strictly below the one before it, and start unticked and disabled. The buttons stand to the
    // right of the group, and the note stands below it.
    const QRect group = dialog.control(QStringLiteral("GROUPBOX1"))->geometry();
    int lastTop = -1;
    for (const char* name : {"CBEMP", "CBDEPT", "CBMESSAGES", "CBSTATUSCODES", "CBHISTORY", "CBCALENDAR",
                             "CBMYFOLDER", "CBREMARKS", "CBRESOURCE", "CBRESTYPES", "CBBOOKINGS"}) {
        auto* cb = dialog.control<QCheckBox>(QString::fromLatin1(name));
        EXPECT_TRUE(group.contains(cb->geometry())) << name;
        EXPECT_GT(cb->geometry().top(), lastTop) << name;
        EXPECT_FALSE(cb->isChecked() || cb->isEnabled()) << name;
        lastTop = cb->geometry().top();
    }
    const QRect ok = dialog.control(QStringLiteral("BUTTON_OK"))->geometry();
    const QRect cancel = dialog.control(QStringLiteral("BUTTON_CANCEL"))->geometry();
    EXPECT_GT(ok.left(), group.right());
    EXPECT_GT(cancel.top(), ok.bottom());
    EXPECT_GT(dialog.control(QStringLiteral("FIXEDTEXT1"))->geometry().top(), group.bottom());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reindex Data Files"));
}

TEST_F(ReindexTest, ReindexButtonRunsAndEndsCancelChangesNothing) {
    fillForCleanUp(folder);
    tp::test::ScriptedMessageBoxes boxes;
    const std::string emp = folder.tableFile("EMPSERVER");
    const std::string empBefore = fileBytes(emp);
    {
        tp::admin::REINDEXFILES dialog(nullptr);
        tp::test::DialogRunner runner;
        // The runner shows the dialog modally, then clicks Cancel. No message box may appear, and
        // the employee file must be unchanged.
        runner.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_CANCEL")); });
        ASSERT_TRUE(runner.run([&] { dialog.SHOW(); })) << runner.error().toStdString();
        EXPECT_TRUE(runner.closedBySteps());
    }
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(fileBytes(emp), empBefore);

    tp::admin::REINDEXFILES dialog(nullptr);
    bool untickedAtFirst = false;
    tp::test::DialogRunner runner;
    runner.then([&](QDialog& d) {
        auto* cb = d.findChild<QCheckBox*>(QStringLiteral("CBEMP"));
        // Captured when the dialog first shows, before OK is clicked: the employee box starts
        // unticked and disabled. The run itself then ends with one "Indexing Complete!" box.
        untickedAtFirst = cb && !cb->isChecked() && !cb->isEnabled();
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    ASSERT_TRUE(runner.run([&] { dialog.SHOW(); })) << runner.error().toStdString();
    EXPECT_TRUE(untickedAtFirst);
    EXPECT_TRUE(runner.closedBySteps());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Indexing Complete!"));
    expectReindexed(folder, tp::data::tableLayout("EMPSERVER"));
}

TEST_F(ReindexTest, DoesNotStartWhileOtherWindowsAreOpen) {
    QWidget mainWindow, hiddenWindow, board;
    mainWindow.show();
    // The main window and windows not shown do not count.
    EXPECT_FALSE(tp::admin::otherWindowsOpen({&mainWindow, &hiddenWindow}, &mainWindow));
    board.show();
    EXPECT_TRUE(tp::admin::otherWindowsOpen({&mainWindow, &hiddenWindow, &board}, &mainWindow));

    fillForCleanUp(folder);
    const std::string emp = folder.tableFile("EMPSERVER");
    const std::string empBefore = fileBytes(emp);
    tp::test::ScriptedMessageBoxes boxes;
    tp::admin::REINDEXFILES dialog(&mainWindow);
    // With the board still open the run is refused. There is a single box asking for the other
    // windows to be closed, the employee file is unchanged, and its box stays unticked.
    dialog.STARTINDEXING();
    EXPECT_FALSE(dialog.ran());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, tp::admin::closeOtherWindowsText());
    EXPECT_EQ(fileBytes(emp), empBefore);
    EXPECT_FALSE(dialog.control<QCheckBox>(QStringLiteral("CBEMP"))->isChecked());

    board.close();
    dialog.STARTINDEXING();
    EXPECT_TRUE(dialog.ran());
    EXPECT_EQ(boxes.last().text, QStringLiteral("Indexing Complete!"));

    // Owned by the application: the program's frame window is its main window, unless told.
    tp::window::ShellWindow frame;
    frame.show();
    // With no main window given, the shown frame window is taken as the main one. In this case the
    // still-visible mainWindow counts as another window.
    EXPECT_FALSE(tp::admin::otherWindowsOpen({&frame, &hiddenWindow}, nullptr));
    EXPECT_TRUE(tp::admin::otherWindowsOpen({&frame, &mainWindow}, nullptr));
    // Once mainWindow is hidden, an unowned dialog sees only the frame and runs. After
    // setMainWindow(&mainWindow), the shown frame counts as another window, so the next start is
    // refused.
    mainWindow.hide();
    tp::admin::REINDEXFILES unowned(nullptr);
    unowned.STARTINDEXING();
    EXPECT_TRUE(unowned.ran());
    unowned.setMainWindow(&mainWindow);
    unowned.STARTINDEXING();
    EXPECT_FALSE(unowned.ran());
}

namespace {
// Counts FILEEXIT calls, so the test can check that the automatic run leaves through its owner
// exactly once.
class ExitingOwner : public QWidget, public tp::admin::FileExitOwner {
public:
    void FILEEXIT() override { ++exits; }
    int exits = 0;
};
} // namespace

TEST_F(ReindexTest, AutoIndexIsSilentEvenOnFailureThenExitsThroughTheOwner) {
    fillForCleanUp(folder);
    tp::test::ScriptedMessageBoxes boxes;
    ExitingOwner owner;
    Table other;
    // The calendar table is held by this process, so the automatic run has one failure, yet it
    // still shows no box.
    ASSERT_TRUE(other.open(folder.tableFile("CALENDAR"), {ShareMode::Shared, false}));
    tp::admin::REINDEXFILES dialog(&owner);
    dialog.AUTOINDEX();
    EXPECT_TRUE(dialog.ISAUTOINDEXING);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(owner.exits, 1);
    EXPECT_TRUE(dialog.isClosed());
    ASSERT_EQ(dialog.failures().size(), 1u);
    EXPECT_EQ(dialog.failures()[0].table->className, "CALENDAR");
    // The calendar access table shares the "Calendar" box and is still done.
    expectReindexed(folder, tp::data::tableLayout("CALUSERSSERVER"));

    std::ostringstream err;
    // Index mode reports the held calendar in exactly one line and returns 1. Once the table is
    // closed, the same call returns 0 and writes nothing.
    EXPECT_EQ(tp::admin::runIndexMode(&owner, err), 1);
    const std::string lines = err.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find(errorTextOf("CALENDAR").toStdString()), std::string::npos) << lines;
    EXPECT_TRUE(other.close());
    err.str("");
    EXPECT_EQ(tp::admin::runIndexMode(&owner, err), 0);
    EXPECT_EQ(err.str(), "");
}

TEST_F(ReindexTest, AFailingWriteLeavesTheOldTableOrTheNewNeverHalf) {
    fillForCleanUp(folder);
    const auto& emp = tp::data::tableLayout("EMPSERVER");
    const std::string dbf = folder.tableFile("EMPSERVER");
    const std::string cdx = folder.indexFile("EMPSERVER");
    for (bool damagedIndex : {false, true}) {
        SCOPED_TRACE(damagedIndex ? "damaged index" : "sound index");
        // On the second pass the index is overwritten with 1024 filler bytes. Failed attempts must
        // then leave even the damaged index exactly as it was.
        if (damagedIndex) std::ofstream(cdx, std::ios::binary | std::ios::trunc) << std::string(1024, 'Z');
        const std::string dbfBefore = fileBytes(dbf), cdxBefore = fileBytes(cdx);
        bool succeeded = false;
        // The write that fails moves one step later each attempt, until an attempt needs fewer
        // writes than the limit and succeeds. For example, if a run needs 37 writes, attempts 1 to
        // 37 fail and 38 succeeds. Each failed attempt must leave both files byte-identical. The
        // cap of 400 ends the loop; if no attempt succeeds, the later EXPECT_TRUE fails.
        for (long n = 1; n < 400 && !succeeded; ++n) {
            tp::table::File::failWritesAfter(n);
            const std::string why = tp::admin::reindexTable(emp);
            // The write limit is switched off again before the files are read and compared.
            tp::table::File::failWritesAfter(0);
            succeeded = why.empty();
            SCOPED_TRACE("write " + std::to_string(n) + ": " + why);
            if (!succeeded) {
                EXPECT_EQ(fileBytes(dbf), dbfBefore);
                EXPECT_EQ(fileBytes(cdx), cdxBefore);
            }
        }
        EXPECT_TRUE(succeeded);
        expectReindexed(folder, emp);
        // Nothing of the failed attempts is left in the folder.
        for (const auto& e : fs::directory_iterator(folder.path()))
            EXPECT_NE(e.path().filename().string().rfind(".tp-", 0), 0u) << e.path();
    }
}

TEST_F(ReindexTest, AKilledRunLeavesEveryTableSound) {
    // Enough history rows that the run is still at work when it is killed.
    std::vector<Row> rows(3000, Row{{"NAME_ID", std::string("1001")}, {"TRX_TIME", std::string("08:00")}});
    folder.addRows("HISTORY", rows);
    folder.addRows("HISTORY", {{{"NAME_ID", std::string("1002")}}}, true);
    fillForCleanUp(folder);
    for (int killAt : {0, 5, 6, 9}) {
        SCOPED_TRACE("killed at table " + std::to_string(killAt));
        QProcess p;
        // In --progress mode the helper prints "start N" before each table. The test reads until
        // the mark for table killAt, then kills the helper with SIGKILL, so the helper gets no
        // chance to clean up.
        p.start(QStringLiteral(TP_REINDEX_HELPER), {QString::fromStdString(folder.path()), "--progress"});
        ASSERT_TRUE(p.waitForStarted());
        const QByteArray mark = "start " + QByteArray::number(killAt);
        bool reached = false;
        // Reading stops when the mark is seen, or when no output arrives for 20 seconds. In the
        // second case reached stays false and the assertion fails.
        while (!reached && p.waitForReadyRead(20000))
            while (p.canReadLine())
                if (p.readLine().trimmed() == mark) reached = true;
        ASSERT_TRUE(reached);
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        // After each kill every table, finished or not, must pass the tag check with no problems.
        for (const auto& t : tp::data::officeTables())
            EXPECT_EQ(problemsOf(folder.tableFile(t.className)), std::vector<std::string>{}) << t.fileName;
    }
    // The next run clears away what the killed ones left and indexes everything.
    EXPECT_TRUE(tp::admin::reindexAll().empty());
    // HISTORY is left out because its 3000 added rows survive the clean-up, so its first column is
    // not just {"K"}.
    for (const auto& t : tp::data::officeTables())
        if (t.className != "HISTORY") expectReindexed(folder, t);
    for (const auto& e : fs::directory_iterator(folder.path()))
        EXPECT_NE(e.path().filename().string().rfind(".tp-rx-", 0), 0u) << e.path();
}

TEST_F(ReindexTest, LeftoversOfInterruptedRunsGoUnlessSomeoneStillHoldsThem) {
    // The leftovers are built as real tables with the department layout. Both the ".tp-rx-" and
    // ".tp-up-" prefixes count as leftovers.
    const auto defs = tp::data::fieldDefs(tp::data::tableLayout("DEPTSERVER"));
    for (const char* name : {".tp-rx-1-0-DEPT.DBF", ".tp-up-1-0-HISTORY.DBF", ".tp-rx-2-0-EMP.DBF"})
        ASSERT_TRUE(Table::create(folder.file(name), defs));
    std::ofstream(folder.file(".tp-rx-1-0-DEPT.CDX")) << "index of the killed run";
    Table stillAtWork;
    // This file is held exclusively, standing in for a run still at work. removeLeftovers must
    // remove the other files, including the stray index, and keep this one.
    ASSERT_TRUE(stillAtWork.open(folder.file(".tp-rx-2-0-EMP.DBF"), {ShareMode::Exclusive, false}));
    tp::admin::removeLeftovers(folder.path());
    EXPECT_FALSE(fs::exists(folder.file(".tp-rx-1-0-DEPT.DBF")));
    EXPECT_FALSE(fs::exists(folder.file(".tp-rx-1-0-DEPT.CDX")));
    EXPECT_FALSE(fs::exists(folder.file(".tp-up-1-0-HISTORY.DBF")));
    EXPECT_TRUE(fs::exists(folder.file(".tp-rx-2-0-EMP.DBF")));
}

TEST_F(ReindexTest, ADamagedIndexFileIsRebuilt) {
    fillForCleanUp(folder);
    {
        std::ofstream out(folder.indexFile("DEPTSERVER"), std::ios::binary | std::ios::trunc);
        out << std::string(1024, '\x5a');
    }
    // A precondition: the 1024 filler bytes must make the check report problems before the
    // rebuild.
    ASSERT_FALSE(problemsOf(folder.tableFile("DEPTSERVER")).empty());
    EXPECT_TRUE(tp::admin::reindexAll().empty());
    expectReindexed(folder, tp::data::tableLayout("DEPTSERVER"));
}

// A folder with files in it at the name of an index's re-index marker: the
// re-index builds the index but fails for that table, naming what to remove.
TEST_F(ReindexTest, WhatStandsAtAMarkersNameFailsTheTableAndIsNamed) {
    fillForCleanUp(folder);
    const std::string marker = tp::table::Cdx::reindexMarkerPathOf(folder.indexFile("DEPTSERVER"));
    // A non-empty folder sits at the marker's path. The run fails only this table, with a reason
    // naming the path, and leaves the folder in place. Once the folder is removed, a second run
    // succeeds.
    std::filesystem::create_directory(marker);
    std::ofstream(marker + "/x") << "x";
    const std::vector<tp::admin::ReindexFailure> failed = tp::admin::reindexAll();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].reason.find(marker), std::string::npos) << failed[0].reason;
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove_all(marker);
    EXPECT_TRUE(tp::admin::reindexAll().empty());
    expectReindexed(folder, tp::data::tableLayout("DEPTSERVER"));
}

TEST_F(ReindexTest, AfterTheLayoutUpgradeEveryTableIsIndexedAgain) {
    // An older history layout with one row, for CHECKDATATABLES to upgrade. reindexAfterUpgrade is
    // passed so the re-index runs after the upgrade.
    folder.writeTable("history.dbf", tp::test::olderHistoryLayout());
    {
        Table t;
        ASSERT_TRUE(t.open(folder.tableFile("HISTORY"), {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("NAME_ID", std::string("1001")));
    }
    tp::test::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(tp::CHECKDATATABLES(nullptr, tp::admin::reindexAfterUpgrade));
    // Two boxes appear, the upgrade notice first and then the completion message. The upgraded
    // table carries every layout tag and keeps its row.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, tp::upgradeNotice(tp::UpgradeTable::History));
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("Indexing Complete!"));
    const auto& history = tp::data::tableLayout("HISTORY");
    EXPECT_EQ(tagsOf(folder.tableFile("HISTORY")), layoutTags(history));
    EXPECT_EQ(problemsOf(folder.tableFile("HISTORY")), std::vector<std::string>{});
    EXPECT_EQ(column(folder.tableFile("HISTORY"), "NAME_ID"), std::vector<std::string>{"1001"});
}

TEST_F(ReindexTest, IndexModeRebuildsAMissingOrIncompleteEmployeeIndexWithoutADisplay) {
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "no EMP.CDX" : "EMP.CDX without the tag PASSWORD");
        // Each pass uses a fresh folder, so the first pass cannot affect the second.
        DataFolder f;
        fillForCleanUp(f);
        fs::remove(f.indexFile("EMPSERVER"));
        if (!missing) {
            Table t;
            ASSERT_TRUE(t.open(f.tableFile("EMPSERVER"), {ShareMode::Exclusive, false}));
            // In the second pass the new index holds only a NAME tag, so it lacks the tags the
            // layout needs. Index mode with no display must still rebuild it and exit 0 silently.
            ASSERT_TRUE(t.createOrder("NAME", "NAME"));
        }
        const HelperRun run = runIndexHelper(f.path());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(programLines(run.err).isEmpty()) << run.err.toStdString();
        for (const auto& t : tp::data::officeTables())
            expectReindexed(f, t);
    }
}

TEST_F(ReindexTest, IndexModeSaysOnceThatADamagedTableIsDamaged) {
    fillForCleanUp(folder);
    const std::string emp = folder.tableFile("EMPSERVER");
    {
        std::fstream f(emp, std::ios::in | std::ios::out | std::ios::binary);
        // Zeroing these two bytes damages the table header. Index mode must report this once, as
        // damage rather than as a table held exclusively, and must not touch the file.
        f.seekp(8); // the header length
        f.write("\0\0", 2);
    }
    const std::string empBefore = fileBytes(emp);
    const HelperRun run = runIndexHelper(folder.path());
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = programLines(run.err);
    ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("tallyport: Employee Index Error! The file is damaged")))
        << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("exclusively"))) << lines[0].toStdString();
    EXPECT_EQ(fileBytes(emp), empBefore);
    for (const auto& t : tp::data::officeTables())
        if (t.className != "EMPSERVER") expectReindexed(folder, t);
}

// A table that no file names, and one that two files name (differing only in case), fail
// with their own status, whatever the driver's words; both folders are left as they were.
TEST_F(ReindexTest, AMissingTableAndAnAmbiguousOneAreToldApartByStatus) {
    const auto& dept = tp::data::tableLayout("DEPTSERVER");
    const std::string path = folder.tableFile("DEPTSERVER");
    // The twin has the same name in upper case, in the same folder. The assertion makes sure the
    // two paths really differ.
    const fs::path twin = fs::path(path).parent_path() / tp::upper(fs::path(path).filename().string());
    ASSERT_NE(twin.string(), path);
    fs::copy_file(path, twin);
    // The status is reset to Ok before each call, so the check shows that the call itself set it.
    tp::table::Status status = tp::table::Status::Ok;
    EXPECT_FALSE(tp::admin::reindexTable(dept, &status).empty());
    EXPECT_EQ(status, tp::table::Status::Ambiguous);
    EXPECT_EQ(fileBytes(path), fileBytes(twin.string()));

    // With both files gone, the same call must report NotFound instead of Ambiguous.
    fs::remove(twin);
    fs::remove(path);
    status = tp::table::Status::Ok;
    EXPECT_FALSE(tp::admin::reindexTable(dept, &status).empty());
    EXPECT_EQ(status, tp::table::Status::NotFound);
}

TEST_F(ReindexTest, NewFilesTakeTheModeAndGroupOfTheFilesTheyReplace) {
    const std::string dbf = folder.tableFile("EMPSERVER");
    const std::string cdx = folder.indexFile("EMPSERVER");
    const std::string deptDbf = folder.tableFile("DEPTSERVER");
    // With the department index removed, the rebuilt index has no file to copy from. It must take
    // its table's mode, 0664.
    fs::remove(folder.indexFile("DEPTSERVER")); // a new index takes its table's mode
    // A group other than the process's own, where the process may give one.
    gid_t group = ::getegid();
    // As root, any group other than the effective one can be given. Otherwise the last
    // supplementary group that differs from the effective one is chosen; if there is none, the
    // effective group stays.
    if (::geteuid() == 0) {
        group = group == 1 ? 2 : 1;
    } else {
        // getgroups with a zero size returns the count. The second call fills the vector and the
        // resize trims it to the number actually returned.
        std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
        if (!groups.empty())
            groups.resize(static_cast<size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
        for (gid_t g : groups)
            if (g != ::getegid()) group = g;
    }
    for (const std::string& file : {dbf, cdx, deptDbf})
        ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), group), 0) << file;
    ASSERT_EQ(::chmod(dbf.c_str(), 0664), 0);
    ASSERT_EQ(::chmod(cdx.c_str(), 0660), 0);
    ASSERT_EQ(::chmod(deptDbf.c_str(), 0664), 0);
    // Under umask 022, newly created files would lose group write. Seeing 0664 and 0660 afterwards
    // shows the modes are carried over from the replaced files, not taken from the umask.
    const mode_t umaskWas = ::umask(022);
    const auto failures = tp::admin::reindexAll();
    ::umask(umaskWas);
    EXPECT_TRUE(failures.empty());
    const std::vector<std::pair<std::string, mode_t>> expected = {
        {dbf, 0664}, {cdx, 0660}, {deptDbf, 0664}, {folder.indexFile("DEPTSERVER"), 0664}};
    for (const auto& [file, mode] : expected) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, mode) << file;
        EXPECT_EQ(st.st_gid, group) << file;
    }
}

// Until the run's own opening holds its new table, another workstation's opening may take it for
// a killed run's and look at it for a moment: the run waits for that and goes on. One that keeps
// looking past the wait leaves the table as it was, said in use (for the next run), without a
// word of the hidden work file or of damage.
TEST_F(ReindexTest, AnotherOpeningLookingAtTheNewTableIsWaitedFor) {
    fillForCleanUp(folder);
    const auto& dept = tp::data::tableLayout("DEPTSERVER");
    for (const bool past : {false, true}) {
        SCOPED_TRACE(past ? "looked at past the wait" : "looked at for a moment");
        const std::string before = fileBytes(folder.tableFile("DEPTSERVER"));
        tp::table::File looker;
        bool inHook = false;
        int callsSince = 0;
        // The hook runs on every table-file call. inHook stops the hook's own open, lock and close
        // from running it again.
        tp::table::File::setCallHook([&] {
            if (inHook) return;
            inHook = true;
            if (looker.isOpen()) {
                // Once the looker holds the work file, the run's calls are counted. In the short
                // case the looker lets go on the 20th call. In the other case it never lets go.
                if (++callsSince == 20 && !past) looker.close();
            } else if (callsSince == 0) {
                for (const auto& e : fs::directory_iterator(folder.path())) {
                    const std::string name = e.path().filename().string();
                    if (name.rfind(".tp-rx-", 0) == 0 && name.size() > 9 &&
                        name.substr(name.size() - 9) == "-DEPT.DBF" &&
                        looker.open(e.path().string(), tp::table::OpenMode::ReadWrite) &&
                        !looker.shareLock(true))
                        looker.close();
                }
            }
            inHook = false;
        });
        // A 50 millisecond lock wait makes the run give up on the looker in the longer case. In
        // the short case the wait stays at zero.
        if (past) tp::table::File::setLockWaitMs(50);
        tp::table::Status status = tp::table::Status::Ok;
        const std::string why = tp::admin::reindexTable(dept, &status);
        // The hook and the lock wait are reset before the checks, so the test's own file reads are
        // not counted or slowed.
        tp::table::File::setCallHook({});
        tp::table::File::setLockWaitMs(0);
        looker.close();
        EXPECT_GT(callsSince, 0) << "nothing looked at the new table";
        if (!past) {
            EXPECT_EQ(why, "");
            expectReindexed(folder, dept);
            continue;
        }
        // Giving up counts as the table being in use. The reason must not name the hidden work
        // file, must say the table is left for the next run, and the original table and folder
        // must be left clean.
        EXPECT_EQ(status, tp::table::Status::InUse);
        EXPECT_EQ(why.find(".tp-rx-"), std::string::npos) << why;
        EXPECT_NE(why.find("left as it was for the next run"), std::string::npos) << why;
        EXPECT_EQ(fileBytes(folder.tableFile("DEPTSERVER")), before);
        for (const auto& e : fs::directory_iterator(folder.path()))
            EXPECT_NE(e.path().filename().string().rfind(".tp-rx-", 0), 0u) << e.path();
    }
}
