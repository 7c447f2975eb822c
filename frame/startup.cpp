#include "frame/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <optional>

#include "frame/featureflags.h"
#include "frame/helpers.h"
#include "frame/inifile.h"
#include "frame/options.h"
#include "frame/registry.h"
#include "frame/session.h"
#include "frame/startupcheck.h"
#include "frame/writefailure.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/table/table.h"

namespace tp {

namespace {

bool isDataFolderSwitch(const std::string& arg) {
    return arg == "-D" || arg == "-d";
}

// "Yes" unless the first character of the trimmed value is an n: a missing or empty value
// is written back as "Yes", only while it is still missing when the file's writer lock is
// held (an administrator's Company Set-up elsewhere may have set it meanwhile).
bool readYesFlag(INIFILE& ini, std::string_view key) {
    std::string value = trim(ini.GETSTRING(IniSection, key));
    if (!value.empty()) return iniFlagOn(key, value);
    const std::string name(key);
    // A missing value reads as "Yes" whether or not it could be written back; the next start
    // tries again.
    (void)ini.updateKeys(IniSection, {name}, [&](const std::vector<std::optional<std::string>>& stored) {
        value = trim(stored.front().value_or(std::string()));
        return value.empty() ? INIFILE::KeyValues{{name, "Yes"}} : INIFILE::KeyValues{};
    });
    return value.empty() || iniFlagOn(key, value);
}

std::string upperTrimmed(const INIFILE& ini, std::string_view key) {
    return upper(trim(ini.GETSTRING(IniSection, key)));
}

// Qt's own command-line options, which Qt takes out of the arguments when the program's
// application object is made (those of X11 on X11 only), and whether each takes the next
// argument as its value. Either "-" or "--" may begin them.
struct QtOption {
    std::string_view name;
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"geometry", true},
    {"icon", true},
    {"title", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"style", true},
    {"stylesheet", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"sync", false},
    {"nograb", false},
    {"dograb", false},
    {"widgetcount", false},
    {"testability", false},
    {"qdevel", false},
    {"qdebug", false},
};

// How many arguments after `arg` belong to it when it is one of Qt's options; none when it is
// not one.
std::optional<size_t> qtOptionValues(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return std::nullopt;
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    const size_t equals = name.find('=');
    // "-style=fusion": the value is in the argument itself.
    if (equals != std::string_view::npos) name = name.substr(0, equals);
    for (const QtOption& o : qtOptions)
        if (o.name == name) return o.takesValue && equals == std::string_view::npos ? 1u : 0u;
    return std::nullopt;
}

bool isOwnOption(std::string_view arg) {
    return arg == "-h" || arg == "--help" || arg == "--version";
}

// Whether `word` names a folder (an existing one; relative to the current folder).
bool namesFolder(const std::string& word) {
    std::error_code error;
    return !word.empty() && std::filesystem::is_directory(word, error);
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool passwordTaken = false;
    bool optionsEnded = false;
    std::vector<std::string> words; // before "--": each might be a folder typed without -D
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (!optionsEnded) {
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            if (isDataFolderSwitch(arg)) {
                const bool folderFollows = i + 1 < arguments.size() && !trim(arguments[i + 1]).empty();
                if (!folderFollows) result.dataFolderMissing = true;
                if (i + 1 < arguments.size()) {
                    ++i;
                    if (result.dataFolder.empty()) result.dataFolder = trim(arguments[i]);
                }
                continue;
            }
            if (arg.size() > 1 && arg[0] == '-') {
                if (isOwnOption(arg)) continue;
                if (const std::optional<size_t> values = qtOptionValues(arg)) {
                    i += *values;
                    continue;
                }
                result.unknownOption = true;
                continue;
            }
        }
        if (equalsNoCase(arg, "INDEX")) {
            result.indexMode = true;
            continue;
        }
        if (!optionsEnded) words.push_back(arg);
        if (!passwordTaken) {
            result.password = arg;
            passwordTaken = true;
        }
    }
    if (result.dataFolder.empty() && !result.dataFolderMissing)
        result.folderWithoutSwitch = std::any_of(words.begin(), words.end(), namesFolder);
    return result;
}

