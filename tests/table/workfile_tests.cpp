// Work files of a pack or an index build that was killed part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

class WorkFileTest : public FolderTest {};

// A process number that no process has now: a child that has ended and been reaped.
long endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return pid;
}

// Opening a table, read-only too, removes the work files that nobody holds,
// and only those: whatever process number a name carries, a held file is in
// use (its owner may run on another workstation, where the number means
// another process or none), and one nobody holds is left over.
TEST_F(WorkFileTest, WorkFilesNobodyHoldsGoAtTheNextOpen) {
    ASSERT_TRUE(Table::create(dir_.file("T.DBF"), {{"C", 'C', 4, 0}}));
    const std::string ended = std::to_string(endedProcess()), own = std::to_string(::getpid());
    // The init process always runs: a number that names a live process here.
    // A re-index run's new table and its index: the run holds the table from its opening.
    const std::vector<std::string> leftOver = {
        ".tp-pack-" + ended + "-0.tmp",    ".tp-index-" + ended + "-12.tmp",
        ".tp-index-" + own + "-3.tmp",     ".tp-pack-1-0.tmp",
        ".tp-rx-" + ended + "-0-DEPT.DBF", ".tp-rx-" + ended + "-0-DEPT.CDX"};
    const std::vector<std::string> held = {".tp-pack-" + ended + "-7.tmp", ".tp-index-1-8.tmp",
                                           ".tp-index-" + own + "-9.tmp", ".tp-rx-1-4-EMP.DBF",
                                           ".tp-rx-1-4-EMP.CDX"};
    const std::string other = "notes.tmp";
    // The journal of an index that no longer exists goes; one of T's index stays.
    const std::string orphanJournal = ".tp-journal.GONE.CDX", journal = ".tp-journal.T.DBF";
    std::vector<File> holders(held.size());
    for (size_t i = 0; i < held.size(); ++i) {
        writeFile(dir_.file(held[i]), "x");
        ASSERT_TRUE(holders[i].open(dir_.file(held[i]), OpenMode::ReadWrite));
        ASSERT_TRUE(holders[i].shareLock(true));
    }
    for (const std::string& f : leftOver)
        writeFile(dir_.file(f), "x");
    for (const std::string& f : {other, orphanJournal, journal})
        writeFile(dir_.file(f), "x");
    Table t;
    ASSERT_TRUE(t.open(dir_.file("T.DBF"), {ShareMode::Shared, true}));
    for (const std::string& f : leftOver)
        EXPECT_FALSE(std::filesystem::exists(dir_.file(f))) << f;
    EXPECT_FALSE(std::filesystem::exists(dir_.file(orphanJournal)));
    for (const std::string& f : held)
        EXPECT_TRUE(std::filesystem::exists(dir_.file(f))) << f;
    for (const std::string& f : {other, journal})
        EXPECT_TRUE(std::filesystem::exists(dir_.file(f))) << f;
}

