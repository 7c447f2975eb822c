/*
 * Tests SERVERDATETIME, which takes a four-digit id and a folder and reports a date and an HH:MM
 * time. When it can make a file in the folder, it reports the date the file system stamps on that
 * file and sets fromServer, leaving no file behind. When the folder cannot be written, it takes
 * the workstation clock, which StartSandbox pins. Other tests plant files and links, pass bad ids
 * and run two processes at once. The XML class is tested as well: writing one record with
 * upper-case tags and reading tags back from a loaded file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/serverclock.h"
#include "tests/frame/startsandbox.h"
#include "tests/support/scriptedboxes.h"

using namespace tp;
using tp::test::StartSandbox;

namespace {

// The sandbox's test clock: 2026-03-14 13:05:07.
Date testDate() {
    // Must match the clock StartSandbox pins; the fallback tests compare against it.
    return Date::fromYmd(2026, 3, 14);
}

// File names only, in directory order, which is not sorted.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    return out;
}

// True only for five characters, two digits, a colon, two digits, with hour below 24 and minute
// below 60.
bool isHHMM(const std::string& t) {
    return t.size() == 5 && std::isdigit((unsigned char)t[0]) && std::isdigit((unsigned char)t[1]) &&
           t[2] == ':' && std::isdigit((unsigned char)t[3]) && std::isdigit((unsigned char)t[4]) &&
           std::stoi(t.substr(0, 2)) < 24 && std::stoi(t.substr(3, 2)) < 60;
}

// The date the file system stamps on a new file in the folder now.
Date stampDate(const std::string& folder) {
    // The reference file is removed again, so the emptiness checks on the folder still hold.
    std::string path = folder + "/stamp-reference";
    test::writeWholeFile(path, "x");
    struct stat st {};
    ::stat(path.c_str(), &st);
    std::filesystem::remove(path);
    struct tm local {};
    ::localtime_r(&st.st_mtime, &local);
    return Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

} // namespace

TEST(ServerClockTest, ProbeReadsTheFileStampAndLeavesNoFile) {
    StartSandbox box;
    const std::string folder = box.folder("data");
    // Stamps taken before and after the probe bracket it, so its date matches one of them even if
    // midnight passes in between.
    const Date before = stampDate(folder);

    SERVERDATETIME probe("1001", folder + "/");

    const Date after = stampDate(folder);
    EXPECT_TRUE(probe.fromServer());
    EXPECT_NE(probe.GETDATE(), testDate()); // not the workstation's (test) clock
    EXPECT_TRUE(probe.GETDATE() == before || probe.GETDATE() == after);
    EXPECT_TRUE(isHHMM(probe.GETTIME())) << probe.GETTIME();
    // The probe removes its own file.
    EXPECT_TRUE(entries(folder).empty());
}

TEST(ServerClockTest, UnwritableFolderGivesTheWorkstationClock) {
    StartSandbox box;
    tp::test::ScriptedMessageBoxes boxes;
    const std::string readOnly = box.folder("read-only");
    ::chmod(readOnly.c_str(), 0555);
    // The read-only case is added only when access() reports the folder unwritable.
    const bool canWrite = ::access(readOnly.c_str(), W_OK) == 0; // the superuser writes anyway
    const std::string plainFile = box.root + "/plain-file";
    test::writeWholeFile(plainFile, "not a folder");

    // A missing folder, and a path that runs through a regular file, can never be written.
    std::vector<std::string> folders = {box.root + "/missing/", plainFile + "/"};
    if (!canWrite) folders.push_back(readOnly + "/");
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        SERVERDATETIME probe("1001", folder);
        EXPECT_FALSE(probe.fromServer());
        EXPECT_EQ(probe.GETDATE(), testDate());
        // The pinned time without its seconds.
        EXPECT_EQ(probe.GETTIME(), "13:05");
    }
    EXPECT_TRUE(entries(readOnly).empty());
    EXPECT_EQ(boxes.count(), 0u); // nothing is reported
}

TEST(ServerClockTest, PlantedFilesAndLinksAreNeitherWrittenNorErased) {
    StartSandbox box;
    const std::string folder = box.folder("data");
    const std::string target = box.root + "/victim";
    test::writeWholeFile(target, "keep me");
    // A link named like probe 1001's file points outside the folder, and probe 1002's name is
    // already taken by a plain file.
    std::filesystem::create_symlink(target, folder + "/1001.XML");
    test::writeWholeFile(folder + "/1002.XML", "another probe's file");

    SERVERDATETIME a("1001", folder + "/");
    SERVERDATETIME b("1002", folder + "/");

    EXPECT_TRUE(a.fromServer());
    EXPECT_TRUE(b.fromServer());
    EXPECT_EQ(test::fileBytes(target), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/1001.XML"));
    EXPECT_EQ(test::fileBytes(folder + "/1002.XML"), "another probe's file");
    // Only the two planted entries remain.
    EXPECT_EQ(entries(folder).size(), 2u);
}

TEST(ServerClockTest, IdsThatAreNotFourDigitsNeverReachThePath) {
    StartSandbox box;
    const std::string folder = box.folder("data");
    // Were these put into the path, the file would land in a missing folder or above the
    // data folder, and the probe would fall back to the workstation's clock.
    for (const char* id : {"sub/1001", "../1001", "10", "ABCD", ""}) {
        SCOPED_TRACE(id);
        SERVERDATETIME probe(id, folder + "/");
        EXPECT_TRUE(probe.fromServer());
    }
    EXPECT_TRUE(entries(folder).empty());
    std::vector<std::string> top = entries(box.root);
    std::sort(top.begin(), top.end());
    // Only the sandbox's config folder and this data folder exist, so nothing was written above
    // the data folder.
    EXPECT_EQ(top, (std::vector<std::string>{"config", "data"}));
}

TEST(ServerClockTest, TwoProcessesProbingAtOnceBothSucceed) {
    StartSandbox box;
    const std::string folder = box.folder("data") + "/";
    auto child = [&]() -> pid_t {
        // The child leaves with _exit, so it skips destructors and atexit handlers, such as
        // StartSandbox's, which would remove the folder the parent still uses.
        pid_t pid = ::fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < 100; ++i) {
                SERVERDATETIME probe("1001", folder);
                if (!probe.fromServer()) ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        return pid;
    };
    pid_t first = child();
    pid_t second = child();
    // fork returns -1 on failure, which these checks catch.
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // After both processes finish, their two hundred probes have left nothing in the folder.
    EXPECT_TRUE(entries(folder).empty());
}

TEST(XmlFileTest, WritesOneRecordAndReadsTagsBack) {
    StartSandbox box;
    const std::string path = box.root + "/record.XML";
    XML writer;
    writer.CREATEFILE(path).STARTXMLWRITE();
    // Tag names are written upper case and values trimmed, a date is written as MM/DD/YY, and
    // nullopt gives an empty element; each line ends in CRLF inside <record>.
    writer.WRITETAG("name_id", std::optional<std::string_view>("  1001 "))
        .WRITETAG("STATUS_DATE", Date::fromYmd(2026, 1, 15))
        .WRITETAG("EMPTY", std::nullopt)
        .ENDXMLWRITE()
        .CLOSEFILE();
    EXPECT_EQ(test::fileBytes(path), "<?xml version=\"1.0\"?>\r\n"
                                     "<record>\r\n"
                                     "<NAME_ID>1001</NAME_ID>\r\n"
                                     "<STATUS_DATE>01/15/26</STATUS_DATE>\r\n"
                                     "<EMPTY></EMPTY>\r\n"
                                     "</record>\r\n");

    XML reader;
    reader.LOADFILE(path);
    // GETTAG upper-cases the name asked for and returns the trimmed text of the first complete
    // element; an empty or missing element gives a single blank.
    EXPECT_EQ(reader.GETTAG("name_id"), "1001");
    EXPECT_EQ(reader.GETTAG("EMPTY"), " ");
    EXPECT_EQ(reader.GETTAG("MISSING"), " ");

    struct Case {
        const char* contents;
        const char* tag;
        const char* value;
    };
    // A lower-case tag in the file is not found, an unclosed or reversed pair gives a blank, and
    // of two matches the first wins.
    for (const Case& c : std::vector<Case>{{"<A> x </A>", "a", "x"},
                                           {"<A>x", "A", " "},
                                           {"</A><A>x", "A", " "},
                                           {"<a>x</a>", "A", " "},
                                           {"<B>1</B><B>2</B>", "B", "1"}}) {
        SCOPED_TRACE(c.contents);
        test::writeWholeFile(path, c.contents);
        reader.LOADFILE(path);
        EXPECT_EQ(reader.GETTAG(c.tag), c.value);
    }
    reader.LOADFILE(box.root + "/missing.XML");
    // Loading a missing file leaves FILECONTENTS empty rather than keeping the previous contents.
    EXPECT_EQ(reader.FILECONTENTS, "");
}

TEST(XmlFileTest, CreateWithoutNameUsesTheSecondsSinceMidnight) {
    StartSandbox box;
    std::filesystem::current_path(box.folder("cwd"));
    XML writer;
    writer.CREATEFILE().CLOSEFILE();
    // 13 × 3600 + 5 × 60 + 7 = 47107.
    EXPECT_EQ(writer.FILENAME, "47107.XML"); // 13:05:07 on the test clock
    EXPECT_TRUE(std::filesystem::exists(box.root + "/cwd/47107.XML"));
}
