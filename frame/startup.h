#pragma once
// Program start: the command line, the run-time settings, the program options from the
// ini file and the registry, and the start view of the user's preference.
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "platform/system/profile.h"

namespace tp {

// What the program's arguments ask for. Arguments are taken one by one, as given.
struct CommandLine {
    // The argument after "-D" (either case), trimmed of blanks at both ends, case kept;
    // empty when there is none.
    std::string dataFolder;
    // "INDEX" as an argument of its own, in any case: re-index unattended and end.
    bool indexMode = false;
    // The first argument that is neither of the above nor an option: a password for automatic
    // login ("--" ends the options, so a password that begins with "-" follows it).
    std::string password;
    // "-D" with no folder after it (the last argument, or only blanks follow): the program
    // refuses to start rather than take the current folder for the one the user meant.
    bool dataFolderMissing = false;
    // An argument that begins with "-" and is neither one of ours nor one of Qt's (a mistyped
    // "--version"): refused rather than tried as a password.
    bool unknownOption = false;
    // Without "-D", an argument (before "--") that names a folder: the data folder typed without
    // its switch, refused rather than tried as a password while the current folder is used.
    bool folderWithoutSwitch = false;
};

// The arguments after the program path. Qt's own options (such as "-platform <name>"), which
// Qt takes out of the arguments when the program starts, are passed over with their values.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Why the program refuses to start with this command line, in one line without a line feed
// (it never repeats an argument: that might be a password); empty when it starts.
std::string commandLineRefusal(const CommandLine& commandLine);

// Whether the arguments ask for the command line's help ("--help" or "-h").
bool helpRequested(const std::vector<std::string>& arguments);
// The help text of the command line.
std::string commandLineHelp();
// Why the command line is refused when "-D" has no folder after it (one line, no line feed).
std::string dataFolderMissingText();
// Whether the arguments ask for the program's version ("--version").
bool versionRequested(const std::vector<std::string>& arguments);
// The program's name and version, then the data folder this command line starts it on (with
// what is wrong with it, if anything), and the one its desktop menu entry starts it on where the
// program is installed with one; lines end with a line feed.
std::string versionText(const CommandLine& commandLine);

// The registry key of the program's per-user values.
inline constexpr std::string_view UserKey = "SOFTWARE\\TALLYPORT";
// The company-wide options file.
inline constexpr std::string_view IniFileName = "tallyport.ini";
inline constexpr std::string_view IniSection = "SETUP";

// Sets the run-time settings that every table access relies on, the data folder and the
// table search path, clears the login session and fills the program options from the
// registry and the ini file (creating the file with its defaults when it is missing).
void SETUPDEFAULTS(const CommandLine& commandLine);

// Reads the company-wide options of an ini file into the program options, by the read
// rules, writing back "CALENDAR" and "HISTORY LOG" when they are missing or empty.
// Creates the file with its default keys first when it does not exist.
// What a start says once (a notice and a line on standard error) when it cannot make the
// settings file: the options are the defaults and will not be kept, and why.
QString optionsNotKeptText(const std::string& iniPath, const sys::ProfileFailure& failure);
void readIniOptions(const std::string& iniPath);

// A folder path with the platform's separator appended unless it ends with one.
std::string withSeparator(std::string folder);

// The folder for the HTML reports: the user's own data location plus "reports",
// created when missing with access for the user only. Ends with a separator; empty
// when it cannot be made.
std::string userReportFolder();
// The folder userReportFolder() makes, without making it; empty when the system names
// no data location for the user.
std::string userReportFolderPath();

// What opens after the login, by the registry value "STARTUP".
enum class StartView {
    SignIn,                // "1" or empty: the sign in/out dialog for the user
    SignInThenStatusBoard, // "2"
    SignInThenMessages,    // "3"
    MainWindowOnly,        // "4" and any other value
};
StartView startViewFor(std::string_view value);
// Reads "STARTUP" from the registry (nothing is written).
StartView readStartView();

} // namespace tp
