#include "platform/runtime/paths.h"

namespace tp {

PathParts splitPath(std::string_view path) {
    PathParts parts;
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    parts.folder = std::string(path.substr(0, path.size() - name.size()));
    parts.fileName = std::string(name);
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    parts.stem = std::string(hasExtension ? name.substr(0, dot) : name);
    parts.extension = hasExtension ? std::string(name.substr(dot)) : std::string();
    return parts;
}

std::string folderOf(std::string_view path) {
    std::string folder = splitPath(path).folder;
    if (folder.empty()) return ".";
    if (folder.size() > 1) folder.pop_back();
    return folder;
}

std::string fileNameOf(std::string_view path) {
    return splitPath(path).fileName;
}

std::string stemOf(std::string_view fileName) {
    return splitPath(fileName).stem;
}

} // namespace tp
