#pragma once
// The mode of a file made in the shared data folder. Every account of the office writes the
// folder's files, so a folder that its group may write gets files its group may read and write
// too, whatever the umask of the account that made them (an account's usual umask 022 would
// leave a file only its maker can write, and the next account fails on it).
#include <string_view>
#include <sys/types.h>

namespace tp {

// The permission bits a file made with `created` in a folder of mode `folderMode` should have:
// where the folder's group may write, the group gets the read and write rights the owner has;
// elsewhere the mode stays as made. Nothing else is touched (the set-group-id bit of the
// folder already gives the file the folder's group).
mode_t sharedFileMode(mode_t created, mode_t folderMode);

// Gives the file just made at `path` (open as `fd`) the mode above, from its folder's mode.
// Quietly leaves the mode as it is when the folder cannot be examined or the file system keeps
// no modes: the file is still usable by its maker.
void shareWithFolderGroup(int fd, std::string_view path);

} // namespace tp
