/*
 * Tests the registry-style settings classes against a temporary settings store: missing keys,
 * write and read-back, kept value types, text length limits, key-path normalisation, root
 * selection, creating and deleting keys and values, and failed writes. Every call leaves a code
 * that LASTERROR returns until the next call. Values go straight to the store, so a second object,
 * or a fresh temporary one, sees what the first wrote. The lower-level sys functions write and
 * read the store directly to set up values that the classes themselves never produce.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/registry.h"
#include "tests/system/sandbox.h"

using namespace tp;
using tp::testing::SettingsSandbox;
using tp::testing::writeFile;
namespace fs = std::filesystem;
namespace regerr = tp::sys::regerr;

namespace {

// Written with escaped backslashes, so the key path is SOFTWARE, one backslash, then the subkey;
// most tests read and write under it.
const char* const kKey = "SOFTWARE\\TALLYPORT";

class RegistryAccess : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each TEST_F, so each test gets its own SettingsSandbox
    // for its whole body.
    SettingsSandbox sandbox;
};

TEST_F(RegistryAccess, AProfileWithoutTheKeyReadsEmptyAndStaysSo) {
    CLASS_HKCU reg;
    // A missing key is not an exception: each read returns an empty string, zero or an empty list,
    // and sets FileNotFound for LASTERROR.
    EXPECT_EQ(reg.GETSTRING(kKey, "TIME_FORMAT"), "");
    EXPECT_EQ(reg.LASTERROR(), regerr::FileNotFound);
    EXPECT_EQ(reg.GETINT(kKey, "STATUS BOARD REFRESH RATE"), 0);
    EXPECT_EQ(reg.LASTERROR(), regerr::FileNotFound);
    EXPECT_TRUE(reg.GET_SUBKEY_VALUENAMES(kKey).empty());
    EXPECT_EQ(reg.LASTERROR(), regerr::FileNotFound);
    EXPECT_FALSE(fs::exists(sandbox.user)); // nothing created by the reads
}

TEST_F(RegistryAccess, WritesCreateTheKeyPathAndReadBack) {
    CLASS_HKCU writer;
    // Blanks on both sides of the value show which side survives when a different object reads it
    // back.
    EXPECT_EQ(writer.WRITESTRING(kKey, "TIME_FORMAT", "  24HOUR  "), regerr::Success);
    EXPECT_EQ(writer.WRITEINT(kKey, "STATUS BOARD COLUMN 1 WIDTH", 120), regerr::Success);
    EXPECT_EQ(writer.LASTERROR(), regerr::Success);

    CLASS_HKCU reader;
    EXPECT_EQ(reader.GETSTRING(kKey, "TIME_FORMAT"), "  24HOUR"); // trailing blanks go, leading stay
    EXPECT_EQ(reader.LASTERROR(), regerr::Success);
    EXPECT_EQ(reader.GETINT(kKey, "STATUS BOARD COLUMN 1 WIDTH"), 120);
    // The parent key lists the subkey that the writes above created on the way down.
    EXPECT_EQ(reader.GET_SUBKEY_VALUENAMES("SOFTWARE"), std::vector<std::string>{"TALLYPORT"});
    // A key with values and no subkeys lists nothing, and that is no error.
    EXPECT_TRUE(reader.GET_SUBKEY_VALUENAMES(kKey).empty());
    EXPECT_EQ(reader.LASTERROR(), regerr::Success);
}

TEST_F(RegistryAccess, TextAndNumbersDoNotReadAsEachOther) {
    CLASS_HKCU reg;
    ASSERT_EQ(reg.WRITESTRING(kKey, "TEXT", "12"), regerr::Success);
    ASSERT_EQ(reg.WRITESTRING(kKey, "LONGER TEXT", "1234"), regerr::Success);
    ASSERT_EQ(reg.WRITEINT(kKey, "NUMBER", 12), regerr::Success);
    // "12" plus its terminating zero is three bytes and fits a four-byte number, yet a text value
    // still reads as 0; the type mismatch alone is not an error.
    EXPECT_EQ(reg.GETINT(kKey, "TEXT"), 0);
    EXPECT_EQ(reg.LASTERROR(), regerr::Success);
    EXPECT_EQ(reg.GETINT(kKey, "LONGER TEXT"), 0);
    EXPECT_EQ(reg.LASTERROR(), regerr::MoreData); // "1234" and its zero overflow four bytes
    // The reverse holds too: a number read as text gives an empty string with Success.
    EXPECT_EQ(reg.GETSTRING(kKey, "NUMBER"), "");
    EXPECT_EQ(reg.LASTERROR(), regerr::Success);
    EXPECT_EQ(reg.GETINT(kKey, "NUMBER"), 12);
    EXPECT_EQ(reg.GETSTRING(kKey, "TEXT"), "12");
}

TEST_F(RegistryAccess, TextToBeExpandedReadsAsNeitherTextNorNumber) {
    // Such values come from elsewhere (another program, an administrator's hand).
    fs::create_directories(fs::path(sandbox.currentUserFile()).parent_path());
    // Store entries sit under a [SOFTWARE] section, with the rest of the key path and the value
    // name joined by backslashes; the expand: prefix marks the expandable type that neither
    // GETSTRING nor GETINT accepts.
    writeFile(sandbox.currentUserFile(),
              "[SOFTWARE]\nTALLYPORT\\PATHS=expand:%TEMP%\nTALLYPORT\\N=expand:1\n");
    CLASS_HKCU reg;
    EXPECT_EQ(reg.GETSTRING(kKey, "PATHS"), "");
    EXPECT_EQ(reg.LASTERROR(), regerr::Success);
    EXPECT_EQ(reg.GETINT(kKey, "N"), 0);
    // The lower-level read still returns the raw text, unexpanded.
    EXPECT_EQ(sys::readRegistryValue(RegistryRoot::CurrentUser, kKey, "PATHS").text, "%TEMP%");
}

TEST_F(RegistryAccess, TextLengthLimits) {
    CLASS_HKCU reg;
    struct Case {
        size_t written;
        size_t stored;
    };
    // WRITESTRING cuts text to 2046 characters, and anything of that length or shorter is kept
    // whole, e.g. 3000 and 2047 both store 2046, while 10 stores 10.
    for (Case c : {Case{3000, 2046}, Case{2047, 2046}, Case{2046, 2046}, Case{10, 10}}) {
        ASSERT_EQ(reg.WRITESTRING(kKey, "LONG", std::string(c.written, 'x')), regerr::Success);
        EXPECT_EQ(reg.GETSTRING(kKey, "LONG"), std::string(c.stored, 'x')) << c.written;
    }
    // Limits count characters, not bytes.
    std::string euros;
    for (int i = 0; i < 2050; ++i)
        euros += "\u20ac";
    ASSERT_EQ(reg.WRITESTRING(kKey, "EUROS", euros), regerr::Success);
    // Each euro sign is three UTF-8 bytes, so 2050 of them are cut to 2046 characters, which is
    // 6138 bytes.
    EXPECT_EQ(reg.GETSTRING(kKey, "EUROS"), euros.substr(0, 2046 * 3));

    // Values another program stored: 2047 characters fit the read buffer, 2048 do not.
    ASSERT_EQ(sys::writeRegistryText(RegistryRoot::CurrentUser, kKey, "FITS", std::string(2047, 'y')), 0);
    ASSERT_EQ(sys::writeRegistryText(RegistryRoot::CurrentUser, kKey, "TOO LONG", std::string(2048, 'y')), 0);
    EXPECT_EQ(reg.GETSTRING(kKey, "FITS"), std::string(2047, 'y'));
    EXPECT_EQ(reg.LASTERROR(), regerr::Success);
    EXPECT_EQ(reg.GETSTRING(kKey, "TOO LONG"), "");
    EXPECT_EQ(reg.LASTERROR(), regerr::MoreData);
}

TEST_F(RegistryAccess, KeyArgumentsAreNormalisedUnderTheWorkingSubkey) {
    struct Case {
        const char* working;
        const char* key;
        const char* full;
    };
    // Blanks and backslashes at both ends of the working subkey and of the key are stripped, then
    // the two are joined with one backslash; when either is left empty, the other stands alone.
    const Case cases[] = {
        {"", "SOFTWARE\\TALLYPORT", "SOFTWARE\\TALLYPORT"},
        {"", " \\SOFTWARE\\TALLYPORT\\ ", "SOFTWARE\\TALLYPORT"},
        {"", "\\ SOFTWARE\\TALLYPORT \\", "SOFTWARE\\TALLYPORT"},
        {"", "\\\\SOFTWARE\\\\", "SOFTWARE"},
        {"", "\\", ""},
        {"", "\\\\\\", ""},
        {"", "   ", ""},
        {"SOFTWARE", "TALLYPORT", "SOFTWARE\\TALLYPORT"},
        {"SOFTWARE", " \\TALLYPORT\\ ", "SOFTWARE\\TALLYPORT"},
        {"SOFTWARE", "\\\\", "SOFTWARE"},
        {"SOFTWARE", "", "SOFTWARE"},
        {" \\SOFTWARE\\ ", "TALLYPORT", "SOFTWARE\\TALLYPORT"},
    };
    for (const Case& c : cases) {
        CLASS_HKCU reg;
        reg.WORKING_SUBKEY(c.working);
        EXPECT_EQ(reg.BUILD_FULL_SUBKEY(c.key), c.full) << "[" << c.working << "] [" << c.key << "]";
    }

    CLASS_HKCU reg;
    // WORKING_SUBKEY stores the normalised value and returns it.
    EXPECT_EQ(reg.WORKING_SUBKEY(" \\A\\B\\ "), "A\\B");
    EXPECT_EQ(reg.WORKING_SUBKEY("\\\\\\"), "\\"); // a lone backslash stays
    EXPECT_EQ(reg.WORKING_SUBKEY("  "), "");

    // The operations work under the working subkey.
    reg.WORKING_SUBKEY("SOFTWARE");
    // "TALLYPORT" is joined under the working subkey; temporary objects with no working subkey
    // read it by the full path, plain and padded.
    ASSERT_EQ(reg.WRITESTRING("TALLYPORT", "STARTUP", "2"), regerr::Success);
    EXPECT_EQ(CLASS_HKCU().GETSTRING(kKey, "STARTUP"), "2");
    EXPECT_EQ(CLASS_HKCU().GETSTRING(" \\SOFTWARE\\TALLYPORT\\ ", "STARTUP"), "2");
}

TEST_F(RegistryAccess, RootsStayPut) {
    // The base class starts on LocalMachine; HKEY(r) sets the root to r and returns it.
    CLASS_REGISTRY_ base;
    EXPECT_EQ(base.HKEY(), RegistryRoot::LocalMachine);
    for (RegistryRoot r : {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser, RegistryRoot::LocalMachine,
                           RegistryRoot::Users, RegistryRoot::CurrentConfig, RegistryRoot::DynData})
        EXPECT_EQ(base.HKEY(r), r);
    base.HKEY(RegistryRoot::CurrentUser);
    // PerformanceData and unknown values are not kept; they fall back to LocalMachine, not to the
    // CurrentUser set just before.
    EXPECT_EQ(base.HKEY(RegistryRoot::PerformanceData), RegistryRoot::LocalMachine);
    // CurrentUser is set again so the next check shows that the fallback comes from the unknown
    // value.
    base.HKEY(RegistryRoot::CurrentUser);
    EXPECT_EQ(base.HKEY(static_cast<RegistryRoot>(0x1234u)), RegistryRoot::LocalMachine);

    CLASS_HKCU hkcu;
    CLASS_HKLM hklm;
    CLASS_HKCR hkcr;
    CLASS_REGISTRY_& asBase = hkcu;
    // Called through a base reference, the CurrentUser object ignores the requested root and keeps
    // its own.
    EXPECT_EQ(asBase.HKEY(RegistryRoot::LocalMachine), RegistryRoot::CurrentUser);
    EXPECT_EQ(hkcu.HKEY(), RegistryRoot::CurrentUser);
    EXPECT_EQ(hklm.HKEY(RegistryRoot::CurrentUser), RegistryRoot::LocalMachine);
    EXPECT_EQ(hkcr.HKEY(RegistryRoot::Users), RegistryRoot::ClassesRoot);

    // Each root is its own store.
    ASSERT_EQ(hklm.WRITESTRING(kKey, "TIME_FORMAT", "24HOUR"), regerr::Success);
    EXPECT_EQ(hkcu.GETSTRING(kKey, "TIME_FORMAT"), "");
    EXPECT_EQ(CLASS_HKLM().GETSTRING(kKey, "TIME_FORMAT"), "24HOUR");
}

TEST_F(RegistryAccess, KeysAndValuesAreCreatedAndDeleted) {
    CLASS_HKCU reg;
    EXPECT_EQ(reg.CREATEKEY("SOFTWARE\\TALLYPORT\\EMPTY"), regerr::Success);
    EXPECT_EQ(reg.CREATESUBKEY("SOFTWARE\\TALLYPORT\\ALSO"), regerr::Success);
    // CREATEKEY and CREATESUBKEY both create keys; the listing comes back in name order, not in
    // creation order.
    EXPECT_EQ(CLASS_HKCU().GET_SUBKEY_VALUENAMES(kKey), (std::vector<std::string>{"ALSO", "EMPTY"}));

    ASSERT_EQ(reg.WRITESTRING(kKey, "A", "1"), regerr::Success);
    ASSERT_EQ(reg.WRITEINT(kKey, "B", 2), regerr::Success);
    // DELETEVALUE and DELETEVALUENAME both remove a value; a second delete of the same value gives
    // FileNotFound.
    EXPECT_EQ(reg.DELETEVALUE(kKey, "A"), regerr::Success);
    EXPECT_EQ(reg.DELETEVALUENAME(kKey, "B"), regerr::Success);
    EXPECT_EQ(reg.DELETEVALUE(kKey, "A"), regerr::FileNotFound);
    EXPECT_EQ(reg.LASTERROR(), regerr::FileNotFound);
    EXPECT_EQ(reg.GETSTRING(kKey, "A"), "");
    EXPECT_EQ(reg.GETINT(kKey, "B"), 0);
    // Deleting under a missing key fails and leaves no key behind.
    EXPECT_EQ(reg.DELETEVALUE("SOFTWARE\\NOWHERE", "A"), regerr::FileNotFound);
    EXPECT_TRUE(reg.GET_SUBKEY_VALUENAMES("SOFTWARE\\NOWHERE").empty()); // not created by the delete

    EXPECT_EQ(reg.DELETESUBKEY(kKey), regerr::AccessDenied); // it has subkeys
    EXPECT_EQ(reg.DELETESUBKEY("SOFTWARE\\TALLYPORT\\EMPTY"), regerr::Success);
    EXPECT_EQ(reg.DELETESUBKEY("SOFTWARE\\TALLYPORT\\EMPTY"), regerr::FileNotFound);
    EXPECT_EQ(reg.GET_SUBKEY_VALUENAMES(kKey), std::vector<std::string>{"ALSO"});
    EXPECT_EQ(reg.FLUSH(), regerr::Success);
}

TEST_F(RegistryAccess, NothingIsCachedBetweenCalls) {
    CLASS_HKCU board;
    CLASS_HKCU preferences;
    EXPECT_EQ(board.GETSTRING(kKey, "TIME_FORMAT"), "");
    ASSERT_EQ(preferences.WRITESTRING(kKey, "TIME_FORMAT", "AMPM"), regerr::Success);
    // The second object sees each new value at once, because every read goes to the store.
    EXPECT_EQ(board.GETSTRING(kKey, "TIME_FORMAT"), "AMPM");
    ASSERT_EQ(preferences.WRITESTRING(kKey, "TIME_FORMAT", "24HOUR"), regerr::Success);
    EXPECT_EQ(board.GETSTRING(kKey, "TIME_FORMAT"), "24HOUR");
    // Saved at once: the file holds the value before any object is dropped.
    EXPECT_NE(tp::testing::readFile(sandbox.currentUserFile()).find("24HOUR"), std::string::npos);
}

TEST_F(RegistryAccess, AFailedWriteIsOnlyACode) {
    // A plain file named blocker sits where the store expects a folder, so the store cannot be
    // created under it.
    writeFile(sandbox.file("blocker"), "");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(sandbox.file("blocker/config")));
    CLASS_HKCU reg;
    // The failure comes back only as AccessDenied, both from the call and from LASTERROR; the
    // later reads give an empty string and zero.
    EXPECT_EQ(reg.WRITESTRING(kKey, "TIME_FORMAT", "AMPM"), regerr::AccessDenied);
    EXPECT_EQ(reg.LASTERROR(), regerr::AccessDenied);
    EXPECT_EQ(reg.WRITEINT(kKey, "STARTUP", 1), regerr::AccessDenied);
    EXPECT_EQ(reg.GETSTRING(kKey, "TIME_FORMAT"), "");
    EXPECT_EQ(reg.GETINT(kKey, "STARTUP"), 0);
}

} // namespace
