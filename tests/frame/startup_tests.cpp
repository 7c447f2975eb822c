#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "frame/inifile.h"
#include "frame/options.h"
#include "frame/registry.h"
#include "frame/session.h"
#include "frame/startup.h"
#include "platform/runtime/datetext.h"
#include "platform/system/profile.h"
#include "platform/table/table.h"
#include "tests/frame/startsandbox.h"

using namespace tp;
using tp::test::StartSandbox;

namespace {

CommandLine withFolder(const std::string& folder) {
    CommandLine c;
    c.dataFolder = folder;
    return c;
}

std::string iniValue(const std::string& path, const char* key) {
    return sys::readProfileString(path, "SETUP", key).value_or("<missing>");
}

} // namespace

TEST(CommandLineTest, ArgumentsAreReadOneByOne) {
    struct Case {
        std::vector<std::string> args;
        std::string folder;
        bool index;
        std::string password;
    };
    const std::vector<Case> cases = {
        {{"-D", "/srv/Office Data"}, "/srv/Office Data", false, ""},
        {{"-d", "/srv/office/"}, "/srv/office/", false, ""},
        {{"-D", "  /srv/data  "}, "/srv/data", false, ""},
        {{"-D", "/srv/x/INDEXED"}, "/srv/x/INDEXED", false, ""},
        {{"-D", "/srv/x/INDEX"}, "/srv/x/INDEX", false, ""},
        {{"-D", "/srv/data", "index"}, "/srv/data", true, ""},
        {{"Secret1", "-D", "/srv/data"}, "/srv/data", false, "Secret1"},
        {{"-D", "/srv/data", "pw1", "pw2"}, "/srv/data", false, "pw1"},
        {{"INDEX", "pw"}, "", true, "pw"},
        {{"-D/srv/data"}, "", false, "-D/srv/data"}, // no folder without its own argument
        {{"-D"}, "", false, ""},
        {{}, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CommandLine parsed = parseCommandLine(c.args);
        EXPECT_EQ(parsed.dataFolder, c.folder);
        EXPECT_EQ(parsed.indexMode, c.index);
        EXPECT_EQ(parsed.password, c.password);
    }
}

TEST(StartupTest, DataFolderFromTheCommandLineHoldsTheTablesAndTheOptions) {
    StartSandbox box;
    const std::string folder = box.folder("Office Data");
    loginSession().CurrentUserKey = "OLD";
    loginSession().CurrentNameId = "1001";
    programOptions().IndexMode = true;

    SETUPDEFAULTS(withFolder(folder));

    const ProgramOptions& o = programOptions();
    EXPECT_EQ(o.DataPath, folder + "/");
    EXPECT_EQ(o.IniFilePath, folder + "/tallyport.ini");
    EXPECT_TRUE(std::filesystem::exists(folder + "/tallyport.ini"));
    EXPECT_EQ(table::tableSettings().searchPath, folder + "/");
    EXPECT_TRUE(table::tableSettings().deletedHidden);
    EXPECT_FALSE(table::tableSettings().exclusiveByDefault);
    EXPECT_TRUE(dateTimeSettings().amPm);
    EXPECT_EQ(dateTimeSettings().pmSuffix, " PM");
    EXPECT_EQ(loginSession().CurrentUserKey, "");
    EXPECT_EQ(loginSession().CurrentNameId, "");
    EXPECT_FALSE(o.IndexMode);
    EXPECT_EQ(o.BookingRangeStart, Date::fromYmd(2026, 3, 14));
    EXPECT_EQ(o.BookingRangeEnd, Date::fromYmd(2027, 3, 15)); // 366 days on

    // A folder that already ends with a separator gets none added.
    SETUPDEFAULTS(withFolder(folder + "/"));
    EXPECT_EQ(programOptions().DataPath, folder + "/");
    EXPECT_EQ(programOptions().IniFilePath, folder + "/tallyport.ini");
}

TEST(StartupTest, WithoutDataFolderTheCurrentFolderServes) {
    StartSandbox box;
    const std::string folder = box.folder("work");
    std::filesystem::current_path(folder);

    SETUPDEFAULTS(CommandLine{});

    EXPECT_EQ(programOptions().DataPath, ""); // filled after the login
    EXPECT_EQ(table::tableSettings().searchPath, std::filesystem::current_path().string());
    EXPECT_EQ(programOptions().IniFilePath, std::filesystem::current_path().string() + "/tallyport.ini");
    EXPECT_TRUE(std::filesystem::exists(folder + "/tallyport.ini"));
}

TEST(StartupTest, MissingIniFileIsCreatedWithItsFiveKeysInOrder) {
    StartSandbox box;
    const std::string folder = box.folder("data");
    SETUPDEFAULTS(withFolder(folder));

    const std::string ini = folder + "/tallyport.ini";
    EXPECT_EQ(sys::readProfileKeys(ini, "SETUP"),
              (std::vector<std::string>{"HISTORY LOG", "CALENDAR", "RESOURCES", "AUTOCLOSE", "TIME SOURCE"}));
    EXPECT_EQ(iniValue(ini, "HISTORY LOG"), "Yes");
    EXPECT_EQ(iniValue(ini, "CALENDAR"), "Yes");
    EXPECT_EQ(iniValue(ini, "RESOURCES"), "Yes");
    EXPECT_EQ(iniValue(ini, "AUTOCLOSE"), "No");
    EXPECT_EQ(iniValue(ini, "TIME SOURCE"), "SERVER");
    EXPECT_EQ(iniValue(ini, "COMPANY NAME"), "<missing>");

    const ProgramOptions& o = programOptions();
    EXPECT_TRUE(o.CalendarEnabled);
    EXPECT_TRUE(o.ResourcesEnabled);
    EXPECT_TRUE(o.HistoryLogEnabled);
    EXPECT_FALSE(o.AutoClose);
    EXPECT_EQ(o.TimeSource, "SERVER");
    EXPECT_EQ(o.CompanyName, "");
}

TEST(StartupTest, IniValuesFollowTheReadRules) {
    struct Case {
        const char* key;
        const char* value;
        bool ProgramOptions::*flag;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"CALENDAR", "no", &ProgramOptions::CalendarEnabled, false},
        {"CALENDAR", "  Nope", &ProgramOptions::CalendarEnabled, false},
        {"CALENDAR", "N", &ProgramOptions::CalendarEnabled, false},
        {"CALENDAR", "Yes", &ProgramOptions::CalendarEnabled, true},
        {"CALENDAR", "off", &ProgramOptions::CalendarEnabled, true},
        {"HISTORY LOG", "n", &ProgramOptions::HistoryLogEnabled, false},
        {"HISTORY LOG", "YES", &ProgramOptions::HistoryLogEnabled, true},
        {"RESOURCES", "N", &ProgramOptions::ResourcesEnabled, true},
        {"RESOURCES", " no ", &ProgramOptions::ResourcesEnabled, false},
        {"RESOURCES", "NOPE", &ProgramOptions::ResourcesEnabled, false}, // begins with "NO"
        {"AUTOCLOSE", "Y", &ProgramOptions::AutoClose, false},
        {"AUTOCLOSE", "yes", &ProgramOptions::AutoClose, true},
        {"AUTOCLOSE", "YESS", &ProgramOptions::AutoClose, true}, // begins with "YES"
    };
    StartSandbox box;
    const std::string ini = box.root + "/tallyport.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        test::writeWholeFile(ini, std::string("[SETUP]\r\n") + c.key + "=" + c.value + "\r\n");
        programOptions() = ProgramOptions{};
        readIniOptions(ini);
        EXPECT_EQ(programOptions().*c.flag, c.expected);
    }

    test::writeWholeFile(ini, "[SETUP]\r\nTIME SOURCE= workstation \r\nCOMPANY NAME=  Acme  Ltd \r\n");
    readIniOptions(ini);
    EXPECT_EQ(programOptions().TimeSource, "WORKSTATION");
    EXPECT_EQ(programOptions().CompanyName, "Acme  Ltd");
    test::writeWholeFile(ini, "[SETUP]\r\nTIME SOURCE=W\r\n");
    readIniOptions(ini);
    EXPECT_EQ(programOptions().TimeSource, "SERVER");
}

