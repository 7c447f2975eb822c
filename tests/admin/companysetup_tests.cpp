// The company set-up: boxes ticked by the very rule start-up reads each key with (so that
// "Apply" unchanged changes nothing), the five keys written in order into a missing ini file,
// two administrators applying at once, a failed write, and the level the window asks for.
#include <gtest/gtest.h>

#include <functional>

#include <cerrno>

#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admin/companysetup.h"
#include "frame/inifile.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/startup.h"
#include "frame/writefailure.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

using namespace tp;
using namespace tp::admin;

namespace {

// The four feature switches as one value, compared with the defaulted ==, so one EXPECT_EQ checks
// them all and prints which case failed.
struct Flags {
    bool calendar, resources, history, autoClose;
    bool operator==(const Flags&) const = default;
};

// Reads the process-wide options that readIniOptions fills, field for field in the same order as
// shown(), so the two can be compared directly.
Flags programFlags() {
    const ProgramOptions& o = programOptions();
    return {o.CalendarEnabled, o.ResourcesEnabled, o.HistoryLogEnabled, o.AutoClose};
}

// What the window shows, as the flags it stands for (the reminder box is the inverse of AUTOCLOSE).
Flags shown(const COMPANYSETUP& w) {
    return {w.CBFUTURECALENDAR(), w.CBRESOURCES(), w.CBHISTORY(), !w.CBAUTOCLOSE()};
}

// Every test starts with a level "1" login, default options, and an ini path inside a fresh data
// folder; the message boxes the window raises are counted and kept in `boxes` for the checks.
class CompanySetupTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        // The session and options are shared by the whole process, so each test resets them;
        // otherwise a value left by an earlier test would leak into the next.
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
        programOptions() = ProgramOptions{};
        iniPath = folder.file("tallyport.ini");
        programOptions().IniFilePath = iniPath;
    }

    void writeIni(const std::string& text) {
        // Binary mode keeps the "\r\n" line ends byte for byte, and trunc replaces whatever an
        // earlier step of the same test wrote.
        std::ofstream out(iniPath, std::ios::binary | std::ios::trunc);
        out << text;
    }

    tp::test::DataFolder folder;
    std::string iniPath;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST_F(CompanySetupTest, BoxesShowWhatStartUpReadsAndApplyKeepsIt) {
    struct Case {
        std::string key, value;
        bool on; // the feature as start-up takes it
    };
    // Each key has its own reading, as the expected results show. RESOURCES=N counts as on while
    // CALENDAR=Nope is off, and AUTOCLOSE takes YESX and yes as on but Y as off. An empty value
    // gives the key's default: on for the three features, off for AUTOCLOSE.
    const std::vector<Case> cases = {
        {"CALENDAR", "Yes", true},   {"CALENDAR", "no", false},     {"CALENDAR", "", true},
        {"CALENDAR", "Y", true},     {"CALENDAR", "TRUE", true},    {"CALENDAR", "1", true},
        {"CALENDAR", "Nope", false}, {"HISTORY LOG", "YESX", true}, {"HISTORY LOG", "n", false},
        {"HISTORY LOG", "", true},   {"RESOURCES", "N", true},      {"RESOURCES", "NONE", false},
        {"RESOURCES", "no", false},  {"RESOURCES", "", true},       {"RESOURCES", "YES", true},
        {"AUTOCLOSE", "YESX", true}, {"AUTOCLOSE", "yes", true},    {"AUTOCLOSE", "Y", false},
        {"AUTOCLOSE", "", false},    {"AUTOCLOSE", "No", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        // All four keys are written every time. The key under test carries its case value and the
        // others their standard value (AUTOCLOSE=No, the rest Yes), so only one key differs from a
        // plain set-up.
        std::string text = "[SETUP]\r\n";
        for (const char* key : {"CALENDAR", "HISTORY LOG", "RESOURCES", "AUTOCLOSE"}) {
            const std::string standard = std::string(key) == "AUTOCLOSE" ? "No" : "Yes";
            text += std::string(key) + "=" + (c.key == key ? c.value : standard) + "\r\n";
        }
        writeIni(text);
        readIniOptions(iniPath);
        const Flags atStart = programFlags();
        // Picks out the one flag that belongs to the key under test; AUTOCLOSE falls to the last
        // branch.
        const bool startOn = c.key == "CALENDAR"      ? atStart.calendar
                             : c.key == "RESOURCES"   ? atStart.resources
                             : c.key == "HISTORY LOG" ? atStart.history
                                                      : atStart.autoClose;
        EXPECT_EQ(startOn, c.on) << "start-up";
        {
            COMPANYSETUP w(nullptr);
            EXPECT_EQ(shown(w), atStart) << "the window";
            w.BUTTON_APPLY();
        }
        // An Apply with nothing changed must leave the options exactly as start-up read them.
        // Reading the file again must give the same flags, so whatever Apply wrote reads back the
        // same way.
        EXPECT_EQ(programFlags(), atStart) << "Apply unchanged";
        readIniOptions(iniPath);
        EXPECT_EQ(programFlags(), atStart) << "read again after Apply";
    }
}

TEST_F(CompanySetupTest, ApplyWritesTheFiveKeysInOrderAndSetsTheOptions) {
    // The fixture's data folder is fresh, so there is no ini file yet; Apply has to create it.
    ASSERT_FALSE(std::filesystem::exists(iniPath));
    COMPANYSETUP w(nullptr);
    EXPECT_EQ(w.SLECOMPANYNAME(), QString());
    EXPECT_EQ(shown(w), (Flags{true, true, true, false})) << "a missing file shows start-up's defaults";
    // The surrounding spaces are trimmed on Apply: "  Acme Ltd  " is stored and set as "Acme Ltd".
    w.SLECOMPANYNAME(QStringLiteral("  Acme Ltd  "));
    w.CBRESOURCES(false);
    w.CBHISTORY(false);
    w.BUTTON_APPLY();
    ASSERT_EQ(boxes.count(), 1u);
    // A successful Apply shows exactly one box, the applied notice, and closes the window.
    EXPECT_EQ(boxes.last().text, COMPANYSETUP::appliedText());
    EXPECT_TRUE(w.isClosed());

    INIFILE ini(iniPath);
    // GETSECTION returns the section as an ordered list, so this also pins the key order. Switches
    // are written as upper-case YES/NO whatever spelling they were read with.
    const std::vector<std::pair<std::string, std::string>> expected = {{"COMPANY NAME", "Acme Ltd"},
                                                                       {"RESOURCES", "NO"},
                                                                       {"CALENDAR", "YES"},
                                                                       {"HISTORY LOG", "NO"},
                                                                       {"AUTOCLOSE", "NO"}};
    EXPECT_EQ(ini.GETSECTION("SETUP"), expected);
    const ProgramOptions& o = programOptions();
    EXPECT_EQ(o.CompanyName, "Acme Ltd");
    EXPECT_FALSE(o.HistoryLogEnabled);
    EXPECT_FALSE(o.ResourcesEnabled);
    EXPECT_TRUE(o.CalendarEnabled);
    EXPECT_FALSE(o.AutoClose);
}

// The name reaches the ini file as UTF-8, which start-up, the caption and the reports read; a
// name longer than the file gives back whole is refused, not cut.
TEST_F(CompanySetupTest, TheNameIsStoredWholeOrRefused) {
    {
        COMPANYSETUP w(nullptr);
        w.SLECOMPANYNAME(QStringLiteral(" Café Ünited "));
        w.BUTTON_APPLY();
    }
    readIniOptions(iniPath);
    EXPECT_EQ(programOptions().CompanyName, "Café Ünited");
    {
        COMPANYSETUP w(nullptr);
        EXPECT_EQ(w.SLECOMPANYNAME(), QStringLiteral("Café Ünited"));
        // Exactly CompanyNameLimit characters are accepted. The stored name is expected to be 1023
        // x's, so this passes only while that limit is 1023.
        w.SLECOMPANYNAME(QString(COMPANYSETUP::CompanyNameLimit, QLatin1Char('x')));
        w.BUTTON_APPLY();
        EXPECT_TRUE(w.isClosed());
    }
    readIniOptions(iniPath);
    EXPECT_EQ(programOptions().CompanyName, std::string(1023, 'x'));

    boxes.clear();
    COMPANYSETUP w(nullptr);
    // A name 80 characters over the limit is refused with an error box and the window stays open.
    // The unticked history box is not applied either: Apply is all or nothing.
    w.SLECOMPANYNAME(QString(1103, QLatin1Char('y')));
    w.CBHISTORY(false);
    w.BUTTON_APPLY();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
    EXPECT_EQ(boxes.last().text, COMPANYSETUP::nameTooLongText());
    EXPECT_FALSE(w.isClosed());
    // Both the file and the running options still hold the earlier 1023-character name.
    EXPECT_EQ(INIFILE(iniPath).GETSTRING("SETUP", "COMPANY NAME"), std::string(1023, 'x'));
    EXPECT_EQ(programOptions().CompanyName, std::string(1023, 'x'));
    EXPECT_TRUE(programOptions().HistoryLogEnabled) << "nothing applied";
}

// Another program's long name: counted in characters (a "ü" is two bytes of the file), shown
// whole, and no hindrance to an Apply that leaves it alone.
TEST_F(CompanySetupTest, TheNameLimitCountsCharactersAndALongStoredNameStaysWhole) {
    // 1000 "ü" characters take 2000 bytes in UTF-8. That is over 1023 bytes but within the
    // character limit, so a byte count would wrongly refuse it.
    const std::string umlauts = [] {
        std::string s;
        for (int i = 0; i < 1000; ++i)
            s += "\xc3\xbc";
        return s;
    }();
    writeIni("[SETUP]\r\nCOMPANY NAME=" + umlauts + "\r\nHISTORY LOG=Yes\r\n");
    readIniOptions(iniPath);
    EXPECT_EQ(programOptions().CompanyName, umlauts);
    {
        COMPANYSETUP w(nullptr);
        // The window decodes the stored UTF-8 and shows 1000 characters of U+00FC.
        EXPECT_EQ(w.SLECOMPANYNAME(), QString(1000, QChar(0xfc)));
        w.CBHISTORY(false);
        // Only the history box changes. The long name, left alone, is written back byte for byte
        // rather than refused.
        w.BUTTON_APPLY();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, COMPANYSETUP::appliedText());
    }
    EXPECT_EQ(INIFILE(iniPath).GETSTRING("SETUP", "COMPANY NAME"), umlauts);
    EXPECT_FALSE(programOptions().HistoryLogEnabled);

    struct Case {
        qsizetype characters;
        bool taken;
    };
    // The boundary is checked with "é" (U+00E9, two bytes in UTF-8). Exactly the limit is taken
    // even though it is twice as many bytes, and one character more is refused.
    for (const Case& c : {Case{static_cast<qsizetype>(COMPANYSETUP::CompanyNameLimit), true},
                          Case{static_cast<qsizetype>(COMPANYSETUP::CompanyNameLimit) + 1, false}}) {
        SCOPED_TRACE(c.characters);
        boxes.clear();
        const QString typed(c.characters, QChar(0xe9));
        COMPANYSETUP w(nullptr);
        w.SLECOMPANYNAME(typed);
        w.BUTTON_APPLY();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, c.taken ? COMPANYSETUP::appliedText() : COMPANYSETUP::nameTooLongText());
        if (c.taken) {
            // The name makes a full round trip through the file and start-up's reading and comes
            // back as the same characters that were typed.
            EXPECT_EQ(QString::fromStdString(INIFILE(iniPath).GETSTRING("SETUP", "COMPANY NAME")), typed);
            readIniOptions(iniPath);
            EXPECT_EQ(QString::fromStdString(programOptions().CompanyName), typed);
        }
    }
}

