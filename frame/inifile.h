#pragma once
// INIFILE: one ini file whose single keys are read and written. The object holds
// only the path; every operation goes to the file, so a change made by another
// workstation is seen at the next read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/profile.h"

namespace tp {

class INIFILE {
public:
    // INIT: keeps the path exactly as given; touches no file. A path without a
    // folder names a file in the current folder.
    explicit INIFILE(std::string path = {});
    INIFILE& INIT(std::string path);

    const std::string& FILENAME() const { return SFILE; }
    const std::string& FILENAME(std::string path);

    // Makes the file empty (creates it, or cuts an existing file to nothing).
    // False on any failure, and for the name "WIN".
    [[nodiscard]] bool CREATE();
    // Creates the file with these entries only when it does not exist yet, in
    // one step, so that two workstations starting at once cannot both create it
    // or empty each other's file. True only for the one that created it.
    [[nodiscard]] bool createNew(const std::vector<sys::ProfileEntry>& entries);

    // Reads: a missing file, section or key, and a value of only blanks, read as
    // empty text, 0 or false.
    std::string GETSTRING(std::string_view section, std::string_view key) const;
    std::string GETSTRINGUPPER(std::string_view section, std::string_view key) const;
    // The leading decimal digits of the value; 0 when it does not begin with one.
    int32_t GETINT(std::string_view section, std::string_view key) const;
    // True for "TRUE", "ON" and "YES" in any case; false for anything else.
    bool GETLOGIC(std::string_view section, std::string_view key) const;
    // {key, value} for each key of the section in file order.
    std::vector<std::pair<std::string, std::string>> GETSECTION(std::string_view section) const;

    // Writes one key, creating the file and section as needed. No value removes
    // the key; no key removes the whole section. True when the write succeeded.
    [[nodiscard]] bool SETSTRING(std::string_view section, std::optional<std::string> key,
                                 std::optional<std::string> value);
    [[nodiscard]] bool SETINT(std::string_view section, std::string_view key, int32_t value);
    [[nodiscard]] bool SETLOGIC(std::string_view section, std::string_view key, bool value);
    // One look at some keys of a section and the writes decided on what it saw, in one step
    // under the file's writer lock, so that no other workstation's write falls between them.
    // `decide` gets the keys' values as GETSTRING reads them, in the order of `keys` (none for a
    // key the file lacks), and returns the {key, value} pairs to write in their order, or
    // nothing to write nothing.
    using KeyValues = std::vector<std::pair<std::string, std::string>>;
    using Decision =
        std::function<std::optional<KeyValues>(const std::vector<std::optional<std::string>>& stored)>;
    enum class [[nodiscard]] Update{Written, Declined, Failed};
    Update updateKeys(std::string_view section, const std::vector<std::string>& keys, const Decision& decide);
    [[nodiscard]] bool DELETEENTRY(std::string_view section, std::string_view key);
    [[nodiscard]] bool DELETESECTION(std::string_view section);

    // Values are read through a buffer of this many characters, the last for the
    // terminating zero: longer values are cut (never inside a character).
    static constexpr size_t ValueBuffer = 1024;
    // The key names of a section are read through a buffer of this many bytes.
    static constexpr size_t SectionBuffer = 1024;

    std::string SFILE;
};

} // namespace tp
