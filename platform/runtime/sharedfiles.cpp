#include "platform/runtime/sharedfiles.h"

#include <string>
#include <sys/stat.h>

#include "platform/runtime/paths.h"

namespace tp {

mode_t sharedFileMode(mode_t created, mode_t folderMode) {
    const mode_t bits = created & 07777;
    if ((folderMode & S_IWGRP) == 0) return bits;
    return bits | ((bits & (S_IRUSR | S_IWUSR)) >> 3);
}

void shareWithFolderGroup(int fd, std::string_view path) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return;
    const mode_t made = file.st_mode & 07777;
    // Made with the group's rights already (umask 002): no need to look at the folder.
    if (sharedFileMode(made, S_IWGRP) == made) return;
    struct stat folder {};
    if (::stat(folderOf(path).c_str(), &folder) != 0) return;
    const mode_t wanted = sharedFileMode(made, folder.st_mode);
    if (wanted != made && ::fchmod(fd, wanted) != 0) {
        // A file system without modes (or a file of another owner): it keeps what it has.
    }
}

} // namespace tp
