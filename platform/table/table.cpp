#include "platform/table/table.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/runtime/clock.h"
#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/digest.h"
#include "platform/table/tablekeys.h"

#include "platform/table/table_internal.h"

namespace tp::table {
namespace {

std::vector<Table*>& registry() {
    static std::vector<Table*> tables;
    return tables;
}

bool g_netErr = false;

// Hands the memory that a closed table's caches and index builds took back to
// the system. The C library keeps freed blocks that lie between blocks still in
// use, so without this the program's resident size would stay at its largest
// index build or cache for the rest of its life. (Only at close: builds one
// after another on an open table reuse what the one before freed, which costs
// far less than the page faults of fresh memory.)
void returnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// What an opening reads of a table's head at once.
constexpr int64_t kHeaderRead = 4096;

bool acceptedVersion(uint8_t v) {
    return v == 0x03 || v == 0x83 || v == 0xF5 || (v >= 0x30 && v <= 0x32);
}

bool knownType(char t) {
    return std::strchr("CNFDLMIBYTGPVQW0", t) != nullptr && t != '\0';
}

// The rows of an open table as its index sees them: read from the file as
// it is, keyed by each tag's expressions, locked at the offsets of a table
// with its index open (the index asks only while it is open).
class TableRows : public IndexRows {
public:
    TableRows(File& file, const HeaderInfo& header, const std::vector<TableField>& fields,
              const std::set<long>& locked, const bool& fileLocked, bool shared, bool readOnly,
              std::string path)
        : file_(file), header_(header), layout_(detail::keyLayoutOf(fields)), locked_(locked),
          fileLocked_(fileLocked), shared_(shared), readOnly_(readOnly), path_(std::move(path)) {}

    uint32_t rowCount() override {
        const int64_t size = file_.size();
        if (size <= header_.headerLength) return 0;
        return static_cast<uint32_t>((size - header_.headerLength) / header_.recordLength);
    }

    bool readRow(uint32_t recno, std::string& bytes) override {
        if (recno < 1 || recno > rowCount()) return false;
        bytes.resize(header_.recordLength);
        return file_.readAt(header_.headerLength + uint64_t{recno - 1} * header_.recordLength, bytes.data(),
                            bytes.size());
    }

    uint32_t readRows(uint32_t first, uint32_t count, std::string& out) override {
        const uint32_t rows = rowCount();
        if (first < 1 || first > rows) {
            out.clear();
            return 0;
        }
        count = std::min(count, rows - first + 1);
        out.resize(size_t{count} * header_.recordLength);
        const long got = file_.readSomeAt(header_.headerLength + uint64_t{first - 1} * header_.recordLength,
                                          out.data(), out.size());
        const uint32_t whole =
            got < 0 ? 0 : static_cast<uint32_t>(static_cast<size_t>(got) / header_.recordLength);
        out.resize(size_t{whole} * header_.recordLength);
        return whole;
    }

    std::optional<KeyType> keyType(const TagInfo& tag) override {
        const TagKeys* k = keysOf(tag);
        if (!k) return std::nullopt;
        return k->type();
    }

    std::optional<std::string> keyOf(const TagInfo& tag, const std::string& row, uint32_t recno) override {
        const TagKeys* k = keysOf(tag);
        if (!k) throw std::runtime_error("the expression " + tag.keyExpr + " cannot be evaluated");
        if (!k->included(row, recno)) return std::nullopt;
        return k->key(row, recno);
    }

    bool lockRow(uint32_t recno) override {
        // Rows are locked only in shared use, and this opening's own locks stand.
        if (!shared_ || fileLocked_ || locked_.count(static_cast<long>(recno))) return true;
        if (recno == 0) return true; // no such row: nobody writes it
        File* f = &file_;
        if (readOnly_) {
            // A record lock needs an opening that may write.
            if (!writable_.isOpen() && !writable_.open(path_, OpenMode::ReadWrite)) return false;
            f = &writable_;
        }
        if (!f->lock(offsetOf(recno), 1, true)) return false;
        taken_.insert(recno);
        return true;
    }

    bool heldHere(uint32_t recno) override {
        return shared_ && (fileLocked_ || locked_.count(static_cast<long>(recno)) > 0);
    }

    bool markDeleted(uint32_t recno) override {
        if (recno < 1 || recno > rowCount()) return false;
        File* f = &file_;
        if (readOnly_) {
            if (!writable_.isOpen() && !writable_.open(path_, OpenMode::ReadWrite)) return false;
            f = &writable_;
        }
        const char mark = '*';
        return f->writeAt(header_.headerLength + uint64_t{recno - 1} * header_.recordLength, &mark, 1);
    }

