#pragma once
// Registry access: CLASS_REGISTRY_ carries the operations, its subclasses fix the
// root. The program keeps its per-user options under CLASS_HKCU, key
// "SOFTWARE\TALLYPORT". No key stays open between operations and nothing is
// cached: every read goes to the store.
//
// Text is Unicode (UTF-8); the limits below count characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/registry.h"

namespace tp {

using sys::RegistryRoot;

class CLASS_REGISTRY_ {
public:
    CLASS_REGISTRY_() = default;
    virtual ~CLASS_REGISTRY_() = default;

    // The base path under the root to which every key argument is relative.
    const std::string& WORKING_SUBKEY() const { return workingSubkey_; }
    const std::string& WORKING_SUBKEY(std::string_view key);

    RegistryRoot HKEY() const { return hkey_; }
    // Takes one of the six predefined roots; anything else sets the local machine.
    // Returns the root in force.
    virtual RegistryRoot HKEY(RegistryRoot root);

    // The error code of the last registry operation (0 success).
    int32_t LASTERROR() const { return lastError_; }
    int32_t LASTERROR(int32_t code) { return lastError_ = code; }

    // The key argument, freed of surrounding blanks and backslashes, under
    // WORKING_SUBKEY.
    std::string BUILD_FULL_SUBKEY(std::string_view key) const;

    // The text value less trailing blanks; empty text when it is missing, is no
    // plain text value, or is too long for the read buffer.
    std::string GETSTRING(std::string_view key, std::string_view valueName);
    // The number value; 0 when it is missing or is no number value.
    int32_t GETINT(std::string_view key, std::string_view valueName);
    // Create the key and every missing key above it.
    int32_t CREATEKEY(std::string_view key);
    int32_t CREATESUBKEY(std::string_view key);
    // The writes create the key path as needed. Text longer than MaxWriteChars
    // characters is cut to that many.
    [[nodiscard]] int32_t WRITESTRING(std::string_view key, std::string_view valueName,
                                      std::string_view text);
    [[nodiscard]] int32_t WRITEINT(std::string_view key, std::string_view valueName, int32_t number);
    // The names of the key's direct subkeys; empty when the key cannot be opened.
    std::vector<std::string> GET_SUBKEY_VALUENAMES(std::string_view key);
    int32_t DELETEVALUE(std::string_view key, std::string_view valueName);
    int32_t DELETEVALUENAME(std::string_view key, std::string_view valueName);
    // Deletes a key without subkeys, named from the root (WORKING_SUBKEY does not apply).
    int32_t DELETESUBKEY(std::string_view key);
    [[nodiscard]] int32_t FLUSH();

    // The class string for created keys; kept for completeness, the store has no use for it.
    std::string S_CLASS;

    static constexpr size_t MaxWriteChars = 2046;
    // Text values are read through a buffer of this many bytes, counting the
    // terminating zero; a longer value reads as empty text.
    static constexpr size_t ReadBuffer = 2048;

protected:
    RegistryRoot hkey_ = RegistryRoot::LocalMachine;

private:
    std::string workingSubkey_;
    int32_t lastError_ = 0;
};

// A registry object fixed to one root: writing HKEY keeps it.
template <RegistryRoot Root> class RegistryAtRoot : public CLASS_REGISTRY_ {
public:
    RegistryAtRoot() { hkey_ = Root; }
    using CLASS_REGISTRY_::HKEY;
    RegistryRoot HKEY(RegistryRoot) override { return hkey_; }
};

class CLASS_HKLM : public RegistryAtRoot<RegistryRoot::LocalMachine> {};
class CLASS_HKCU : public RegistryAtRoot<RegistryRoot::CurrentUser> {};
class CLASS_HKCR : public RegistryAtRoot<RegistryRoot::ClassesRoot> {};

} // namespace tp
