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
    EXPECT_EQ(reader.mapPages(), nullptr); // read-only openings read with calls
    auto seen = [&](uint64_t off) {
        std::string b(512, '?');
        EXPECT_TRUE(reader.readAt(off, b.data(), b.size()));
        return b;
    };

    const std::string b(512, 'b');
    ASSERT_TRUE(f.writePagesAt(512, b.data(), b.size()));
    EXPECT_EQ(seen(512), b);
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
