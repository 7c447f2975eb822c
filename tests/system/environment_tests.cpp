/*
 * Checks the environment helpers against state the test sets itself. Variable lookup must keep an
 * empty variable apart from an unset one. The program and current folders are compared as
 * canonical paths. A file's modification time must come back as local time under several TZ
 * settings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/environment.h"
#include "sandbox.h"

using namespace tp;
using tp::testing::TempDir;
using tp::testing::writeFile;
namespace fs = std::filesystem;

namespace {

TEST(Environment, VariablesReadAsTheirTextOrEmpty) {
    ::setenv("TP_TEST_SET", " a b ", 1);
    ::setenv("TP_TEST_EMPTY", "", 1);
    ::unsetenv("TP_TEST_UNSET");
    EXPECT_EQ(sys::environmentVariable("TP_TEST_SET"), " a b ");
    EXPECT_EQ(sys::environmentVariable("TP_TEST_EMPTY"), "");
    // An unset variable reads the same as an empty one, so only hasEnvironmentVariable tells them
    // apart.
    EXPECT_EQ(sys::environmentVariable("TP_TEST_UNSET"), "");
    EXPECT_TRUE(sys::hasEnvironmentVariable("TP_TEST_EMPTY"));
    EXPECT_FALSE(sys::hasEnvironmentVariable("TP_TEST_UNSET"));
}

TEST(Environment, ProgramFolderIsWhereTheProgramLies) {
    EXPECT_EQ(fs::canonical(sys::programFolder()), fs::canonical(TP_TEST_PROGRAM_DIR));
}

TEST(Environment, CurrentFolderFollowsAChangeOfFolder) {
    TempDir dir;
    std::string before = sys::currentFolder();
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    std::string inside = sys::currentFolder();
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(sys::currentFolder(), "/");
    ASSERT_EQ(::chdir(before.c_str()), 0);
    // The temporary path may pass through a symbolic link, so it is made canonical, while
    // currentFolder must already return the resolved form.
    EXPECT_EQ(fs::path(inside), fs::canonical(dir.path));
}

TEST(Environment, FileEntryTimeIsTheModificationTimeInLocalTime) {
    TempDir dir;
    std::string file = dir.file("probe");
    writeFile(file, "x");
    struct timespec times[2] = {{1797219015, 0}, {1797219015, 0}}; // 2026-12-14 03:30:15 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    struct Case {
        const char* tz;
        Date date;
        int hour, minute, second;
    };
    // EST5 is five hours behind UTC, so 3:30:15 turns into 22:30:15 on the previous day. JST-9 is
    // nine hours ahead, giving 12:30:15.
    const Case cases[] = {
        {"UTC0", Date::fromYmd(2026, 12, 14), 3, 30, 15},
        {"EST5", Date::fromYmd(2026, 12, 13), 22, 30, 15}, // the day before
        {"JST-9", Date::fromYmd(2026, 12, 14), 12, 30, 15},
    };
    // TZ is saved with its presence, so an unset TZ is put back as unset rather than as an empty
    // TZ, which is a different setting.
    std::string oldTz = sys::environmentVariable("TZ");
    bool hadTz = sys::hasEnvironmentVariable("TZ");
    for (const Case& c : cases) {
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        // tzset has already run after the setenv, so the local time computed here follows the zone
        // just set.
        std::optional<DateTime> t = sys::fileEntryTime(file);
        ASSERT_TRUE(t) << c.tz;
        EXPECT_EQ(t->date, c.date) << c.tz;
        EXPECT_EQ(t->hour, c.hour) << c.tz;
        EXPECT_EQ(t->minute, c.minute) << c.tz;
        EXPECT_EQ(t->second, c.second) << c.tz;
    }
    if (hadTz)
        ::setenv("TZ", oldTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    // A file that does not exist yields no time at all rather than a default one.
    EXPECT_FALSE(sys::fileEntryTime(dir.file("missing")));
}

} // namespace
