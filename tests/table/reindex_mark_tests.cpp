// The re-index mark beside an index: it names the index it was written for,
// so that an index another program rebuilt or changed since is checked again
// (and the mark removed when the new one is sound); and whatever stands at
// its name, our re-index and pack leave no index named without saying so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/table/cdx.h"
#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;
namespace fs = std::filesystem;

namespace {

// Our writer was killed in the middle of a journalled change of emp.cdx and
// another DBFCDX program then made three updates (emp.dbf, emp.cdx,
// journal.bin); the same program's own REINDEX wrote reindexed-emp.cdx over
// that table, and its PACK packed-emp.dbf and packed-emp.cdx. Both programs'
// checks find each rebuilt pair sound.
const std::string kRebuilt = std::string(TP_FIXTURES_DIR) + "/repro/table3/rebuilt-by-other-program/";

void copyInto(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
}

class ReindexMarkTest : public FolderTest {
protected:
    std::string table() const { return dir_.file("emp.dbf"); }
    std::string index() const { return dir_.file("emp.cdx"); }
    std::string mark() const { return Cdx::reindexMarkerPathOf(index()); }

    void baseTable() {
        copyInto(kTable2Base + "emp.dbf", table());
        copyInto(kTable2Base + "emp.cdx", index());
    }

    // Whether our shared opening finds the index named, and a change of a row refused.
    bool namedAndRefused() {
        Table t;
        EXPECT_TRUE(t.open(table(), {ShareMode::Shared, false})) << t.errorText();
        const bool named = !t.reindexNeeded().empty();
        EXPECT_TRUE(t.goTo(3) && t.rlock());
        t.fieldPut("NAME", std::string("WRITTEN BY THE TEST"));
        const bool written = t.commit();
        EXPECT_NE(named, written) << t.errorText();
        // The refusal is told apart by its kind, not its text.
        if (!written) {
            EXPECT_EQ(t.status(), Status::BadIndex) << t.errorText();
        }
        return named && !written;
    }

    std::vector<std::string> problems() {
        Table t;
        EXPECT_TRUE(t.open(table(), {ShareMode::Shared, true})) << t.errorText();
        std::vector<std::string> found;
        checkOpenTable(t, found);
        return found;
    }

    // Another DBFCDX program changes row 5 under its locks, keys and all
    // (it knows no mark: it writes into a named index too).
    void otherProgramWrites() {
        Cdx::actAsOtherProgram(true);
        {
            Table t;
            ASSERT_TRUE(t.open(table(), {ShareMode::Shared, false})) << t.errorText();
            ASSERT_TRUE(t.goTo(5) && t.rlock());
            ASSERT_TRUE(t.fieldPut("NAME", std::string("OTHER PROGRAM WAS HERE")));
            ASSERT_TRUE(t.commit()) << t.errorText();
        }
        Cdx::actAsOtherProgram(false);
    }

