#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "frame/inifile.h"
#include "frame/options.h"
#include "frame/registry.h"
#include "frame/session.h"
#include "frame/startup.h"
#include "frame/startupcheck.h"
#include "platform/runtime/datetext.h"
#include "platform/system/profile.h"
#include "platform/table/table.h"
#include "tests/frame/startsandbox.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"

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
    // A folder that is there, given without -D: "/" (a word of that name is no password anyone
    // would type by accident).
    struct Case {
        std::vector<std::string> args;
        std::string folder;
        bool index;
        std::string password;
        bool folderMissing = false;
        bool unknownOption = false;
        bool folderAlone = false;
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
        {{"-D"}, "", false, "", true}, // refused: not the current folder without a word
        {{"Secret1", "-d"}, "", false, "Secret1", true},
        {{"-D", "  "}, "", false, "", true},
        {{"-D", "", "INDEX"}, "", true, "", true},
        {{}, "", false, ""},
        // A mistyped option is no password; nor is "-D" run into its folder.
        {{"--verison"}, "", false, "", false, true},
        {{"-v", "-D", "/srv/data"}, "/srv/data", false, "", false, true},
        {{"-V", "Secret1"}, "", false, "Secret1", false, true},
        {{"-D/srv/data"}, "", false, "", false, true},
        // Qt's own options, with their values, are passed over; after "--" a password may begin
        // with "-".
        {{"-platform", "offscreen", "-D", "/srv/data", "-style=fusion", "--reverse", "pw"},
         "/srv/data",
         false,
         "pw"},
        {{"-D", "/srv/data", "--", "-secret", "INDEX"}, "/srv/data", true, "-secret"},
        // A folder typed without -D is neither the password nor, with INDEX, the current folder's
        // re-index; with -D given it is only a word.
        {{"/"}, "", false, "/", false, false, true},
        {{"/", "INDEX"}, "", true, "/", false, false, true},
        {{"Secret1", "/"}, "", false, "Secret1", false, false, true},
        {{"-D", "/srv/data", "/"}, "/srv/data", false, "/"},
        {{"--", "/"}, "", false, "/"},
        {{"no such folder here"}, "", false, "no such folder here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CommandLine parsed = parseCommandLine(c.args);
        EXPECT_EQ(parsed.dataFolder, c.folder);
        EXPECT_EQ(parsed.indexMode, c.index);
        EXPECT_EQ(parsed.password, c.password);
        EXPECT_EQ(parsed.dataFolderMissing, c.folderMissing);
        EXPECT_EQ(parsed.unknownOption, c.unknownOption);
        EXPECT_EQ(parsed.folderWithoutSwitch, c.folderAlone);
        // Refused exactly when something is wrong, and never with an argument in the words:
        // it may be a password.
        const std::string refusal = commandLineRefusal(parsed);
        EXPECT_EQ(refusal.empty(), !c.folderMissing && !c.unknownOption && !c.folderAlone) << refusal;
        for (const std::string& arg : c.args)
            if (arg.size() > 2) {
                EXPECT_EQ(refusal.find(arg), std::string::npos) << refusal;
            }
    }
}

TEST(StartupTest, DataFolderFromTheCommandLineHoldsTheTablesAndTheOptions) {
    StartSandbox box;
    const std::string folder = box.dataFolder("Office Data");
    tp::test::SessionAccess::holdOnly("1001", "Ann", "OLD");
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
    EXPECT_EQ(tp::test::SessionAccess::key(), "");
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "");
    EXPECT_FALSE(o.IndexMode);
    EXPECT_EQ(o.BookingRangeStart, Date::fromYmd(2026, 3, 14));
    EXPECT_EQ(o.BookingRangeEnd, Date::fromYmd(2027, 3, 15)); // 366 days on

    // A folder that already ends with a separator gets none added.
    SETUPDEFAULTS(withFolder(folder + "/"));
    EXPECT_EQ(programOptions().DataPath, folder + "/");
    EXPECT_EQ(programOptions().IniFilePath, folder + "/tallyport.ini");

    // Index mode is the INDEX argument's, not a folder's that is named so.
    SETUPDEFAULTS(parseCommandLine({"-D", folder, "index"}));
    EXPECT_TRUE(programOptions().IndexMode);
    SETUPDEFAULTS(parseCommandLine({"-D", folder + "/INDEX", "secret"}));
    EXPECT_FALSE(programOptions().IndexMode);
}

