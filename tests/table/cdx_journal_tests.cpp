// Compound indexes through failed and interrupted changes: the journal that makes a change
// whole or absent, writers that end at any write, and other writers that find what is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/cdx.h"
#include "platform/table/cdx_internal.h"
#include "platform/table/file.h"
#include "tests/table/index_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

// The entries of a tag in order, as "key/recno".
std::vector<std::string> entriesOf(Cdx& cdx, size_t tag) {
    std::vector<std::string> out;
    CdxCursor c(cdx, tag);
    for (bool ok = c.first(); ok; ok = c.next())
        out.push_back(std::string(c.key()) + "/" + std::to_string(c.recno()));
    return out;
}

// An index of two tags opened as a workstation opens it, with 300 keys in each.
struct Opened {
    explicit Opened(const std::string& name) {
        path = (tempDir(name) / "J.CDX").string();
        {
            Cdx made;
            made.create(path, true);
            for (const char* tag : {"A", "B"}) {
                KeyBatch keys(10);
                for (uint32_t r = 1; r <= 300; ++r)
                    keys.add(tp::padRight(std::string(tag) + std::to_string(5000 + r * 3), 10), r);
                made.addTag(TagSpec{tag, tag, "", KeyType::Character, 10, false, false}, keys);
            }
        }
        cdx.open(path, true);
    }
    // A change that splits and merges pages in both tags: keys in, keys out.
    void change(int round) {
        Cdx::WriteLock lock(cdx);
        for (uint32_t r = 0; r < 150; ++r) {
            cdx.insertKey(0, tp::padRight("A" + std::to_string(5000 + round * 1000 + r), 10), 1000 + r);
            cdx.insertKey(1, tp::padRight("B" + std::to_string(9000 - round * 500 - r), 10), 1000 + r);
        }
        for (uint32_t r = 1; r <= 60; ++r)
            cdx.removeKey(1, tp::padRight("B" + std::to_string(5000 + r * 3), 10), r);
    }
    // Runs change(1) in a process of its own that ends (as if killed) at its
    // nth write; whether it ran to its end. The index is closed here, so that
    // the child's locks are its own and end with it.
    bool changeEndingAtWrite(long n) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                cdx.open(path, true);
                File::endProcessAtWrite(n);
                change(1);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st));
        const int code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (code != 0) {
            EXPECT_EQ(code, 137);
        }
        return code == 0;
    }
    std::string path;
    Cdx cdx;
};

// After a change whose writes fail part-way (a full disk), the change is in
// the file whole or not at all, and the changes made after it are all there.
TEST(CdxJournal, AFailedChangeIsWholeOrAbsentAndLaterChangesStay) {
    std::pair<std::vector<std::string>, std::vector<std::string>> after;
    {
        Opened reference("failedchange-ref");
        reference.change(1);
        after = {entriesOf(reference.cdx, 0), entriesOf(reference.cdx, 1)};
    }
    long failures = 0;
    for (long n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        Opened o("failedchange" + std::to_string(n));
        const auto before = std::make_pair(entriesOf(o.cdx, 0), entriesOf(o.cdx, 1));
        File::failWritesAfter(n);
        bool failed = false;
        try {
            o.change(1);
        } catch (const CdxError&) {
            failed = true;
        }
        File::failWritesAfter(0);
        if (!failed) break; // the change needs fewer writes than n
        ++failures;
        // As before, or with the change.
        const auto now = std::make_pair(entriesOf(o.cdx, 0), entriesOf(o.cdx, 1));
        EXPECT_TRUE(now == before || now == after);
        // A later change is there whole, in a sound tree.
        o.change(2);
        Cdx fresh;
        fresh.open(o.path, true);
        EXPECT_EQ(fresh.verifyTag(0), std::vector<std::string>{});
        EXPECT_EQ(fresh.verifyTag(1), std::vector<std::string>{});
        EXPECT_EQ(fresh.verifyFile(), std::vector<std::string>{});
        EXPECT_EQ(entriesOf(fresh, 0), entriesOf(o.cdx, 0));
        EXPECT_EQ(fresh.keyCount(0), now.first.size() + 150);
    }
    EXPECT_GT(failures, 3);
}

