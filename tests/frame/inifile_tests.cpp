/*
 * Tests the INI file reader and writer against real files in a temporary folder: each test binds
 * an INIFILE to one path, writes or reads through it, and checks either the file's bytes or the
 * values read back. Reads trim values and cut them at 1023 characters. They turn values into
 * numbers by their leading digits and into logic by a short list of words. Writes keep CRLF lines
 * and key order, and a null value or key removes an entry or a section. Reading never creates the
 * file; CREATE, createNew and the path setters are checked at their edge cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "frame/inifile.h"
#include "platform/runtime/text.h"
#include "tests/system/sandbox.h"

using namespace tp;
using tp::testing::readFile;
using tp::testing::TempDir;
using tp::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// Members are built in declaration order, so dir exists before path names a file in it and ini is
// bound to that path; no file exists at path when a test starts, as the missing-file test relies
// on.
class IniFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("tallyport.ini");
    INIFILE ini{path};
};

// CRLF lines with padded, blank and odd values, each key probing one rule of the readers in the
// next test.
const char* const kSetup = "[SETUP]\r\n"
                           "PADDED=   Yes   \r\n"
                           "BLANKS=     \r\n"
                           "EMPTY=\r\n"
                           "L1=yes\r\n"
                           "L2=On\r\n"
                           "L3=TRUE\r\n"
                           "L4=Y\r\n"
                           "L5=1\r\n"
                           "L6=T\r\n"
                           "L7=YES PLEASE\r\n"
                           "L8=false\r\n"
                           "N1=12\r\n"
                           "N2=  42  \r\n"
                           "N3=12abc\r\n"
                           "N4=abc\r\n"
                           "N5=-5\r\n"
                           "N6=007\r\n";

TEST_F(IniFile, ReadsTrimmedTextNumbersAndLogic) {
    writeFile(path, kSetup);
    struct Case {
        const char* section;
        const char* key;
        const char* text;
        int32_t number;
        bool logic;
    };
    // Numbers come from the leading digits after trimming, so N3 gives 12 and N6 gives 7, while N5
    // gives 0 because a minus sign is no digit. Logic is true only for yes, on or true in any
    // case, so Y, 1, T and YES PLEASE are false.
    const Case cases[] = {
        {"SETUP", "PADDED", "Yes", 0, true},   {"SETUP", "BLANKS", "", 0, false},
        {"SETUP", "EMPTY", "", 0, false},      {"SETUP", "MISSING", "", 0, false},
        {"NOSECTION", "PADDED", "", 0, false}, {"SETUP", "L1", "yes", 0, true},
        {"SETUP", "L2", "On", 0, true},        {"SETUP", "L3", "TRUE", 0, true},
        {"SETUP", "L4", "Y", 0, false},        {"SETUP", "L5", "1", 1, false},
        {"SETUP", "L6", "T", 0, false},        {"SETUP", "L7", "YES PLEASE", 0, false},
        {"SETUP", "L8", "false", 0, false},    {"SETUP", "N1", "12", 12, false},
        {"SETUP", "N2", "42", 42, false},      {"SETUP", "N3", "12abc", 12, false},
        {"SETUP", "N4", "abc", 0, false},      {"SETUP", "N5", "-5", 0, false},
        {"SETUP", "N6", "007", 7, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.GETSTRING(c.section, c.key), c.text) << c.key;
        // The upper-case read must equal upper() of the plain read, including the empty result for
        // missing keys and sections.
        EXPECT_EQ(ini.GETSTRINGUPPER(c.section, c.key), upper(c.text)) << c.key;
        EXPECT_EQ(ini.GETINT(c.section, c.key), c.number) << c.key;
        EXPECT_EQ(ini.GETLOGIC(c.section, c.key), c.logic) << c.key;
    }
}

TEST_F(IniFile, AMissingFileReadsAsEmpty) {
    EXPECT_EQ(ini.GETSTRING("SETUP", "CALENDAR"), "");
    EXPECT_EQ(ini.GETINT("SETUP", "CALENDAR"), 0);
    EXPECT_FALSE(ini.GETLOGIC("SETUP", "CALENDAR"));
    EXPECT_TRUE(ini.GETSECTION("SETUP").empty());
    // Reading alone must not create the file.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(IniFile, LongValuesAreCutToTheReadBuffer) {
    ASSERT_TRUE(ini.SETSTRING("SETUP", "LONG", std::string(1500, 'x')));
    // 1500 characters come back as the first 1023.
    EXPECT_EQ(ini.GETSTRING("SETUP", "LONG"), std::string(1023, 'x'));
    // The cut comes before the trim: a blank at the cut is trimmed off.
    ASSERT_TRUE(ini.SETSTRING("SETUP", "CUT", std::string(1022, 'x') + " yyy"));
    // The 1022 x's and the blank make the 1023 kept characters; trimming then drops the blank,
    // leaving 1022.
    EXPECT_EQ(ini.GETSTRING("SETUP", "CUT"), std::string(1022, 'x'));
    ASSERT_TRUE(ini.SETSTRING("SETUP", "FITS", std::string(1023, 'z')));
    EXPECT_EQ(ini.GETSTRING("SETUP", "FITS"), std::string(1023, 'z'));
    // The buffer counts characters: a two-byte letter is one, and no letter is cut in half.
    const auto repeated = [](const char* letter, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += letter;
        return s;
    };
    ASSERT_TRUE(ini.SETSTRING("SETUP", "UMLAUTS", repeated("\xc3\xbc", 1100)));
    EXPECT_EQ(ini.GETSTRING("SETUP", "UMLAUTS"), repeated("\xc3\xbc", 1023));
    ASSERT_TRUE(ini.SETSTRING("SETUP", "EUROS", "a" + repeated("\xe2\x82\xac", 1022) + "b"));
    // One a and 1022 euro signs make 1023 characters (3067 bytes), so the final b, the 1024th, is
    // cut.
    EXPECT_EQ(ini.GETSTRING("SETUP", "EUROS"), "a" + repeated("\xe2\x82\xac", 1022));
}

TEST_F(IniFile, WritesKeepKeysAsWrittenAndInOrder) {
    ASSERT_TRUE(ini.SETSTRING("SETUP", "HISTORY LOG", "Yes"));
    ASSERT_TRUE(ini.SETSTRING("SETUP", "CALENDAR", "Yes"));
    ASSERT_TRUE(ini.SETINT("SETUP", "COUNT", -12));
    ASSERT_TRUE(ini.SETLOGIC("SETUP", "ON", true));
    ASSERT_TRUE(ini.SETLOGIC("SETUP", "OFF", false));
    ASSERT_TRUE(ini.SETSTRING("OTHER", "A", "1"));
    // Keys keep their inner blank and case, sections follow first-write order, and SETLOGIC writes
    // TRUE or FALSE.
    EXPECT_EQ(readFile(path),
              "[SETUP]\r\nHISTORY LOG=Yes\r\nCALENDAR=Yes\r\nCOUNT=-12\r\nON=TRUE\r\nOFF=FALSE\r\n"
              "[OTHER]\r\nA=1\r\n");
    EXPECT_EQ(ini.GETINT("SETUP", "COUNT"), 0); // not a leading digit
    EXPECT_TRUE(ini.GETLOGIC("SETUP", "ON"));
    EXPECT_FALSE(ini.GETLOGIC("SETUP", "OFF"));

    ASSERT_TRUE(ini.DELETEENTRY("SETUP", "CALENDAR"));
    EXPECT_EQ(readFile(path), "[SETUP]\r\nHISTORY LOG=Yes\r\nCOUNT=-12\r\nON=TRUE\r\nOFF=FALSE\r\n"
                              "[OTHER]\r\nA=1\r\n");
    // A null value removes just that key, as DELETEENTRY does.
    ASSERT_TRUE(ini.SETSTRING("SETUP", std::string("COUNT"), std::nullopt));
    ASSERT_TRUE(ini.DELETESECTION("OTHER"));
    EXPECT_EQ(readFile(path), "[SETUP]\r\nHISTORY LOG=Yes\r\nON=TRUE\r\nOFF=FALSE\r\n");
    // A null key removes the whole section; with no section left the file reads back empty.
    ASSERT_TRUE(ini.SETSTRING("SETUP", std::nullopt, std::nullopt));
    EXPECT_EQ(readFile(path), "");
}

TEST_F(IniFile, RemovingAMissingKeyChangesNothing) {
    // On a file that does not exist yet: nothing is written for that key.
    EXPECT_TRUE(ini.SETSTRING("SETUP", std::string("COMPANY NAME"), std::nullopt));
    EXPECT_FALSE(fs::exists(path));

    const std::string text = "[SETUP]\nHISTORY LOG = Yes\n"; // LF lines, blanks: left exactly so
    writeFile(path, text);
    // Deleting a key or section that is not there returns true and leaves the bytes untouched, LF
    // endings and blanks around the equals sign included.
    EXPECT_TRUE(ini.DELETEENTRY("SETUP", "COMPANY NAME"));
    EXPECT_TRUE(ini.DELETEENTRY("NOSECTION", "HISTORY LOG"));
    EXPECT_TRUE(ini.DELETESECTION("NOSECTION"));
    EXPECT_EQ(readFile(path), text);
}

TEST_F(IniFile, NewFileWithTheStartUpDefaults) {
    // As start-up makes it: the defaults in order, then "COMPANY NAME" written with no value.
    ASSERT_TRUE(ini.createNew({{"SETUP", "HISTORY LOG", "Yes"},
                               {"SETUP", "CALENDAR", "Yes"},
                               {"SETUP", "RESOURCES", "Yes"},
                               {"SETUP", "AUTOCLOSE", "No"},
                               {"SETUP", "TIME SOURCE", "SERVER"}}));
    ASSERT_TRUE(ini.SETSTRING("SETUP", std::string("COMPANY NAME"), std::nullopt));
    EXPECT_EQ(readFile(path),
              "[SETUP]\r\nHISTORY LOG=Yes\r\nCALENDAR=Yes\r\nRESOURCES=Yes\r\nAUTOCLOSE=No\r\n"
              "TIME SOURCE=SERVER\r\n");
    const std::vector<std::pair<std::string, std::string>> expected = {{"HISTORY LOG", "Yes"},
                                                                       {"CALENDAR", "Yes"},
                                                                       {"RESOURCES", "Yes"},
                                                                       {"AUTOCLOSE", "No"},
                                                                       {"TIME SOURCE", "SERVER"}};
    // Section names match in any case, so lower-case setup finds SETUP, and the pairs come in file
    // order.
    EXPECT_EQ(ini.GETSECTION("setup"), expected);
    EXPECT_FALSE(ini.createNew({{"SETUP", "HISTORY LOG", "No"}})); // exists: left alone
    EXPECT_EQ(ini.GETSTRING("SETUP", "HISTORY LOG"), "Yes");
}

TEST_F(IniFile, SectionKeyNamesAreReadThroughABufferOf1024Bytes) {
    // 150 names of 7 characters: with their zeros 1200 bytes. The first 127 fit
    // whole (1016 bytes); the 128th is cut to 6 characters, a key that does not exist.
    std::string text = "[BIG]\r\n";
    for (int i = 0; i < 150; ++i) {
        char name[8];
        // KEY_ plus three digits is 7 characters; with the zero it exactly fills name for every i
        // up to 149.
        std::snprintf(name, sizeof name, "KEY_%03d", i);
        text += std::string(name) + "=" + std::to_string(i) + "\r\n";
    }
    writeFile(path, text);
    auto pairs = ini.GETSECTION("BIG");
    // The cut name still counts as an entry, so 128 pairs come back, the last one with an empty
    // value.
    ASSERT_EQ(pairs.size(), 128u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"KEY_000", "0"}));
    EXPECT_EQ(pairs[126], (std::pair<std::string, std::string>{"KEY_126", "126"}));
    EXPECT_EQ(pairs[127], (std::pair<std::string, std::string>{"KEY_12", ""}));
}

TEST_F(IniFile, CreateEmptiesTheFileButNeverForWin) {
    writeFile(path, "[SETUP]\r\nCALENDAR=Yes\r\n");
    EXPECT_TRUE(ini.CREATE());
    // CREATE on an existing file truncates it to zero bytes, so earlier keys then read as missing.
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(ini.GETSTRING("SETUP", "CALENDAR"), "");

    INIFILE fresh(dir.file("new.ini"));
    EXPECT_TRUE(fresh.CREATE());
    EXPECT_TRUE(fs::exists(dir.file("new.ini")));

    INIFILE nowhere(dir.file("no-such-folder/x.ini"));
    // CREATE fails when the folder does not exist; it makes no folders.
    EXPECT_FALSE(nowhere.CREATE());

    std::string before = fs::current_path();
    // Moving into the temporary folder makes the relative names below resolve there, where the
    // checks look for them.
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    // The name WIN is refused after trimming and in any case, and no file of that name appears.
    for (const char* name : {"WIN", " win ", "Win"}) {
        INIFILE win(name);
        EXPECT_FALSE(win.CREATE()) << name;
        EXPECT_FALSE(fs::exists(dir.file(trim(name)))) << name;
    }
    INIFILE bare("bare.ini"); // a name without a folder is in the current folder
    EXPECT_TRUE(bare.SETSTRING("S", std::string("K"), std::string("v")));
    // The old folder is restored before the last check, so later tests do not run inside the
    // temporary folder.
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_EQ(readFile(dir.file("bare.ini")), "[S]\r\nK=v\r\n");
}

TEST_F(IniFile, ThePathIsKeptAsGiven) {
    // The path is stored untrimmed, unlike the trimmed WIN check in CREATE; FILENAME with an
    // argument sets and returns the path, and INIT returns the object so that calls chain.
    INIFILE a(" some path ");
    EXPECT_EQ(a.FILENAME(), " some path ");
    EXPECT_EQ(a.SFILE, " some path ");
    EXPECT_EQ(a.FILENAME(path), path);
    EXPECT_EQ(a.INIT("other").FILENAME(), "other");
}

} // namespace