TEST(StartupTest, MissingOrEmptyCalendarAndHistoryLogAreWrittenBack) {
    StartSandbox box;
    const std::string ini = box.root + "/tallyport.ini";
    test::writeWholeFile(ini, "[SETUP]\r\nCOMPANY NAME=Acme\r\nHISTORY LOG=\r\nAUTOCLOSE=No\r\n");

    readIniOptions(ini);

    EXPECT_EQ(iniValue(ini, "CALENDAR"), "Yes");
    EXPECT_EQ(iniValue(ini, "HISTORY LOG"), "Yes");
    EXPECT_TRUE(programOptions().CalendarEnabled);
    EXPECT_TRUE(programOptions().HistoryLogEnabled);
    // The other keys are read, never written.
    EXPECT_EQ(iniValue(ini, "RESOURCES"), "<missing>");
    EXPECT_EQ(iniValue(ini, "TIME SOURCE"), "<missing>");
    EXPECT_EQ(iniValue(ini, "COMPANY NAME"), "Acme");
}

TEST(StartupTest, IniFileThatCannotBeMadeLeavesTheDefaults) {
    StartSandbox box;
    programOptions().CompanyName = "left over";
    SETUPDEFAULTS(withFolder(box.root + "/no such folder"));
    const ProgramOptions& o = programOptions();
    EXPECT_EQ(o.CompanyName, "");
    EXPECT_TRUE(o.CalendarEnabled);
    EXPECT_TRUE(o.ResourcesEnabled);
    EXPECT_TRUE(o.HistoryLogEnabled);
    EXPECT_FALSE(o.AutoClose);
    EXPECT_EQ(o.TimeSource, "SERVER");
    EXPECT_FALSE(std::filesystem::exists(box.root + "/no such folder"));
}

