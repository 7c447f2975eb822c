/*
 * Exercises the profile module at three levels: the ini text functions, the file functions, and
 * several processes sharing one file. The ini text functions find, list and rewrite section and
 * key entries in a string. The file functions read, write, create, empty and update a profile on
 * disk. The multi-process tests run a separate helper program alongside this process. The text
 * tests fix the parsing rules (names trimmed and matched without case, first '=' divides, comments
 * and keys before any header ignored) and the writing rules (CR LF output, order and untouched
 * lines kept). The file tests check that refused or failed writes leave the file byte for byte as
 * it was and that a lock file sits beside the profile.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/profile.h"
#include "sandbox.h"

using namespace tp::sys;
using tp::testing::readFile;
using tp::testing::runProcess;
using tp::testing::startProcess;
using tp::testing::TempDir;
using tp::testing::waitProcess;
using tp::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// Path of the helper program that the multi-process tests start; each call names one of its modes
// as the first argument.
const std::string kHelper = TP_SYSTEM_HELPER;

// ---------------------------------------------------------------------------
// Reading

const char* const kSample = "; written by hand\r\n"
                            "[SETUP]\r\n"
                            "HISTORY LOG =  Yes \r\n"
                            "CALENDAR=\r\n"
                            "BLANKS=    \r\n"
                            "no value here\r\n"
                            "EQ=a=b\r\n"
                            "\t TABBED\t=\tx\t\r\n"
                            "\r\n"
                            "[Other]\r\n"
                            "KEY=other\r\n"
                            "; COMMENTED=1\r\n";

// One lookup, where expected is nullopt when the key must not be found and an empty string when it
// is found with no value, so the two outcomes stay distinct.
struct FindCase {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

TEST(ProfileRead, FindsTrimmedValuesBySectionAndKey) {
    // The padded sample lines show the trimming: "HISTORY LOG =  Yes " gives key "HISTORY LOG" and
    // value "Yes". A line without '=' still counts as a key with an empty value.
    const FindCase cases[] = {
        {"SETUP", "HISTORY LOG", "Yes"}, // blanks around key and value
        {"setup", "history log", "Yes"}, // names match without case
        {" SETUP ", " HISTORY LOG ", "Yes"},
        {"SETUP", "HISTORYLOG", std::nullopt}, // the blank inside the key counts
        {"SETUP", "CALENDAR", ""},
        {"SETUP", "BLANKS", ""},
        {"SETUP", "no value here", ""},
        {"SETUP", "EQ", "a=b"}, // the first "=" divides
        {"SETUP", "TABBED", "x"},
        {"SETUP", "KEY", std::nullopt}, // belongs to another section
        {"OTHER", "KEY", "other"},
        {"Other", "COMMENTED", std::nullopt},
        {"Other", "; COMMENTED", std::nullopt},
        {"SETUP", "MISSING", std::nullopt},
        {"MISSING", "KEY", std::nullopt},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(ini::findValue(kSample, c.section, c.key), c.expected) << c.section << " / " << c.key;
}

// Each call varies one input form: LF-only lines, a leading byte order mark, a last line without
// its end, a key before any header (which belongs to no section), and empty text.
TEST(ProfileRead, AcceptsLfLinesByteOrderMarkAndNoFinalLineEnd) {
    EXPECT_EQ(ini::findValue("[A]\nK=lf\n", "A", "K"), "lf");
    EXPECT_EQ(ini::findValue("\xEF\xBB\xBF[A]\r\nK=bom\r\n", "A", "K"), "bom");
    EXPECT_EQ(ini::findValue("[A]\r\nK=last", "A", "K"), "last");
    EXPECT_EQ(ini::findValue("K=before any section\r\n[A]\r\n", "A", "K"), std::nullopt);
    EXPECT_EQ(ini::findValue("", "A", "K"), std::nullopt);
}

TEST(ProfileRead, KeyNamesInFileOrder) {
    // Keys come back in their written spelling, not the lookup's case, with the comment line and
    // the other section's key left out. A header followed directly by the next header gives an
    // empty list.
    EXPECT_EQ(ini::keyNames(kSample, "setup"), (std::vector<std::string>{"HISTORY LOG", "CALENDAR", "BLANKS",
                                                                         "no value here", "EQ", "TABBED"}));
    EXPECT_EQ(ini::keyNames(kSample, "Other"), (std::vector<std::string>{"KEY"}));
    EXPECT_TRUE(ini::keyNames(kSample, "MISSING").empty());
    EXPECT_TRUE(ini::keyNames("[EMPTY]\r\n[NEXT]\r\nA=1\r\n", "EMPTY").empty());
}

// ---------------------------------------------------------------------------
// Changing the text

const char* const kBase = "[SETUP]\r\n"
                          "HISTORY LOG=Yes\r\n"
                          "CALENDAR=Yes\r\n"
                          "RESOURCES=Yes\r\n"
                          "\r\n"
                          "[OTHER]\r\n"
                          "A=1\r\n";

// One rewrite: a nullopt key asks to delete the whole section, a nullopt value asks to delete the
// key, and a nullopt after means setValue reports no change instead of returning text.
struct SetCase {
    const char* name;
    std::string before;
    const char* section;
    std::optional<std::string> key;
    std::optional<std::string> value;
    std::optional<std::string> after; // nullopt: nothing changes
};

TEST(ProfileWrite, ChangesOnlyWhatIsAskedAndWritesCrLf) {
    // In "a value is one line" each CR and each LF of the value becomes one blank, so
    // "x\r\n[EVIL]" cannot start a new section. A key added to a section with no keys goes
    // directly under its header, ahead of the blank line.
    const SetCase cases[] = {
        {"replace keeps place and spelling", kBase, "setup", "calendar", "No",
         "[SETUP]\r\nHISTORY LOG=Yes\r\nCALENDAR=No\r\nRESOURCES=Yes\r\n\r\n[OTHER]\r\nA=1\r\n"},
        {"delete keeps the others in order", kBase, "SETUP", "CALENDAR", std::nullopt,
         "[SETUP]\r\nHISTORY LOG=Yes\r\nRESOURCES=Yes\r\n\r\n[OTHER]\r\nA=1\r\n"},
        {"delete a missing key", kBase, "SETUP", "COMPANY NAME", std::nullopt, std::nullopt},
        {"delete in a missing section", kBase, "NONE", "A", std::nullopt, std::nullopt},
        {"new key after the last key of its section", kBase, "SETUP", "COMPANY NAME", "Acme Ltd",
         "[SETUP]\r\nHISTORY LOG=Yes\r\nCALENDAR=Yes\r\nRESOURCES=Yes\r\nCOMPANY NAME=Acme Ltd\r\n\r\n"
         "[OTHER]\r\nA=1\r\n"},
        {"new section at the end", kBase, "NEW", "K", "v", std::string(kBase) + "[NEW]\r\nK=v\r\n"},
        {"delete a section", kBase, "Setup", std::nullopt, std::nullopt, "[OTHER]\r\nA=1\r\n"},
        {"delete a missing section", kBase, "NONE", std::nullopt, std::nullopt, std::nullopt},
        {"delete every copy of a section", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n[s]\r\nC=3\r\n", "S", std::nullopt,
         std::nullopt, "[T]\r\nB=2\r\n"},
        {"a new file", "", "SETUP", "HISTORY LOG", "Yes", "[SETUP]\r\nHISTORY LOG=Yes\r\n"},
        {"LF lines become CR LF", "[S]\nA=1\nB=2\n", "S", "B", "3", "[S]\r\nA=1\r\nB=3\r\n"},
        {"blanks around a key in the file go", "[S]\r\nA = 1\r\n", "S", "a", "2", "[S]\r\nA=2\r\n"},
        {"an empty value stays a key", "[S]\r\nA=1\r\n", "S", "A", "", "[S]\r\nA=\r\n"},
        {"comments stay", "; top\r\n[S]\r\n; about A\r\nA=1\r\nB=2\r\n", "S", "A", std::nullopt,
         "; top\r\n[S]\r\n; about A\r\nB=2\r\n"},
        {"byte order mark stays", "\xEF\xBB\xBF[S]\r\nA=1\r\n", "S", "A", "2", "\xEF\xBB\xBF[S]\r\nA=2\r\n"},
        {"a value is one line", "[S]\r\n", "S", "A", "x\r\n[EVIL]\r\nK=1", "[S]\r\nA=x  [EVIL]  K=1\r\n"},
        {"a key goes right after an empty section's header", "[S]\r\n\r\n[T]\r\n", "S", "A", "1",
         "[S]\r\nA=1\r\n\r\n[T]\r\n"},
    };
    for (const SetCase& c : cases) {
        // The optionals view strings owned by the case, which lives for the whole loop body, so
        // the views stay valid through the call.
        std::optional<std::string_view> key, value;
        if (c.key) key = *c.key;
        if (c.value) value = *c.value;
        EXPECT_EQ(ini::setValue(c.before, c.section, key, value), c.after) << c.name;
    }
}

TEST(ProfileWrite, NamesThatCannotStandInAnIniFile) {
    // A ']' inside a key and blanks around it are accepted. A key that is only blanks, holds '='
    // or a line break, or would read as a header or a comment line is refused.
    for (const char* k : {"HISTORY LOG", " padded ", "a.b", "K]"})
        EXPECT_TRUE(ini::validKey(k)) << k;
    for (const char* k : {"", "   ", "A=B", "[X]", ";X", "A\nB", "A\rB"})
        EXPECT_FALSE(ini::validKey(k)) << k;
    // A section name may be empty, but one holding ']' or a line break would break its header
    // line.
    for (const char* s : {"SETUP", "A B", ""})
        EXPECT_TRUE(ini::validSection(s)) << s;
    for (const char* s : {"A]B", "A\r", "A\nB"})
        EXPECT_FALSE(ini::validSection(s)) << s;
}

// ---------------------------------------------------------------------------
// Files

class ProfileFile : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so it must stay declared after dir.
    std::string ini = dir.file("tallyport.ini");

    // Collects the bare names of everything in the temporary folder, so a test can check that no
    // extra file was left there.
    std::set<std::string> folderEntries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(ProfileFile, WritesCreateTheFileAndKeepItsOrder) {
    ASSERT_TRUE(writeProfileString(ini, "SETUP", "HISTORY LOG", "Yes"));
    ASSERT_TRUE(writeProfileString(ini, "SETUP", "CALENDAR", "Yes"));
    ASSERT_TRUE(writeProfileString(ini, "SETUP", "COMPANY NAME", "  Acme Ltd  "));
    ASSERT_TRUE(writeProfileString(ini, "SETUP", "CALENDAR", std::nullopt));
    EXPECT_EQ(readFile(ini), "[SETUP]\r\nHISTORY LOG=Yes\r\nCOMPANY NAME=  Acme Ltd  \r\n");
    // The file keeps the blanks of the written value, but reading trims them, so the file holds "
    // Acme Ltd  " while the read returns "Acme Ltd".
    EXPECT_EQ(readProfileString(ini, "SETUP", "COMPANY NAME"), "Acme Ltd");
    EXPECT_EQ(readProfileKeys(ini, "SETUP"), (std::vector<std::string>{"HISTORY LOG", "COMPANY NAME"}));
    // Only the file and its lock file remain: no temporary file is left behind.
    EXPECT_EQ(folderEntries(), (std::set<std::string>{"tallyport.ini", "tallyport.ini.lock"}));
}

TEST_F(ProfileFile, RemovalsOnAMissingFileCreateNone) {
    // Deleting a key, or a whole section, of a file that does not exist counts as success and must
    // not create the file.
    EXPECT_TRUE(writeProfileString(ini, "SETUP", "COMPANY NAME", std::nullopt));
    EXPECT_TRUE(writeProfileString(ini, "SETUP", std::nullopt, std::nullopt));
    EXPECT_FALSE(fs::exists(ini));
    EXPECT_EQ(readProfileString(ini, "SETUP", "COMPANY NAME"), std::nullopt);
    EXPECT_TRUE(readProfileKeys(ini, "SETUP").empty());
}

TEST_F(ProfileFile, RefusedWritesLeaveTheFileAsItWas) {
    writeFile(ini, "[S]\r\nA=1\r\n");
    // The refusals are a bad key, a bad section, an empty path and a path in a missing folder;
    // none may touch the existing file.
    EXPECT_FALSE(writeProfileString(ini, "S", "A=B", "x"));
    EXPECT_FALSE(writeProfileString(ini, "S]", "A", "x"));
    EXPECT_FALSE(writeProfileString("", "S", "A", "x"));
    EXPECT_FALSE(writeProfileString(dir.file("no-such-folder/x.ini"), "S", "A", "x"));
    EXPECT_EQ(readFile(ini), "[S]\r\nA=1\r\n");

    // A write-protected file stays as it is, whoever writes.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(writeProfileString(ini, "S", "A", "2"));
    // Emptying is refused on the read-only file as well.
    EXPECT_FALSE(emptyProfile(ini));
    EXPECT_EQ(readFile(ini), "[S]\r\nA=1\r\n");
    EXPECT_EQ(readProfileString(ini, "S", "A"), "1"); // still readable
}

// A file that cannot be made says why: a folder the account may not write is a refused right
// (the lock file's make), not a lock file that is missing; a missing folder is missing. The
// check runs in a child without rights of its own where this test runs as root, whom no folder
// refuses.
TEST_F(ProfileFile, AFileThatCannotBeMadeNamesWhy) {
    const std::string closed = dir.file("closed");
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Search rights for group and others on the temporary folder let the child, once it runs under
    // another id, reach both paths and meet the intended error.
    fs::permissions(dir.path, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    const struct {
        std::string path;
        int error;
    } cases[] = {{closed + "/tallyport.ini", EACCES}, {dir.file("missing/tallyport.ini"), ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is dropped before the user, because after setuid to a non-root id the
            // group could no longer be changed. Exit 3 means the drop failed.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            const bool made = createProfile(c.path, {{"SETUP", "CALENDAR", "Yes"}});
            // _exit skips exit handlers, so the forked copy of the test framework does not run its
            // shutdown a second time. The child reports only through its exit status.
            const ProfileFailure f = lastProfileFailure();
            ::_exit(made ? 4 : f.step == ProfileFailure::Step::LockFile && f.error == c.error ? 0 : 5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "4: made; 5: another step or error number";
    }
}

TEST_F(ProfileFile, RewritingKeepsModeAndWritesThroughALink) {
    writeFile(ini, "[S]\r\nA=1\r\n");
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string link = dir.file("link.ini");
    fs::create_symlink(ini, link);

    // The write follows the link to its target. The link must remain a link rather than be
    // replaced by a regular file, and the target must keep its owner read-write, group read mode.
    ASSERT_TRUE(writeProfileString(link, "S", "A", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(ini), "[S]\r\nA=2\r\n");
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ProfileFile, EmptyingCutsAnExistingFileOrCreatesOne) {
    writeFile(ini, "[S]\r\nA=1\r\n");
    EXPECT_TRUE(emptyProfile(ini));
    EXPECT_TRUE(fs::exists(ini));
    // An existing file is cut to zero bytes, not removed.
    EXPECT_EQ(fs::file_size(ini), 0u);

    std::string fresh = dir.file("fresh.ini");
    // A missing file is created empty rather than refused.
    EXPECT_TRUE(emptyProfile(fresh));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
}

TEST_F(ProfileFile, CreatingWithEntriesHappensOnlyOnce) {
    const std::vector<ProfileEntry> defaults = {
        {"SETUP", "HISTORY LOG", "Yes"}, {"SETUP", "CALENDAR", "Yes"}, {"SETUP", "AUTOCLOSE", "No"}};
    ASSERT_TRUE(createProfile(ini, defaults));
    EXPECT_EQ(readFile(ini), "[SETUP]\r\nHISTORY LOG=Yes\r\nCALENDAR=Yes\r\nAUTOCLOSE=No\r\n");

    ASSERT_TRUE(writeProfileString(ini, "SETUP", "CALENDAR", "No"));
    EXPECT_FALSE(createProfile(ini, defaults)); // exists: left alone, not reset
    EXPECT_EQ(readProfileString(ini, "SETUP", "CALENDAR"), "No");

    // An invalid key makes createProfile fail before any file appears.
    EXPECT_FALSE(createProfile(dir.file("x.ini"), {{"SETUP", "A=B", "1"}}));
    EXPECT_FALSE(fs::exists(dir.file("x.ini")));
}

// A look and the writes decided on it: only the entries asked for change, a refusal or a name
// that cannot stand writes nothing, and nothing to write makes no file.
TEST_F(ProfileFile, AnUpdateWritesWhatItsDecisionReturnsOrNothing) {
    writeFile(ini, "[SETUP]\r\nCOMPANY NAME=Acme\r\nCALENDAR=Yes\r\n[Other]\r\nK=1\r\n");
    std::string seen;
    // Runs updateProfile with a decision that records the text it was shown in seen and returns
    // the given entries unchanged.
    const auto write = [&](std::optional<std::vector<ProfileEntry>> entries) {
        return updateProfile(ini, [&](std::string_view text) {
            seen = std::string(text);
            return entries;
        });
    };
    EXPECT_EQ(write(std::vector<ProfileEntry>{{"SETUP", "CALENDAR", "NO"}, {"SETUP", "RESOURCES", "NO"}}),
              ProfileUpdate::Written);
    // The decision sees the file's current text. CALENDAR is then replaced in place and RESOURCES
    // added after the last SETUP key, ahead of [Other].
    EXPECT_EQ(seen, "[SETUP]\r\nCOMPANY NAME=Acme\r\nCALENDAR=Yes\r\n[Other]\r\nK=1\r\n");
    const std::string written =
        "[SETUP]\r\nCOMPANY NAME=Acme\r\nCALENDAR=NO\r\nRESOURCES=NO\r\n[Other]\r\nK=1\r\n";
    EXPECT_EQ(readFile(ini), written);

    // Declining writes nothing. A list with one invalid key fails as a whole, so its valid
    // CALENDAR change is not written either.
    EXPECT_EQ(write(std::nullopt), ProfileUpdate::Declined);
    EXPECT_EQ(write(std::vector<ProfileEntry>{{"SETUP", "CALENDAR", "YES"}, {"SETUP", "A=B", "1"}}),
              ProfileUpdate::Failed);
    EXPECT_EQ(readFile(ini), written) << "part of a refused update was written";

    const std::string fresh = dir.file("fresh.ini");
    // On a missing file the decision is shown empty text. An empty list then counts as Written yet
    // makes no file.
    EXPECT_EQ(updateProfile(fresh,
                            [](std::string_view text) {
                                EXPECT_TRUE(text.empty());
                                return std::optional<std::vector<ProfileEntry>>(std::vector<ProfileEntry>{});
                            }),
              ProfileUpdate::Written);
    EXPECT_FALSE(fs::exists(fresh));
    // A path in a missing folder fails even though the decision asks for a write.
    EXPECT_EQ(
        updateProfile(
            dir.file("no-such-folder/x.ini"),
            [](std::string_view) {
                return std::optional<std::vector<ProfileEntry>>(std::vector<ProfileEntry>{{"S", "A", "1"}});
            }),
        ProfileUpdate::Failed);
}

// ---------------------------------------------------------------------------
// Several processes on one file

// Each process reads a number and writes it back one higher: no step is lost, so no process
// wrote over a value that another stored after its look.
TEST_F(ProfileFile, NoWriteFallsBetweenAnUpdatesLookAndItsWrite) {
    // Three helpers each count up n times, so with no lost update the final value is 3 × 40 = 120.
    const int n = 40;
    std::vector<pid_t> pids;
    for (int i = 0; i < 3; ++i)
        pids.push_back(startProcess({kHelper, "ini-count", ini, std::to_string(n)}));
    for (pid_t p : pids)
        EXPECT_EQ(waitProcess(p), 0);
    EXPECT_EQ(readProfileString(ini, "S", "N"), std::to_string(3 * n));
}

TEST_F(ProfileFile, AValueWrittenByOneProcessIsReadByAFreshOne) {
    ASSERT_TRUE(writeProfileString(ini, "SETUP", "COMPANY NAME", "Acme Ltd"));
    auto r = runProcess({kHelper, "ini-read", ini, "SETUP", "COMPANY NAME"}, dir.path);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "Acme Ltd");

    // The helper is given the key prefix "KEY " and the count 2. The reads below expect "KEY 2"
    // stored as "v2", with the value set earlier still there.
    ASSERT_EQ(runProcess({kHelper, "ini-write", ini, "SETUP", "KEY ", "2"}, dir.path).exitCode, 0);
    EXPECT_EQ(readProfileString(ini, "SETUP", "KEY 2"), "v2");
    EXPECT_EQ(readProfileString(ini, "SETUP", "COMPANY NAME"), "Acme Ltd");
}

TEST_F(ProfileFile, TwoProcessesWritingDifferentKeysAtOnceBothLand) {
    const int n = 60;
    pid_t a = startProcess({kHelper, "ini-write", ini, "SETUP", "A", std::to_string(n)});
    pid_t b = startProcess({kHelper, "ini-write", ini, "SETUP", "B", std::to_string(n)});
    ASSERT_EQ(waitProcess(a), 0);
    ASSERT_EQ(waitProcess(b), 0);
    // Each helper adds n keys named by its letter and a number, valued "v" plus that number. All 2
    // × 60 = 120 must be present, so neither process's rewrite dropped keys the other had just
    // stored.
    EXPECT_EQ(readProfileKeys(ini, "SETUP").size(), 2u * n);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(readProfileString(ini, "SETUP", "A" + std::to_string(i)), "v" + std::to_string(i));
        EXPECT_EQ(readProfileString(ini, "SETUP", "B" + std::to_string(i)), "v" + std::to_string(i));
    }
}

TEST_F(ProfileFile, ReadersSeeTheOldFileOrTheNewNeverHalf) {
    // The file is filled first, with a 600-character value and a LAST key, before the writer
    // helper starts changing it.
    ASSERT_TRUE(writeProfileString(ini, "S", "BIG", std::string(600, 'A')));
    ASSERT_TRUE(writeProfileString(ini, "S", "LAST", "1"));
    pid_t writer = startProcess({kHelper, "ini-flip", ini, "300"});
    auto reader = runProcess({kHelper, "ini-watch", ini, "3000"}, dir.path);
    EXPECT_EQ(waitProcess(writer), 0);
    // The verdict is the helpers' exit status; the reader's output is printed when it does not
    // exit with 0.
    EXPECT_EQ(reader.exitCode, 0) << reader.output;
}

TEST_F(ProfileFile, OfManyProcessesCreatingTheFileExactlyOneDoes) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 6; ++i)
        pids.push_back(startProcess({kHelper, "ini-create", ini}));
    int created = 0;
    for (pid_t p : pids) {
        int rc = waitProcess(p);
        // Every helper must end with 0 or 3, and exactly one with 0. The content must be that
        // single creator's entries, not a mix or a duplicate.
        EXPECT_TRUE(rc == 0 || rc == 3) << rc;
        created += rc == 0;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(readFile(ini), "[SETUP]\r\nHISTORY LOG=Yes\r\nCALENDAR=Yes\r\n");
}

} // namespace
