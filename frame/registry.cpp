#include "frame/registry.h"

#include <algorithm>

namespace tp {
namespace {

std::string trimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// Surrounding blanks off, then trailing and leading backslashes while more than
// one character is left.
std::string normaliseKey(std::string_view key) {
    std::string k = trimBlanks(key);
    while (k.size() > 1 && k.back() == '\\')
        k.pop_back();
    while (k.size() > 1 && k.front() == '\\')
        k.erase(0, 1);
    return k;
}

// UTF-8: every byte that does not continue a character begins one.
bool beginsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

size_t characterCount(std::string_view utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), beginsCharacter));
}

std::string firstCharacters(std::string_view utf8, size_t n) {
    size_t seen = 0;
    for (size_t i = 0; i < utf8.size(); ++i)
        if (beginsCharacter(utf8[i]) && seen++ == n) return std::string(utf8.substr(0, i));
    return std::string(utf8);
}

} // namespace

const std::string& CLASS_REGISTRY_::WORKING_SUBKEY(std::string_view key) {
    workingSubkey_ = normaliseKey(key);
    return workingSubkey_;
}

RegistryRoot CLASS_REGISTRY_::HKEY(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
    case RegistryRoot::CurrentUser:
    case RegistryRoot::LocalMachine:
    case RegistryRoot::Users:
    case RegistryRoot::CurrentConfig:
    case RegistryRoot::DynData:
        hkey_ = root;
        break;
    default:
        hkey_ = RegistryRoot::LocalMachine;
        break;
    }
    return hkey_;
}

std::string CLASS_REGISTRY_::BUILD_FULL_SUBKEY(std::string_view key) const {
    std::string k = normaliseKey(key);
    if (k == "\\") k.clear();
    if (k.empty()) return workingSubkey_;
    if (workingSubkey_.empty()) return trimBlanks(k);
    return workingSubkey_ + "\\" + k;
}

std::string CLASS_REGISTRY_::GETSTRING(std::string_view key, std::string_view valueName) {
    sys::RegistryValue v = sys::readRegistryValue(hkey_, BUILD_FULL_SUBKEY(key), valueName);
    lastError_ = v.error;
    if (v.error != sys::regerr::Success) return {};
    if (v.type == sys::RegistryType::Text || v.type == sys::RegistryType::ExpandText) {
        if (characterCount(v.text) + 1 > ReadBuffer) {
            lastError_ = sys::regerr::MoreData;
            return {};
        }
    }
    if (v.type != sys::RegistryType::Text) return {};
    std::string text = std::move(v.text);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

int32_t CLASS_REGISTRY_::GETINT(std::string_view key, std::string_view valueName) {
    sys::RegistryValue v = sys::readRegistryValue(hkey_, BUILD_FULL_SUBKEY(key), valueName);
    lastError_ = v.error;
    if (v.error != sys::regerr::Success) return 0;
    // A text value does not fit the four-byte buffer unless it is at most three
    // characters and its zero.
    if ((v.type == sys::RegistryType::Text || v.type == sys::RegistryType::ExpandText) &&
        characterCount(v.text) + 1 > 4)
        lastError_ = sys::regerr::MoreData;
    return v.type == sys::RegistryType::Number ? v.number : 0;
}

int32_t CLASS_REGISTRY_::CREATEKEY(std::string_view key) {
    return lastError_ = sys::createRegistryKey(hkey_, BUILD_FULL_SUBKEY(key));
}

int32_t CLASS_REGISTRY_::CREATESUBKEY(std::string_view key) {
    return CREATEKEY(key);
}

int32_t CLASS_REGISTRY_::WRITESTRING(std::string_view key, std::string_view valueName,
                                     std::string_view text) {
    std::string t = firstCharacters(text, MaxWriteChars);
    return lastError_ = sys::writeRegistryText(hkey_, BUILD_FULL_SUBKEY(key), valueName, t);
}

int32_t CLASS_REGISTRY_::WRITEINT(std::string_view key, std::string_view valueName, int32_t number) {
    return lastError_ = sys::writeRegistryNumber(hkey_, BUILD_FULL_SUBKEY(key), valueName, number);
}

std::vector<std::string> CLASS_REGISTRY_::GET_SUBKEY_VALUENAMES(std::string_view key) {
    std::vector<std::string> names;
    lastError_ = sys::listRegistrySubkeys(hkey_, BUILD_FULL_SUBKEY(key), names);
    return names;
}

int32_t CLASS_REGISTRY_::DELETEVALUE(std::string_view key, std::string_view valueName) {
    return lastError_ = sys::deleteRegistryValue(hkey_, BUILD_FULL_SUBKEY(key), valueName);
}

int32_t CLASS_REGISTRY_::DELETEVALUENAME(std::string_view key, std::string_view valueName) {
    return DELETEVALUE(key, valueName);
}

int32_t CLASS_REGISTRY_::DELETESUBKEY(std::string_view key) {
    return lastError_ = sys::deleteRegistryKey(hkey_, key);
}

int32_t CLASS_REGISTRY_::FLUSH() {
    return lastError_ = sys::flushRegistry(hkey_);
}

} // namespace tp