// A journal that is not whole, or not of this file's last change, is removed
// unread: the index stays as it is.
TEST(CdxJournal, AJournalNotWholeOrOfAnotherChangeIsDropped) {
    Opened o("oddjournal");
    const auto before = std::make_pair(entriesOf(o.cdx, 0), entriesOf(o.cdx, 1));
    const std::string journal = Cdx::journalPathOf(o.path);
    o.cdx.close();
    std::string page(512, 'X');
    for (const std::string& bytes :
         {std::string(), std::string("TPJ1") + std::string(40, '\0'), "TPJ1" + page + page}) {
        {
            std::ofstream out(journal, std::ios::binary);
            out << bytes;
        }
        Cdx next;
        next.open(o.path, true);
        EXPECT_FALSE(std::filesystem::exists(journal));
        EXPECT_EQ(std::make_pair(entriesOf(next, 0), entriesOf(next, 1)), before);
        EXPECT_EQ(next.verifyFile(), std::vector<std::string>{});
    }
}

// A process that ends at any write of a change that reshapes both trees:
// the next opening finds the index as it was before the change or after it,
// sound, and no journal left behind.
TEST(CdxJournal, AProcessEndingAtAnyWriteLeavesTheChangeWholeOrAbsent) {
    std::vector<std::string> beforeA, beforeB, afterA, afterB;
    {
        Opened o("endedref");
        beforeA = entriesOf(o.cdx, 0);
        beforeB = entriesOf(o.cdx, 1);
        o.change(1);
        afterA = entriesOf(o.cdx, 0);
        afterB = entriesOf(o.cdx, 1);
    }
    bool completed = false;
    int sawBefore = 0, sawAfter = 0;
    for (long n = 1; n <= 60 && !completed; ++n) {
        SCOPED_TRACE(n);
        Opened o("ended" + std::to_string(n));
        o.cdx.close(); // the child's locks must be its own, to end with it
        // Another workstation with the index open, read-only, its pages cached.
        Cdx watcher;
        watcher.open(o.path, true, true);
        EXPECT_EQ(entriesOf(watcher, 0), beforeA);
        completed = o.changeEndingAtWrite(n);
        // At its next move it sees the index before the change or after it.
        const auto wa = entriesOf(watcher, 0), wb = entriesOf(watcher, 1);
        EXPECT_TRUE((wa == beforeA && wb == beforeB) || (wa == afterA && wb == afterB));
        Cdx next;
        next.open(o.path, true);
        EXPECT_EQ(next.verifyTag(0), std::vector<std::string>{});
        EXPECT_EQ(next.verifyTag(1), std::vector<std::string>{});
        EXPECT_EQ(next.verifyFile(), std::vector<std::string>{});
        const auto a = entriesOf(next, 0), b = entriesOf(next, 1);
        const bool isBefore = a == beforeA && b == beforeB, isAfter = a == afterA && b == afterB;
        EXPECT_TRUE(isBefore || isAfter);
        EXPECT_TRUE(a == wa && b == wb);
        sawBefore += isBefore;
        sawAfter += isAfter;
        bool journalLeft = false;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(o.path).parent_path()))
            journalLeft = journalLeft || e.path().filename().string().rfind(".tp-journal.", 0) == 0;
        EXPECT_FALSE(journalLeft);
    }
    EXPECT_TRUE(completed);
    // Some ends came before the journal was whole, some after.
    EXPECT_GT(sawBefore, 0);
    EXPECT_GT(sawAfter, 1);
}

