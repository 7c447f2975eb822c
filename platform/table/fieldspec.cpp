/*
 * Fits edit text to a field's width and picture, takes file paths apart, completes relative ones,
 * and finds files without regard to case. FIND() searches the spec's own folder, or each folder of
 * the search path in turn, then re-parses the path it found.
 */
#include "platform/table/fieldspec.h"

#include <filesystem>
#include <system_error>

#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/table/table.h"

namespace tp::table {

FIELDSPEC::FIELDSPEC(HYPERLABEL label, char type, int length, int decimals)
    : label_(std::move(label)), type_(type), length_(length), decimals_(decimals) {}

std::string FIELDSPEC::fit(std::string_view text) const {
    // A length of zero or less leaves the text uncut; length 3 turns "abcd" into "abc".
    std::string out(text.substr(0, length_ > 0 ? static_cast<size_t>(length_) : text.size()));
    // Only positions covered by both the text and the picture change: picture "!X" turns "ab" into
    // "Ab".
    for (size_t i = 0; i < out.size() && i < picture_.size(); ++i)
        if (picture_[i] == '!') out[i] = upper(std::string(1, out[i]))[0];
    return out;
}

FILESPEC::FILESPEC(std::string_view fullPath) {
    std::string p(fullPath);
    // Backslashes become slashes before splitting, so "a\b.dbf" splits like "a/b.dbf".
    for (char& c : p)
        if (c == '\\') c = '/';
    PathParts parts = splitPath(p);
    path_ = std::move(parts.folder);
    fileName_ = std::move(parts.stem);
    extension_ = std::move(parts.extension);
}

void FILESPEC::complete(std::string_view defaultFile) {
    // An empty folder counts as relative too; if the current directory cannot be read, cwd stays
    // empty and path_ is kept as it is.
    if (path_.empty() || path_[0] != '/') {
        std::error_code ec;
        std::string cwd = std::filesystem::current_path(ec).string();
        if (!cwd.empty() && cwd.back() != '/') cwd += '/';
        path_ = cwd + path_;
    }
    // The default applies only when both name and extension are empty, so "x/" takes both from
    // defaultFile.
    if (fileName_.empty() && extension_.empty()) {
        FILESPEC d(defaultFile);
        fileName_ = d.fileName_;
        extension_ = d.extension_;
    }
}

std::string findNoCase(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    // The exact name is tried first, so no listing is made when the case already matches; a
    // listing error ends the loop with an empty result.
    if (fs::exists(dir / name, ec)) return (dir / name).string();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (equalsNoCase(entry, name)) return it->path().string();
    }
    return {};
}

bool FILESPEC::FIND() {
    std::string name = fileName_ + extension_;
    std::string found;
    if (!path_.empty()) {
        found = findNoCase(path_, name);
    } else {
        std::string search = tableSettings().searchPath;
        size_t start = 0;
        // Folders are tried in order and the first match wins; an empty piece such as the middle
        // of "a;;b" searches "." through findNoCase.
        while (found.empty()) {
            size_t end = search.find(';', start);
            std::string folder =
                search.substr(start, end == std::string::npos ? std::string::npos : end - start);
            found = findNoCase(folder, name);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    if (found.empty()) return false;
    *this = FILESPEC(found);
    return true;
}

} // namespace tp::table
