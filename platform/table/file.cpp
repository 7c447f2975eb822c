#include "platform/table/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/runtime/paths.h"
#include "platform/runtime/sharedfiles.h"

namespace tp::table {
namespace {
long g_writesLeft = 0;   // 0: no fault; otherwise writes allowed before failing + 1
long g_writesToLive = 0; // 0: off; otherwise writes allowed before the process ends + 1
long g_lockWaitMs = File::kLockWaitMs;
long g_writesToCall = 0; // 0: off; otherwise writes before the call + 1
std::function<void()> g_callAtWrite;
std::function<void()> g_callHook;
void beforeCall() {
    if (g_callHook) g_callHook();
}
void endIfDue() {
    if (g_writesToCall != 0 && --g_writesToCall == 0) {
        // Once: what the call does itself is not counted for it.
        const std::function<void()> call = std::move(g_callAtWrite);
        g_callAtWrite = nullptr;
        if (call) call();
    }
    if (g_writesToLive != 0 && --g_writesToLive == 0) ::_exit(137);
}
bool writeFaults() {
    endIfDue();
    if (g_writesLeft == 0) return false;
    if (g_writesLeft == 1) return true;
    --g_writesLeft;
    return false;
}
long g_readsLeft = 0;    // as g_writesLeft, for reads
long g_readsRefused = 0; // reads still to refuse once they fail (0: all of them)
bool readFaults() {
    if (g_readsLeft == 0) return false;
    if (g_readsLeft == 1) {
        if (g_readsRefused > 0 && --g_readsRefused == 0) g_readsLeft = 0;
        return true;
    }
    --g_readsLeft;
    return false;
}
long g_flushesToRefuse = 0; // 0: none; otherwise flushes allowed before the refusals + 1
long g_flushesRefused = 0;  // how many flushes are refused from then on
long g_flushRefusals = 0;   // how many were refused since the hook was set
// Whether this flush is refused (counted as writeFaults counts writes).
bool flushFaults() {
    if (g_flushesToRefuse == 0) return false;
    if (g_flushesToRefuse > 1) {
        --g_flushesToRefuse;
        return false;
    }
    if (--g_flushesRefused <= 0) g_flushesToRefuse = 0;
    ++g_flushRefusals;
    return true;
}
long g_writesBeforeFull = 0; // 0: room; otherwise writes before the disk is full + 1
// Whether the disk is full for this write (counted as writeFaults counts).
bool diskFull() {
    if (g_writesBeforeFull == 0) return false;
    if (g_writesBeforeFull == 1) return true;
    --g_writesBeforeFull;
    return false;
}
constexpr uint64_t kBlock = 4096;
} // namespace

void File::fillDiskAfter(long n) {
    g_writesBeforeFull = n;
}

bool File::writeWhatFits(uint64_t off, const void* buf, size_t len) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    const uint64_t held = (static_cast<uint64_t>(st.st_size) + kBlock - 1) / kBlock * kBlock;
    if (off + len <= held) return writeAll(off, buf, len);
    if (off < held && !writeAll(off, buf, static_cast<size_t>(held - off))) return false;
    // As a real full disk says it: the number is what the windows tell the cause by.
    errorNumber_ = ENOSPC;
    error_ = "No space left on device (simulated)";
    return false;
}

void File::failWritesAfter(long n) {
    g_writesLeft = n;
}

void File::refuseFlushes(long n, long count) {
    g_flushesToRefuse = count > 0 ? n : 0;
    g_flushesRefused = count;
    g_flushRefusals = 0;
}

long File::flushesRefused() {
    return g_flushRefusals;
}

bool File::readFaultPending() {
    return g_readsLeft > 1;
}

void File::failReadsAfter(long n, long count) {
    g_readsLeft = n;
    g_readsRefused = n > 0 ? count : 0;
}

void File::endProcessAtWrite(long n) {
    g_writesToLive = n;
}

void File::callAtWrite(long n, std::function<void()> call) {
    g_writesToCall = call ? n : 0;
    g_callAtWrite = std::move(call);
}

void File::setCallHook(std::function<void()> call) {
    g_callHook = std::move(call);
}

void File::setLockWaitMs(long ms) {
    g_lockWaitMs = ms > 0 ? ms : kLockWaitMs;
}

long File::lockWaitMs() {
    return g_lockWaitMs;
}

File::~File() {
    close();
}