    void unlockRow(uint32_t recno) override {
        if (!taken_.erase(recno)) return;
        (readOnly_ ? writable_ : file_).unlock(offsetOf(recno), 1);
    }

private:
    static uint64_t offsetOf(uint32_t recno) { return 0x7FFFFFFEull - recno; }

    // The key maker of a tag, made once for each form the tag has had (the
    // last ones asked for found without building their name: a row check
    // asks for every tag of every row).
    const TagKeys* keysOf(const TagInfo& tag) {
        for (const Recent& r : recent_)
            if (r.header == tag.headerOffset && r.keyLength == tag.keyLength && r.keyExpr == tag.keyExpr &&
                r.forExpr == tag.forExpr)
                return r.keys;
        const TagKeys* k = keysNamed(tag);
        if (recent_.size() >= 16) recent_.erase(recent_.begin());
        recent_.push_back({tag.headerOffset, tag.keyLength, tag.keyExpr, tag.forExpr, k});
        return k;
    }

    const TagKeys* keysNamed(const TagInfo& tag) {
        const std::string id = std::to_string(tag.headerOffset) + "\n" + std::to_string(tag.keyLength) +
                               "\n" + tag.keyExpr + "\n" + tag.forExpr;
        auto it = keys_.find(id);
        if (it == keys_.end()) {
            std::unique_ptr<TagKeys> k;
            try {
                k = std::make_unique<TagKeys>(layout_, tag.keyExpr, tag.forExpr);
                k->setKeyLength(tag.keyLength);
            } catch (const std::exception&) {
                k.reset();
            }
            it = keys_.emplace(id, std::move(k)).first;
        }
        return it->second.get();
    }

    File& file_;
    const HeaderInfo& header_;
    std::vector<KeyField> layout_;
    const std::set<long>& locked_;
    const bool& fileLocked_;
    bool shared_, readOnly_;
    std::string path_;
    File writable_;
    std::set<uint32_t> taken_;
    std::map<std::string, std::unique_ptr<TagKeys>> keys_;
    struct Recent {
        uint32_t header;
        size_t keyLength;
        std::string keyExpr, forExpr;
        const TagKeys* keys;
    };
    std::vector<Recent> recent_;
};

// Tells the program once per index file that it is named for the re-index.
ReindexNoticeHandler& reindexNoticeHandler() {
    static ReindexNoticeHandler handler;
    return handler;
}
} // namespace

namespace detail {

bool hasExtension(const std::string& file) {
    return file.find('.') != std::string::npos;
}

std::vector<std::string> searchFolders() {
    std::vector<std::string> out;
    const std::string& sp = tableSettings().searchPath;
    size_t start = 0;
    while (start <= sp.size()) {
        size_t end = sp.find(';', start);
        if (end == std::string::npos) end = sp.size();
        std::string f = trim(sp.substr(start, end - start));
        if (!f.empty()) out.push_back(f);
        start = end + 1;
    }
    out.push_back(".");
    return out;
}

namespace {
std::vector<std::string> matchesAmong(const std::vector<std::string>& names, const std::string& file) {
    std::vector<std::string> out;
    for (const std::string& entry : names)
        if (equalsNoCase(entry, file)) out.push_back(entry);
    return out;
}
} // namespace

std::vector<std::string> matchesIn(const std::string& folder, const std::string& file) {
    std::vector<std::string> out = matchesAmong(File::listFolder(folder), file);
    // A listing kept from earlier in the batch may predate a file another
    // workstation has put there since: a name that must be there is sought
    // again in the folder as it is now.
    if (out.empty() && File::listingsKept()) out = matchesAmong(File::listFolderAfresh(folder), file);
    return out;
}

std::string joinPath(const std::string& folder, const std::string& file) {
    if (folder == ".") return file;
    if (!folder.empty() && folder.back() == '/') return folder + file;
    return folder + "/" + file;
}

// A work file name of this process in the folder that no file has. Process
// numbers repeat across the workstations of a folder, so the serial starts at
// a random number, and a name that is taken is passed over (a file of that
// name may be another workstation's work in progress: it is never removed).
std::string tempName(const std::string& folder, const std::string& what) {
    static std::atomic<unsigned> serial{std::random_device{}() % 1000000u};
    for (;;) {
        std::string name = joinPath(folder, ".tp-" + what + "-" + std::to_string(File::processId()) + "-" +
                                                std::to_string(serial++ % 1000000000u) + ".tmp");
        if (File::kindOf(name) == File::Kind::None) return name;
    }
}

std::string createWorkFile(const std::string& folder, const std::string& what, File& held) {
    // A name another opening sweeps away between its creation and its lock
    // (it took the new file for a leftover) is given up for the next one.
    std::string name;
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = tempName(folder, what);
        if (held.createHeld(name)) return name;
    }
    return {};
}

UnflushedNoticeHandler& unflushedNoticeHandler() {
    static UnflushedNoticeHandler handler;
    return handler;
}

void noticeReindex(const std::string& indexPath, const std::string& text) {
    static std::set<std::string> told;
    if (text.empty() || !told.insert(indexPath).second) return;
    if (reindexNoticeHandler()) reindexNoticeHandler()(text);
}

std::string indexPathFor(const std::string& table) {
    return joinPath(folderOf(table), stemOf(baseFileName(table)) + ".cdx");
}

std::vector<KeyField> keyLayoutOf(const std::vector<TableField>& fields) {
    std::vector<KeyField> layout;
    for (const TableField& f : fields)
        layout.push_back({f.name, f.type, f.width, f.decimals, f.offset});
    return layout;
}

} // namespace detail

