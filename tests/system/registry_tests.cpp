/*
 * Tests the registry-like settings store: typed text and number values under backslash-separated
 * keys, names matched without case, and key creation, listing and deletion. Each test also checks
 * the error code its calls return. Every test works inside the SettingsSandbox member, and some
 * start the helper program to show that values cross processes and are read afresh each time. Two
 * tests make saving impossible, one by putting a file where the settings folder would go and one
 * by sealing the folder. Both then check that nothing of the failed change shows in memory, in the
 * file or in another process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/registry.h"
#include "sandbox.h"

using namespace tp::sys;
using tp::testing::readFile;
using tp::testing::runProcess;
using tp::testing::SettingsSandbox;
using tp::testing::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string kHelper = TP_SYSTEM_HELPER;
// Short name for the root most tests use; LocalMachine appears only to show that roots are kept
// apart.
constexpr auto HKCU = RegistryRoot::CurrentUser;
const char* const kKey = "SOFTWARE\\TALLYPORT";

class Registry : public ::testing::Test {
protected:
    SettingsSandbox sandbox;

    // Lists a key's subkeys and checks the returned code in the same step. A test that expects a
    // failure passes that code and ignores the empty result.
    std::vector<std::string> subkeys(std::string_view key, int32_t expectedError = regerr::Success) {
        std::vector<std::string> names;
        EXPECT_EQ(listRegistrySubkeys(HKCU, key, names), expectedError) << key;
        return names;
    }
};

TEST_F(Registry, TextAndNumberValuesKeepTheirTypes) {
    ASSERT_EQ(writeRegistryText(HKCU, kKey, "TEXT 12", "12"), regerr::Success);
    ASSERT_EQ(writeRegistryNumber(HKCU, kKey, "NUMBER 12", 12), regerr::Success);
    ASSERT_EQ(writeRegistryNumber(HKCU, kKey, "NEGATIVE", -5), regerr::Success);
    // An empty text is still a Text value, not a missing one.
    ASSERT_EQ(writeRegistryText(HKCU, kKey, "EMPTY", ""), regerr::Success);

    RegistryValue t = readRegistryValue(HKCU, kKey, "TEXT 12");
    EXPECT_EQ(t.error, regerr::Success);
    EXPECT_EQ(t.type, RegistryType::Text);
    EXPECT_EQ(t.text, "12");
    RegistryValue n = readRegistryValue(HKCU, kKey, "NUMBER 12");
    EXPECT_EQ(n.type, RegistryType::Number);
    EXPECT_EQ(n.number, 12);
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "NEGATIVE").number, -5);
    RegistryValue e = readRegistryValue(HKCU, kKey, "EMPTY");
    EXPECT_EQ(e.type, RegistryType::Text);
    EXPECT_EQ(e.text, "");

    // Overwriting changes the type with the value.
    ASSERT_EQ(writeRegistryNumber(HKCU, kKey, "TEXT 12", 7), regerr::Success);
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "TEXT 12").type, RegistryType::Number);
}

TEST_F(Registry, TextRoundTripsWhateverItLooksLike) {
    // These texts look like type prefixes, quoting, separators or line breaks of a settings file.
    // Each must come back unchanged and typed as Text, so the store must not interpret any of
    // them.
    const char* const texts[] = {"dword:5", "sz:",         "expand:x",   "@Variant(1)",
                                 "a, b, c", "  leading",   "trailing  ", "quote \" and ; semicolon",
                                 "ünïcödé", "back\\slash", "=",          "two\nlines"};
    int i = 0;
    for (const char* text : texts) {
        std::string name = "V" + std::to_string(i++);
        ASSERT_EQ(writeRegistryText(HKCU, kKey, name, text), regerr::Success) << text;
        RegistryValue v = readRegistryValue(HKCU, kKey, name);
        EXPECT_EQ(v.type, RegistryType::Text) << text;
        EXPECT_EQ(v.text, text);
    }
}

TEST_F(Registry, MissingKeysAndValuesReadAsNotFoundAndReadsCreateNothing) {
    RegistryValue v = readRegistryValue(HKCU, kKey, "TIME_FORMAT");
    EXPECT_EQ(v.error, regerr::FileNotFound);
    EXPECT_EQ(v.type, RegistryType::None);
    subkeys(kKey, regerr::FileNotFound);
    EXPECT_EQ(deleteRegistryValue(HKCU, kKey, "TIME_FORMAT"), regerr::FileNotFound);
    EXPECT_EQ(deleteRegistryKey(HKCU, kKey), regerr::FileNotFound);
    // None of the failed reads, lists or deletes above may leave the settings file or the user
    // folder behind.
    EXPECT_FALSE(fs::exists(sandbox.currentUserFile()));
    EXPECT_FALSE(fs::exists(sandbox.user));

    ASSERT_EQ(writeRegistryText(HKCU, kKey, "OTHER", "x"), regerr::Success);
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "TIME_FORMAT").error, regerr::FileNotFound);
    // Once the file exists, a missing value and a missing key still read as FileNotFound.
    EXPECT_EQ(readRegistryValue(HKCU, "SOFTWARE\\ELSEWHERE", "OTHER").error, regerr::FileNotFound);
}

TEST_F(Registry, NamesMatchWithoutCase) {
    ASSERT_EQ(writeRegistryText(HKCU, kKey, "TIME_FORMAT", "AMPM"), regerr::Success);
    EXPECT_EQ(readRegistryValue(HKCU, "software\\Tallyport", "time_format").text, "AMPM");
    ASSERT_EQ(writeRegistryText(HKCU, "Software\\tallyport", "Time_Format", "24HOUR"), regerr::Success);
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "TIME_FORMAT").text, "24HOUR");
    // Listing returns the spelling first written, not the one of the later write. The empty key
    // lists the top level.
    EXPECT_EQ(subkeys(""), (std::vector<std::string>{"SOFTWARE"}));
    EXPECT_EQ(subkeys("SOFTWARE"), (std::vector<std::string>{"TALLYPORT"}));
}

TEST_F(Registry, KeysAreCreatedListedAndDeleted) {
    ASSERT_EQ(createRegistryKey(HKCU, "A\\B\\C"), regerr::Success);
    ASSERT_EQ(createRegistryKey(HKCU, "A\\beta"), regerr::Success);
    ASSERT_EQ(createRegistryKey(HKCU, "A\\Alpha"), regerr::Success);
    // Subkeys come back sorted without regard to case: Alpha, B, beta.
    EXPECT_EQ(subkeys("A"), (std::vector<std::string>{"Alpha", "B", "beta"}));
    EXPECT_EQ(subkeys("A\\B\\C"), std::vector<std::string>{}); // exists, though empty

    EXPECT_EQ(deleteRegistryKey(HKCU, "A\\B"), regerr::AccessDenied); // has a subkey
    EXPECT_EQ(deleteRegistryKey(HKCU, "A\\B\\C"), regerr::Success);
    EXPECT_EQ(subkeys("A\\B"), std::vector<std::string>{}); // B stays, now empty
    subkeys("A\\B\\C", regerr::FileNotFound);

    // A value named like the store's own bookkeeping is an ordinary value.
    ASSERT_EQ(writeRegistryText(HKCU, "A\\B", ".key", "mine"), regerr::Success);
    // The empty value name is an ordinary name too, separate from ".key".
    ASSERT_EQ(writeRegistryText(HKCU, "A\\B", "", "default"), regerr::Success);
    EXPECT_EQ(readRegistryValue(HKCU, "A\\B", ".key").text, "mine");
    EXPECT_EQ(readRegistryValue(HKCU, "A\\B", "").text, "default");
    // Deleting by ".KEY" shows that value names match without case here as well.
    EXPECT_EQ(deleteRegistryValue(HKCU, "A\\B", ".KEY"), regerr::Success);
    EXPECT_EQ(deleteRegistryValue(HKCU, "A\\B", ""), regerr::Success);
    EXPECT_EQ(readRegistryValue(HKCU, "A\\B", ".key").error, regerr::FileNotFound);
    EXPECT_EQ(subkeys("A\\B"), std::vector<std::string>{}); // the key outlives its values
}

TEST_F(Registry, MalformedNamesAreRefused) {
    // Empty parts from a doubled or leading backslash, and forward slashes in key or value names,
    // are refused. So is a backslash inside a value name.
    EXPECT_EQ(writeRegistryText(HKCU, "A\\\\B", "V", "x"), regerr::InvalidParameter);
    EXPECT_EQ(writeRegistryText(HKCU, "\\A", "V", "x"), regerr::InvalidParameter);
    EXPECT_EQ(writeRegistryText(HKCU, "A/B", "V", "x"), regerr::InvalidParameter);
    EXPECT_EQ(writeRegistryText(HKCU, "A", "V/W", "x"), regerr::InvalidParameter);
    EXPECT_EQ(readRegistryValue(HKCU, "A", "V\\W").error, regerr::InvalidParameter);
    EXPECT_EQ(deleteRegistryKey(HKCU, ""), regerr::InvalidParameter);
    // None of the refused calls may create the settings file.
    EXPECT_FALSE(fs::exists(sandbox.currentUserFile()));
}

TEST_F(Registry, EachRootIsSeparate) {
    ASSERT_EQ(writeRegistryText(RegistryRoot::LocalMachine, kKey, "TIME_FORMAT", "24HOUR"), regerr::Success);
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "TIME_FORMAT").error, regerr::FileNotFound);
    EXPECT_EQ(readRegistryValue(RegistryRoot::LocalMachine, kKey, "TIME_FORMAT").text, "24HOUR");
}

TEST_F(Registry, AHandEditedValueWithoutTypeIsText) {
    fs::create_directories(fs::path(sandbox.currentUserFile()).parent_path());
    // A line written by hand with no type marking on its value must read as Text with its text as
    // written.
    writeFile(sandbox.currentUserFile(), "[SOFTWARE]\nTALLYPORT\\STARTUP=2\n");
    RegistryValue v = readRegistryValue(HKCU, kKey, "STARTUP");
    EXPECT_EQ(v.type, RegistryType::Text);
    EXPECT_EQ(v.text, "2");
}

TEST_F(Registry, AWriteThatCannotBeSavedLeavesNothingBehind) {
    // The settings folder cannot be made: its parent is a file.
    writeFile(sandbox.file("blocker"), "");
    // User-scope native settings are pointed below the plain file just made, so their folder can
    // never be created.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(sandbox.file("blocker/config")));
    EXPECT_EQ(writeRegistryText(HKCU, kKey, "TIME_FORMAT", "AMPM"), regerr::AccessDenied);
    EXPECT_EQ(createRegistryKey(HKCU, kKey), regerr::AccessDenied);
    // After the refused write and create, nothing reads back, so the change was not kept in memory
    // either.
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "TIME_FORMAT").error, regerr::FileNotFound);
    subkeys("", regerr::Success);
    EXPECT_TRUE(subkeys("").empty());
}

// A folder in which no file can be made or replaced, while the files already in
// it can still be opened for writing: the state in which a save gets past every
// check and fails only at the end.
class SealedFolder {
public:
    // Seals the folder on construction and records whether that worked, so a test can skip where
    // sealing is not possible.
    explicit SealedFolder(std::string path) : path_(std::move(path)) {
        if (::geteuid() == 0) // permissions do not stop root; the immutable flag does
            sealed_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
        else
            sealed_ = ::chmod(path_.c_str(), 0500) == 0;
    }
    // Lifts the seal only if it was applied.
    ~SealedFolder() {
        if (!sealed_) return;
        if (::geteuid() == 0)
            (void)std::system(("chattr -i '" + path_ + "'").c_str());
        else
            ::chmod(path_.c_str(), 0700);
    }
    bool sealed() const { return sealed_; }

private:
    std::string path_;
    bool sealed_ = false;
};

TEST_F(Registry, AWriteThatFailsAtSavingKeepsTheValueBefore) {
    ASSERT_EQ(writeRegistryText(HKCU, kKey, "TIME_FORMAT", "AMPM"), regerr::Success);
    ASSERT_EQ(createRegistryKey(HKCU, "SOFTWARE\\OLD"), regerr::Success);
    {
        // The seal lives in this block, so its destructor reopens the folder before the writes
        // that follow the block.
        SealedFolder seal(fs::path(sandbox.currentUserFile()).parent_path().string());
        if (!seal.sealed()) GTEST_SKIP() << "cannot seal a folder here";
        // Every kind of change must fail at saving: replacing, adding, creating nested keys, and
        // deleting a value or a key.
        EXPECT_EQ(writeRegistryText(HKCU, kKey, "TIME_FORMAT", "24HOUR"), regerr::AccessDenied);
        EXPECT_EQ(writeRegistryNumber(HKCU, kKey, "STARTUP", 2), regerr::AccessDenied);
        EXPECT_EQ(writeRegistryText(HKCU, "SOFTWARE\\NEW\\DEEP", "V", "x"), regerr::AccessDenied);
        EXPECT_EQ(deleteRegistryValue(HKCU, kKey, "TIME_FORMAT"), regerr::AccessDenied);
        EXPECT_EQ(deleteRegistryKey(HKCU, "SOFTWARE\\OLD"), regerr::AccessDenied);
        // What was stored before, in this process and in a fresh one.
        EXPECT_EQ(readRegistryValue(HKCU, kKey, "TIME_FORMAT").text, "AMPM");
        EXPECT_EQ(readRegistryValue(HKCU, kKey, "STARTUP").error, regerr::FileNotFound);
        std::vector<std::string> names;
        EXPECT_EQ(listRegistrySubkeys(HKCU, "SOFTWARE", names), regerr::Success);
        EXPECT_EQ(names, (std::vector<std::string>{"OLD", "TALLYPORT"}));
        // A fresh process reading the file still sees the old value.
        EXPECT_EQ(runProcess({kHelper, "reg-read", kKey, "TIME_FORMAT"}, sandbox.path).output, "text:AMPM");
    }
    // Once the folder can be written again, the failed changes do not turn up.
    ASSERT_EQ(writeRegistryText(HKCU, kKey, "OTHER", "x"), regerr::Success);
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "TIME_FORMAT").text, "AMPM");
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "STARTUP").error, regerr::FileNotFound);
    std::vector<std::string> names;
    EXPECT_EQ(listRegistrySubkeys(HKCU, "SOFTWARE", names), regerr::Success);
    EXPECT_EQ(names, (std::vector<std::string>{"OLD", "TALLYPORT"})); // no half-made key
}

TEST_F(Registry, ValuesCrossProcessesAndAreNeverCached) {
    ASSERT_EQ(writeRegistryText(HKCU, kKey, "TIME_FORMAT", "AMPM"), regerr::Success);
    ASSERT_EQ(writeRegistryNumber(HKCU, kKey, "STATUS BOARD REFRESH RATE", 5), regerr::Success);
    EXPECT_EQ(runProcess({kHelper, "reg-read", kKey, "TIME_FORMAT"}, sandbox.path).output, "text:AMPM");
    EXPECT_EQ(runProcess({kHelper, "reg-read", kKey, "STATUS BOARD REFRESH RATE"}, sandbox.path).output,
              "number:5");

    // Another process changes values this one has read.
    ASSERT_EQ(
        runProcess({kHelper, "reg-write", kKey, "TIME_FORMAT", "text", "24HOUR"}, sandbox.path).exitCode, 0);
    ASSERT_EQ(runProcess({kHelper, "reg-write", kKey, "STARTUP", "number", "3"}, sandbox.path).exitCode, 0);
    // Values the helper wrote show up here without any reload, so each read goes back to the
    // stored file.
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "TIME_FORMAT").text, "24HOUR");
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "STARTUP").number, 3);
    EXPECT_EQ(readRegistryValue(HKCU, kKey, "STATUS BOARD REFRESH RATE").number, 5);
    // The values live in the sandbox's file, nowhere else.
    EXPECT_NE(readFile(sandbox.currentUserFile()).find("24HOUR"), std::string::npos);
}

} // namespace