    // Row 9's name changed in the file without its keys (a row another
    // program wrote, its keys never put in). Before any mark: the opening
    // that finds where the row lies would check the index.
    void rowWithoutItsKeys() {
        long offset = 0;
        {
            Table t;
            ASSERT_TRUE(t.open(table(), {ShareMode::Shared, true}));
            offset = t.header().headerLength + 8 * t.header().recordLength +
                     t.fieldInfo(t.fieldPos("NAME"))->offset;
        }
        std::string bytes = readFile(table());
        bytes.replace(static_cast<size_t>(offset), 5, "QQQQQ");
        writeFile(table(), bytes);
    }
};

// The other program's REINDEX and PACK over an index our opening named:
// the next opening checks the index in place, finds it sound, removes the
// mark, and our writes go on.
TEST_F(ReindexMarkTest, AnIndexTheOtherProgramRebuiltIsCheckedAndTheMarkGoes) {
    for (const bool pack : {false, true}) {
        SCOPED_TRACE(pack ? "pack" : "reindex");
        copyInto(kRebuilt + "emp.dbf", table());
        copyInto(kRebuilt + "emp.cdx", index());
        copyInto(kRebuilt + "journal.bin", Cdx::journalPathOf(index()));
        {
            Table t;
            ASSERT_TRUE(t.open(table(), {ShareMode::Shared, true}));
            ASSERT_FALSE(t.reindexNeeded().empty())
                << "the killed change is expected to leave the index named";
        }
        ASSERT_TRUE(fs::exists(mark()));
        if (pack) copyInto(kRebuilt + "packed-emp.dbf", table());
        copyInto(kRebuilt + (pack ? "packed-emp.cdx" : "reindexed-emp.cdx"), index());
        EXPECT_EQ(problems(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(mark()));
        EXPECT_FALSE(namedAndRefused());
    }
}

// A mark stays as long as it names the index in place; one that names
// another index (or none that can be told) has the index checked, and goes
// only when every tree and every row's keys are sound.
TEST_F(ReindexMarkTest, AMarkGoesOnlyWhenTheIndexChangedSinceAndIsSound) {
    enum class Mark { OurNaming, OlderForm, OtherCase, Folder };
    struct Case {
        const char* what;
        Mark mark;
        bool otherWrites; // another program wrote into the index since
        bool wrongRow;    // and a row no longer gives its keys
        bool stillNamed;
    };
    const Case cases[] = {
        {"the index as it was named", Mark::OurNaming, false, false, true},
        {"changed since, sound", Mark::OurNaming, true, false, false},
        {"changed since, a row without its keys", Mark::OurNaming, true, true, true},
        {"a mark that names no index, sound", Mark::OlderForm, false, false, false},
        {"a mark that names no index, a row without its keys", Mark::OlderForm, false, true, true},
        {"a mark under another case", Mark::OtherCase, false, false, true},
        {"a folder at the mark's name", Mark::Folder, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir_.path()))
            fs::remove_all(e.path());
        baseTable();
        if (c.wrongRow) rowWithoutItsKeys();
        switch (c.mark) {
        case Mark::OurNaming:
            Cdx::nameForReindex(index(), "named by the test");
            break;
        case Mark::OlderForm:
            writeFile(mark(), "This index needs the re-index: named by an older build\n");
            break;
        case Mark::OtherCase:
            Cdx::nameForReindex(index(), "named by the test");
            fs::rename(mark(), dir_.file(".TP-REINDEX.EMP.CDX"));
            break;
        case Mark::Folder:
            fs::create_directory(mark());
            writeFile(mark() + "/x", "x");
            break;
        }
        if (c.otherWrites) otherProgramWrites();
        EXPECT_EQ(namedAndRefused(), c.stillNamed);
        // The next opening finds the same (a mark kept names the index as it is now).
        EXPECT_EQ(namedAndRefused(), c.stillNamed);
        EXPECT_EQ(fs::exists(mark()) || fs::exists(dir_.file(".TP-REINDEX.EMP.CDX")), c.stillNamed);
    }
}

// A table open while another program writes: at its next lock the mark is
// looked for again, under the name the opening found it by too, and only a
// mark another opening removed lets a change through.
TEST_F(ReindexMarkTest, AnOpenTableFollowsTheMarkItFoundAfterAnotherProgramsWrite) {
    for (const bool otherCase : {false, true}) {
        SCOPED_TRACE(otherCase ? "a mark under another case" : "a mark under its own name");
        for (const auto& e : fs::directory_iterator(dir_.path()))
            fs::remove_all(e.path());
        baseTable();
        Cdx::nameForReindex(index(), "named by the test");
        const std::string at = otherCase ? dir_.file(".TP-REINDEX.EMP.CDX") : mark();
        if (otherCase) fs::rename(mark(), at);
        Table open;
        ASSERT_TRUE(open.open(table(), {ShareMode::Shared, false}));
        ASSERT_FALSE(open.reindexNeeded().empty());
        otherProgramWrites();
        ASSERT_TRUE(open.goTo(3) && open.rlock());
        open.fieldPut("NAME", std::string("WRITTEN WHILE NAMED"));
        EXPECT_FALSE(open.commit()) << "a change went into an index named for the re-index";
        EXPECT_TRUE(open.unlock()) << open.errorText();
        // Another opening finds the index changed since the mark, and sound: the mark goes.
        EXPECT_FALSE(namedAndRefused());
        EXPECT_FALSE(fs::exists(at));
        ASSERT_TRUE(open.goTo(4) && open.rlock());
        open.fieldPut("NAME", std::string("WRITTEN AFTER THE CHECK"));
        EXPECT_TRUE(open.commit()) << open.errorText();
    }
}

// A naming whose one write of the index head (the change counter moved on) is refused still
// names the index in place: a mark naming the counter it was to have names no index there, and
// the next opening would check the index, find it sound and write into it.
TEST_F(ReindexMarkTest, ANamingWhoseCounterCannotMoveStillNamesTheIndexInPlace) {
    // The index head's change counter (big-endian, bytes 8-11).
    const auto counter = [&] {
        const std::string b = readFile(index());
        uint32_t c = 0;
        for (size_t i = 8; i < 12 && i < b.size(); ++i)
            c = c << 8 | static_cast<uint8_t>(b[i]);
        return c;
    };
    struct Naming {
        long writes = 0;
        bool refusedOne = false;
        uint32_t counterBefore = 0, counterAfter = 0;
    };
    // The writes of a naming, the counter's last: counted once, then that one alone refused.
    const auto name = [&](long refused) {
        baseTable();
        fs::remove(mark());
        Naming n;
        Table t;
        EXPECT_TRUE(t.open(table(), {ShareMode::Shared, false})) << t.errorText();
        std::function<void()> count = [&] {
            ++n.writes;
            File::callAtWrite(1, count);
        };
        if (refused == 0)
            File::callAtWrite(1, count);
        else
            File::callAtWrite(refused, [&n] {
                n.refusedOne = true;
                File::failWritesAfter(1);
                File::callAtWrite(1, [] { File::failWritesAfter(0); });
            });
        n.counterBefore = counter();
        EXPECT_NE(t.index(), nullptr);
        if (t.index()) t.index()->markForReindex("named by the test");
        n.counterAfter = counter();
        File::callAtWrite(0, {});
        File::failWritesAfter(0);
        return n;
    };
    const Naming counted = name(0);
    ASSERT_GT(counted.writes, 1);
    ASSERT_EQ(counted.counterAfter, counted.counterBefore + 1) << "a naming that moves no counter";
    const Naming refused = name(counted.writes);
    EXPECT_TRUE(refused.refusedOne) << "the counter's write was never refused";
    EXPECT_EQ(refused.counterAfter, refused.counterBefore) << "the counter moved all the same";
    EXPECT_TRUE(namedAndRefused());
}

// Whatever stands at the mark's name, our re-index and pack remove it, or
// fail saying what stands there and what to remove: never a success that
// leaves the index refusing every change.
TEST_F(ReindexMarkTest, ARebuildRemovesWhatStandsAtTheMarksNameOrSaysWhatToRemove) {
    enum class Thing { Mark, OtherCaseMark, EmptyFolder, FullFolder, ClaimLink, ClaimFifo, ClaimFullFolder };
    struct Case {
        const char* what;
        Thing thing;
        bool pack; // else the re-index of the tags
        bool left;
    };
    const Case cases[] = {
        {"our mark", Thing::Mark, false, false},
        {"our mark under another case", Thing::OtherCaseMark, false, false},
        {"an empty folder", Thing::EmptyFolder, false, false},
        {"a folder with a file in it", Thing::FullFolder, false, true},
        {"a folder with a file in it, pack", Thing::FullFolder, true, true},
        // At the name of a claim of a row check: nothing that refuses a change, but never left in silence.
        {"a link at a claim's name, pack", Thing::ClaimLink, true, false},
        {"a FIFO at a claim's name, pack", Thing::ClaimFifo, true, false},
        {"a folder with a file in it at a claim's name, pack", Thing::ClaimFullFolder, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir_.path()))
            fs::remove_all(e.path());
        baseTable();
        const bool claim =
            c.thing == Thing::ClaimLink || c.thing == Thing::ClaimFifo || c.thing == Thing::ClaimFullFolder;
        const std::string at = c.thing == Thing::OtherCaseMark ? dir_.file(".TP-REINDEX.EMP.CDX")
                               : claim                         ? dir_.file(".tp-check.emp.cdx.1-0")
                                                               : mark();
        if (c.thing == Thing::Mark || c.thing == Thing::OtherCaseMark) {
            Cdx::nameForReindex(index(), "named by the test");
            if (at != mark()) fs::rename(mark(), at);
        } else if (c.thing == Thing::ClaimLink) {
            writeFile(dir_.file("elsewhere"), "not a claim");
            fs::create_symlink(dir_.file("elsewhere"), at);
        } else if (c.thing == Thing::ClaimFifo) {
            ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
        } else {
            fs::create_directory(at);
        }
        if (c.thing == Thing::FullFolder || c.thing == Thing::ClaimFullFolder) writeFile(at + "/x", "x");
        {
            Table t;
            ASSERT_TRUE(t.open(table(), {ShareMode::Exclusive, false})) << t.errorText();
            const bool done = c.pack ? t.pack() : t.createOrders({{"NAME", "Upper( NAME )", ""}});
            EXPECT_EQ(done, !c.left) << t.errorText();
            if (c.left) {
                EXPECT_NE(t.errorText().find(at), std::string::npos) << t.errorText();
                EXPECT_NE(t.errorText().find("remove it"), std::string::npos) << t.errorText();
            }
        }
        EXPECT_EQ(fs::exists(fs::symlink_status(at)), c.left);
        EXPECT_EQ(namedAndRefused(), c.left && !claim);
        if (c.thing == Thing::ClaimLink) {
            EXPECT_EQ(readFile(dir_.file("elsewhere")), "not a claim");
        }
        if (c.left) {
            fs::remove_all(at);
            EXPECT_FALSE(namedAndRefused());
        }
    }
}