std::string commandLineRefusal(const CommandLine& commandLine) {
    if (commandLine.dataFolderMissing) return dataFolderMissingText();
    if (commandLine.unknownOption)
        return "unknown option (a password that begins with - is given after --: tallyport -- <password>)";
    if (commandLine.folderWithoutSwitch)
        return "a folder was given without -D: the data folder follows -D (tallyport -D <folder>); a folder "
               "given alone is taken neither for the data folder nor for a password";
    return {};
}

namespace {

// Whether one of the arguments, other than the folder after -D and those after "--", is one
// of `asks`.
bool asked(const std::vector<std::string>& arguments, std::initializer_list<std::string_view> asks) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--") return false;
        if (isDataFolderSwitch(arguments[i])) {
            ++i; // a folder, whatever its name
            continue;
        }
        for (std::string_view ask : asks)
            if (arguments[i] == ask) return true;
    }
    return false;
}

} // namespace

bool helpRequested(const std::vector<std::string>& arguments) {
    return asked(arguments, {"--help", "-h"});
}

bool versionRequested(const std::vector<std::string>& arguments) {
    return asked(arguments, {"--version"});
}

std::string versionText(const CommandLine& commandLine) {
    std::error_code error;
    const std::filesystem::path folder = commandLine.dataFolder.empty()
                                             ? std::filesystem::path(sys::currentFolder())
                                             : std::filesystem::absolute(commandLine.dataFolder, error);
    std::string shown = folder.lexically_normal().string();
    while (shown.size() > 1 && shown.back() == sys::pathSeparator())
        shown.pop_back();
    if (const std::string problem = dataFolderProblem(shown); !problem.empty()) shown += "; " + problem;
    std::string text = "Tallyport " + ProgramOptions{}.ProgramVersion + "\nData folder: " + shown + "\n";
    const std::string entry = desktopEntryPath();
    if (entry.empty()) return text;
    const std::optional<std::string> menuFolder = desktopEntryDataFolder(entry);
    return text + "From the desktop menu (" + entry + "): " +
           (!menuFolder           ? std::string("its entry cannot be read")
            : menuFolder->empty() ? std::string("the home folder (the entry names no folder)")
                                  : *menuFolder) +
           "\n";
}

std::string commandLineHelp() {
    return "Usage: tallyport [-D <folder>] [<password>] [INDEX]\n"
           "\n"
           "  -D <folder>  the data folder that holds the Tallyport tables; without it, the\n"
           "               current folder\n"
           "  <password>   log in with this password; without it, the environment variables\n"
           "               USER and DBUSER are tried, then the login dialog asks\n"
           "  INDEX        re-index every table unattended, then end: no window is shown,\n"
           "               each problem is one line on standard error, and the exit status\n"
           "               is 0 only when every table was indexed\n"
           "  --           ends the options: a password that begins with - follows it\n"
           "  -h, --help   show this text and end\n"
           "  --version    show the version and the data folder it would use, and end\n"
           "\n"
           "Qt's own options (such as -platform <name>) are passed on to Qt.\n";
}

std::string dataFolderMissingText() {
    return "-D must be followed by the data folder (tallyport -D <folder>)";
}

std::string withSeparator(std::string folder) {
    const char sep = sys::pathSeparator();
    if (folder.empty() || folder.back() != sep) folder += sep;
    return folder;
}

std::string userReportFolderPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    const QString folder = QDir(base).filePath(QStringLiteral("Tallyport/reports"));
    return withSeparator(QDir::toNativeSeparators(folder).toStdString());
}

std::string userReportFolder() {
    const std::string folder = userReportFolderPath();
    const QString path = QString::fromStdString(folder);
    if (folder.empty() || !QDir().mkpath(path)) return {};
    // Only the user may list, read or add files there.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString optionsNotKeptText(const std::string& iniPath, const sys::ProfileFailure& failure) {
    return QStringLiteral("The settings file ") + QString::fromStdString(iniPath) +
           QStringLiteral(" could not be made, so the company set-up's options are the defaults for this run "
                          "and a change to them will not be kept.\r\n \r\n") +
           settingsWriteCauseText(iniPath, failure);
}

