// Files made in a data folder that the office's group writes are writable by that group,
// whatever the umask of the account that made them; a folder the group may not write gets
// files with the mode the umask gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "frame/inifile.h"
#include "platform/table/table.h"
#include "tests/system/sandbox.h"

using namespace tp;
using tp::testing::TempDir;

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

struct UmaskFor {
    mode_t was;
    explicit UmaskFor(mode_t mask) : was(::umask(mask)) {}
    ~UmaskFor() { ::umask(was); }
};

TEST(SharedFiles, TheIniItsLockATableAndItsIndexTakeTheFoldersGroupRights) {
    struct Case {
        mode_t folder;
        mode_t umask;
        mode_t expected;
    };
    for (const Case c : {Case{02770, 022, 0664}, Case{0770, 077, 0660}, Case{0775, 002, 0664},
                         Case{0755, 022, 0644}, Case{02750, 022, 0644}, Case{0700, 077, 0600}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << "folder " << c.folder << " umask " << c.umask);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path.c_str(), c.folder), 0);
        const UmaskFor mask(c.umask);

        // The first start writes the company options, under the writers' lock file.
        INIFILE ini(dir.file("tallyport.ini"));
        ASSERT_TRUE(ini.createNew({{"SETUP", "COMPANY", "Acme"}}));
        ASSERT_TRUE(ini.SETSTRING("SETUP", std::string("COMPANY"), "Acme Two"));
        // A table and its index, as the sample writer and the re-index make them.
        const std::string table = dir.file("EMP.DBF");
        ASSERT_TRUE(table::Table::create(table, {{"NAME", 'C', 8, 0}}));
        {
            table::Table t;
            ASSERT_TRUE(t.open(table, {table::ShareMode::Exclusive, false}));
            ASSERT_TRUE(t.createOrders({{"NAME", "NAME", ""}})) << t.errorText();
        }
        for (const char* name : {"tallyport.ini", "tallyport.ini.lock", "EMP.DBF", "EMP.cdx"})
            EXPECT_EQ(modeOf(dir.file(name)), c.expected) << name;
    }
}

} // namespace
