#include "frame/inifile.h"

#include "platform/runtime/text.h"

namespace tp {

INIFILE::INIFILE(std::string path) : SFILE(std::move(path)) {}

INIFILE& INIFILE::INIT(std::string path) {
    SFILE = std::move(path);
    return *this;
}

const std::string& INIFILE::FILENAME(std::string path) {
    SFILE = std::move(path);
    return SFILE;
}

bool INIFILE::CREATE() {
    if (upper(trim(SFILE)) == "WIN") return false;
    try {
        return sys::emptyProfile(SFILE);
    } catch (...) {
        return false;
    }
}

bool INIFILE::createNew(const std::vector<sys::ProfileEntry>& entries) {
    if (upper(trim(SFILE)) == "WIN") return false;
    try {
        return sys::createProfile(SFILE, entries);
    } catch (...) {
        return false;
    }
}

namespace {

// The length in bytes of the first `characters` characters of UTF-8 text (the file's text, as
// the company name is written): never inside a character. A byte that is not UTF-8 counts as
// one character, and a lead byte takes at most three that follow it.
size_t utf8Prefix(std::string_view text, size_t characters) {
    size_t at = 0;
    for (size_t n = 0; n < characters && at < text.size(); ++n) {
        ++at;
        for (int more = 0;
             more < 3 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++more)
            ++at;
    }
    return at;
}

// A stored value as the reads give it back: cut to the buffer, which counts characters, blanks
// trimmed, a missing key empty.
std::string asRead(std::optional<std::string> stored) {
    std::string v = std::move(stored).value_or(" ");
    v.resize(utf8Prefix(v, INIFILE::ValueBuffer - 1));
    return trim(v);
}

} // namespace

std::string INIFILE::GETSTRING(std::string_view section, std::string_view key) const {
    return asRead(sys::readProfileString(SFILE, section, key));
}

std::string INIFILE::GETSTRINGUPPER(std::string_view section, std::string_view key) const {
    return upper(GETSTRING(section, key));
}

int32_t INIFILE::GETINT(std::string_view section, std::string_view key) const {
    std::string v = sys::readProfileString(SFILE, section, key).value_or("");
    uint32_t n = 0; // wraps as a 32-bit number would
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<uint32_t>(c - '0');
    }
    return static_cast<int32_t>(n);
}

bool INIFILE::GETLOGIC(std::string_view section, std::string_view key) const {
    std::string v = GETSTRINGUPPER(section, key);
    return v == "TRUE" || v == "ON" || v == "YES";
}

std::vector<std::pair<std::string, std::string>> INIFILE::GETSECTION(std::string_view section) const {
    // The names come as one block, each followed by a zero and the block by one
    // more; when they do not fit, the block is cut and the last name with it.
    std::string block;
    for (const std::string& name : sys::readProfileKeys(SFILE, section)) {
        block += name;
        block += '\0';
    }
    if (block.size() + 1 > SectionBuffer) block.resize(SectionBuffer - 2);
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    while (at < block.size()) {
        size_t end = block.find('\0', at);
        if (end == std::string::npos) end = block.size();
        if (end == at) break;
        std::string name = block.substr(at, end - at);
        std::string value = GETSTRING(section, name);
        pairs.emplace_back(std::move(name), std::move(value));
        at = end + 1;
    }
    return pairs;
}

bool INIFILE::SETSTRING(std::string_view section, std::optional<std::string> key,
                        std::optional<std::string> value) {
    std::optional<std::string_view> k, v;
    if (key) k = *key;
    if (value) v = *value;
    try {
        return sys::writeProfileString(SFILE, section, k, v);
    } catch (...) {
        return false;
    }
}

INIFILE::Update INIFILE::updateKeys(std::string_view section, const std::vector<std::string>& keys,
                                    const Decision& decide) {
    try {
        const auto entries = [&](std::string_view text) -> std::optional<std::vector<sys::ProfileEntry>> {
            std::vector<std::optional<std::string>> stored;
            for (const std::string& key : keys) {
                std::optional<std::string> value = sys::ini::findValue(text, section, key);
                stored.push_back(value ? std::optional<std::string>(asRead(std::move(value))) : std::nullopt);
            }
            const std::optional<KeyValues> writes = decide(stored);
            if (!writes) return std::nullopt;
            std::vector<sys::ProfileEntry> out;
            for (const auto& [key, value] : *writes)
                out.push_back({std::string(section), key, value});
            return out;
        };
        switch (sys::updateProfile(SFILE, entries)) {
        case sys::ProfileUpdate::Written:
            return Update::Written;
        case sys::ProfileUpdate::Declined:
            return Update::Declined;
        case sys::ProfileUpdate::Failed:
            break;
        }
    } catch (...) {
    }
    return Update::Failed;
}

bool INIFILE::SETINT(std::string_view section, std::string_view key, int32_t value) {
    return SETSTRING(section, std::string(key), std::to_string(value));
}

bool INIFILE::SETLOGIC(std::string_view section, std::string_view key, bool value) {
    return SETSTRING(section, std::string(key), std::string(value ? "TRUE" : "FALSE"));
}

bool INIFILE::DELETEENTRY(std::string_view section, std::string_view key) {
    return SETSTRING(section, std::string(key), std::nullopt);
}

bool INIFILE::DELETESECTION(std::string_view section) {
    return SETSTRING(section, std::nullopt, std::nullopt);
}

} // namespace tp