TEST(StartupTest, TimeFormatComesFromTheRegistryAndDefaultsToAmPm) {
    StartSandbox box;
    const std::string folder = box.folder("data");
    CLASS_HKCU registry;

    registry.WRITESTRING(UserKey, "TIME_FORMAT", "");
    SETUPDEFAULTS(withFolder(folder));
    EXPECT_EQ(programOptions().TimeFormat, "AMPM");
    EXPECT_EQ(registry.GETSTRING(UserKey, "TIME_FORMAT"), "AMPM");

    registry.WRITESTRING(UserKey, "TIME_FORMAT", "24HOUR");
    SETUPDEFAULTS(withFolder(folder));
    EXPECT_EQ(programOptions().TimeFormat, "24HOUR");
    EXPECT_EQ(registry.GETSTRING(UserKey, "TIME_FORMAT"), "24HOUR");
}

TEST(StartupTest, ReportFolderBelongsToTheUserAlone) {
    StartSandbox box;
    SETUPDEFAULTS(withFolder(box.folder("data")));
    const std::string reports = programOptions().ReportPath;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports, box.data + "/Tallyport/reports/");
    struct stat st {};
    ASSERT_EQ(::stat(reports.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(StartupTest, StartViewByTheStartupValue) {
    const std::vector<std::pair<std::string, StartView>> cases = {
        {"", StartView::SignIn},
        {"1", StartView::SignIn},
        {"2", StartView::SignInThenStatusBoard},
        {"3", StartView::SignInThenMessages},
        {"4", StartView::MainWindowOnly},
        {"5", StartView::MainWindowOnly},
        {"12", StartView::MainWindowOnly},
        {"x", StartView::MainWindowOnly},
    };
    for (const auto& [value, view] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(startViewFor(value), view);
    }
    StartSandbox box;
    CLASS_HKCU registry;
    EXPECT_EQ(readStartView(), StartView::SignIn); // missing
    registry.WRITESTRING(UserKey, "STARTUP", "3");
    EXPECT_EQ(readStartView(), StartView::SignInThenMessages);
}
