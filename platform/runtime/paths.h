#pragma once
// File-name helpers on paths written with '/'.
#include <string>
#include <string_view>

namespace tp {

// The folder part of a path: "." for a bare file name, "/" for a file in the root.
std::string folderOf(std::string_view path);
// A file name without its extension (the text from the last '.'); a name with none stays.
std::string stemOf(std::string_view fileName);

} // namespace tp