// The ini file taken away (or a key of it) while the window is open: Apply stores the whole
// set-up the window shows, never one key with every other falling back to its default.
TEST_F(CompanySetupTest, ApplyAfterTheFileOrAKeyWentStoresTheSetUpOnView) {
    // A complete stored set-up with every feature off and AUTOCLOSE on, so the defaults (features
    // on, AUTOCLOSE off) would show if Apply fell back to them.
    const std::string setUp = "[SETUP]\r\nCOMPANY NAME=Acme Ltd\r\nRESOURCES=NO\r\nCALENDAR=NO\r\n"
                              "HISTORY LOG=NO\r\nAUTOCLOSE=YES\r\n";
    for (const bool wholeFile : {true, false}) {
        SCOPED_TRACE(wholeFile ? "the file" : "one key");
        writeIni(setUp);
        readIniOptions(iniPath);
        boxes.clear();
        COMPANYSETUP w(nullptr);
        const Flags onView = shown(w);
        EXPECT_EQ(onView, (Flags{false, false, false, true}));
        // Either the whole file is removed, or it is rewritten without COMPANY NAME, while the
        // window still shows the name it read.
        if (wholeFile)
            std::filesystem::remove(iniPath);
        else
            writeIni("[SETUP]\r\nRESOURCES=NO\r\nCALENDAR=NO\r\nHISTORY LOG=NO\r\nAUTOCLOSE=YES\r\n");
        // Only RESOURCES is changed. Apply must still write the name and the other switches as the
        // window shows them, so the lost "Acme Ltd" is restored.
        w.CBRESOURCES(true);
        w.BUTTON_APPLY();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, COMPANYSETUP::appliedText());
        INIFILE ini(iniPath);
        EXPECT_EQ(ini.GETSTRING("SETUP", "COMPANY NAME"), "Acme Ltd");
        EXPECT_EQ(ini.GETSTRING("SETUP", "RESOURCES"), "YES");
        EXPECT_EQ(ini.GETSTRING("SETUP", "CALENDAR"), "NO");
        EXPECT_EQ(ini.GETSTRING("SETUP", "HISTORY LOG"), "NO");
        EXPECT_EQ(ini.GETSTRING("SETUP", "AUTOCLOSE"), "YES");
        EXPECT_EQ(programOptions().CompanyName, "Acme Ltd");
        EXPECT_EQ(programFlags(), (Flags{false, true, false, true}));
        readIniOptions(iniPath);
        EXPECT_EQ(programFlags(), (Flags{false, true, false, true})) << "read again at the next start";
    }
}