// The work files of a pack killed while it moved its files, without the record
// of the table the pack read (as a build before that record left them): the
// next opening cannot tell whether another program wrote to the table since,
// so it keeps the table as it stands and names its index for the re-index;
// with the old index still there, the work files simply go. (Packs killed at
// every write, with the record, are in otherprogram_tests.)
TEST_F(WorkFileTest, APackKilledWhileMovingItsFilesIsFinishedOrUndone) {
    namespace fs = std::filesystem;
    const std::string packed = dir_.file("packed");
    fs::create_directory(packed);
    ASSERT_TRUE(Table::create(packed + "/EMP.DBF", {{"NAME", 'C', 8, 0}}));
    {
        Table t;
        ASSERT_TRUE(t.open(packed + "/EMP.DBF", {ShareMode::Exclusive, false}));
        for (int r = 1; r <= 10; ++r) {
            ASSERT_TRUE(t.append());
            t.fieldPut("NAME", "N" + std::to_string(100 - r));
            if (r % 5 == 0) {
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        ASSERT_TRUE(t.createOrder("NAME", "NAME"));
    }
    fs::copy_file(packed + "/EMP.DBF", dir_.file("OLD.DBF"));
    fs::copy_file(packed + "/EMP.cdx", dir_.file("OLD.CDX"));
    {
        Table t;
        ASSERT_TRUE(t.open(packed + "/EMP.DBF", {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.pack());
    }
    struct Case {
        const char* what;
        bool oldIndexThere, newTableInPlace;
        long rows;
    } cases[] = {
        {"killed while the new files were written", true, false, 10},
        {"killed after the old index was removed", false, false, 10},
        {"killed after the new table was moved", false, true, 8},
    };
    const std::string pid = std::to_string(endedProcess());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir_.file(std::string("case") + std::to_string(&c - cases));
        fs::create_directory(folder);
        fs::copy_file(c.newTableInPlace ? packed + "/EMP.DBF" : dir_.file("OLD.DBF"), folder + "/EMP.DBF");
        if (c.oldIndexThere) fs::copy_file(dir_.file("OLD.CDX"), folder + "/EMP.cdx");
        if (!c.newTableInPlace)
            fs::copy_file(packed + "/EMP.DBF", folder + "/.tp-pack.EMP.DBF-" + pid + "-4.tmp");
        fs::copy_file(packed + "/EMP.cdx", folder + "/.tp-packindex.EMP.DBF-" + pid + "-4.tmp");
        Table t;
        ASSERT_TRUE(t.open(folder + "/EMP.DBF", {ShareMode::Shared, false}));
        EXPECT_EQ(t.lastRec(), c.rows);
        EXPECT_EQ(t.orderCount(), c.oldIndexThere ? 1 : 0);
        EXPECT_EQ(t.reindexNeeded().empty(), c.oldIndexThere);
        std::vector<std::string> problems;
        checkOpenTable(t, problems);
        if (c.oldIndexThere) {
            EXPECT_TRUE(problems.empty()) << problems.front();
        }
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind(".tp-", 0) == 0)
                left.push_back(e.path().filename().string());
        EXPECT_EQ(left, c.oldIndexThere ? std::vector<std::string>{}
                                        : std::vector<std::string>{".tp-reindex.EMP.cdx"});
    }
}

// The names in a folder that begin with ".tp-", sorted.
std::vector<std::string> workNames(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(".tp-", 0) == 0) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The index files beside a table, any case, by name.
std::vector<std::string> indexNames(const std::string& table) {
    std::vector<std::string> out;
    for (const std::string& p : indexFilesBeside(table))
        out.push_back(baseFileName(p));
    return out;
}

// A table of ten rows, two of them marked deleted, with a tag on NAME.
void writeEmployees(const std::string& path) {
    ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 8, 0}, {"AGE", 'N', 3, 0}}));
    Table t;
    ASSERT_TRUE(t.open(path, {ShareMode::Exclusive, false}));
    for (int r = 1; r <= 10; ++r) {
        ASSERT_TRUE(t.append());
        t.fieldPut("NAME", "N" + std::to_string(100 - r));
        t.fieldPut("AGE", static_cast<double>(20 + r));
        if (r % 5 == 0) {
            ASSERT_TRUE(t.deleteRecord());
        }
    }
    ASSERT_TRUE(t.createOrder("NAME", "NAME"));
}

