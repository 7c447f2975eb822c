// The file layer's stores through a mapping: what they write is what every
// other reader of the file sees, letting go of the mapped pages loses nothing,
// and the simulated full disk fails them as it fails write calls. Its lock
// waits end.
#include <gtest/gtest.h>

#include <string>

#include "platform/table/file.h"
#include "table_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

TEST(FileMapping, StoresReachOtherReadersAndSurviveLettingGoOfThePages) {
    ScratchDir dir;
    const std::string path = dir.file("pages.bin");
    File f;
    ASSERT_TRUE(f.create(path));
    const std::string zeros(3 * 512, '\0');
    ASSERT_TRUE(f.writeAt(0, zeros.data(), zeros.size()));
    uint8_t* pages = f.mapPages();
    if (!pages) GTEST_SKIP() << "the scratch folder is not on a file system that is mapped";

    File reader;
    ASSERT_TRUE(reader.open(path, OpenMode::ReadOnly));
    // A read-only opening reads through a mapping of its own.
    const uint8_t* readerPages = reader.mapPages();
    ASSERT_NE(readerPages, nullptr);
    auto seen = [&](uint64_t off) {
        std::string b(512, '?');
        EXPECT_TRUE(reader.readAt(off, b.data(), b.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(readerPages) + off, 512), b);
        return b;
    };

    const std::string b(512, 'b');
    ASSERT_TRUE(f.writePagesAt(512, b.data(), b.size()));
    EXPECT_EQ(seen(512), b);
    EXPECT_EQ(seen(0), std::string(512, '\0'));
    // A store through a read-only opening is a write call, never a touch of its mapping.
    const std::string r(512, 'r');
    EXPECT_FALSE(reader.writePagesAt(0, r.data(), r.size()));
    EXPECT_EQ(seen(0), std::string(512, '\0'));

    f.releasePages();
    EXPECT_EQ(seen(512), b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pages) + 512, 512), b);

    const std::string c(512, 'c');
    ASSERT_TRUE(f.writePagesAt(1024, c.data(), c.size()));
    f.releasePages();
    EXPECT_EQ(seen(1024), c);

    // A failing disk fails the store and leaves the bytes as they were.
    File::failWritesAfter(1);
    const std::string d(512, 'd');
    EXPECT_FALSE(f.writePagesAt(512, d.data(), d.size()));
    File::failWritesAfter(0);
    EXPECT_EQ(seen(512), b);
    f.close();
    EXPECT_EQ(readFile(path).substr(512, 1024), b + c);
}

// A lock wait ends: a lock that another opening holds for longer than the
// bound is refused with the reason, and granted once it is let go.
TEST(FileLocks, AWaitForALockIsBounded) {
    ScratchDir dir;
    const std::string path = dir.file("locked");
    writeFile(path, "x");
    File holder, waiter;
    ASSERT_TRUE(holder.open(path, OpenMode::ReadWrite));
    ASSERT_TRUE(waiter.open(path, OpenMode::ReadWrite));
    ASSERT_TRUE(holder.lock(0x7FFFFFFE, 1, true));
    File::setLockWaitMs(50);
    EXPECT_FALSE(waiter.lockWait(0x7FFFFFFE, 1, false));
    EXPECT_NE(waiter.error().find("held the lock for more than 50 ms"), std::string::npos) << waiter.error();
    ASSERT_TRUE(holder.unlock(0x7FFFFFFE, 1));
    EXPECT_TRUE(waiter.lockWait(0x7FFFFFFE, 1, true));
    File::setLockWaitMs(0);
}

// What a hard commit may leave out of its flush: only bytes written with their
// own flush. Every other way of writing (a call, a store through a mapping,
// cutting the file) leaves the opening waiting for one, and a simulated full
// disk fails the flushed write as it fails the others.
TEST(FileFlush, OnlyAWriteThatCarriesItsFlushLeavesNothingToFlush) {
    ScratchDir dir;
    const std::string path = dir.file("flush.bin");
    const std::string page(512, 'p');
    struct Case {
        const char* how;
        bool (*write)(File&, const std::string&);
        bool waits;
        bool writesPage = true;
    };
    const Case cases[] = {
        {"with its flush",
         [](File& f, const std::string& b) { return f.writeSyncedAt(512, b.data(), b.size()); }, false},
        {"a write call", [](File& f, const std::string& b) { return f.writeAt(512, b.data(), b.size()); },
         true},
        {"a store in the head",
         [](File& f, const std::string& b) { return f.writeHeadAt(512, b.data(), b.size()); }, true},
        {"a store in the pages",
         [](File& f, const std::string& b) { return f.writePagesAt(512, b.data(), b.size()); }, true},
        {"a cut", [](File& f, const std::string&) { return f.truncate(1024); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        File f;
        ASSERT_TRUE(f.create(path, false));
        const std::string zeros(2048, '\0');
        ASSERT_TRUE(f.writeAt(0, zeros.data(), zeros.size()));
        EXPECT_TRUE(f.unsynced()); // nothing is known of what came before
        f.mapHead(2048);
        f.mapPages();
        ASSERT_TRUE(f.syncWrites());
        EXPECT_FALSE(f.unsynced());
        ASSERT_TRUE(c.write(f, page));
        EXPECT_EQ(f.unsynced(), c.waits);
        ASSERT_TRUE(f.syncWrites());
        EXPECT_FALSE(f.unsynced());
        f.close();
        if (c.writesPage) {
            EXPECT_EQ(readFile(path).substr(512, 512), page);
        }
    }
    // A write that carries its flush fails as every write does on a full disk.
    File f;
    ASSERT_TRUE(f.create(path, false));
    ASSERT_TRUE(f.sync());
    File::failWritesAfter(1);
    EXPECT_FALSE(f.writeSyncedAt(0, page.data(), page.size()));
    File::failWritesAfter(0);
    EXPECT_EQ(readFile(path), "");
    ASSERT_TRUE(f.writeSyncedAt(0, page.data(), page.size()));
    f.close();
    EXPECT_EQ(readFile(path), page);
}