// A journal that cannot be used beside a sound index with a tag of numbers,
// opened by a program that has not told the index its key types: the trees
// are checked as the numbers they hold, and nothing is named.
TEST(CdxJournal, AnUnusableJournalBesideSoundNumbersNamesNothing) {
    const std::string path = (tempDir("numbers") / "N.CDX").string();
    {
        Cdx made;
        made.create(path, true);
        // Whole numbers end in zero bytes, which a leaf leaves out; the
        // number after each begins with small bytes where those were.
        KeyBatch keys(8);
        for (uint32_t r = 1; r <= 600; ++r)
            keys.add(numberKey(r % 2 ? 100.0 * (r / 2) : 100.0 * (r / 2 - 1) + 0.01), r);
        made.addTag(TagSpec{"SALARY", "SALARY", "", KeyType::Numeric, 8, false, false}, keys);
    }
    std::ofstream(Cdx::journalPathOf(path), std::ios::binary) << "TPJ1 a journal of an older build";
    Cdx opened;
    opened.open(path, true);
    EXPECT_TRUE(opened.reindexNeeded().empty()) << opened.reindexNeeded();
    EXPECT_FALSE(std::filesystem::exists(Cdx::reindexMarkerPathOf(path)));
    opened.setKeyType(0, KeyType::Numeric);
    EXPECT_EQ(opened.verifyTag(0), std::vector<std::string>{});
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A writer killed at each write of a change that splits and merges pages;
// before any program of ours opens the index, another program that knows no
// journal (our own writer acting as one) adds keys on whatever it finds. Our
// next opening then finds the index sound, or names it for the re-index and
// writes nothing more into it: never a damaged index that takes writes.
TEST(CdxJournal, AnotherWriterBeforeTheJournalIsCompletedLeavesTheIndexSoundOrNamed) {
    bool completed = false;
    int sound = 0, named = 0;
    for (long n = 1; n <= 80 && !completed; ++n) {
        SCOPED_TRACE(n);
        Opened o("otherfirst" + std::to_string(n));
        {
            // Half of tag A's keys out: merged leaves give their pages to the
            // free list, which the change below takes pages from again.
            Cdx::WriteLock lock(o.cdx);
            for (uint32_t r = 1; r <= 300; r += 2)
                o.cdx.removeKey(0, tp::padRight("A" + std::to_string(5000 + r * 3), 10), r);
        }
        o.cdx.close();
        completed = o.changeEndingAtWrite(n);
        {
            Cdx::actAsOtherProgram(true);
            Cdx other;
            try {
                other.open(o.path, true);
                for (uint32_t r = 0; r < 120; ++r) {
                    other.insertKey(0, tp::padRight("A" + std::to_string(7000 + r * 7), 10), 3000 + r);
                    other.insertKey(1, tp::padRight("B" + std::to_string(4000 + r * 5), 10), 3000 + r);
                }
            } catch (const CdxError&) {
                // It may stumble on what it reads; what it wrote before stays.
            }
            other.close();
            Cdx::actAsOtherProgram(false);
        }
        Cdx next;
        next.open(o.path, true);
        EXPECT_FALSE(std::filesystem::exists(Cdx::journalPathOf(o.path)));
        if (next.reindexNeeded().empty()) {
            ++sound;
            EXPECT_EQ(next.verifyTag(0), std::vector<std::string>{});
            EXPECT_EQ(next.verifyTag(1), std::vector<std::string>{});
            EXPECT_EQ(next.verifyFile(), std::vector<std::string>{});
            EXPECT_NO_THROW(next.insertKey(0, tp::padRight("A9999", 10), 9999));
        } else {
            ++named;
            EXPECT_TRUE(std::filesystem::exists(Cdx::reindexMarkerPathOf(o.path)));
            const std::string before = readAll(o.path);
            try {
                next.insertKey(0, tp::padRight("A9999", 10), 9999);
                ADD_FAILURE() << "a write went into an index named for the re-index";
            } catch (const CdxReindexRequired& e) {
                EXPECT_EQ(std::string(e.what()), next.reindexNeeded());
            }
            EXPECT_EQ(readAll(o.path), before);
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(sound, 0);
    RecordProperty("named", named);
}

} // namespace