using namespace detail;

TableSettings& tableSettings() {
    static TableSettings s;
    return s;
}

bool netErr() {
    return g_netErr;
}

void setReindexNoticeHandler(ReindexNoticeHandler handler) {
    reindexNoticeHandler() = std::move(handler);
}
void setUnflushedNoticeHandler(UnflushedNoticeHandler handler) {
    unflushedNoticeHandler() = std::move(handler);
}
void setNetErr(bool on) {
    g_netErr = on;
}

std::string baseFileName(const std::string& path) {
    return fileNameOf(path);
}

std::string indexFileFor(const std::string& tablePath) {
    return indexPathFor(tablePath);
}

std::vector<std::string> indexFilesBeside(const std::string& tablePath) {
    const std::string folder = folderOf(tablePath);
    std::vector<std::string> out;
    for (const std::string& name : matchesIn(folder, stemOf(baseFileName(tablePath)) + ".cdx"))
        out.push_back(joinPath(folder, name));
    return out;
}

// ---------------------------------------------------------------- names

std::string Table::resolve(const std::string& name, std::string* error, Status* status) {
    if (status) *status = Status::NotFound;
    std::string file = baseFileName(name);
    if (file.empty()) {
        if (error) *error = "no file name given";
        return {};
    }
    if (!hasExtension(file)) file += ".dbf";
    std::vector<std::string> folders;
    if (name.find('/') != std::string::npos)
        folders.push_back(folderOf(name));
    else
        folders = searchFolders();
    for (const auto& folder : folders) {
        auto found = matchesIn(folder, file);
        if (found.size() > 1) {
            if (error) *error = "more than one file named " + file + " (differing only in case) in " + folder;
            if (status) *status = Status::Ambiguous;
            return {};
        }
        if (found.size() == 1) {
            if (status) *status = Status::Ok;
            return joinPath(folder, found.front());
        }
    }
    if (error) *error = "table " + file + " not found";
    return {};
}

// ---------------------------------------------------------------- open / close

Table::Table() = default;

Table::~Table() {
    (void)close(); // as closeAll (table.h): each change looked at its own writes
}

bool Table::fail(Status s, const std::string& text) {
    status_ = s;
    errorText_ = text;
    return false;
}

namespace {

// The kind of a system call's refusal, as callers act on it: missing rights, a read-only
// file system, anything else.
Status statusOfOsError(int osError) {
    switch (osError) {
    case EACCES:
    case EPERM:
        return Status::AccessDenied;
    case EROFS:
        return Status::ReadOnly;
    default:
        return Status::IoError;
    }
}

// The kind of an index's failure; `other` for a failure that is not the index's own (a tag's
// expression that cannot be evaluated, ...).
Status statusOf(const std::exception& e, Status other) {
    const auto* cdx = dynamic_cast<const CdxError*>(&e);
    if (!cdx) return other;
    switch (cdx->kind()) {
    case CdxErrorKind::Corrupt:
    case CdxErrorKind::ReindexRequired:
        return Status::BadIndex;
    case CdxErrorKind::Io:
        return statusOfOsError(cdx->osError());
    case CdxErrorKind::Lock:
        return Status::InUse;
    case CdxErrorKind::Misuse:
        return Status::BadArgument;
    }
    return Status::IoError;
}

} // namespace

bool Table::failOs(int osError, const std::string& text) {
    fail(statusOfOsError(osError), text);
    osError_ = osError;
    return false;
}