TEST(StartupTest, WithoutDataFolderTheCurrentFolderServes) {
    StartSandbox box;
    const std::string folder = box.dataFolder("work");
    std::filesystem::current_path(folder);

    SETUPDEFAULTS(CommandLine{});

    EXPECT_EQ(programOptions().DataPath, std::filesystem::current_path().string() + "/");
    EXPECT_EQ(table::tableSettings().searchPath, programOptions().DataPath);
    EXPECT_EQ(programOptions().IniFilePath, std::filesystem::current_path().string() + "/tallyport.ini");
    EXPECT_TRUE(std::filesystem::exists(folder + "/tallyport.ini"));
}

TEST(StartupTest, MissingIniFileIsCreatedWithItsFiveKeysInOrder) {
    StartSandbox box;
    const std::string folder = box.dataFolder("data");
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

    ASSERT_EQ(registry.WRITESTRING(UserKey, "TIME_FORMAT", ""), sys::regerr::Success);
    SETUPDEFAULTS(withFolder(folder));
    EXPECT_EQ(programOptions().TimeFormat, "AMPM");
    EXPECT_EQ(registry.GETSTRING(UserKey, "TIME_FORMAT"), "AMPM");

    ASSERT_EQ(registry.WRITESTRING(UserKey, "TIME_FORMAT", "24HOUR"), sys::regerr::Success);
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
    ASSERT_EQ(registry.WRITESTRING(UserKey, "STARTUP", "3"), sys::regerr::Success);
    EXPECT_EQ(readStartView(), StartView::SignInThenMessages);
}

