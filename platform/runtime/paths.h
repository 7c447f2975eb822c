#pragma once
// File-name helpers on paths written with '/'.
#include <string>
#include <string_view>

namespace tp {

// A path taken apart at its last '/', and its file name at the file name's
// last '.' (one that begins the name, as in ".profile", starts no extension).
struct PathParts {
    std::string folder;    // up to and with the last '/' ("" for a bare file name)
    std::string fileName;  // after it
    std::string stem;      // the file name without its extension
    std::string extension; // from that '.' on ("" when there is none)
};
PathParts splitPath(std::string_view path);

// The folder part of a path: "." for a bare file name, "/" for a file in the root.
std::string folderOf(std::string_view path);
// The file name of a path (all of it when there is no '/').
std::string fileNameOf(std::string_view path);
// A file name without its extension; a name with none stays.
std::string stemOf(std::string_view fileName);

} // namespace tp