File::File(File&& o) noexcept
    : fd_(o.fd_), writable_(o.writable_), head_(o.head_), headLen_(o.headLen_),
      headWritable_(o.headWritable_), pages_(o.pages_), pagesWritable_(o.pagesWritable_),
      unsynced_(o.unsynced_), local_(o.local_), path_(std::move(o.path_)), error_(std::move(o.error_)),
      errorNumber_(o.errorNumber_) {
    o.fd_ = -1;
    o.head_ = nullptr;
    o.headLen_ = 0;
    o.pages_ = nullptr;
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        writable_ = o.writable_;
        head_ = o.head_;
        headLen_ = o.headLen_;
        headWritable_ = o.headWritable_;
        pages_ = o.pages_;
        pagesWritable_ = o.pagesWritable_;
        unsynced_ = o.unsynced_;
        local_ = o.local_;
        path_ = std::move(o.path_);
        error_ = std::move(o.error_);
        errorNumber_ = o.errorNumber_;
        o.fd_ = -1;
        o.head_ = nullptr;
        o.headLen_ = 0;
        o.pages_ = nullptr;
    }
    return *this;
}

bool File::open(const std::string& path, OpenMode mode) {
    beforeCall();
    close();
    path_ = path;
    fd_ = ::open(path.c_str(), (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = std::strerror(errorNumber_ = errno);
        return false;
    }
    writable_ = mode == OpenMode::ReadWrite;
    return true;
}

bool File::openRegular(const std::string& path, OpenMode mode) {
    beforeCall();
    close();
    path_ = path;
    fd_ = ::open(path.c_str(),
                 (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ < 0) {
        errorNumber_ = errno;
        error_ = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    writable_ = mode == OpenMode::ReadWrite;
    return true;
}

bool File::create(const std::string& path, bool exclusive) {
    beforeCall();
    close();
    forgetListings();
    path_ = path;
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        error_ = std::strerror(errorNumber_ = errno);
        return false;
    }
    // Before anything is written into it: the other accounts of the office write it too.
    shareWithFolderGroup(fd_, path);
    writable_ = true;
    return true;
}

bool File::createHeld(const std::string& path) {
    if (!create(path, true)) return false;
    if (!shareLock(true)) {
        close();
        return false;
    }
    if (!stillNamed()) {
        close();
        error_ = "another opening took it for a leftover and removed it";
        return false;
    }
    return true;
}

bool File::stillNamed() const {
    if (fd_ < 0) return false;
    struct stat mine {
    }, named{};
    return ::fstat(fd_, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
           mine.st_ino == named.st_ino;
}

void File::close() {
    unmapHead();
    unmapPages();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    local_ = -1;
}

bool File::readAt(uint64_t off, void* buf, size_t len) {
    return readSomeAt(off, buf, len) == static_cast<long>(len);
}

long File::readSomeAt(uint64_t off, void* buf, size_t len) {
    beforeCall();
    if (readFaults()) {
        errorNumber_ = EIO;
        error_ = "Input/output error (simulated)";
        return -1;
    }
    return readSomeAtShared(off, buf, len, &error_, &errorNumber_);
}

long File::readSomeAtShared(uint64_t off, void* buf, size_t len, std::string* why, int* errorNumber) const {
    if (fd_ < 0) return -1;
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < len) {
        ssize_t n = ::pread(fd_, p + done, len - done, static_cast<off_t>(off + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errorNumber) *errorNumber = errno;
            *why = std::strerror(errno);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

bool File::writeAt(uint64_t off, const void* buf, size_t len) {
    beforeCall();
    if (fd_ < 0) return false;
    if (writeFaults()) {
        errorNumber_ = ENOSPC;
        error_ = "No space left on device (simulated)";
        return false;
    }
    unsynced_ = true;
    if (diskFull()) return writeWhatFits(off, buf, len);
    return writeAll(off, buf, len);
}

bool File::writeAll(uint64_t off, const void* buf, size_t len) {
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < len) {
        ssize_t n = ::pwrite(fd_, p + done, len - done, static_cast<off_t>(off + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = std::strerror(errorNumber_ = errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool File::writeSyncedAt(uint64_t off, const void* buf, size_t len) {
    beforeCall();
    if (fd_ < 0) return false;
    if (writeFaults()) {
        errorNumber_ = ENOSPC;
        error_ = "No space left on device (simulated)";
        return false;
    }
    if (diskFull()) {
        unsynced_ = true;
        return writeWhatFits(off, buf, len) && sync();
    }
    if (flushFaults()) {
        // The bytes taken, their flush refused: as a file server that drops a flush says it.
        unsynced_ = true;
        if (!writeAll(off, buf, len)) return false;
        errorNumber_ = EIO;
        error_ = "Input/output error (simulated flush)";
        return false;
    }
    // On a network file system the write and the flush travel together.
    iovec v{const_cast<void*>(buf), len};
    ssize_t n;
    do {
        n = ::pwritev2(fd_, &v, 1, static_cast<off_t>(off), RWF_DSYNC);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(len)) return true;
    if (n < 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        error_ = std::strerror(errorNumber_ = errno);
        unsynced_ = true;
        return false;
    }
    // Not taken, or written in part: the rest the ordinary way, then the flush.
    const size_t done = n > 0 ? static_cast<size_t>(n) : 0;
    if (!writeAll(off + done, static_cast<const char*>(buf) + done, len - done)) {
        unsynced_ = true;
        return false;
    }
    if (::fdatasync(fd_) == 0) return true;
    error_ = std::strerror(errorNumber_ = errno);
    unsynced_ = true;
    return false;
}

bool File::truncate(uint64_t size) {
    if (fd_ < 0) return false;
    // Counted as a write for the kill hook; a full disk does not stop a file
    // from being cut shorter, so the fault hook leaves it alone.
    endIfDue();
    unsynced_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error_ = std::strerror(errorNumber_ = errno);
        return false;
    }
    return true;
}

bool File::sync() {
    if (fd_ < 0) return false;
    if (flushFaults()) {
        errorNumber_ = EIO;
        error_ = "Input/output error (simulated flush)";
        return false;
    }
    if (::fdatasync(fd_) != 0) {
        error_ = std::strerror(errorNumber_ = errno);
        return false;
    }
    unsynced_ = false;
    return true;
}

bool File::syncWrites() {
    if (fd_ >= 0 && !unsynced_) return true;
    return sync();
}

int64_t File::size() {
    beforeCall();
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

namespace {
enum class Local { No, Read, Write };

// File systems whose page cache is the only copy of the file's data on this
// machine (network and FUSE file systems are left out); of those, the ones
// that write a block in place, so a store into a mapped page already on disk
// needs no new block (copy-on-write ones may, and would fail it with a
// signal on a full disk).
std::atomic<bool> treatAsRemote{false};

Local kindOfFileSystem(int fd) {
    beforeCall();
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return Local::No;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x01021994UL: // tmpfs
        return Local::Write;
    case 0x9123683EUL: // btrfs
    case 0xF2F52010UL: // f2fs
    case 0x2FC12FC1UL: // zfs
    case 0x794C7630UL: // overlay (over local layers)
        return Local::Read;
    default:
        return Local::No;
    }
}

// The kind of file system of a folder, kept while a ListingScope is open (as
// its listing is, and as long): the index of a table lies beside the table,
// and on a file server every question about the file system is a round trip.
std::mutex g_kindsLock;
std::map<std::string, std::pair<Local, std::chrono::steady_clock::time_point>> g_kinds;
} // namespace

int File::localKind() {
    if (treatAsRemote.load(std::memory_order_relaxed)) return static_cast<int>(Local::No);
    if (local_ >= 0) return local_;
    const std::string folder = folderOf(path_);
    const bool keep = listingsKept();
    if (keep) {
        std::lock_guard<std::mutex> hold(g_kindsLock);
        const auto kept = g_kinds.find(folder);
        if (kept != g_kinds.end() && std::chrono::steady_clock::now() - kept->second.second <
                                         std::chrono::milliseconds(kListingLifeMs))
            return local_ = static_cast<int>(kept->second.first);
    }
    const Local kind = kindOfFileSystem(fd_);
    if (keep) {
        std::lock_guard<std::mutex> hold(g_kindsLock);
        g_kinds[folder] = {kind, std::chrono::steady_clock::now()};
    }
    return local_ = static_cast<int>(kind);
}

void File::setTreatAsRemote(bool on) {
    treatAsRemote.store(on, std::memory_order_relaxed);
}

const volatile uint8_t* File::mapHead(size_t len) {
    if (head_ && headLen_ >= len) return static_cast<const volatile uint8_t*>(head_);
    if (fd_ < 0 || len == 0) return nullptr;
    const auto local = static_cast<Local>(localKind());
    if (local == Local::No) return nullptr;
    const int64_t n = size();
    if (n < 0 || static_cast<uint64_t>(n) < len) return nullptr;
    unmapHead();
    const bool write = writable_ && local == Local::Write;
    void* p = ::mmap(nullptr, len, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    head_ = p;
    headLen_ = len;
    headWritable_ = write;
    return static_cast<const volatile uint8_t*>(head_);
}

bool File::writeHeadAt(uint64_t off, const void* buf, size_t len) {
    if (!head_ || !headWritable_ || off + len > headLen_) return writeAt(off, buf, len);
    if (writeFaults()) {
        errorNumber_ = ENOSPC;
        error_ = "No space left on device (simulated)";
        return false;
    }
    diskFull(); // a store below the file's end: its block is there already
    unsynced_ = true;
    // What was stored before (other pages of an index) reaches the file first.
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(static_cast<uint8_t*>(head_) + off, buf, len);
    return true;
}

uint8_t* File::mapPages() {
    if (pages_) return pages_;
    if (fd_ < 0) return nullptr;
    const auto local = static_cast<Local>(localKind());
    // A read-only opening reads through the mapping all the same; it writes nothing through it.
    const bool write = writable_ && local == Local::Write;
    if (local == Local::No || (writable_ && !write)) return nullptr;
    void* p = ::mmap(nullptr, kPagesSpan, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    pages_ = static_cast<uint8_t*>(p);
    pagesWritable_ = write;
    return pages_;
}

bool File::writePagesAt(uint64_t off, const void* buf, size_t len) {
    if (!pages_ || !pagesWritable_ || off + len > kPagesSpan) return writeAt(off, buf, len);
    if (writeFaults()) {
        errorNumber_ = ENOSPC;
        error_ = "No space left on device (simulated)";
        return false;
    }
    diskFull(); // a store below the file's end: its block is there already
    unsynced_ = true;
    std::memcpy(pages_ + off, buf, len);
    return true;
}

void File::releasePages() {
    if (pages_) ::madvise(pages_, kPagesSpan, MADV_DONTNEED);
}

void File::unmapPages() {
    if (pages_) ::munmap(pages_, kPagesSpan);
    pages_ = nullptr;
}

void File::unmapHead() {
    if (head_) ::munmap(head_, headLen_);
    head_ = nullptr;
    headLen_ = 0;
    headWritable_ = false;
}

namespace {
// The byte range of an open-file-description lock request.
struct flock byteRange(uint64_t off, uint64_t len, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    return fl;
}
} // namespace

bool File::setLock(uint64_t off, uint64_t len, short type) {
    beforeCall();
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct flock fl = byteRange(off, len, type);
    for (;;) {
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EINTR) continue;
        return false;
    }
}

bool File::lock(uint64_t off, uint64_t len, bool exclusive) {
    return setLock(off, len, exclusive ? F_WRLCK : F_RDLCK);
}
bool File::lockWait(uint64_t off, uint64_t len, bool exclusive) {
    // One try first (the usual case: nobody holds it), then tries at growing
    // intervals until the bound: a blocking request could wait for ever on a
    // program that hangs with the lock.
    const short type = exclusive ? F_WRLCK : F_RDLCK;
    if (setLock(off, len, type)) return true;
    if (errno != EAGAIN && errno != EACCES) {
        error_ = std::strerror(errorNumber_ = errno);
        return false;
    }
    const long limitMs = g_lockWaitMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    long pauseUs = 20;
    while (std::chrono::steady_clock::now() < deadline) {
        ::usleep(static_cast<useconds_t>(pauseUs));
        pauseUs = std::min(pauseUs * 2, 2000L);
        if (setLock(off, len, type)) return true;
        if (errno != EAGAIN && errno != EACCES) {
            error_ = std::strerror(errorNumber_ = errno);
            return false;
        }
    }
    errorNumber_ = ETIMEDOUT;
    error_ =
        "another program has held the lock for more than " +
        (limitMs >= 1000 ? std::to_string(limitMs / 1000) + " seconds" : std::to_string(limitMs) + " ms");
    return false;
}
bool File::unlock(uint64_t off, uint64_t len) {
    return setLock(off, len, F_UNLCK);
}

bool File::lockedElsewhere(uint64_t off, uint64_t len) {
    if (fd_ < 0) return false;
    struct flock fl = byteRange(off, len, F_WRLCK);
    for (;;) {
        if (::fcntl(fd_, F_OFD_GETLK, &fl) == 0) return fl.l_type != F_UNLCK;
        if (errno != EINTR) return false;
    }
}

bool File::shareLock(bool exclusive) {
    beforeCall();
    if (fd_ < 0) return false;
    for (;;) {
        if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        error_ = std::strerror(errorNumber_ = errno);
        return false;
    }
}

void File::takeAccessOf(const std::string& model, const std::string& target) {
    struct stat st {};
    if (::stat(model.c_str(), &st) != 0) return;
    // The group first: changing it may clear the set-group-id bit, which the mode then sets.
    if (::chown(target.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Not a group of this user: the file keeps the folder's or the user's group.
    }
    if (::chmod(target.c_str(), st.st_mode & 07777) != 0) {
        // The target is this process's own new file; a file system without modes has none.
    }
}

bool File::renameFile(const std::string& from, const std::string& to, std::string* error, bool flushFolder) {
    endIfDue();
    forgetListings();
    if (::rename(from.c_str(), to.c_str()) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    if (!flushFolder) return true;
    // The new name is an entry of the folder: it survives a power loss only
    // once the folder itself is on the disk.
    const std::string folder = folderOf(to);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool File::linkFile(const std::string& from, const std::string& to, std::string* error) {
    endIfDue();
    forgetListings();
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = errno == EEXIST ? "it exists" : std::strerror(errno);
    return false;
}

bool File::removeFile(const std::string& path) {
    endIfDue();
    forgetListings();
    return ::unlink(path.c_str()) == 0;
}

bool File::fileExists(const std::string& path) {
    beforeCall();
    return ::access(path.c_str(), F_OK) == 0;
}

File::Kind File::kindOf(const std::string& path) {
    beforeCall();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Kind::None;
    if (S_ISREG(st.st_mode)) return Kind::Regular;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
}

bool File::removeAny(const std::string& path) {
    endIfDue();
    forgetListings();
    if (::unlink(path.c_str()) == 0) return true;
    return (errno == EISDIR || errno == EPERM) && ::rmdir(path.c_str()) == 0;
}

namespace {
std::atomic<long> g_listingsMade{0};

std::vector<std::string> readFolder(const std::string& folder) {
    beforeCall();
    ++g_listingsMade;
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d))
        out.emplace_back(e->d_name);
    ::closedir(d);
    return out;
}

// The listings kept while a ListingScope is open, by folder ("dir" and "dir/"
// are one; other spellings of a folder only cost a listing more).
struct KeptListing {
    std::vector<std::string> names;
    std::chrono::steady_clock::time_point made;
};
std::mutex g_listingsLock;
int g_listingScopes = 0;
std::map<std::string, KeptListing> g_listings;

std::string listingKey(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? "." : folder;
}

void keepListing(const std::string& folder, const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> hold(g_listingsLock);
    if (g_listingScopes > 0) g_listings[listingKey(folder)] = {names, std::chrono::steady_clock::now()};
}
} // namespace

File::ListingScope::ListingScope() {
    std::lock_guard<std::mutex> hold(g_listingsLock);
    ++g_listingScopes;
}

File::ListingScope::~ListingScope() {
    std::lock_guard<std::mutex> hold(g_listingsLock);
    if (--g_listingScopes == 0) {
        g_listings.clear();
        std::lock_guard<std::mutex> kinds(g_kindsLock);
        g_kinds.clear();
    }
}

long File::listingsMade() {
    return g_listingsMade.load();
}

bool File::listingsKept() {
    std::lock_guard<std::mutex> hold(g_listingsLock);
    return g_listingScopes > 0;
}

void File::forgetListings() {
    std::lock_guard<std::mutex> hold(g_listingsLock);
    g_listings.clear();
    std::lock_guard<std::mutex> kinds(g_kindsLock);
    g_kinds.clear();
}

std::vector<std::string> File::listFolder(const std::string& folder) {
    {
        std::lock_guard<std::mutex> hold(g_listingsLock);
        const auto kept = g_listings.find(listingKey(folder));
        if (g_listingScopes > 0 && kept != g_listings.end() &&
            std::chrono::steady_clock::now() - kept->second.made < std::chrono::milliseconds(kListingLifeMs))
            return kept->second.names;
    }
    return listFolderAfresh(folder);
}

std::vector<std::string> File::listFolderAfresh(const std::string& folder) {
    std::vector<std::string> names = readFolder(folder);
    keepListing(folder, names);
    return names;
}

long File::processId() {
    return static_cast<long>(::getpid());
}

} // namespace tp::table
