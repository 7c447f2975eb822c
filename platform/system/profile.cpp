#include "platform/system/profile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/runtime/paths.h"
#include "platform/runtime/sharedfiles.h"
#include "platform/runtime/text.h"

namespace tp::sys {

// ---------------------------------------------------------------------------
// The text of a file as lines.

namespace {

enum class Kind { Blank, Comment, Section, Key };

struct Line {
    std::string text; // without its line end
    Kind kind = Kind::Blank;
    std::string name; // section or key name, trimmed
};

struct Document {
    bool bom = false;
    std::vector<Line> lines;
};

std::string trimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

Line classify(std::string text) {
    Line l;
    std::string t = trimBlanks(text);
    if (t.empty()) {
        l.kind = Kind::Blank;
    } else if (t[0] == ';') {
        l.kind = Kind::Comment;
    } else if (t[0] == '[') {
        l.kind = Kind::Section;
        size_t close = t.find(']');
        l.name = trimBlanks(
            std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        // A line without "=" is a key without a value.
        l.kind = Kind::Key;
        l.name = trimBlanks(std::string_view(t).substr(0, t.find('=')));
    }
    l.text = std::move(text);
    return l;
}

Document parse(std::string_view text) {
    Document d;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        d.bom = true;
        text.remove_prefix(3);
    }
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        d.lines.push_back(classify(std::string(line)));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return d;
}

std::string format(const Document& d) {
    std::string out = d.bom ? "\xEF\xBB\xBF" : "";
    for (const Line& l : d.lines) {
        out += l.text;
        out += "\r\n";
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return equalsNoCase(trimBlanks(a), trimBlanks(b));
}

// Index of the first header of the section, or npos.
size_t findSection(const Document& d, std::string_view section, size_t from = 0) {
    for (size_t i = from; i < d.lines.size(); ++i)
        if (d.lines[i].kind == Kind::Section && sameName(d.lines[i].name, section)) return i;
    return std::string::npos;
}

// One past the last line of the section that begins at `header`.
size_t sectionEnd(const Document& d, size_t header) {
    size_t i = header + 1;
    while (i < d.lines.size() && d.lines[i].kind != Kind::Section)
        ++i;
    return i;
}

size_t findKey(const Document& d, size_t header, std::string_view key) {
    size_t end = sectionEnd(d, header);
    for (size_t i = header + 1; i < end; ++i)
        if (d.lines[i].kind == Kind::Key && sameName(d.lines[i].name, key)) return i;
    return std::string::npos;
}

std::string oneLine(std::string_view value) {
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return v;
}

} // namespace

namespace ini {

bool validSection(std::string_view section) {
    return section.find_first_of("\r\n]") == std::string_view::npos;
}

bool validKey(std::string_view key) {
    std::string k = trimBlanks(key);
    return !k.empty() && k[0] != '[' && k[0] != ';' && k.find_first_of("\r\n=") == std::string::npos;
}

std::optional<std::string> findValue(std::string_view text, std::string_view section, std::string_view key) {
    Document d = parse(text);
    size_t h = findSection(d, section);
    if (h == std::string::npos) return std::nullopt;
    size_t k = findKey(d, h, key);
    if (k == std::string::npos) return std::nullopt;
    const std::string& t = d.lines[k].text;
    size_t eq = t.find('=');
    return eq == std::string::npos ? std::string() : trimBlanks(std::string_view(t).substr(eq + 1));
}

std::vector<std::string> keyNames(std::string_view text, std::string_view section) {
    std::vector<std::string> names;
    Document d = parse(text);
    size_t h = findSection(d, section);
    if (h == std::string::npos) return names;
    size_t end = sectionEnd(d, h);
    for (size_t i = h + 1; i < end; ++i)
        if (d.lines[i].kind == Kind::Key) names.push_back(d.lines[i].name);
    return names;
}

std::optional<std::string> setValue(std::string_view text, std::string_view section,
                                    std::optional<std::string_view> key,
                                    std::optional<std::string_view> value) {
    Document d = parse(text);
    size_t h = findSection(d, section);

    if (!key) { // remove every occurrence of the section
        if (h == std::string::npos) return std::nullopt;
        while (h != std::string::npos) {
            size_t end = sectionEnd(d, h);
            d.lines.erase(d.lines.begin() + static_cast<long>(h), d.lines.begin() + static_cast<long>(end));
            h = findSection(d, section, h);
        }
        return format(d);
    }

    if (!value) { // remove the key
        if (h == std::string::npos) return std::nullopt;
        size_t k = findKey(d, h, *key);
        if (k == std::string::npos) return std::nullopt;
        d.lines.erase(d.lines.begin() + static_cast<long>(k));
        return format(d);
    }

    std::string v = oneLine(*value);
    if (h == std::string::npos) {
        d.lines.push_back(classify("[" + trimBlanks(section) + "]"));
        d.lines.push_back(classify(trimBlanks(*key) + "=" + v));
        return format(d);
    }
    size_t k = findKey(d, h, *key);
    if (k != std::string::npos) {
        // The key keeps the spelling it has in the file.
        d.lines[k] = classify(d.lines[k].name + "=" + v);
        return format(d);
    }
    // A new key goes after the last key of its section (before trailing blank lines).
    size_t end = sectionEnd(d, h);
    size_t at = h + 1;
    for (size_t i = h + 1; i < end; ++i)
        if (d.lines[i].kind == Kind::Key) at = i + 1;
    d.lines.insert(d.lines.begin() + static_cast<long>(at), classify(trimBlanks(*key) + "=" + v));
    return format(d);
}

} // namespace ini

// ---------------------------------------------------------------------------
// Files.

namespace {

enum class ReadResult { Ok, Missing, Failed };

ReadResult readWhole(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// The exclusive lock all writers of one ini file take, on "<path>.lock". The
// lock file is never removed: removing it would let two writers lock two files.
thread_local ProfileFailure lastFailure;

bool failedAt(ProfileFailure::Step step, int error) {
    lastFailure = {step, error};
    return false;
}

class WriterLock {
public:
    explicit WriterLock(const std::string& path) {
        std::string lockPath = path + ".lock";
        // Made once by the first writer and then used by every account: the one who makes it
        // gives it the rights the folder gives its group.
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int createError = errno;
        if (fd_ >= 0)
            shareWithFolderGroup(fd_, lockPath);
        else
            fd_ = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        bool writable = fd_ >= 0;
        // A lock file that is not there and could not be made: why it could not be made (a
        // folder the account may not write, a full disk), not that it is missing.
        const int openError = errno == ENOENT && createError != EEXIST ? createError : errno;
        if (!writable) fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC); // made by another user
        if (fd_ < 0) {
            failedAt(ProfileFailure::Step::LockFile, openError);
            return;
        }
        // Another writer holds the lock only while it rewrites one small file.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (tryLock(writable)) {
                locked_ = true;
                return;
            }
            if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK && errno != EINTR) {
                failedAt(ProfileFailure::Step::LockFile, errno);
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                failedAt(ProfileFailure::Step::LockHeld, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~WriterLock() {
        if (fd_ >= 0) ::close(fd_); // closing drops the lock
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool locked() const { return locked_; }

private:
    bool tryLock(bool writable) {
        if (writable && !noOfd_) {
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
            if (errno != EINVAL) return false;
            noOfd_ = true; // a file system without open-file-description locks
        }
        return ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    int fd_ = -1;
    bool locked_ = false;
    bool noOfd_ = false;
};

// A symbolic link is written through to its target, as an in-place write would.
std::string writeTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string r = real;
            std::free(real);
            return r;
        }
    }
    return path;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A complete, synced temporary file beside `path`; its name, or empty on failure.
std::string writeTemp(const std::string& path, const std::string& text, const struct stat* keepMode) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            failedAt(ProfileFailure::Step::WorkFile, errno);
            return {};
        }
        if (!keepMode) shareWithFolderGroup(fd, tmp);
        bool ok = writeAll(fd, text);
        if (ok && keepMode) ok = ::fchmod(fd, keepMode->st_mode & 07777) == 0;
        if (ok) ok = ::fsync(fd) == 0;
        int error = ok ? 0 : errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            failedAt(ProfileFailure::Step::WorkFile, error);
            ::unlink(tmp.c_str());
            return {};
        }
        return tmp;
    }
    return {};
}

