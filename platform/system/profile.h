#pragma once
// Private-profile (ini) files: sections of "key=value" lines.
//
// Our own reader and writer. Keys stay exactly as written ("HISTORY LOG"),
// sections and the order of keys are kept, and every line is written with CR LF
// so that Windows editors and workstations read the file too. Section and key
// names match without regard to ASCII case. Text is passed through as bytes.
//
// Several workstations may write one shared file at once. Every change is made
// under an exclusive lock on a companion lock file (the ini path plus ".lock",
// which stays in place) and goes through a temporary file in the same folder that
// is renamed over the ini file, so a reader sees the old file or the new one,
// never half of it, and two writers of different keys both land.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tp::sys {

struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};

// The value of a key, blanks and tabs trimmed at both ends; nullopt when the
// file, the section or the key is missing.
std::optional<std::string> readProfileString(const std::string& path, std::string_view section,
                                             std::string_view key);

// The names of the keys of a section in file order, trimmed; empty when the
// file or the section is missing.
std::vector<std::string> readProfileKeys(const std::string& path, std::string_view section);

// Writes one key, creating the file, the section and the key as needed and
// keeping everything else in place. No value removes the key; no key removes the
// whole section. A removal that finds nothing leaves the file untouched (and
// creates none). False when the file cannot be written, is write-protected, or
// the section or key name cannot stand in an ini file (line breaks, a "]" in a
// section name, a key that is empty, holds "=" or begins with "[" or ";").
// Line breaks in a value become blanks: a value is one line.
[[nodiscard]] bool writeProfileString(const std::string& path, std::string_view section,
                                      std::optional<std::string_view> key,
                                      std::optional<std::string_view> value);

enum class [[nodiscard]] ProfileUpdate{
    Written,  // the entries stand in the file (also when they stood there already)
    Declined, // the decision was to write nothing
    Failed,   // the file could not be read or written, or an entry cannot stand in an ini file
};
// A look at the file and the writes that follow from it, in one step under the writer lock, so
// that no other writer's change falls between them: `decide` gets the file's text as it stands
// (empty when there is none) and returns the entries to write, in their order, or nothing to
// write nothing. Everything else in the file stays in place.
ProfileUpdate
updateProfile(const std::string& path,
              const std::function<std::optional<std::vector<ProfileEntry>>(std::string_view text)>& decide);

// Why the last write of this thread failed (the file functions below and above), for the
// words the user reads: which step refused and the system's error number.
struct ProfileFailure {
    enum class Step {
        None,
        LockFile,  // the companion lock file could not be made or opened
        LockHeld,  // another writer kept the lock past the wait
        Protected, // the file is write-protected
        Read,      // the file could not be read
        WorkFile,  // the work file beside it could not be made or written
        Rename,    // the work file could not be put in place of the file
    } step = Step::None;
    int error = 0; // errno of the refused call (0 when none)
};
ProfileFailure lastProfileFailure();

// Makes the file empty: creates it, or cuts an existing file to nothing.
[[nodiscard]] bool emptyProfile(const std::string& path);

// Creates the file only when no file of that name exists, holding the entries
// in their order, in one step: no other process sees it missing some of them.
// False when the file exists or cannot be made.
[[nodiscard]] bool createProfile(const std::string& path, const std::vector<ProfileEntry>& entries);

// The text functions beneath the file functions, on the whole file text.
namespace ini {
std::optional<std::string> findValue(std::string_view text, std::string_view section, std::string_view key);
std::vector<std::string> keyNames(std::string_view text, std::string_view section);
// The new file text, every line ending in CR LF; nullopt when nothing changes.
std::optional<std::string> setValue(std::string_view text, std::string_view section,
                                    std::optional<std::string_view> key,
                                    std::optional<std::string_view> value);
bool validSection(std::string_view section);
bool validKey(std::string_view key);
} // namespace ini

} // namespace tp::sys