bool Table::ok() {
    status_ = Status::Ok;
    errorText_.clear();
    osError_ = 0;
    return true;
}

bool Table::open(const std::string& name, OpenOptions options) {
    (void)close(); // an earlier opening's changes looked at their own writes, as in closeAll
    // A failed opening names the file it found, never one of an earlier opening.
    path_.clear();
    netErr_ = false;
    // One listing of the folder serves the opening's name lookups (the table,
    // the work files, the index, its marks and claims).
    File::ListingScope oneListing;
    std::string why;
    Status missing = Status::NotFound;
    std::string path = resolve(name, &why, &missing);
    if (path.empty()) return fail(missing, why);
    readOnly_ = options.readOnly;
    shared_ = options.share == ShareMode::Shared ||
              (options.share == ShareMode::Default && !tableSettings().exclusiveByDefault);
    finishKilledPack(path);
    removeOrphanWorkFiles(folderOf(path), path);
    const OpenMode mode = readOnly_ ? OpenMode::ReadOnly : OpenMode::ReadWrite;
    bool opened = file_.open(path, mode);
    if (!opened && File::listingsKept() && file_.errorNumber() == ENOENT) {
        // Gone since the listing was made (another workstation renamed it): named afresh.
        File::forgetListings();
        path = resolve(name, &why, &missing);
        if (path.empty()) return fail(missing, why);
        opened = file_.open(path, mode);
    }
    path_ = path;
    if (!opened) return failOs(file_.errorNumber(), "cannot open " + path + ": " + file_.error());
    if (!file_.shareLock(!shared_)) {
        file_.close();
        netErr_ = true;
        setNetErr(true);
        return fail(Status::InUse, "table " + path + " is in use by another opening");
    }
    int64_t size = 0;
    if (!readHeader(&size)) {
        file_.close();
        fields_.clear();
        return false;
    }
    // The count in the header changes at every shared append: through the
    // file's mapping where it can be (see File::writeHeadAt).
    if (!readOnly_) file_.mapHead(32);
    open_ = true;
    registry().push_back(this);
    locked_.clear();
    fileLocked_ = false;
    dirty_ = false;
    newRow_ = false;
    headerDirty_ = false;
    appendedExclusive_ = false;
    order_ = 0;
    found_ = false;
    countKnown_ = false;
    cacheFirst_ = cacheCount_ = 0;
    lastRead_ = 0;
    // The size the header was read at counts the rows: the opening asks the
    // file server about the file once.
    countFrom(size);
    if (!attachIndex()) {
        const Status s = status_;
        const std::string text = errorText_;
        (void)close(); // nothing of this opening was written yet
        return fail(s, text);
    }
    ok();
    if (options.order > 0 && options.order <= orderCount()) {
        order_ = options.order;
        standOnTop();
        if (status_ == Status::Ok) return true;
        // An order that cannot be walked fails the caller's own move in it, not the opening.
        order_ = 0;
        ix_->synced = false;
        ok();
    }
    standOnTop();
    if (status_ == Status::Ok) return true;
    // Its first row could not be read: a failed opening leaves nothing open (nothing of it was
    // written), never a table that answers false and takes changes all the same.
    const Status s = status_;
    const std::string text = errorText_;
    const int os = osError_ ? osError_ : file_.errorNumber();
    (void)close();
    fail(s, text);
    osError_ = os;
    return false;
}

bool Table::attachIndex() {
    detachIndex();
    reindexText_.clear();
    const std::string folder = folderOf(path_);
    const std::string want = stemOf(baseFileName(path_)) + ".cdx";
    auto found = matchesIn(folder, want);
    // Under the derived name the other drivers open it; one under another case
    // beside it is a spare that the next exclusive build removes.
    if (found.size() > 1 && std::find(found.begin(), found.end(), want) != found.end()) found = {want};
    if (found.empty()) {
        // No index: natural order. One that a cut-short pack could not put
        // back is named for the re-index all the same.
        const auto marker = matchesIn(folder, std::string(Cdx::kReindexPrefix) + want);
        if (!marker.empty()) {
            const std::string index = joinPath(folder, marker.front().substr(Cdx::kReindexPrefix.size()));
            reindexText_ = Cdx::reindexTextFor(index);
            noticeReindex(index, reindexText_);
        }
        return true;
    }
    if (found.size() > 1)
        return fail(Status::Ambiguous, "more than one index file named " + want + " in " + folder);
    const std::string cdxPath = joinPath(folder, found.front());
    ix_ = std::make_unique<IndexState>();
    try {
        ix_->rows = std::make_unique<TableRows>(file_, header_, fields_, locked_, fileLocked_, shared_,
                                                readOnly_, path_);
        ix_->cdx.setRowSource(ix_->rows.get());
        ix_->cdx.open(cdxPath, shared_, readOnly_);
        ix_->cdx.setFlushOnUnlock(tableSettings().hardCommit);
        loadTagKeys();
    } catch (const std::exception& e) {
        ix_.reset();
        return fail(statusOf(e, Status::BadIndex), "the index " + cdxPath + " cannot be used: " + e.what());
    }
    cdxLockScheme_ = true;
    reindexText_ = ix_->cdx.reindexNeeded();
    noticeReindex(cdxPath, reindexText_);
    return true;
}