// Two administrators with the window open at once (two openings of the ini file): "Apply" writes
// only what its own window changed, so both changes stay; when both changed one key, the second
// writes nothing, shows the set-up as stored and says so.
TEST_F(CompanySetupTest, TwoOpeningsKeepBothChangesOrTheSecondIsRefused) {
    // TIME SOURCE is a key this window does not handle, and CALENDAR=Y is a spelling the window
    // would write differently. Both must survive, because only changed keys are written.
    const std::string atStart =
        "[SETUP]\r\nHISTORY LOG=Yes\r\nCALENDAR=Y\r\nRESOURCES=Yes\r\nAUTOCLOSE=No\r\n"
        "TIME SOURCE=SERVER\r\n";
    writeIni(atStart);
    readIniOptions(iniPath);
    {
        // Both windows are built before either applies, so each starts from the same file
        // contents.
        COMPANYSETUP first(nullptr);
        COMPANYSETUP second(nullptr);
        first.SLECOMPANYNAME(QStringLiteral("Acme Ltd"));
        first.BUTTON_APPLY();
        second.CBRESOURCES(false);
        second.BUTTON_APPLY();
        // The second window changed a different key from the first, so its Apply goes through and
        // it closes.
        EXPECT_TRUE(second.isClosed());
    }
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().text, COMPANYSETUP::appliedText());
    INIFILE ini(iniPath);
    EXPECT_EQ(ini.GETSTRING("SETUP", "COMPANY NAME"), "Acme Ltd") << "the second Apply emptied the name";
    EXPECT_EQ(ini.GETSTRING("SETUP", "RESOURCES"), "NO");
    EXPECT_EQ(ini.GETSTRING("SETUP", "CALENDAR"), "Y") << "a key left alone was written";
    EXPECT_EQ(ini.GETSTRING("SETUP", "TIME SOURCE"), "SERVER");
    // The running options follow the file after both Applies: the name from the first window,
    // RESOURCES off from the second.
    EXPECT_EQ(programOptions().CompanyName, "Acme Ltd") << "the options follow what stands in the file";
    EXPECT_FALSE(programOptions().ResourcesEnabled);

    // Both change the name: the second Apply is refused, and the window shows what is stored.
    boxes.clear();
    // Both windows now change the name. The first stores "Acme Group", and the second window's
    // name no longer matches what it read.
    COMPANYSETUP first(nullptr);
    COMPANYSETUP second(nullptr);
    first.SLECOMPANYNAME(QStringLiteral("Acme Group"));
    first.CBHISTORY(false);
    first.BUTTON_APPLY();
    second.SLECOMPANYNAME(QStringLiteral("Acme Holdings"));
    second.CBFUTURECALENDAR(false);
    QString nameOnViewAtBox;
    // The hook records the second window's name field at the moment its error box appears. By then
    // the field must already show the stored value, so the box refers to what is on screen.
    boxes.onShow([&](const tp::test::RecordedBox&) { nameOnViewAtBox = second.SLECOMPANYNAME(); });
    second.BUTTON_APPLY();
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
    EXPECT_EQ(boxes.last().text, COMPANYSETUP::changedElsewhereText());
    EXPECT_EQ(nameOnViewAtBox, QStringLiteral("Acme Group")) << "the box spoke of values no longer on view";
    EXPECT_FALSE(second.isClosed());
    // After the refusal the second window shows the stored set-up. Calendar is back on (its own
    // untick is dropped), resources and history are off (the earlier Applies), and AUTOCLOSE is
    // off.
    EXPECT_EQ(shown(second), (Flags{true, false, false, false}));
    EXPECT_EQ(ini.GETSTRING("SETUP", "COMPANY NAME"), "Acme Group");
    EXPECT_EQ(ini.GETSTRING("SETUP", "CALENDAR"), "Y") << "part of a refused Apply was written";
    EXPECT_TRUE(programOptions().CalendarEnabled);
    // Changed again from what is stored, it goes through.
    second.SLECOMPANYNAME(QStringLiteral("Acme Holdings"));
    second.BUTTON_APPLY();
    EXPECT_TRUE(second.isClosed());
    EXPECT_EQ(ini.GETSTRING("SETUP", "COMPANY NAME"), "Acme Holdings");
    EXPECT_EQ(ini.GETSTRING("SETUP", "HISTORY LOG"), "NO");
}

