#pragma once
// One open file of a table or index: positioned reads and writes, size, flush,
// and byte-range locks. Locks are open-file-description locks, so two openings of
// one file in one process exclude each other and closing one keeps the other's.
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace tp::table {

enum class OpenMode { ReadOnly, ReadWrite };

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens an existing file. False (with the reason in error()) when it cannot.
    bool open(const std::string& path, OpenMode mode);
    // Opens a file that anybody who can write the folder may have put there (a
    // journal, a work file): only a regular file, never through a symbolic
    // link, and without waiting (a FIFO of that name would block an ordinary
    // open for ever). False with the reason when the name is something else.
    bool openRegular(const std::string& path, OpenMode mode);
    // Creates a new file; fails when it exists and `exclusive` is set, else truncates.
    [[nodiscard]] bool create(const std::string& path, bool exclusive = true);
    // Creates a new file (failing when the name exists) and takes its
    // exclusive share lock, which other openings see as "in use" for as long
    // as this opening (or one it was moved into) is open: the way a work file
    // beside the tables is kept from being taken for a leftover. False, and
    // nothing held, when the lock could not be had or the name no longer
    // names the new file (another opening took it for a leftover between).
    [[nodiscard]] bool createHeld(const std::string& path);
    // Whether the name this file was opened or created under still names this
    // very file (another opening may have removed or replaced it).
    bool stillNamed() const;
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    // The system's error number of the last failed call that had one (EACCES, ENOSPC, ...).
    int errorNumber() const { return errorNumber_; }
    int fd() const { return fd_; }

    // Whole reads and writes; false on a short read, an I/O error or a write fault.
    bool readAt(uint64_t offset, void* buf, size_t len);
    // Reads what is there (up to len); returns the count, or -1 on error.
    long readSomeAt(uint64_t offset, void* buf, size_t len);
    // The same from any thread at once (a positioned read changes nothing of
    // the opening): the reason of a failure goes to *why, not to error().
    long readSomeAtShared(uint64_t offset, void* buf, size_t len, std::string* why,
                          int* errorNumber = nullptr) const;
    [[nodiscard]] bool writeAt(uint64_t offset, const void* buf, size_t len);
    // A write that is on the disk when the call returns (one call where the
    // system takes a flush with the write, else a write and a flush). It
    // flushes only its own bytes: earlier writes still need sync().
    [[nodiscard]] bool writeSyncedAt(uint64_t offset, const void* buf, size_t len);
    [[nodiscard]] bool truncate(uint64_t size);
    [[nodiscard]] bool sync();
    // sync(), but without a call when nothing was written through this
    // opening since its last flush (writeSyncedAt's bytes are flushed already).
    [[nodiscard]] bool syncWrites();
    // Whether something written through this opening waits for a flush.
    bool unsynced() const { return unsynced_; }
    int64_t size();

    // The first `len` bytes mapped for reading, when the file lies on a local
    // file system: there the kernel keeps one cache of the file for every
    // process, so a read through the mapping sees another process's write just
    // as a read call would, without the call. Null on network file systems
    // (whose clients may serve a mapping from a stale cache), for a shorter
    // file, or when mapping fails; callers then read. Unmapped at close.
    const volatile uint8_t* mapHead(size_t len);
    // Writes bytes that lie in the mapped head through the mapping when the
    // file is open for writing on a local file system that keeps written
    // blocks in place (a store into a page already on disk then needs no new
    // block and cannot fail); else as writeAt. Used for the few header bytes
    // changed at every append and index change.
    [[nodiscard]] bool writeHeadAt(uint64_t offset, const void* buf, size_t len);
    // The mapping mapHead made (null when there is none), without asking again.
    const volatile uint8_t* mappedHead() const { return static_cast<const volatile uint8_t*>(head_); }

    // The whole file mapped for reading and writing in place, when it is open
    // for writing on a local file system that keeps written blocks in place
    // (the same file systems writeHeadAt writes through); for reading only,
    // when it is open for reading on a local file system; null otherwise. The
    // mapping spans kPagesSpan bytes whatever the file's size, so it never
    // moves while the file grows; a touch past the file's end is a signal, so
    // callers touch it only below a size they have seen the file hold.
    // Unmapped at close.
    static constexpr uint64_t kPagesSpan = uint64_t{1} << 32;
    uint8_t* mapPages();
    // A store of bytes that lie below the file's end through that mapping (the
    // write fault hook applies as to writeAt); a write call where the mapping
    // is for reading only.
    [[nodiscard]] bool writePagesAt(uint64_t offset, const void* buf, size_t len);
    // Lets the kernel take back this process's hold on the mapped pages (their
    // contents stay in the file and its cache), so the program's resident size
    // does not grow with the file.
    void releasePages();

    // Byte-range locks: one attempt, never waits. `exclusive` false takes a read lock.
    bool lock(uint64_t offset, uint64_t len, bool exclusive);
    // Waits until the lock is granted (used for short index and header locks
    // only), at most kLockWaitMs: a program that holds the lock for longer is
    // hung, and the wait fails with error() saying so.
    static constexpr long kLockWaitMs = 20000;
    // Test hook: another bound for lockWait (0: the usual one). Process-wide.
    static void setLockWaitMs(long ms);
    // The bound in force (kLockWaitMs unless a test set another).
    static long lockWaitMs();
    bool lockWait(uint64_t offset, uint64_t len, bool exclusive);
    bool unlock(uint64_t offset, uint64_t len);
    // Whether another opening (of any process, this one's too) holds a lock
    // that overlaps the range; asks without taking anything, so a read-only
    // opening may ask too. False when it cannot tell.
    bool lockedElsewhere(uint64_t offset, uint64_t len);

    // Whole-file share lock taken right after open, as the other drivers on this
    // system take it (flock, never waits): shared for a shared or read-only open,
    // exclusive for an exclusive one. False while a conflicting opening exists.
    bool shareLock(bool exclusive);

    // Folder operations of the table driver, kept here with the other calls to
    // the operating system. False (with the reason in *error) when they fail.
    // Gives the file at `target` the permission bits and group of the file at `model`, so that
    // a table or index put in place of another (a pack, a re-index, a layout upgrade) stays as
    // writable for every account on the share as the one it replaces, whoever's mask it was
    // made under. Does what the system allows (a group the user is not in stays as it was);
    // nothing when `model` is not there.
    static void takeAccessOf(const std::string& model, const std::string& target);
    // Renames; with `flushFolder`, the folder is flushed after it so that the
    // new name survives a power loss.
    [[nodiscard]] static bool renameFile(const std::string& from, const std::string& to,
                                         std::string* error = nullptr, bool flushFolder = true);
    // Gives the file a second name; fails when that name exists.
    [[nodiscard]] static bool linkFile(const std::string& from, const std::string& to,
                                       std::string* error = nullptr);
    static bool removeFile(const std::string& path);
    static bool fileExists(const std::string& path);
    // What a name in a folder is, without following a symbolic link.
    enum class Kind { None, Regular, Folder, Other };
    static Kind kindOf(const std::string& path);
    // Removes whatever the name is (a file, a link, a FIFO, an empty folder).
    static bool removeAny(const std::string& path);
    // Names of the entries of a folder (empty when it cannot be read). While a
    // ListingScope is open, a listing made since it opened (and younger than
    // kListingLifeMs) serves again, so that the many name lookups of a batch
    // of openings (table, index, marks, claims, work files) cost one listing
    // of the folder rather than several each: on a file server every listing
    // is several round trips. Such a listing is only ever as old as one made
    // when the scope's work began; what must be there and is not in it is
    // looked up afresh (listFolderAfresh).
    static std::vector<std::string> listFolder(const std::string& folder);
    // A listing of the folder as it is now; within a ListingScope it serves
    // the later lookups in place of the one before.
    static std::vector<std::string> listFolderAfresh(const std::string& folder);
    // Whether listFolder may now serve a listing made earlier.
    static bool listingsKept();
    // Forgets every listing kept: a name changed (this layer's creates,
    // renames and removals forget them themselves; code that changes a name
    // in a data folder by other means calls this).
    static void forgetListings();
    // Test hook: how many listings this process has read from the file system.
    static long listingsMade();
    // How old a kept listing may be before it is made again.
    static constexpr long kListingLifeMs = 3000;
    // Keeps the listings made while it is open (nests; the last to close
    // forgets them). Never held across a wait for the user: at most a batch
    // of openings.
    class ListingScope {
    public:
        ListingScope();
        ~ListingScope();
        ListingScope(const ListingScope&) = delete;
        ListingScope& operator=(const ListingScope&) = delete;
    };
    static long processId();

    // Makes the driver treat every file as lying on a network file system (no
    // mapping; every read, write and lock a call), so that a benchmark on a local
    // folder shows what a workstation whose data folder is on a file server pays.
    // Process-wide; for files opened afterwards.
    static void setTreatAsRemote(bool on);

    // Test hook: the Nth write from now on (1 = the next one) fails, and every one
    // after it, as a full disk would (cutting a file shorter still works). 0
    // switches the fault off. Process-wide.
    static void failWritesAfter(long n);
    // Test hook: the same for reads (readAt, readSomeAt): the Nth read from
    // now on and every one after it fail as a file server that drops them
    // does (EIO); with `count`, only that many (a blip), and the reads after
    // them are made. 0 switches the fault off. Process-wide.
    static void failReadsAfter(long n, long count = 0);
    // Test hook: whether the read fault failReadsAfter set has not fired yet.
    static bool readFaultPending();
    // Test hook: the Nth flush from now on (1 = the next one; sync, and the flush of
    // writeSyncedAt, whose bytes are written first) is refused as a file server that drops
    // it refuses it (EIO), and so are the `count` - 1 after it; the flushes after those go
    // through again. A count of 0 switches it off. Process-wide.
    static void refuseFlushes(long n, long count = 1);
    // Test hook: how many flushes refuseFlushes has refused since it was last called.
    static long flushesRefused();
    // Test hook: the disk is full from the Nth write on (1 = the next one), as a
    // real one is: a write into the blocks (of 4 KiB) a file has already is
    // made, one that needs a new block is made up to that block and fails.
    // The first is what puts bytes back after a failure, the second what
    // leaves a row cut short. 0 switches it off. Process-wide.
    static void fillDiskAfter(long n);
    // Test hook: the process ends (as if killed) at the Nth write from now on,
    // before that write is made; a rename, link or removal of a file counts as
    // a write to its folder. 0 switches it off. Process-wide.
    static void endProcessAtWrite(long n);
    // Test hook: `call` runs once, at the Nth write from now on (counted as for
    // endProcessAtWrite), before that write is made: another opening's step
    // in the middle of this one's work. 0 or an empty call switches it off.
    static void callAtWrite(long n, std::function<void()> call);
    // Test hook: `call` runs before each call this layer makes to the file system (an open,
    // a read, a write, a lock, a file's size, a folder's listing, a name looked up): a slow
    // file server's delay, or a count of the calls. An empty call switches it off.
    // Process-wide; not for the reads of the re-index's own threads (readSomeAtShared).
    static void setCallHook(std::function<void()> call);

private:
    // One attempt, never waiting (lockWait tries again).
    bool setLock(uint64_t offset, uint64_t len, short type);
    [[nodiscard]] bool writeAll(uint64_t offset, const void* buf, size_t len);
    // A write on the full disk of fillDiskAfter: what fits, then the failure.
    [[nodiscard]] bool writeWhatFits(uint64_t offset, const void* buf, size_t len);
    void unmapHead();
    void unmapPages();
    // What kind of file system the file lies on (file.cpp's Local), asked
    // once an opening.
    int localKind();
    int fd_ = -1;
    bool writable_ = false;
    void* head_ = nullptr;
    size_t headLen_ = 0;
    bool headWritable_ = false;
    uint8_t* pages_ = nullptr;
    bool pagesWritable_ = false;
    // Something was written through this opening and not flushed since (an
    // opening starts out so: what came before it is not known).
    bool unsynced_ = true;
    int local_ = -1; // localKind()'s answer; -1: not asked yet
    std::string path_;
    std::string error_;
    int errorNumber_ = 0;
};

} // namespace tp::table
