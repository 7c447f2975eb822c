#pragma once
// Operating-system services the program asks for: environment variables, its
// own folder, the current folder, a file's directory time and the platform's
// path separator.
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/clock.h"

namespace tp::sys {

// The value of an environment variable; empty text when it is not set.
std::string environmentVariable(std::string_view name);
bool hasEnvironmentVariable(std::string_view name);

// The folder that holds the running program, without a trailing separator;
// empty when it cannot be found.
std::string programFolder();

// The current folder, without a trailing separator (except at the root);
// empty when it cannot be read.
std::string currentFolder();

// The local date and time of the last modification of a file, as its directory
// entry holds it. On a shared folder the file server sets it, so it tells the
// server's clock. Nothing when the file cannot be examined.
std::optional<DateTime> fileEntryTime(const std::string& path);

// The separator between folders in a path: "\" on Windows, "/" elsewhere.
char pathSeparator();

} // namespace tp::sys
