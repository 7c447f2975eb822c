#include "frame/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <initializer_list>
#include <iostream>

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

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool passwordTaken = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (isDataFolderSwitch(arg)) {
            const bool folderFollows = i + 1 < arguments.size() && !trim(arguments[i + 1]).empty();
            if (!folderFollows) result.dataFolderMissing = true;
            if (i + 1 < arguments.size()) {
                ++i;
                if (result.dataFolder.empty()) result.dataFolder = trim(arguments[i]);
            }
            continue;
        }
        if (equalsNoCase(arg, "INDEX")) {
            result.indexMode = true;
            continue;
        }
        if (!passwordTaken) {
            result.password = arg;
            passwordTaken = true;
        }
    }
    return result;
}

namespace {

// Whether one of the arguments, other than the folder after -D, is one of `asks`.
bool asked(const std::vector<std::string>& arguments, std::initializer_list<std::string_view> asks) {
    for (size_t i = 0; i < arguments.size(); ++i) {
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

std::string versionText() {
    const std::string entry = desktopEntryPath();
    return "Tallyport " + ProgramOptions{}.ProgramVersion +
           "\n"
           "Data folder: the folder after -D; without -D, the folder the program is started in.\n"
           "From the desktop menu: the folder after -D in the Exec line of its entry (" +
           (entry.empty() ? std::string("<prefix>/share/applications/tallyport.desktop") : entry) +
           "), set when it was installed (TP_DATA_FOLDER); without one, the home folder.\n";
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
           "  -h, --help   show this text and end\n"
           "  --version    show the version and which data folder is used, and end\n";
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