// A pack at work on another workstation holds its work files from their
// creation to its last rename; the process number in their names is no
// process of this machine (one that has ended stands in for it). Another
// program opening any table of the folder meanwhile leaves them, before the
// pack removed the old index and after. Killed then, the pack is finished by
// the next opening of its table from the files left.
TEST_F(WorkFileTest, APackAtWorkElsewhereKeepsItsFilesFromOtherOpenings) {
    namespace fs = std::filesystem;
    const std::string base = dir_.file("base");
    fs::create_directory(base);
    writeEmployees(base + "/EMP.DBF");
    ASSERT_TRUE(Table::create(base + "/OTHER.DBF", {{"C", 'C', 4, 0}}));
    // The pack's three work files as they stand between its removal of the
    // old index and its renames, caught at every write of a real pack.
    const std::string packing = dir_.file("packing"), snapshot = dir_.file("snapshot");
    fs::create_directory(packing);
    fs::create_directory(snapshot);
    fs::copy_file(base + "/EMP.DBF", packing + "/EMP.DBF");
    fs::copy_file(base + "/EMP.cdx", packing + "/EMP.cdx");
    std::function<void()> keep = [&] {
        const std::vector<std::string> names = workNames(packing);
        if (names.size() == 3)
            for (const std::string& n : names)
                fs::copy_file(packing + "/" + n, snapshot + "/" + n.substr(0, n.find(".DBF-") + 4),
                              fs::copy_options::overwrite_existing);
        File::callAtWrite(1, keep);
    };
    {
        Table t;
        ASSERT_TRUE(t.open(packing + "/EMP.DBF", {ShareMode::Exclusive, false}));
        File::callAtWrite(1, keep);
        ASSERT_TRUE(t.pack());
        File::callAtWrite(0, {});
    }
    const std::string pid = std::to_string(endedProcess());
    const std::vector<std::string> work = {".tp-pack.EMP.DBF", ".tp-packindex.EMP.DBF",
                                           ".tp-packstate.EMP.DBF"};
    for (const std::string& w : work)
        ASSERT_TRUE(fs::exists(snapshot + "/" + w)) << w;

    for (bool oldIndexThere : {true, false}) {
        SCOPED_TRACE(oldIndexThere ? "the old index still there" : "the old index removed");
        const std::string folder = dir_.file(oldIndexThere ? "before" : "after");
        fs::create_directory(folder);
        fs::copy_file(base + "/EMP.DBF", folder + "/EMP.DBF");
        fs::copy_file(base + "/OTHER.DBF", folder + "/OTHER.DBF");
        if (oldIndexThere) fs::copy_file(base + "/EMP.cdx", folder + "/EMP.cdx");
        std::vector<std::string> names;
        std::vector<File> held(work.size());
        for (size_t i = 0; i < work.size(); ++i) {
            names.push_back(work[i] + "-" + pid + "-4.tmp");
            fs::copy_file(snapshot + "/" + work[i], folder + "/" + names.back());
            ASSERT_TRUE(held[i].open(folder + "/" + names.back(), OpenMode::ReadWrite));
            ASSERT_TRUE(held[i].shareLock(true));
        }
        std::sort(names.begin(), names.end());
        auto packer = std::make_unique<Table>();
        ASSERT_TRUE(packer->open(folder + "/EMP.DBF", {ShareMode::Exclusive, false}));
        const std::string indexBefore = oldIndexThere ? readFile(folder + "/EMP.cdx") : std::string();

        int status = -1;
        const std::string out = runCommand(dbftoolPath() + " check " + folder + "/OTHER.DBF", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(workNames(folder), names);
        EXPECT_EQ(fs::exists(folder + "/EMP.cdx"), oldIndexThere);
        if (oldIndexThere) {
            EXPECT_EQ(readFile(folder + "/EMP.cdx"), indexBefore);
        }

        // The packer is killed: its locks go with it.
        packer.reset();
        held.clear();
        Table t;
        ASSERT_TRUE(t.open(folder + "/EMP.DBF", {ShareMode::Shared, true})) << t.errorText();
        EXPECT_EQ(t.lastRec(), oldIndexThere ? 10 : 8);
        EXPECT_EQ(t.orderCount(), 1);
        EXPECT_EQ(t.reindexNeeded(), "");
        std::vector<std::string> problems;
        checkOpenTable(t, problems);
        EXPECT_EQ(problems, std::vector<std::string>{});
        EXPECT_TRUE(t.close()) << t.errorText();
        EXPECT_EQ(workNames(folder), std::vector<std::string>{});
    }
}

// A pack and an index build hold every work file of theirs until it is in
// place: another opening of the folder at any of their writes takes none of
// them, and the step ends as if it had not been there. A program that removes
// them all the same (one that knows no locks) makes the step fail without
// harm: the table and its index as they were, or named for the re-index.
TEST_F(WorkFileTest, APackAndAnIndexBuildKeepTheirWorkFilesAtEveryWrite) {
    namespace fs = std::filesystem;
    const std::string base = dir_.file("base");
    fs::create_directory(base);
    writeEmployees(base + "/EMP.DBF");
    ASSERT_TRUE(Table::create(dir_.file("OTHER.DBF"), {{"C", 'C', 4, 0}}));
    const std::string dbf = dir_.file("EMP.DBF"), cdx = dir_.file("EMP.cdx");
    for (bool pack : {true, false}) {
        for (bool otherRemoves : {false, true}) {
            SCOPED_TRACE(std::string(pack ? "pack" : "index build") +
                         (otherRemoves ? ", a program removes the work files" : ", another opening"));
            bool called = true;
            for (long n = 1; called; ++n) {
                SCOPED_TRACE("at write " + std::to_string(n));
                fs::copy_file(base + "/EMP.DBF", dbf, fs::copy_options::overwrite_existing);
                fs::copy_file(base + "/EMP.cdx", cdx, fs::copy_options::overwrite_existing);
                const std::string dbfBefore = readFile(dbf), cdxBefore = readFile(cdx);
                called = false;
                Table t;
                ASSERT_TRUE(t.open(dbf, {ShareMode::Exclusive, false}));
                File::callAtWrite(n, [&] {
                    called = true;
                    if (otherRemoves) {
                        for (const std::string& w : workNames(dir_.path()))
                            fs::remove(dir_.file(w));
                        return;
                    }
                    Table other;
                    EXPECT_TRUE(other.open(dir_.file("OTHER.DBF"), {ShareMode::Shared, true}));
                });
                const bool done =
                    pack ? t.pack() : t.createOrders({{"NAME", "NAME", ""}, {"AGE", "STR(AGE)", ""}});
                File::callAtWrite(0, {});
                if (!otherRemoves) {
                    EXPECT_TRUE(done) << t.errorText();
                }
                EXPECT_TRUE(t.close()) << t.errorText();
                if (!done) {
                    // As before, or (the old index gone already) the table's rows kept and named.
                    const bool asBefore = readFile(dbf) == dbfBefore && fs::exists(cdx) &&
                                          readFile(cdx) == cdxBefore && workNames(dir_.path()).empty();
                    const bool named =
                        !fs::exists(cdx) &&
                        workNames(dir_.path()) == std::vector<std::string>{".tp-reindex.EMP.cdx"};
                    EXPECT_TRUE(asBefore || named);
                    fs::remove(dir_.file(".tp-reindex.EMP.cdx"));
                    continue;
                }
                EXPECT_EQ(workNames(dir_.path()), std::vector<std::string>{});
                ASSERT_TRUE(t.open(dbf, {ShareMode::Shared, true}));
                EXPECT_EQ(t.lastRec(), pack ? 8 : 10);
                EXPECT_EQ(t.orderCount(), pack ? 1 : 2);
                std::vector<std::string> problems;
                checkOpenTable(t, problems);
                EXPECT_EQ(problems, std::vector<std::string>{});
                EXPECT_EQ(indexNames(dbf), std::vector<std::string>{"EMP.cdx"});
            }
        }
    }
}

} // namespace