TEST(StartupTest, AFolderWithoutTablesIsNamedWithWhatIsWrongAndGetsNoFile) {
    StartSandbox box;
    const std::string tableless = box.folder("tableless");
    test::writeWholeFile(tableless + "/notes.txt", "not a table");
    const std::string file = box.root + "/plain-file";
    test::writeWholeFile(file, "x");
    struct Case {
        std::string folder;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {box.root + "/no such folder", "the folder does not exist"},
        {box.folder("empty"), "the folder is empty"},
        {tableless, "the folder holds none of the Tallyport tables (such as history.dbf and Emp.dbf)"},
        {file, "this is a file, not a folder"},
        {box.dataFolder("data"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(dataFolderProblem(c.folder), c.problem);
        EXPECT_EQ(dataFolderProblem(c.folder + "/"), c.problem);
        if (*c.problem == '\0') continue;
        // Start-up writes nothing into a folder that is no data folder.
        std::vector<std::string> before;
        if (std::filesystem::is_directory(c.folder))
            for (const auto& e : std::filesystem::directory_iterator(c.folder))
                before.push_back(e.path().filename().string());
        SETUPDEFAULTS(withFolder(c.folder));
        std::vector<std::string> after;
        if (std::filesystem::is_directory(c.folder))
            for (const auto& e : std::filesystem::directory_iterator(c.folder))
                after.push_back(e.path().filename().string());
        EXPECT_EQ(after, before);
        const QString details = startupErrorDetails(c.folder, c.problem);
        EXPECT_TRUE(details.contains(QString::fromStdString(c.folder)));
        EXPECT_TRUE(details.contains(QString::fromLatin1(c.problem)));
    }
    EXPECT_FALSE(std::filesystem::exists(box.root + "/no such folder"));
}

// A data folder, or a table in it, that this account may not use is told as such: the account,
// the folder or file, read or write; not as a folder that is no data folder. A folder above the
// data folder that the account may not pass through is named with that right alone. The
// system's administrator reads whatever the modes say: as such, the checks run under "nobody".
TEST(StartupTest, MissingRightsNameTheAccountThePathAndTheRight) {
    StartSandbox box;
    namespace fs = std::filesystem;
    const std::string data = box.dataFolder("data");
    const std::string table = data + "/Emp.dbf";
    const std::string above = box.folder("above");
    const std::string below = box.dataFolder("above/data");
    ASSERT_TRUE(table::Table::create(table, {{"NAME", 'C', 10, 0}}));
    const bool root = ::geteuid() == 0;
    fs::permissions(box.root, fs::perms::all);
    struct Case {
        const char* what;
        std::string path;      // what the account may not use
        fs::perms folderMode;  // of the data folder
        std::string shownPath; // where a table could not be opened (empty: the folder itself)
        std::string blocked;   // the folder or file the text names
        const char* right;     // what it says the account may not do there
    };
    const fs::perms unusable = root ? fs::perms::owner_all : fs::perms::none;
    const std::vector<Case> cases = {
        {"folder", data, unusable, "", data, "read"},
        {"table", table, fs::perms::all, table, table, "read"},
        {"folder above", below, fs::perms::all, "", above, "pass through"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(data, c.folderMode);
        fs::permissions(above, c.path == below ? unusable : fs::perms::all);
        fs::permissions(table, c.path == table ? fs::perms::owner_read | fs::perms::owner_write
                                               : fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::others_read | fs::perms::others_write);
        if (!root && c.path == table) fs::permissions(table, fs::perms::none);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
            int failed = 0;
            StartupCause cause = StartupCause::Other;
            std::string problem;
            if (c.path != table) {
                problem = dataFolderProblem(c.path);
                cause = dataFolderCause(c.path);
                if (problem.empty()) failed |= 2;
            } else {
                table::Table t;
                if (t.open(table, {table::ShareMode::Shared, false})) failed |= 2;
                problem = t.errorText();
                cause = causeOf(OpenFailure{t.path(), t.status(), problem});
                // A table that fails to open while the program runs is told the same way.
                if (!openFailureText(OpenFailure{t.path(), t.status(), problem})
                         .contains(missingRightsText(c.path)))
                    failed |= 32;
            }
            if (cause != StartupCause::NoRights) failed |= 4;
            const QString rights = missingRightsText(c.path);
            if (!rights.contains(QString::fromStdString(" " + accountName() + " may not " + c.right)) ||
                !rights.contains(QRegularExpression(
                    QStringLiteral(" the (folder|file) ") +
                    QRegularExpression::escape(QString::fromStdString(c.blocked)) + QStringLiteral("[ .]"))))
                failed |= 8;
            const QString text = startupErrorText(QStringLiteral("a Tallyport data file"), problem, cause,
                                                  c.path == table ? data : c.path, c.shownPath);
            if (!text.contains(rights) || text.contains(QStringLiteral("Most likely"))) failed |= 16;
            ::_exit(failed);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        fs::permissions(data, fs::perms::owner_all);
        fs::permissions(above, fs::perms::owner_all);
        fs::permissions(table, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(WIFEXITED(status));
        // 1: cannot become nobody; 2: the folder or table was usable after all; 4: another
        // cause; 8: the rights text misses the account, the right or the path; 16: the error
        // lacks the rights text or gives the data folder's advice; 32: the open-error box lacks it.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(CommandLineTest, HelpIsAskedByItsOwnArgument) {
    EXPECT_TRUE(helpRequested({"--help"}));
    EXPECT_TRUE(helpRequested({"-D", "/srv/data", "-h"}));
    EXPECT_FALSE(helpRequested({"-D", "-h"})); // a folder of that name
    EXPECT_FALSE(helpRequested({"-H"}));       // a password
    EXPECT_FALSE(helpRequested({"secret", "INDEX"}));
    const std::string help = commandLineHelp();
    for (const char* part :
         {"-D <folder>", "<password>", "INDEX", "USER", "DBUSER", "standard error", "--version"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    // The version is asked the same way, and is no password.
    EXPECT_TRUE(versionRequested({"--version"}));
    EXPECT_TRUE(versionRequested({"-D", "/srv/data", "--version"}));
    EXPECT_FALSE(versionRequested({"-D", "--version"}));
    EXPECT_FALSE(versionRequested({"secret", "INDEX"}));
}

TEST(StartupTest, ShortDateFormatFromTheLocaleAndMonthFirstUnderTheCLocale) {
    struct Case {
        const char* locale;
        const char* pattern;
        DateOrder order;
        char separator;
    };
    const std::vector<Case> cases = {
        {"C", "d MMM yyyy", DateOrder::MDY, '/'},   {"POSIX", "d MMM yyyy", DateOrder::MDY, '/'},
        {"", "dd.MM.yy", DateOrder::MDY, '/'},      {"en_US", "M/d/yy", DateOrder::MDY, '/'},
        {"de_DE", "dd.MM.yy", DateOrder::DMY, '.'}, {"sv_SE", "yyyy-MM-dd", DateOrder::YMD, '-'},
    };
    const DateTimeSettings saved = dateTimeSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        dateTimeSettings() = DateTimeSettings{};
        dateTimeSettings().order = DateOrder::YMD; // something else first
        dateTimeSettings().separator = ' ';
        takeShortDateFormat(c.locale, c.pattern);
        EXPECT_EQ(dateTimeSettings().order, c.order);
        EXPECT_EQ(dateTimeSettings().separator, c.separator);
    }
    dateTimeSettings() = DateTimeSettings{};
    takeShortDateFormat("C", "d MMM yyyy");
    EXPECT_EQ(DTOC(Date::fromYmd(2005, 12, 31)), "12/31/05");
    dateTimeSettings() = saved;
}

// A fatal start-up error says its cause first, then the advice for that cause: the data
// folder's only where a folder or a table is missing.
TEST(StartupErrorTest, TheCauseComesFirstAndDecidesTheAdvice) {
    struct Case {
        table::Status status;
        std::string text;
        StartupCause cause;
        QString advice;
    };
    // The cause is the driver's status alone: the words of the text do not count.
    const std::vector<Case> cases = {
        {table::Status::NotFound, "Emp.dbf not found", StartupCause::DataFolder,
         QStringLiteral("Most likely Tallyport was not started")},
        {table::Status::InUse, "table /d/Emp.dbf is in use by another opening", StartupCause::InUse,
         QStringLiteral("Another workstation or program holds the table")},
        {table::Status::BadIndex, "the index /d/emp.cdx cannot be used: bad header", StartupCause::Index,
         QStringLiteral("tallyport -D /d INDEX")},
        {table::Status::Corrupt, "the index /d/emp.cdx is no table", StartupCause::Other,
         QStringLiteral("Please make the appropriate changes")},
        {table::Status::ReadOnly, std::string("cannot open /d/Emp.dbf: ") + std::strerror(EROFS),
         StartupCause::NotWritable, QStringLiteral("must be writable")},
        {table::Status::AccessDenied, std::string("cannot open /d/Emp.dbf: ") + std::strerror(EACCES),
         StartupCause::NoRights, missingRightsText("/d/Emp.dbf")},
        {table::Status::IoError, std::string("cannot open /d/Emp.dbf: ") + std::strerror(EACCES),
         StartupCause::Other, QStringLiteral("Please make the appropriate changes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(causeOf(OpenFailure{"/d/Emp.dbf", c.status, c.text}), c.cause);
        const QString text =
            startupErrorText(QStringLiteral("the Employee file"), c.text + ".", c.cause, "/d", "/d/Emp.dbf");
        EXPECT_EQ(text.section(QStringLiteral("\r\n"), 0, 0),
                  startupErrorHeading(QStringLiteral("the Employee file")) + QStringLiteral(": ") +
                      QString::fromStdString(c.text) + QStringLiteral("."));
        EXPECT_TRUE(text.contains(c.advice)) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Most likely")), c.cause == StartupCause::DataFolder);
        EXPECT_TRUE(text.endsWith(QStringLiteral("Data folder tried: /d"))) << text.toStdString();
        // A start from the desktop menu has no command line to put -D on: its entry is named.
        if (c.cause == StartupCause::DataFolder) {
            EXPECT_TRUE(text.contains(QStringLiteral("desktop menu")) &&
                        text.contains(QStringLiteral("Exec line")))
                << text.toStdString();
        }
        // On one line (standard error, a job's log) each line of the box that begins a sentence
        // follows a stop: no two sentences, nor a command and a sentence, run together.
        const QString line = QString::fromStdString(oneLine(text));
        for (const QString& boxLine : text.split(QStringLiteral("\r\n"))) {
            const QString begun = boxLine.simplified();
            if (begun.isEmpty() || !begun.front().isUpper() || line.startsWith(begun)) continue;
            const qsizetype at = line.indexOf(QLatin1Char(' ') + begun);
            ASSERT_GT(at, 0) << begun.toStdString();
            EXPECT_TRUE(QStringLiteral(".:!?").contains(line.at(at - 1))) << line.toStdString();
        }
    }
}

// The board needs a display session that the chosen platform can start on; without one the
// program says so in one line before Qt starts (Qt itself would abort).
TEST(StartupTest, TheDesktopSessionIsCheckedForThePlatformChosen) {
    // A display that an "X server" serves: a listening socket where a local display's would be.
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(7000 + ::getpid() % 1000);
    std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract, as X servers offer
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
              0);
    ASSERT_EQ(::listen(server, 4), 0);
    const std::string served = ":" + name.substr(name.rfind('X') + 1) + ".0";
    const std::string unserved = ":6999";
    // A Wayland compositor's socket, a file in the session's runtime folder; and a name there
    // that nothing serves.
    StartSandbox box;
    const std::string runtime = box.folder("runtime");
    const int compositor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(compositor, 0);
    sockaddr_un socketFile{};
    socketFile.sun_family = AF_UNIX;
    const std::string waylandPath = runtime + "/wayland-1";
    ASSERT_LT(waylandPath.size(), sizeof(socketFile.sun_path));
    std::memcpy(socketFile.sun_path, waylandPath.c_str(), waylandPath.size() + 1);
    ASSERT_EQ(::bind(compositor, reinterpret_cast<sockaddr*>(&socketFile), sizeof(socketFile)), 0);
    ASSERT_EQ(::listen(compositor, 4), 0);
    ::unsetenv("WAYLAND_SOCKET");
    const char* runtimeBefore = std::getenv("XDG_RUNTIME_DIR");
    const std::string previousRuntime = runtimeBefore ? runtimeBefore : "";
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1), 0);

    struct Case {
        const char* platform;
        std::string display, wayland;
        bool starts;
    };
    const std::vector<Case> cases = {
        {"", "", "", false},
        {"", served, "", true},
        {"", unserved, "", false},
        {"", "", "wayland-1", true},
        {"", "", waylandPath, true},     // a path of its own
        {"", "", "wayland-9", false},    // nothing there, and no X11 to fall back on
        {"", served, "wayland-9", true}, // Qt goes on to X11
        {"", unserved, "wayland-9", false},
        {"xcb", "", "", false},
        {"xcb", unserved, "wayland-0", false},
        {"xcb", served, "", true},
        {"xcb:nograb", served, "", true},
        {"wayland", "", "", false},
        {"wayland", served, "", false},
        {"wayland-egl", "", "wayland-1", true},
        {"wayland", "", "wayland-9", false},
        {"wayland", "", runtime + "/no-such-socket", false},
        {"wayland;xcb", served, "", true}, // the second one starts
        {"xcb;wayland", "", "", false},
        {"offscreen", "", "", true},
        {"vnc:size=800x600", "", "", true},
        {"", "remote.example:0", "", true}, // a display on another host is taken as served
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " DISPLAY=" + c.display + " WAYLAND_DISPLAY=" + c.wayland);
        const std::string problem =
            desktopProblem(c.platform, PlatformNamedBy::Environment, c.display, c.wayland);
        EXPECT_EQ(problem.empty(), c.starts) << problem;
        if (!problem.empty()) {
            EXPECT_EQ(problem.rfind("no desktop session (", 0), 0u) << problem;
            EXPECT_NE(problem.find("Index mode needs none: tallyport -D <folder> INDEX"), std::string::npos);
            EXPECT_EQ(problem.find('\n'), std::string::npos);
        }
    }
    ::close(server);
    ::close(compositor);
    if (runtimeBefore)
        ::setenv("XDG_RUNTIME_DIR", previousRuntime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// A start that cannot make the settings file (here: its folder is not there) says so once, with
// the cause, and goes on with the defaults; one that finds the file says nothing.
TEST(StartupTest, AStartThatCannotMakeTheSettingsFileSaysOnceThatOptionsAreNotKept) {
    tp::test::guiApp();
    tp::test::ScriptedMessageBoxes boxes;
    StartSandbox box;
    const std::string missing = box.root + "/no-such-folder/tallyport.ini";
    programOptions() = ProgramOptions{};
    readIniOptions(missing);
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, optionsNotKeptText(missing, {sys::ProfileFailure::Step::LockFile, ENOENT}));
    EXPECT_TRUE(programOptions().HistoryLogEnabled);
    boxes.clear();
    readIniOptions(box.root + "/tallyport.ini");
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(std::filesystem::exists(box.root + "/tallyport.ini"));
}