// A named index that is no longer the one its mark names (another program
// wrote since) is checked again with no lock of the index held (another
// workstation takes the write lock meanwhile), and the mark is brought up to
// date with the index it checked: the next opening, on any workstation,
// trusts it until the index changes again.
TEST_F(ReindexMarkTest, ANamedIndexIsCheckedWithoutItsLockAndOnceForEveryWorkstation) {
    baseTable();
    rowWithoutItsKeys();
    writeFile(mark(), "This index needs the re-index: named by an older build\n");
    int checks = 0;
    bool lockFree = false;
    Cdx::setRowCheckHook([&] {
        ++checks;
        File other;
        ASSERT_TRUE(other.open(index(), OpenMode::ReadWrite));
        lockFree = other.lock(0x7FFFFFFE, 1, true);
        if (lockFree) other.unlock(0x7FFFFFFE, 1);
    });
    EXPECT_TRUE(namedAndRefused());
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(lockFree) << "the index lock was held while the rows were checked";
    EXPECT_TRUE(namedAndRefused());
    EXPECT_EQ(checks, 1) << "the mark did not name the index it was checked as";
    otherProgramWrites();
    EXPECT_TRUE(namedAndRefused());
    EXPECT_EQ(checks, 2);
    Cdx::setRowCheckHook({});
}

// A folder at the mark's name is not a mark of ours and cannot be taken for
// one: the check and every refused writer name it and say to remove it, as
// the re-index does, rather than send the user to a re-index that cannot help.
TEST_F(ReindexMarkTest, AFolderAtTheMarksNameIsWhatEveryRefusalNames) {
    baseTable();
    fs::create_directory(mark());
    writeFile(mark() + "/x", "x");
    const auto namesIt = [&](const std::string& text) {
        return text.find(mark()) != std::string::npos && text.find("remove it") != std::string::npos &&
               text.find("damaged") == std::string::npos;
    };
    {
        Table check;
        ASSERT_TRUE(check.open(table(), {ShareMode::Shared, true}));
        EXPECT_TRUE(namesIt(check.reindexNeeded())) << check.reindexNeeded();
    }
    Table writer;
    ASSERT_TRUE(writer.open(table(), {ShareMode::Shared, false}));
    ASSERT_TRUE(writer.goTo(3) && writer.rlock());
    writer.fieldPut("NAME", std::string("REFUSED"));
    EXPECT_FALSE(writer.commit());
    EXPECT_TRUE(namesIt(writer.errorText())) << writer.errorText();
}

} // namespace