// A pack or an exclusive index build puts new files in place of the table and its index:
// they keep the table's permission bits, whatever mask the process that made them runs
// under, so that an administrator's re-index leaves the tables as writable for every
// account on the share as they were.
TEST_F(WorkFileTest, APackAndAnIndexBuildKeepTheTablesPermissions) {
    namespace fs = std::filesystem;
    const std::string table = dir_.file("T.DBF");
    ASSERT_TRUE(Table::create(table, {{"NAME", 'C', 8, 0}}));
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read;
    fs::permissions(table, shared);
    const mode_t oldMask = ::umask(077);
    struct MaskBack {
        mode_t mask;
        ~MaskBack() { ::umask(mask); }
    } back{oldMask};
    auto modeOf = [](const std::string& p) { return fs::status(p).permissions() & fs::perms::mask; };
    {
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.createOrders({{"NAME", "NAME", ""}, {"UPNAME", "UPPER(NAME)", ""}})) << t.errorText();
        for (const char* name : {"b", "a"}) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("NAME", std::string(name)));
        }
        ASSERT_TRUE(t.commit()) << t.errorText(); // a move writes nothing
        ASSERT_TRUE(t.goTop());
        ASSERT_TRUE(t.deleteRecord());
        ASSERT_TRUE(t.commit());
    }
    EXPECT_EQ(modeOf(dir_.file("T.cdx")), shared) << "index built in place of none";
    fs::permissions(dir_.file("T.cdx"), shared);
    {
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.pack()) << t.errorText();
        EXPECT_EQ(t.lastRec(), 1);
        ASSERT_TRUE(t.createOrders({{"NAME", "NAME", ""}})) << t.errorText();
    }
    EXPECT_EQ(modeOf(table), shared) << "packed table";
    EXPECT_EQ(modeOf(dir_.file("T.cdx")), shared) << "index rebuilt over the old one";
}