void syncFolder(const std::string& path) {
    int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Replaces the file's contents in one step. Called under the writer lock.
bool replaceFile(const std::string& path, const std::string& text) {
    std::string target = writeTarget(path);
    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    // A write-protected file stays so, for every user: replacing it through the
    // folder would otherwise get round its protection.
    if (exists && (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
        return failedAt(ProfileFailure::Step::Protected, EACCES);
    std::string tmp = writeTemp(target, text, exists ? &st : nullptr);
    if (tmp.empty()) return false;
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        failedAt(ProfileFailure::Step::Rename, errno);
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolder(target);
    return true;
}

} // namespace

ProfileFailure lastProfileFailure() {
    return lastFailure;
}

std::optional<std::string> readProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
    std::string text;
    if (readWhole(path, text) != ReadResult::Ok) return std::nullopt;
    return ini::findValue(text, section, key);
}

std::vector<std::string> readProfileKeys(const std::string& path, std::string_view section) {
    std::string text;
    if (readWhole(path, text) != ReadResult::Ok) return {};
    return ini::keyNames(text, section);
}

namespace {

// Under the writer lock: the file's text as it stands goes to `change`, and the text it returns
// replaces the file; nothing (or the same text) leaves the file as it is, and makes none.
bool rewriteLocked(const std::string& path,
                   const std::function<std::optional<std::string>(const std::string& text)>& change) {
    lastFailure = {};
    WriterLock lock(path);
    if (!lock.locked()) return false;
    std::string old;
    ReadResult r = readWhole(path, old);
    if (r == ReadResult::Failed) return failedAt(ProfileFailure::Step::Read, errno);
    std::optional<std::string> next = change(old);
    if (!next || (r == ReadResult::Ok && *next == old)) return true;
    return replaceFile(path, *next);
}

} // namespace

bool writeProfileString(const std::string& path, std::string_view section,
                        std::optional<std::string_view> key, std::optional<std::string_view> value) {
    if (path.empty() || !ini::validSection(section) || (key && !ini::validKey(*key))) return false;
    // No new text: a removal that found nothing.
    return rewriteLocked(path,
                         [&](const std::string& old) { return ini::setValue(old, section, key, value); });
}

ProfileUpdate
updateProfile(const std::string& path,
              const std::function<std::optional<std::vector<ProfileEntry>>(std::string_view text)>& decide) {
    if (path.empty()) return ProfileUpdate::Failed;
    bool declined = false;
    bool invalid = false;
    const bool ok = rewriteLocked(path, [&](const std::string& old) -> std::optional<std::string> {
        const std::optional<std::vector<ProfileEntry>> entries = decide(old);
        if (!entries) {
            declined = true;
            return std::nullopt;
        }
        if (entries->empty()) return std::nullopt;
        std::string text = old;
        for (const ProfileEntry& e : *entries) {
            if (!ini::validSection(e.section) || !ini::validKey(e.key)) {
                invalid = true;
                return std::nullopt;
            }
            text = ini::setValue(text, e.section, e.key, e.value).value_or(text);
        }
        return text;
    });
    if (!ok || invalid) return ProfileUpdate::Failed;
    return declined ? ProfileUpdate::Declined : ProfileUpdate::Written;
}

bool emptyProfile(const std::string& path) {
    if (path.empty()) return false;
    WriterLock lock(path);
    if (!lock.locked()) return false;
    return replaceFile(path, std::string());
}

bool createProfile(const std::string& path, const std::vector<ProfileEntry>& entries) {
    lastFailure = {};
    if (path.empty()) return false;
    std::string text;
    for (const ProfileEntry& e : entries) {
        if (!ini::validSection(e.section) || !ini::validKey(e.key)) return false;
        text = ini::setValue(text, e.section, e.key, e.value).value_or(text);
    }
    WriterLock lock(path);
    if (!lock.locked()) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
    std::string tmp = writeTemp(path, text, nullptr);
    if (tmp.empty()) return false;
    // link() never replaces an existing file, even one made by a writer that
    // does not take our lock; where the file system has no links, the lock and
    // the check above must do.
    bool ok = ::link(tmp.c_str(), path.c_str()) == 0;
    if (!ok && errno != EEXIST) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    ::unlink(tmp.c_str());
    if (ok) syncFolder(path);
    return ok;
}

} // namespace tp::sys
