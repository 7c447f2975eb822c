#pragma once
// The program-wide options: one instance, filled by the start-up from the command line,
// the ini file and the registry, read by every window.
#include <string>

#include "platform/runtime/date.h"

namespace tp {

struct ProgramOptions {
    // DataPath and IndexMode are set once, by the start-up defaults, from the command line.
    std::string DataPath;            // the folder that holds the tables, ending with a separator
    std::string IniFilePath;         // the company-wide options file
    bool IndexMode = false;          // "INDEX" on the command line: re-index unattended and end
    std::string TimeFormat = "AMPM"; // "AMPM" or "24HOUR"; readers test for "AMPM"
    std::string CompanyName;         // trimmed; empty when none is set
    bool CalendarEnabled = true;
    bool ResourcesEnabled = true;
    bool HistoryLogEnabled = true;     // a history row is appended to each status change
    bool AutoClose = false;            // no exit question when the main window closes
    std::string TimeSource = "SERVER"; // "SERVER" or "WORKSTATION"; nothing depends on it
    Date BookingRangeStart;
    Date BookingRangeEnd;
    std::string ProgramVersion = "9.1";
    // The folder the HTML reports are written to, ending with a separator. A folder of the
    // user's own (created with access for that user only), so that nobody else can read
    // the reports or plant a file under the names they are written to.
    std::string ReportPath;
    std::string ReportLineColor = "#aaaaaa";
};

ProgramOptions& programOptions();

} // namespace tp