void Table::loadTagKeys() {
    const std::vector<KeyField> layout = keyLayoutOf(fields_);
    ix_->keys.clear();
    ix_->cursor.reset();
    ix_->synced = false;
    for (size_t i = 0; i < ix_->cdx.tagCount(); ++i) {
        const TagInfo ti = ix_->cdx.tag(i);
        std::unique_ptr<TagKeys> k;
        try {
            k = std::make_unique<TagKeys>(layout, ti.keyExpr, ti.forExpr);
        } catch (const std::exception& e) {
            throw std::runtime_error("tag " + ti.name + ": " + e.what());
        }
        ix_->cdx.setKeyType(i, k->type());
        k->setKeyLength(ti.keyLength);
        ix_->keys.push_back(std::move(k));
    }
}

void Table::detachIndex() {
    ix_.reset();
    cdxLockScheme_ = false;
    order_ = 0;
}

bool Table::indexFailed(const std::exception& e) {
    const auto* cdx = dynamic_cast<const CdxError*>(&e);
    osError_ = cdx ? cdx->osError() : 0;
    if (ix_ && !ix_->cdx.reindexNeeded().empty()) {
        // Named for the re-index (here or by another workstation meanwhile).
        reindexText_ = ix_->cdx.reindexNeeded();
        noticeReindex(ix_->cdx.path(), reindexText_);
    }
    if (dynamic_cast<const CdxReindexRequired*>(&e)) return fail(Status::BadIndex, e.what());
    return fail(statusOf(e, Status::IoError),
                "index " + (ix_ ? ix_->cdx.path() : std::string()) + ": " + e.what());
}

const std::string& Table::reindexNeeded() const {
    return reindexText_;
}

bool Table::readHeader(int64_t* sizeRead) {
    const int64_t size = file_.size();
    if (size < 0) return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
    if (size < 32) return fail(Status::Corrupt, path_ + " is not a table: the header is truncated");
    // The whole header in one read where it is of the usual length (a field
    // descriptor is 32 bytes: a table of a hundred fields has a header of 3 KiB).
    std::string raw(static_cast<size_t>(std::min<int64_t>(size, kHeaderRead)), '\0');
    if (!file_.readAt(0, raw.data(), raw.size()))
        return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
    const auto* h = reinterpret_cast<const unsigned char*>(raw.data());
    HeaderInfo hi;
    hi.version = h[0];
    hi.year = h[1];
    hi.month = h[2];
    hi.day = h[3];
    hi.storedCount = le32(h + 4);
    hi.headerLength = le16(h + 8);
    hi.recordLength = le16(h + 10);
    hi.flags = h[28];
    hi.langId = h[29];
    if (!acceptedVersion(hi.version)) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02X", hi.version);
        return fail(Status::Corrupt, path_ + " is not a table (version byte " + buf + ")");
    }
    if (hi.headerLength < 32 + 32 + 1)
        return fail(Status::Corrupt,
                    path_ + ": header length " + std::to_string(hi.headerLength) + " is too short");
    if (static_cast<int64_t>(hi.headerLength) > size)
        return fail(Status::Corrupt, path_ + ": the header is truncated");
    if (hi.recordLength < 2) return fail(Status::Corrupt, path_ + ": bad record length");
    if (raw.size() < hi.headerLength) {
        const size_t have = raw.size();
        raw.resize(hi.headerLength);
        if (!file_.readAt(have, raw.data() + have, raw.size() - have))
            return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
    }
    raw.resize(hi.headerLength);
    const auto* u = reinterpret_cast<const unsigned char*>(raw.data());

    std::vector<TableField> fields;
    int offset = 1;
    for (size_t pos = 32;; pos += 32) {
        if (pos >= static_cast<size_t>(hi.headerLength) - 1) break;
        if (u[pos] == 0x0D) break;
        if (pos + 32 > hi.headerLength)
            return fail(Status::Corrupt, path_ + ": a field descriptor overruns the header");
        TableField f;
        size_t n = 0;
        while (n < 11 && u[pos + n] != 0)
            ++n;
        f.name = trim(std::string(raw.data() + pos, n));
        if (f.name.empty()) return fail(Status::Corrupt, path_ + ": a field has no name");
        for (char c : f.name)
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
                return fail(Status::Corrupt, path_ + ": a field name holds bad bytes");
        f.name = upper(f.name);
        f.type = static_cast<char>(std::toupper(u[pos + 11]));
        if (!knownType(f.type))
            return fail(Status::Corrupt, path_ + ": field " + f.name + " has an unknown type");
        f.storedOffset = le32(u + pos + 12);
        f.width = u[pos + 16];
        f.decimals = u[pos + 17];
        if (f.type == 'C') { // long character fields keep the high byte of the width here
            f.width += 256 * f.decimals;
            f.decimals = 0;
        }
        f.flags = u[pos + 18];
        if (f.width == 0) return fail(Status::Corrupt, path_ + ": field " + f.name + " has width 0");
        f.offset = offset;
        offset += f.width;
        fields.push_back(std::move(f));
    }
    if (fields.empty()) return fail(Status::Corrupt, path_ + ": the table has no fields");
    if (offset != hi.recordLength)
        return fail(Status::Corrupt, path_ + ": the record length " + std::to_string(hi.recordLength) +
                                         " disagrees with the fields (" + std::to_string(offset) + ")");
    header_ = hi;
    fields_ = std::move(fields);
    rawHeader_ = std::move(raw);
    if (sizeRead) *sizeRead = size;
    return true;
}

