#pragma once
// The file server's clock: a status change is stamped with the time the file server
// writes on a small file in the data folder, not with the workstation's own clock.
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/date.h"

namespace tp {

// A writer and reader of one-record XML files: a declaration line, "<record>", one line
// per element, "</record>", each line ended by CR LF. Values are written as given
// (trimmed), without escaping.
class XML {
public:
    explicit XML(std::string fileName = {});
    ~XML();
    XML(const XML&) = delete;
    XML& operator=(const XML&) = delete;

    // Creates the file, or empties it when it exists. An empty name takes the seconds
    // since midnight plus ".XML" in the current folder.
    XML& CREATEFILE(std::string fileName = {});
    // Creates the file only when no file or link of that name exists, never following a
    // link; false (and nothing open) otherwise.
    bool createNew(const std::string& fileName);
    XML& STARTXMLWRITE();
    // One element line; the tag is upper-cased, the value trimmed. No value writes an
    // empty element.
    XML& WRITETAG(std::string_view tag, std::optional<std::string_view> value);
    XML& WRITETAG(std::string_view tag, const Date& value);
    XML& ENDXMLWRITE();
    XML& CLOSEFILE();
    // Reads the whole file into FILECONTENTS (empty when it cannot be read).
    XML& LOADFILE(std::string fileName);
    // The trimmed value of the first element of that tag (upper-cased); a single blank
    // when it is missing, malformed or empty.
    std::string GETTAG(std::string_view tag) const;

    // The open file's descriptor, for the clock probe's stamp; -1 when none is open.
    int handle() const { return NHANDLE; }

    std::string FILENAME;
    int NHANDLE = -1;
    std::string FILECONTENTS;

private:
    void writeLine(std::string_view line);
};

// One probe of the file server's clock, for an employee's status change. Never fails and
// shows nothing: when no file can be written in the data folder, the workstation's clock
// answers.
class SERVERDATETIME {
public:
    // Probes in programOptions().DataPath.
    explicit SERVERDATETIME(std::string_view nameId);
    // Probes in the given folder (ending with a separator, or empty for the current one).
    SERVERDATETIME(std::string_view nameId, const std::string& folder);

    Date GETDATE() const { return CURRENTDATE; }
    // "HH:MM" on the 24-hour clock.
    const std::string& GETTIME() const { return CURRENTTIME; }
    // True when the answer came from the file's stamp, false when the workstation's clock
    // answered.
    bool fromServer() const { return fromServer_; }

    Date CURRENTDATE;
    std::string CURRENTTIME;

private:
    void probe(std::string_view nameId, const std::string& folder);
    bool fromServer_ = false;
};

} // namespace tp