// A write that fails names the file and why, in the words of the step that refused: a folder
// that is not there (its lock file cannot be made), a file that is write-protected.
TEST_F(CompanySetupTest, AFailedWriteIsReportedWithTheFileItsCauseAndNoSuccessNotice) {
    using Step = sys::ProfileFailure::Step;
    // Each case pairs an ini path and its preparation with the step and errno that the cause text
    // must name.
    const struct {
        const char* what;
        std::string path;
        std::function<void(const std::string&)> prepare;
        sys::ProfileFailure cause;
    } cases[] = {
        {"a folder that is not there",
         folder.file("no-such-folder/tallyport.ini"),
         [](const std::string&) {},
         {Step::LockFile, ENOENT}},
        {"a write-protected file",
         folder.file("tallyport.ini"),
         [this](const std::string& path) {
             writeIni("[SETUP]\r\nHISTORY LOG=Yes\r\n");
             // Only read permissions are left, so opening the file for writing fails with EACCES.
             std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read);
         },
         {Step::Protected, EACCES}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, since the previous case's Apply changed the options and pointed
        // them at its own path.
        programOptions() = ProgramOptions{};
        programOptions().IniFilePath = c.path;
        c.prepare(c.path);
        boxes.clear();
        COMPANYSETUP w(nullptr);
        w.CBHISTORY(false);
        w.BUTTON_APPLY();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
        // The error text names the file, then a "\r\n \r\n" separator, then the cause text for
        // that path and step.
        EXPECT_EQ(boxes.last().text, COMPANYSETUP::writeFailedText(QString::fromStdString(c.path)) +
                                         QStringLiteral("\r\n \r\n") +
                                         settingsWriteCauseText(c.path, c.cause));
        // Even though nothing reached the file, the unticked history box takes effect for the
        // running session.
        EXPECT_FALSE(programOptions().HistoryLogEnabled) << "the choice holds for this session";
    }
}

TEST_F(CompanySetupTest, CancelWritesNothing) {
    // No readIniOptions follows, so only the file and the unchanged options show that Cancel wrote
    // nothing; no box appears either.
    writeIni("[SETUP]\r\nCALENDAR=Yes\r\n");
    COMPANYSETUP w(nullptr);
    w.CBFUTURECALENDAR(false);
    w.BUTTON_CANCEL();
    EXPECT_EQ(INIFILE(iniPath).GETSTRING("SETUP", "CALENDAR"), "Yes");
    EXPECT_TRUE(programOptions().CalendarEnabled);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CompanySetupTest, OnlyLevelOneMayOpenIt) {
    // At level "2" the window refuses at construction: it closes itself and shows one box.
    loginSession().SecurityLevel = "2";
    COMPANYSETUP w(nullptr);
    EXPECT_TRUE(w.refused());
    EXPECT_TRUE(w.isClosed());
    EXPECT_EQ(boxes.count(), 1u);
}

} // namespace