bool Table::close() {
    if (!open_) return true;
    // Every final write is checked: the first failure is what close reports.
    bool good = flushRecord();
    Status failStatus = status_;
    std::string failText = errorText_;
    auto note = [&](bool ok) {
        if (!ok && good) {
            good = false;
            failStatus = status_;
            failText = errorText_;
        }
    };
    if (!shared_ && !readOnly_ && appendedExclusive_) {
        // Exclusive appends: the header gets the count, the end-of-file marker
        // follows the last record and nothing after it remains.
        note(writeHeaderCount());
        const uint64_t end = static_cast<uint64_t>(header_.headerLength) +
                             static_cast<uint64_t>(count_) * header_.recordLength;
        const char eofMark = 0x1A;
        if (!file_.writeAt(end, &eofMark, 1) || !file_.truncate(end + 1))
            note(fail(Status::IoError, "cannot write the end of " + path_ + ": " + file_.error()));
    } else if (headerDirty_) {
        note(writeHeaderCount());
    }
    releaseRecordLocks();
    if (fileLocked_) file_.unlock(fileLockOffset(), fileLockLength());
    fileLocked_ = false;
    try {
        detachIndex();
    } catch (...) {
    }
    file_.close();
    auto& reg = registry();
    reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
    open_ = false;
    eof_ = bof_ = true;
    recno_ = 0;
    count_ = 0;
    record_.clear();
    rowPending_ = false;
    fields_.clear();
    dirty_ = false;
    newRow_ = false;
    found_ = false;
    countKnown_ = false;
    cache_.clear();
    cacheFirst_ = cacheCount_ = 0;
    lastRead_ = 0;
    headerDirty_ = false;
    appendedExclusive_ = false;
    returnFreedMemory();
    if (!good) {
        // Closed all the same; the reason stays readable until the next call.
        status_ = failStatus;
        errorText_ = failText;
        return false;
    }
    status_ = Status::NotOpen;
    errorText_ = "the table is closed";
    return true;
}

// ---------------------------------------------------------------- fields

const TableField* Table::fieldInfo(int pos) const {
    if (!open_ || pos < 1 || pos > static_cast<int>(fields_.size())) return nullptr;
    return &fields_[static_cast<size_t>(pos - 1)];
}

namespace {
// Equality of a stored upper-case name and a given one, without regard to case.
bool sameName(const std::string& stored, std::string_view given) {
    if (stored.size() != given.size()) return false;
    for (size_t i = 0; i < given.size(); ++i)
        if (stored[i] != static_cast<char>(std::toupper(static_cast<unsigned char>(given[i])))) return false;
    return true;
}
} // namespace

