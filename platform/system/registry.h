#pragma once
// Registry-style per-user (and machine) values: keys named by backslash paths
// under a root, holding text and number values of distinct types.
//
// Stored through QSettings in its native format: the real registry on Windows,
// a per-user settings file elsewhere (for the current-user root,
// <config folder>/Tallyport/HKEY_CURRENT_USER.conf). Nothing is cached: every
// call opens the store, reads or changes one thing and, on a change, saves it at
// once, so a value written by another program is seen at the next read.
//
// Key and value names match without regard to case, as the registry's do. The
// results are the registry's error codes (0 success).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/profile.h"

namespace tp::sys {

// The predefined roots, with the registry's handle values.
enum class RegistryRoot : uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
    PerformanceData = 0x80000004u,
    CurrentConfig = 0x80000005u,
    DynData = 0x80000006u,
};

namespace regerr {
constexpr int32_t Success = 0;
constexpr int32_t FileNotFound = 2;
constexpr int32_t AccessDenied = 5;
constexpr int32_t InvalidParameter = 87;
constexpr int32_t MoreData = 234;
constexpr int32_t NoMoreItems = 259;
} // namespace regerr

enum class RegistryType {
    None,       // no such value
    Text,       // REG_SZ
    ExpandText, // REG_EXPAND_SZ
    Number,     // REG_DWORD
    Other,      // anything else
};

struct RegistryValue {
    int32_t error = regerr::FileNotFound;
    RegistryType type = RegistryType::None;
    std::string text;   // for Text and ExpandText (UTF-8)
    int32_t number = 0; // for Number
};

// Key paths are relative to the root, parts separated by "\"; an empty path is
// the root itself. A value name may not hold "\" or "/".
RegistryValue readRegistryValue(RegistryRoot root, std::string_view key, std::string_view name);
// The writes create the key and every missing key above it.
[[nodiscard]] int32_t writeRegistryText(RegistryRoot root, std::string_view key, std::string_view name,
                                        std::string_view text);
[[nodiscard]] int32_t writeRegistryNumber(RegistryRoot root, std::string_view key, std::string_view name,
                                          int32_t number);
int32_t createRegistryKey(RegistryRoot root, std::string_view key);
// The key is not created.
int32_t deleteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name);
// Only a key without subkeys can be deleted (AccessDenied otherwise).
int32_t deleteRegistryKey(RegistryRoot root, std::string_view key);
// The names of the key's direct subkeys, sorted without regard to case.
int32_t listRegistrySubkeys(RegistryRoot root, std::string_view key, std::vector<std::string>& names);
[[nodiscard]] int32_t flushRegistry(RegistryRoot root);

// The file that holds a root's values (empty where they are not kept in a file), for the words
// of a write that failed.
std::string registryStorePath(RegistryRoot root);
// Why a write to the root's store failed, for those words: the folder of the store is made where
// it is missing and a work file is written there, as a save does; the step and error number of
// the attempt that was refused (Step::None when all of it now succeeds).
ProfileFailure registryWriteFailure(RegistryRoot root);

} // namespace tp::sys