void readIniOptions(const std::string& iniPath) {
    ProgramOptions& o = programOptions();
    INIFILE ini(iniPath);
    // Made in one step only when missing, so that two workstations starting together
    // cannot empty each other's file.
    if (!QFile::exists(QString::fromStdString(iniPath))) {
        const bool ok = ini.createNew({
            {std::string(IniSection), "HISTORY LOG", "Yes"},
            {std::string(IniSection), "CALENDAR", "Yes"},
            {std::string(IniSection), "RESOURCES", "Yes"},
            {std::string(IniSection), "AUTOCLOSE", "No"},
            {std::string(IniSection), "TIME SOURCE", "SERVER"},
        });
        // Another workstation may have made it meanwhile; only a file that is still missing
        // means that what this run sets will not be kept.
        // Index mode keeps no company options and names what it could not write itself, in
        // its own lines only.
        if (!ok && !QFile::exists(QString::fromStdString(iniPath)) && !o.IndexMode) {
            const QString text = optionsNotKeptText(iniPath, sys::lastProfileFailure());
            std::cerr << "tallyport: " << oneLine(text) << std::endl;
            // On screen once the start is up.
            if (qApp) QTimer::singleShot(0, qApp, [text] { NOTICE(QApplication::activeWindow(), text); });
        }
    }
    o.CalendarEnabled = readYesFlag(ini, "CALENDAR");
    o.AutoClose = iniFlagOn("AUTOCLOSE", ini.GETSTRING(IniSection, "AUTOCLOSE"));
    o.ResourcesEnabled = iniFlagOn("RESOURCES", ini.GETSTRING(IniSection, "RESOURCES"));
    o.CompanyName = trim(ini.GETSTRING(IniSection, "COMPANY NAME"));
    o.HistoryLogEnabled = readYesFlag(ini, "HISTORY LOG");
    o.TimeSource = upperTrimmed(ini, "TIME SOURCE") == "WORKSTATION" ? "WORKSTATION" : "SERVER";
}

void SETUPDEFAULTS(const CommandLine& commandLine) {
    ProgramOptions& o = programOptions();
    o = ProgramOptions{};

    // Run-time settings that every table access and time text relies on.
    table::TableSettings& ts = table::tableSettings();
    ts.exclusiveByDefault = false;
    ts.deletedHidden = true;
    DateTimeSettings& dt = dateTimeSettings();
    dt.amPm = true;
    dt.pmSuffix = " PM";

    // The data folder, set here once: the command line's, else the current folder. It is the
    // table search path for every open, and the options file lies in it, so that every
    // workstation shares the company options.
    std::string folder = commandLine.dataFolder;
    if (folder.empty()) folder = trim(sys::currentFolder());
    if (folder.empty()) folder = "."; // a current folder that has gone: opens fail and say so
    o.DataPath = withSeparator(folder);
    ts.searchPath = o.DataPath;
    o.IniFilePath = o.DataPath + std::string(IniFileName);
    o.IndexMode = commandLine.indexMode;

    forgetLogin();

    CLASS_HKCU registry;
    o.TimeFormat = registry.GETSTRING(UserKey, "TIME_FORMAT");
    if (o.TimeFormat.empty()) {
        o.TimeFormat = "AMPM";
        // The default holds for this session whatever the store keeps; the next start writes it again.
        (void)registry.WRITESTRING(UserKey, "TIME_FORMAT", o.TimeFormat);
    }

    // A folder that holds no tables is no data folder: start-up reports it and ends, and
    // leaves nothing behind in it.
    if (dataFolderProblem(ts.searchPath).empty()) readIniOptions(o.IniFilePath);

    o.BookingRangeStart = today();
    o.BookingRangeEnd = o.BookingRangeStart + 366;
    o.ReportPath = userReportFolder();
}

StartView startViewFor(std::string_view value) {
    if (value.empty() || value == "1") return StartView::SignIn;
    if (value == "2") return StartView::SignInThenStatusBoard;
    if (value == "3") return StartView::SignInThenMessages;
    return StartView::MainWindowOnly;
}

StartView readStartView() {
    CLASS_HKCU registry;
    return startViewFor(trim(registry.GETSTRING(UserKey, "STARTUP")));
}

} // namespace tp