int Table::fieldPos(const std::string& name) const {
    if (!open_) return 0;
    std::string_view n = name;
    while (!n.empty() && n.front() == ' ')
        n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ')
        n.remove_suffix(1);
    for (size_t i = 0; i < fields_.size(); ++i)
        if (sameName(fields_[i].name, n) || (!fields_[i].alias.empty() && sameName(fields_[i].alias, n)))
            return static_cast<int>(i + 1);
    return 0;
}

bool Table::setFieldAlias(int pos, const std::string& alias) {
    if (!open_) return false;
    if (pos < 1 || pos > static_cast<int>(fields_.size()))
        return fail(Status::NoField, "no field at that position");
    fields_[static_cast<size_t>(pos - 1)].alias = upper(trim(alias));
    return ok();
}

std::string Table::fieldBytes(int pos) const {
    const TableField* f = fieldInfo(pos);
    if (rowPending_) readPendingRow();
    if (!f || record_.size() < static_cast<size_t>(f->offset + f->width)) return {};
    return record_.substr(static_cast<size_t>(f->offset), static_cast<size_t>(f->width));
}

Value Table::fieldGet(int pos) const {
    const TableField* f = fieldInfo(pos);
    if (!f) return {};
    std::string b = fieldBytes(pos);
    switch (f->type) {
    case 'C':
        return b;
    case 'N':
    case 'F':
        return VAL(b);
    case 'D':
        return Date::fromDtos(b);
    case 'L':
        return !b.empty() && std::strchr("TtYy", b[0]) != nullptr;
    default:
        return b;
    }
}

std::string Table::getString(const std::string& name) const {
    Value v = fieldGet(name);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}
double Table::getNumber(const std::string& name) const {
    Value v = fieldGet(name);
    if (auto* d = std::get_if<double>(&v)) return *d;
    return 0.0;
}
Date Table::getDate(const std::string& name) const {
    Value v = fieldGet(name);
    if (auto* d = std::get_if<Date>(&v)) return *d;
    return {};
}
bool Table::getLogical(const std::string& name) const {
    Value v = fieldGet(name);
    if (auto* b = std::get_if<bool>(&v)) return *b;
    return false;
}

void Table::touch() {
    if (rowPending_) readPendingRow();
    if (!dirty_) orig_ = record_;
    dirty_ = true;
}

bool Table::canWrite() {
    if (readOnly_) return fail(Status::ReadOnly, "the table " + path_ + " is open read-only");
    if (eof_ || recno_ < 1 || recno_ > count_) return fail(Status::AtEof, "no current row (end of file)");
    if (shared_ && !fileLocked_ && !locked_.count(recno_))
        return fail(Status::LockRequired,
                    "row " + std::to_string(recno_) + " of " + path_ + " is not locked");
    return true;
}

bool Table::fieldPut(int pos, const Value& value) {
    if (!open_) return false;
    const TableField* f = fieldInfo(pos);
    if (!f) return fail(Status::NoField, "no such field");
    if (!canWrite()) return false;
    std::string bytes;
    bool overflow = false;
    switch (f->type) {
    case 'C':
        if (auto* s = std::get_if<std::string>(&value))
            bytes = padRight(*s, static_cast<size_t>(f->width));
        else
            return fail(Status::TypeMismatch, "field " + f->name + " takes text");
        break;
    case 'N':
    case 'F':
        if (auto* d = std::get_if<double>(&value)) {
            const std::string t = std::isfinite(*d) ? decimalText(*d, f->decimals) : std::string(999, '*');
            if (static_cast<int>(t.size()) > f->width) {
                overflow = true;
                bytes.assign(static_cast<size_t>(f->width), '*');
            } else {
                bytes = padLeft(t, static_cast<size_t>(f->width));
            }
        } else {
            return fail(Status::TypeMismatch, "field " + f->name + " takes a number");
        }
        break;
    case 'D':
        if (auto* d = std::get_if<Date>(&value))
            bytes = d->dtos();
        else
            return fail(Status::TypeMismatch, "field " + f->name + " takes a date");
        break;
    case 'L':
        if (auto* b = std::get_if<bool>(&value))
            bytes = *b ? "T" : "F";
        else
            return fail(Status::TypeMismatch, "field " + f->name + " takes a logical value");
        break;
    default:
        return fail(Status::TypeMismatch, "field " + f->name + " cannot be written");
    }
    touch();
    record_.replace(static_cast<size_t>(f->offset), static_cast<size_t>(f->width), bytes);
    if (overflow) return fail(Status::Overflow, "the number is too wide for field " + f->name);
    return ok();
}

bool Table::fieldPutBytes(int pos, const std::string& bytes) {
    if (!open_) return false;
    const TableField* f = fieldInfo(pos);
    if (!f) return fail(Status::NoField, "no such field");
    if (!canWrite()) return false;
    touch();
    record_.replace(static_cast<size_t>(f->offset), static_cast<size_t>(f->width),
                    padRight(bytes, static_cast<size_t>(f->width)));
    return ok();
}

// ---------------------------------------------------------------- navigation

bool Table::changeUnwritten() {
    if (!dirty_) return false;
    fail(Status::BadArgument, "row " + std::to_string(recno_) + " of " + path_ +
                                  " holds a change not yet written: a move writes nothing, its commit does");
    return true;
}

bool Table::goTop() {
    if (!open_ || changeUnwritten()) return false;
    ok();
    recount();
    standOnTop();
    return status_ == Status::Ok;
}

void Table::standOnTop() {
    if (skipForwardToVisible(orderFirst())) {
        eof_ = bof_ = false;
    } else {
        setPhantom();
        eof_ = bof_ = true;
    }
}

bool Table::goBottom() {
    if (!open_ || changeUnwritten()) return false;
    ok();
    recount();
    if (skipBackToVisible(orderLast())) {
        eof_ = bof_ = false;
    } else {
        setPhantom();
        eof_ = bof_ = true;
    }
    return status_ == Status::Ok;
}

bool Table::goTo(long recno) {
    if (!open_ || changeUnwritten()) return false;
    ok();
    if (ix_) ix_->synced = false;
    if (recno > count_) recount();
    if (recno < 1 || recno > count_) {
        setPhantom();
        eof_ = bof_ = true;
        return status_ == Status::Ok;
    }
    eof_ = bof_ = false;
    if (shared_ && !fileLocked_) {
        // Another workstation may change the row before it is used: it is read
        // when first needed, and a row lock reads it under the lock anyway.
        recno_ = recno;
        record_.clear();
        rowPending_ = true;
        return true;
    }
    if (!readRecord(recno)) {
        eof_ = bof_ = true;
        return false;
    }
    return true;
}

bool Table::readRow() {
    if (!open_) return false;
    if (!rowPending_) return true;
    if (readRecord(recno_)) return true;
    eof_ = bof_ = true;
    return false;
}

bool Table::standOnNoRow() {
    if (!open_ || dirty_) return false;
    setPhantom();
    eof_ = bof_ = true;
    return true;
}

Table::Standing Table::standing() {
    // A copy: the move finds its way on from the row's bytes (its key in the order).
    spare_.assign(record_);
    return {recno_, eof_, bof_, rowPending_};
}

bool Table::standAgain(const Standing& before) {
    record_.swap(spare_);
    recno_ = before.recno;
    eof_ = before.eof;
    bof_ = before.bof;
    rowPending_ = before.rowPending;
    // The index's cursor went on: the next move finds the row's entry again.
    if (ix_) ix_->synced = false;
    return false;
}

bool Table::skip(long n) {
    if (!open_ || changeUnwritten()) return false;
    ok();
    const Standing before = standing();
    if (n == 0) {
        if (eof_) {
            recount();
            setPhantom();
        } else {
            readRecord(recno_);
        }
    } else if (n > 0) {
        bof_ = false;
        for (long i = 0; i < n && !eof_; ++i) {
            if (skipForwardToVisible(orderNext(recno_))) continue;
            // No row after it, or none that could be read: only the first is the end.
            if (status_ != Status::Ok) break;
            setPhantom();
            eof_ = true;
        }
    } else {
        for (long i = 0; i < -n; ++i) {
            long from = eof_ ? (recount(), orderLast()) : orderPrev(recno_);
            if (skipBackToVisible(from)) {
                eof_ = bof_ = false;
                continue;
            }
            if (status_ != Status::Ok) break;
            // Nothing visible before: stand on the first visible row, at the beginning.
            recount();
            standOnTop();
            bof_ = true;
            break;
        }
    }
    if (status_ != Status::Ok) return standAgain(before);
    return true;
}

// ---------------------------------------------------------------- program-wide

void Table::closeAll() {
    auto copy = registry();
    for (Table* t : copy)
        (void)t->close(); // see the header: nothing of ours is left to write here
}

bool Table::commitAll() {
    bool good = true;
    for (Table* t : registry())
        good = t->commit() && good;
    return good;
}

bool Table::unlockAll() {
    bool good = true;
    for (Table* t : registry())
        good = t->unlock() && good;
    return good;
}

int Table::openCount() {
    return static_cast<int>(registry().size());
}

} // namespace tp::table
