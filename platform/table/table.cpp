#include "platform/table/table.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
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

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void putLe16(char* p, uint32_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void putLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Year byte, month, day of "last update" as the other drivers write it.
void putToday(char* p, uint8_t version = 0x03) {
    const Date d = today();
    // Visual FoxPro tables keep the year in its century; the others count from 1900.
    const int year = version >= 0x30 && version <= 0x32 ? d.year() % 100 : d.year() - 1900;
    p[0] = static_cast<char>(std::clamp(year, 0, 255));
    p[1] = static_cast<char>(d.month());
    p[2] = static_cast<char>(d.day());
}

bool acceptedVersion(uint8_t v) {
    return v == 0x03 || v == 0x83 || v == 0xF5 || (v >= 0x30 && v <= 0x32);
}

bool knownType(char t) {
    return std::strchr("CNFDLMIBYTGPVQW0", t) != nullptr && t != '\0';
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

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

// Entries of `folder` that equal `file` without regard to case.
std::vector<std::string> matchesIn(const std::string& folder, const std::string& file) {
    std::vector<std::string> out;
    for (const std::string& entry : File::listFolder(folder))
        if (equalsNoCase(entry, file)) out.push_back(entry);
    return out;
}

std::string joinPath(const std::string& folder, const std::string& file) {
    if (folder == ".") return file;
    if (!folder.empty() && folder.back() == '/') return folder + file;
    return folder + "/" + file;
}

std::string stemOf(const std::string& file) {
    auto dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// A work file name of this process in the folder. A file of that name can only be
// left over from a crashed process whose number was ours before: it goes.
std::string tempName(const std::string& folder, const std::string& what) {
    static std::atomic<int> serial{0};
    std::string name = joinPath(folder, ".tp-" + what + "-" + std::to_string(File::processId()) + "-" +
                                            std::to_string(serial++) + ".tmp");
    File::removeFile(name);
    return name;
}

// The process number in a work file name (.tp-<what>-<process>-<serial>.tmp),
// or -1 when the name is not one of ours.
long workFileProcess(const std::string& name) {
    if (name.rfind(".tp-", 0) != 0 || name.size() < 9 || name.compare(name.size() - 4, 4, ".tmp") != 0)
        return -1;
    const size_t serialDash = name.rfind('-', name.size() - 5);
    if (serialDash == std::string::npos || serialDash < 5) return -1;
    const size_t pidDash = name.rfind('-', serialDash - 1);
    if (pidDash == std::string::npos || pidDash < 4) return -1;
    const std::string digits = name.substr(pidDash + 1, serialDash - pidDash - 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stol(digits);
}

// What a table file was at one moment: its size and digests of its header
// and of the rest (another program's edit of a row changes neither size nor
// header, so the rows count too).
struct TableState {
    uint64_t size = 0;
    uint32_t headerLength = 0;
    Digest head, body;
    bool operator==(const TableState&) const = default;
    std::string text() const {
        return std::to_string(size) + " " + std::to_string(headerLength) + " " + head.hex() + " " + body.hex();
    }
};

bool stateOfFile(File& f, uint32_t headerLength, TableState& out) {
    const int64_t size = f.size();
    if (size < 0) return false;
    out.size = static_cast<uint64_t>(size);
    out.headerLength = headerLength;
    Digester head, body;
    std::string block(size_t(1) << 20, '\0');
    for (uint64_t at = 0; at < out.size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), out.size - at));
        if (!f.readAt(at, block.data(), n)) return false;
        const size_t inHead = at < headerLength ? std::min<size_t>(n, headerLength - at) : 0;
        head.add(block.data(), inHead);
        body.add(block.data() + inHead, n - inHead);
        at += n;
    }
    out.head = head.finish();
    out.body = body.finish();
    return true;
}

// A pack writes the new table and index as a pair of work files named after
// the table, ".tp-pack.<table>-..." and ".tp-packindex.<table>-..." with the
// same serial, and beside them ".tp-packstate.<table>-...": the table as the
// pack read it and the new table as it wrote it. The old index is removed once
// all three are complete and flushed: from then on the pack can only go forward
// (finishKilledPack), and only over the very table it read.
const std::string kPackTable = "pack.";
const std::string kPackIndex = "packindex.";
const std::string kPackState = "packstate.";
constexpr std::string_view kPackStateHead = "tallyport pack 1";

std::string packStateText(const TableState& source, const TableState& packed) {
    return std::string(kPackStateHead) + "\nsource " + source.text() + "\npacked " + packed.text() + "\n";
}

// The pack state file, read as outside input: a small regular file of exactly that form.
bool readPackState(const std::string& path, TableState& source, TableState& packed) {
    File f;
    if (!f.openRegular(path, OpenMode::ReadOnly)) return false;
    const int64_t size = f.size();
    if (size <= 0 || size > 4096) return false;
    std::string text(static_cast<size_t>(size), '\0');
    if (!f.readAt(0, text.data(), text.size())) return false;
    std::istringstream in(text);
    std::string head, line;
    if (!std::getline(in, head) || head != kPackStateHead) return false;
    for (const auto& [word, into] : {std::pair<std::string, TableState*>{"source", &source}, {"packed", &packed}}) {
        if (!std::getline(in, line)) return false;
        std::istringstream l(line);
        std::string w, h, b, extra;
        uint64_t sz = 0;
        uint32_t hl = 0;
        if (!(l >> w >> sz >> hl >> h >> b) || (l >> extra) || w != word || !Digest::fromHex(h, into->head) ||
            !Digest::fromHex(b, into->body))
            return false;
        into->size = sz;
        into->headerLength = hl;
    }
    return !std::getline(in, line);
}

std::string indexPathFor(const std::string& table) {
    const std::string file = baseFileName(table);
    const std::string ext = file.substr(stemOf(file).size());
    return joinPath(folderOf(table), stemOf(file) + (ext == upper(ext) ? ".CDX" : ".cdx"));
}

// The table a pack work file belongs to (".tp-<what><table>-<process>-<serial>.tmp"), or empty.
std::string packedTableOf(const std::string& name, const std::string& what) {
    const std::string prefix = ".tp-" + what;
    if (name.rfind(prefix, 0) != 0 || workFileProcess(name) < 0) return {};
    const size_t serialDash = name.rfind('-', name.size() - 5);
    const size_t pidDash = name.rfind('-', serialDash - 1);
    return pidDash > prefix.size() ? name.substr(prefix.size(), pidDash - prefix.size()) : std::string();
}

enum class PackLeft { Settled, NotFar, Busy };

// A pack killed after it removed the old index (its index work file named
// `packIndexName`): finished when the table is exactly what the pack read
// (or, once the new table is in place, exactly what it wrote); else the work
// files go, the table stays as it is (another program wrote to it meanwhile,
// and its rows must not be lost) and its index is named for the re-index.
// Never while another opening holds the table.
PackLeft settleKilledPack(const std::string& table, const std::string& packIndexName) {
    const std::string folder = folderOf(table);
    if (!matchesIn(folder, stemOf(baseFileName(table)) + ".cdx").empty()) return PackLeft::NotFar;
    File holder;
    if (!holder.openRegular(table, OpenMode::ReadWrite) || !holder.shareLock(true)) return PackLeft::Busy;
    const std::string rest = packIndexName.substr(4 + kPackIndex.size());
    const std::string newIndex = joinPath(folder, packIndexName);
    const std::string newTable = joinPath(folder, ".tp-" + kPackTable + rest);
    const std::string statePath = joinPath(folder, ".tp-" + kPackState + rest);
    const std::string index = indexPathFor(table);
    TableState source, packed, now;
    const bool known = readPackState(statePath, source, packed);
    const bool tableWaits = File::kindOf(newTable) == File::Kind::Regular;
    const TableState& want = tableWaits ? source : packed;
    if (known && stateOfFile(holder, want.headerLength, now) && now == want) {
        if (tableWaits && !File::renameFile(newTable, table)) return PackLeft::Busy;
        if (!File::renameFile(newIndex, index)) return PackLeft::Busy;
        Cdx::indexReplaced(index);
        File::removeFile(statePath);
        return PackLeft::Settled;
    }
    File::removeFile(newTable);
    File::removeFile(newIndex);
    File::removeFile(statePath);
    Cdx::nameForReindex(index, std::string("a pack of ") + baseFileName(table) +
                                   " was cut short after it removed the index, and the table has changed since "
                                   "(another program wrote to it): the table stays as it is, without its index");
    return PackLeft::Settled;
}

void finishKilledPack(const std::string& table) {
    const std::string folder = folderOf(table);
    const std::string file = baseFileName(table);
    for (const std::string& name : File::listFolder(folder)) {
        if (packedTableOf(name, kPackIndex) != file) continue;
        const long pid = workFileProcess(name);
        if (pid == File::processId() || File::processAlive(pid)) continue;
        settleKilledPack(table, name);
        return;
    }
}

// Removes the work files (tempName) that processes no longer running left in
// the folder: a pack or index build killed part-way leaves its own behind.
// Any opening does it, a read-only one too (a report, a check), so that the
// folder is tidy again whichever program comes next. The work files of a pack
// that removed its table's index are first settled over that table.
void removeOrphanWorkFiles(const std::string& folder) {
    const std::string_view journal = Cdx::kJournalPrefix;
    std::vector<std::string> names = File::listFolder(folder);
    std::set<std::string> waiting; // work files of packs whose table is in use
    bool settled = false;
    for (const std::string& name : names) {
        const std::string table = packedTableOf(name, kPackIndex);
        const long pid = workFileProcess(name);
        if (table.empty() || pid == File::processId() || File::processAlive(pid) ||
            File::kindOf(joinPath(folder, table)) != File::Kind::Regular)
            continue;
        if (settleKilledPack(joinPath(folder, table), name) == PackLeft::Busy) {
            const std::string rest = name.substr(4 + kPackIndex.size());
            waiting.insert({name, ".tp-" + kPackTable + rest, ".tp-" + kPackState + rest});
        } else {
            settled = true;
        }
    }
    if (settled) names = File::listFolder(folder);
    for (const std::string& name : names) {
        // The journal of an index that is gone has nothing left to complete.
        if (name.rfind(journal, 0) == 0 && name.size() > journal.size() &&
            !File::fileExists(joinPath(folder, name.substr(journal.size())))) {
            File::removeAny(joinPath(folder, name));
            continue;
        }
        const long pid = workFileProcess(name);
        if (pid < 0 || pid == File::processId() || File::processAlive(pid) || waiting.count(name)) continue;
        // A process of another workstation is not known here: its work file is
        // held under an exclusive share lock while it is written, so one that
        // can be locked is no longer anybody's.
        const std::string path = joinPath(folder, name);
        File f;
        if (f.openRegular(path, OpenMode::ReadWrite) && f.shareLock(true)) File::removeFile(path);
    }
}

// Tells the program once per index file that it is named for the re-index.
ReindexNoticeHandler& reindexNoticeHandler() {
    static ReindexNoticeHandler handler;
    return handler;
}

void noticeReindex(const std::string& indexPath, const std::string& text) {
    static std::set<std::string> told;
    if (text.empty() || !told.insert(indexPath).second) return;
    if (reindexNoticeHandler()) reindexNoticeHandler()(text);
}

} // namespace

// The open structural index of a table, its tags' key evaluators and the cursor
// of the current order.
struct IndexState {
    Cdx cdx;
    std::vector<std::unique_ptr<TagKeys>> keys;
    std::unique_ptr<CdxCursor> cursor;
    size_t cursorTag = 0;
    bool synced = false; // the cursor stands on the current row's entry
};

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
void setNetErr(bool on) {
    g_netErr = on;
}

std::string baseFileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------- names

std::string Table::resolve(const std::string& name, std::string* error) {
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
            return {};
        }
        if (found.size() == 1) return joinPath(folder, found.front());
    }
    if (error) *error = "table " + file + " not found";
    return {};
}

// ---------------------------------------------------------------- create

bool Table::create(const std::string& name, const std::vector<FieldDef>& defs, std::string* error,
                   CreateOptions options) {
    auto bad = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    std::string file = baseFileName(name);
    if (file.empty()) return bad("no file name given");
    if (!hasExtension(file)) file += ".dbf";
    std::string folder;
    if (name.find('/') != std::string::npos) {
        folder = folderOf(name);
    } else {
        folder = searchFolders().front();
    }
    if (defs.empty()) return bad("a table needs at least one field");
    if (defs.size() > 255) return bad("too many fields");

    std::vector<FieldDef> fields;
    size_t recLen = 1;
    for (const auto& d : defs) {
        FieldDef f = d;
        f.name = upper(trim(f.name));
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        if (f.name.empty() || f.name.size() > 10)
            return bad("field name '" + d.name + "' must have 1 to 10 characters");
        if (!std::isalpha(static_cast<unsigned char>(f.name[0])))
            return bad("field name '" + d.name + "' must begin with a letter");
        for (char c : f.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                return bad("field name '" + d.name + "' may hold only letters, digits and '_'");
        for (const auto& g : fields)
            if (g.name == f.name) return bad("field " + f.name + " appears twice");
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > 254 || f.decimals != 0)
                return bad("field " + f.name + ": character width must be 1 to 254");
            break;
        case 'N':
        case 'F':
            if (f.width < 1 || f.width > 20 || f.decimals < 0 || f.decimals > 15 ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                return bad("field " + f.name + ": bad numeric width or decimals");
            break;
        case 'D':
            if (f.width != 0 && f.width != 8) return bad("field " + f.name + ": a date is 8 wide");
            f.width = 8;
            f.decimals = 0;
            break;
        case 'L':
            if (f.width != 0 && f.width != 1) return bad("field " + f.name + ": a logical is 1 wide");
            f.width = 1;
            f.decimals = 0;
            break;
        default:
            return bad(std::string("field ") + f.name + ": type '" + f.type + "' cannot be created");
        }
        recLen += static_cast<size_t>(f.width);
        fields.push_back(f);
    }
    if (recLen > 65535) return bad("record too long");

    auto existing = matchesIn(folder, file);
    if (existing.size() > 1) return bad("more than one file named " + file + " in " + folder);
    if (!existing.empty()) {
        if (!options.overwrite) return bad("table " + existing.front() + " exists");
        file = existing.front();
    }
    const std::string path = joinPath(folder, file);

    const size_t headerLen = 32 + 32 * fields.size() + 2;
    std::string bytes(headerLen + 1, '\0');
    bytes[0] = 0x03;
    putToday(&bytes[1]);
    putLe32(&bytes[4], 0);
    putLe16(&bytes[8], static_cast<uint32_t>(headerLen));
    putLe16(&bytes[10], static_cast<uint32_t>(recLen));
    for (size_t i = 0; i < fields.size(); ++i) {
        char* p = &bytes[32 + 32 * i];
        std::memcpy(p, fields[i].name.data(), fields[i].name.size());
        p[11] = fields[i].type;
        p[16] = static_cast<char>(fields[i].width);
        p[17] = static_cast<char>(fields[i].decimals);
    }
    bytes[headerLen - 2] = 0x0D;
    bytes[headerLen - 1] = 0x00;
    bytes[headerLen] = 0x1A;

    // Written under a temporary name and moved into place when complete, so a
    // crash or a full disk never leaves half a table under the real name.
    const std::string tmp = tempName(folder, "create");
    File f;
    if (!f.create(tmp, true)) return bad("cannot create " + path + ": " + f.error());
    bool okWrite = f.writeAt(0, bytes.data(), bytes.size()) && f.sync();
    std::string why = f.error();
    f.close();
    if (!okWrite) {
        File::removeFile(tmp);
        return bad("cannot write " + path + ": " + why);
    }
    const bool placed =
        options.overwrite ? File::renameFile(tmp, path, &why) : File::linkFile(tmp, path, &why);
    File::removeFile(tmp);
    if (!placed) return bad("cannot create " + path + ": " + why);
    return true;
}

// ---------------------------------------------------------------- open / close

Table::Table() = default;

Table::~Table() {
    close();
}

bool Table::fail(Status s, const std::string& text) {
    status_ = s;
    errorText_ = text;
    return false;
}

bool Table::ok() {
    status_ = Status::Ok;
    errorText_.clear();
    return true;
}

bool Table::open(const std::string& name, OpenOptions options) {
    close();
    netErr_ = false;
    std::string why;
    std::string path = resolve(name, &why);
    if (path.empty()) {
        return fail(why.find("more than one") != std::string::npos ? Status::Ambiguous : Status::NotFound,
                    why);
    }
    path_ = path;
    finishKilledPack(path);
    removeOrphanWorkFiles(folderOf(path));
    readOnly_ = options.readOnly;
    shared_ = options.share == ShareMode::Shared ||
              (options.share == ShareMode::Default && !tableSettings().exclusiveByDefault);
    if (!file_.open(path, readOnly_ ? OpenMode::ReadOnly : OpenMode::ReadWrite))
        return fail(Status::IoError, "cannot open " + path + ": " + file_.error());
    if (!file_.shareLock(!shared_)) {
        file_.close();
        netErr_ = true;
        setNetErr(true);
        return fail(Status::InUse, "table " + path + " is in use by another opening");
    }
    if (!readHeader()) {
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
    recount();
    if (!attachIndex()) {
        const Status s = status_;
        const std::string text = errorText_;
        close();
        return fail(s, text);
    }
    ok();
    goTop();
    return status_ == Status::Ok;
}

bool Table::attachIndex() {
    detachIndex();
    reindexText_.clear();
    const std::string folder = folderOf(path_);
    const std::string want = stemOf(baseFileName(path_)) + ".cdx";
    auto found = matchesIn(folder, want);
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
        ix_->cdx.open(cdxPath, shared_, readOnly_);
        ix_->cdx.setFlushOnUnlock(tableSettings().hardCommit);
        loadTagKeys();
    } catch (const std::exception& e) {
        ix_.reset();
        return fail(Status::Corrupt, "the index " + cdxPath + " cannot be used: " + e.what());
    }
    cdxLockScheme_ = true;
    reindexText_ = ix_->cdx.reindexNeeded();
    noticeReindex(cdxPath, reindexText_);
    return true;
}

void Table::loadTagKeys() {
    std::vector<KeyField> layout;
    for (const TableField& f : fields_)
        layout.push_back({f.name, f.type, f.width, f.decimals, f.offset});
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
    if (ix_ && !ix_->cdx.reindexNeeded().empty()) {
        // Named for the re-index (here or by another workstation meanwhile).
        reindexText_ = ix_->cdx.reindexNeeded();
        noticeReindex(ix_->cdx.path(), reindexText_);
        if (reindexText_ == e.what()) return fail(Status::Corrupt, reindexText_);
    }
    return fail(Status::IoError, "index " + (ix_ ? ix_->cdx.path() : std::string()) + ": " + e.what());
}

const std::string& Table::reindexNeeded() const {
    return reindexText_;
}

bool Table::readHeader() {
    const int64_t size = file_.size();
    if (size < 0) return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
    if (size < 32) return fail(Status::Corrupt, path_ + " is not a table: the header is truncated");
    unsigned char h[32];
    if (!file_.readAt(0, h, 32)) return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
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
    std::string raw(hi.headerLength, '\0');
    if (!file_.readAt(0, raw.data(), raw.size()))
        return fail(Status::IoError, "cannot read " + path_ + ": " + file_.error());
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

// ---------------------------------------------------------------- records

bool Table::recount() {
    // With the file to itself, this opening's own count is the truth (and it
    // includes an appended row not yet written back).
    if (!shared_ && countKnown_) return true;
    const int64_t size = file_.size();
    if (size < 0) return fail(Status::IoError, "cannot read the size of " + path_);
    const int64_t data = size - header_.headerLength;
    count_ = data > 0 ? static_cast<long>(data / header_.recordLength) : 0;
    tail_ = data > 0 ? static_cast<long>(data % header_.recordLength) : 0;
    countKnown_ = true;
    return true;
}

long Table::partialRowBytes() {
    if (!open_) return 0;
    recount();
    return partialTail();
}

// The bytes past the last whole row at the last count, but the end-of-file byte.
long Table::partialTail() {
    if (tail_ == 1) {
        char last = 0;
        const uint64_t at = header_.headerLength + static_cast<uint64_t>(count_) * header_.recordLength;
        if (file_.readAt(at, &last, 1) && last == 0x1A) return 0; // the end-of-file byte
    }
    return tail_;
}

// A file that ends part-way into a row is damaged: that row's number is the
// next append's, and the index may still hold keys for it. No row is added
// until the re-index (or a pack) has put the table right.
bool Table::refuseDamagedEnd() {
    const long partial = partialTail(); // as the caller's count found the file
    if (partial == 0) return true;
    return fail(Status::Corrupt, "the table " + path_ + " is damaged: the file ends " + std::to_string(partial) +
                                     (partial == 1 ? " byte" : " bytes") + " into row " + std::to_string(count_ + 1) +
                                     "; no row can be added until the re-index has run");
}

long Table::lastRec() {
    if (!open_) return 0;
    recount();
    return count_;
}

bool Table::readRecord(long recno) {
    rowPending_ = false;
    if (recno > count_) recount();
    const size_t recLen = header_.recordLength;
    const long previous = lastRead_;
    lastRead_ = recno;
    const bool inCache = recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_;
    if (!shared_ && recno >= 1 && recno <= count_ &&
        (inCache || recno == previous + 1 || recno == previous - 1)) {
        // Exclusive use: nobody else writes, so a walk in file order reads
        // rows ahead in blocks (jumps, as in an index order, read one row).
        if (!inCache) {
            const long perBlock = std::max<long>(1, static_cast<long>((size_t(64) << 10) / recLen));
            long first = recno;
            if (recno == previous - 1) first = std::max<long>(1, recno - perBlock + 1); // walking back
            long n = std::min(perBlock, count_ - first + 1);
            cache_.resize(static_cast<size_t>(n) * recLen);
            const long got =
                file_.readSomeAt(header_.headerLength + static_cast<uint64_t>(first - 1) * recLen,
                                 cache_.data(), cache_.size());
            cacheFirst_ = first;
            cacheCount_ = got < 0 ? 0 : got / static_cast<long>(recLen);
        }
        if (recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_) {
            record_.assign(cache_, static_cast<size_t>(recno - cacheFirst_) * recLen, recLen);
            recno_ = recno;
            return true;
        }
    }
    record_.resize(recLen);
    const uint64_t off = header_.headerLength + static_cast<uint64_t>(recno - 1) * header_.recordLength;
    if (!file_.readAt(off, record_.data(), record_.size())) {
        setPhantom();
        return fail(Status::IoError, "cannot read row " + std::to_string(recno) + " of " + path_);
    }
    recno_ = recno;
    return true;
}

void Table::readPendingRow() const {
    // The accessors that read the row are const; reading it changes only
    // what this opening holds of the row it stands on.
    auto* self = const_cast<Table*>(this);
    if (!self->readRecord(recno_)) self->eof_ = self->bof_ = true;
}

void Table::setPhantom() {
    rowPending_ = false;
    recno_ = count_ + 1;
    record_.assign(header_.recordLength, ' ');
    dirty_ = false;
}

bool Table::recordVisible() const {
    if (rowPending_) readPendingRow();
    return !tableSettings().deletedHidden || record_[0] != '*';
}

bool Table::deleted() const {
    if (rowPending_) readPendingRow();
    return open_ && !eof_ && !record_.empty() && record_[0] == '*';
}

long Table::recNo() const {
    return open_ ? recno_ : 0;
}

bool Table::flushRecord() {
    if (!dirty_) return true;
    dirty_ = false;
    const bool isNew = newRow_;
    newRow_ = false;
    if (readOnly_ || recno_ < 1 || recno_ > count_) return true;
    const uint64_t off = header_.headerLength + static_cast<uint64_t>(recno_ - 1) * header_.recordLength;
    auto writeRowOut = [&]() {
        return syncedRowWrite_ ? file_.writeSyncedAt(off, record_.data(), record_.size())
                               : file_.writeAt(off, record_.data(), record_.size());
    };
    auto writeRow = [&]() {
        if (writeRowOut()) return true;
        const std::string why = file_.error();
        cacheCount_ = 0;
        // An appended row that cannot be written does not stay: its keys never went in.
        const long r = recno_;
        if (isNew) undoAppend(true);
        return fail(Status::IoError, "cannot write row " + std::to_string(r) + " of " + path_ + ": " + why);
    };
    auto rowWritten = [&]() {
        if (recno_ >= cacheFirst_ && recno_ < cacheFirst_ + cacheCount_)
            cache_.replace(static_cast<size_t>(recno_ - cacheFirst_) * record_.size(), record_.size(),
                           record_);
    };
    if (!ix_ || ix_->keys.empty()) {
        if (!writeRow()) return false;
        rowWritten();
        return true;
    }
    // The tags' changes are made under the index write lock and held in memory,
    // then the row is written, then the lock ends and the index pages go out: a
    // change that fails at any step before leaves the row and every tag as they
    // were, and an appended row is taken back (undoAppend).
    std::vector<KeyChange> changes;
    if (!keyChanges(isNew, changes)) {
        if (isNew) undoAppend(true);
        return false;
    }
    if (changes.empty()) {
        if (!writeRow()) return false;
        rowWritten();
        return true;
    }
    Cdx& cdx = ix_->cdx;
    cdx.setFlushOnUnlock(tableSettings().hardCommit);
    const auto r = static_cast<uint32_t>(recno_);
    auto failed = [&](const std::exception& e, bool keysAbsent) {
        indexFailed(e);
        const Status s = status_;
        const std::string why = errorText_;
        if (isNew) undoAppend(keysAbsent);
        return fail(s, why);
    };
    try {
        cdx.lockWrite();
    } catch (const std::exception& e) {
        return failed(e, true);
    }
    // Drops what this lock holds; whether the index is as it was.
    auto abandon = [&]() {
        bool absent = false;
        try {
            absent = cdx.discardWrites();
            cdx.unlockWrite();
        } catch (...) {
        }
        return absent;
    };
    try {
        for (const KeyChange& c : changes) {
            if (c.remove)
                cdx.removeKey(c.tag, c.key, r);
            else
                cdx.insertKey(c.tag, c.key, r);
        }
        ix_->synced = false;
        cdx.writeNewPages();
    } catch (const std::exception& e) {
        ix_->synced = false;
        return failed(e, abandon());
    }
    if (!writeRowOut()) {
        const std::string why = file_.error();
        cacheCount_ = 0;
        const bool absent = abandon();
        if (isNew) undoAppend(absent);
        return fail(Status::IoError, "cannot write row " + std::to_string(r) + " of " + path_ + ": " + why);
    }
    try {
        cdx.unlockWrite();
    } catch (const std::exception& e) {
        switch (cdx.lastChangeEnd()) {
        case Cdx::ChangeEnd::Pending:
            // The change waits whole in its journal, which the next lock
            // completes: this one, if the file lets it now.
            try {
                cdx.lockWrite();
                cdx.unlockWrite();
                rowWritten();
                return ok();
            } catch (const std::exception&) {
            }
            return failed(e, false);
        case Cdx::ChangeEnd::Absent:
            // The index could not take the change and holds none of it: the
            // row goes back to what the tags still say.
            if (!isNew && orig_.size() == record_.size()) file_.writeAt(off, orig_.data(), orig_.size());
            return failed(e, true);
        default:
            if (!isNew && orig_.size() == record_.size()) file_.writeAt(off, orig_.data(), orig_.size());
            return failed(e, false);
        }
    }
    rowWritten();
    return true;
}

// The appended row recno_ leaves the file again while it is the last one (in
// shared use under the header lock): the file ends where it ended before the
// append and the header counts the rows before it. False when another program
// has appended since.
bool Table::dropLastRow() {
    const long r = recno_;
    const uint64_t rowStart = header_.headerLength + static_cast<uint64_t>(r - 1) * header_.recordLength;
    if (shared_) {
        recount();
        if (count_ != r || tail_ != 0) return false;
    } else if (count_ != r) {
        return false;
    }
    const int64_t size = file_.size();
    if (size > static_cast<int64_t>(rowStart) && !file_.truncate(rowStart)) return false;
    if (shared_ && appendEnd_ > rowStart) {
        const char eofMark = 0x1A;
        file_.writeAt(rowStart, &eofMark, 1);
    }
    count_ = r - 1;
    tail_ = shared_ && appendEnd_ > rowStart ? 1 : 0;
    if (shared_) writeHeaderCount();
    if (locked_.erase(r) && shared_ && !fileLocked_) file_.unlock(recordLockOffset(r), 1);
    cacheCount_ = 0;
    setPhantom();
    eof_ = bof_ = true;
    return true;
}

bool Table::undoAppend(bool keysAbsent) {
    // What the caller reports is why the append failed, not how it was taken back.
    struct KeepStatus {
        Table& t;
        Status s = t.status_;
        std::string text = t.errorText_;
        ~KeepStatus() {
            t.status_ = s;
            t.errorText_ = text;
        }
    } keep{*this};
    const long r = recno_;
    if (keysAbsent) {
        bool gone = false;
        if (!shared_) {
            gone = dropLastRow();
        } else if (lockHeader()) {
            gone = dropLastRow();
            unlockHeader();
        }
        if (gone) return true;
    }
    // The row stays, marked deleted: another program appended after it, or the
    // index may hold part of its keys. The index no longer agrees with the
    // rows, and is named for the re-index.
    const char mark = '*';
    file_.writeAt(header_.headerLength + static_cast<uint64_t>(r - 1) * header_.recordLength, &mark, 1);
    if (!record_.empty()) record_[0] = '*';
    if (ix_) {
        ix_->cdx.markForReindex("row " + std::to_string(r) + " of " + baseFileName(path_) +
                                " could not be added to the index; it stays in the table, marked deleted");
        reindexText_ = ix_->cdx.reindexNeeded();
        noticeReindex(ix_->cdx.path(), reindexText_);
    }
    return false;
}

// What the row's write changes in the tags: old entries out, new ones in.
bool Table::keyChanges(bool isNew, std::vector<KeyChange>& changes) {
    changes.reserve(2 * ix_->keys.size());
    const auto r = static_cast<uint32_t>(recno_);
    try {
        for (size_t i = 0; i < ix_->keys.size(); ++i) {
            const TagKeys& k = *ix_->keys[i];
            const bool newIn = k.included(record_, r);
            std::string newKey = newIn ? k.key(record_, r) : std::string();
            if (!isNew) {
                const bool oldIn = k.included(orig_, r);
                std::string oldKey = oldIn ? k.key(orig_, r) : std::string();
                if (oldIn == newIn && oldKey == newKey) continue;
                if (oldIn) changes.push_back({i, true, std::move(oldKey)});
            }
            if (newIn) changes.push_back({i, false, std::move(newKey)});
        }
    } catch (const std::exception& e) {
        return indexFailed(e);
    }
    return true;
}

bool Table::writeHeaderCount() {
    char b[7];
    putToday(b, header_.version);
    putLe32(b + 3, static_cast<uint32_t>(count_));
    if (!file_.writeHeadAt(1, b, sizeof b))
        return fail(Status::IoError, "cannot write the header of " + path_ + ": " + file_.error());
    header_.year = static_cast<uint8_t>(b[0]);
    header_.month = static_cast<uint8_t>(b[1]);
    header_.day = static_cast<uint8_t>(b[2]);
    header_.storedCount = static_cast<uint32_t>(count_);
    headerDirty_ = false;
    return true;
}

// ---------------------------------------------------------------- order

// In an index order the cursor of the current tag walks the entries; it is
// kept on the current row's entry (synced) or found again from the row's key.
namespace {
CdxCursor& cursorOf(IndexState& ix, int order) {
    const auto tag = static_cast<size_t>(order - 1);
    if (!ix.cursor || ix.cursorTag != tag) {
        ix.cursor = std::make_unique<CdxCursor>(ix.cdx, tag);
        ix.cursorTag = tag;
        ix.synced = false;
    }
    return *ix.cursor;
}
} // namespace

bool Table::syncCursor(long recno, bool* exact) {
    CdxCursor& c = cursorOf(*ix_, order_);
    if (ix_->synced && c.valid() && c.recno() == static_cast<uint32_t>(recno)) {
        *exact = true;
        return true;
    }
    if (recno != recno_ || record_.size() != header_.recordLength) {
        if (!readRecord(recno)) return false;
    }
    const TagKeys& k = *ix_->keys[static_cast<size_t>(order_ - 1)];
    const auto r = static_cast<uint32_t>(recno);
    const bool in = k.included(record_, r);
    const bool at = c.seekEntry(k.key(record_, r), r);
    *exact = in && at;
    return true;
}

long Table::orderFirst() {
    if (order_ == 0 || !ix_) return count_ >= 1 ? 1 : 0;
    try {
        CdxCursor& c = cursorOf(*ix_, order_);
        ix_->synced = c.first();
        return ix_->synced ? static_cast<long>(c.recno()) : 0;
    } catch (const std::exception& e) {
        indexFailed(e);
        return 0;
    }
}

long Table::orderLast() {
    if (order_ == 0 || !ix_) return count_ >= 1 ? count_ : 0;
    try {
        CdxCursor& c = cursorOf(*ix_, order_);
        ix_->synced = c.last();
        return ix_->synced ? static_cast<long>(c.recno()) : 0;
    } catch (const std::exception& e) {
        indexFailed(e);
        return 0;
    }
}

long Table::orderNext(long recno) {
    if (order_ == 0 || !ix_) {
        if (recno + 1 > count_) recount();
        return recno + 1 <= count_ ? recno + 1 : 0;
    }
    try {
        bool exact = false;
        if (!syncCursor(recno, &exact)) return 0;
        CdxCursor& c = cursorOf(*ix_, order_);
        ix_->synced = exact ? c.next() : c.valid();
        return ix_->synced ? static_cast<long>(c.recno()) : 0;
    } catch (const std::exception& e) {
        indexFailed(e);
        return 0;
    }
}

long Table::orderPrev(long recno) {
    if (order_ == 0 || !ix_) {
        if (recno - 1 > count_) return count_ >= 1 ? count_ : 0;
        return recno - 1 >= 1 ? recno - 1 : 0;
    }
    try {
        bool exact = false;
        if (!syncCursor(recno, &exact)) return 0;
        CdxCursor& c = cursorOf(*ix_, order_);
        ix_->synced = (exact || c.valid()) ? c.prev() : c.last();
        return ix_->synced ? static_cast<long>(c.recno()) : 0;
    } catch (const std::exception& e) {
        indexFailed(e);
        return 0;
    }
}

bool Table::skipForwardToVisible(long r) {
    while (r != 0) {
        if (!readRecord(r)) return false;
        if (recordVisible()) return true;
        r = orderNext(r);
    }
    return false;
}

bool Table::skipBackToVisible(long r) {
    while (r != 0) {
        if (!readRecord(r)) return false;
        if (recordVisible()) return true;
        r = orderPrev(r);
    }
    return false;
}

// ---------------------------------------------------------------- navigation

bool Table::goTop() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (wrote) ok();
    recount();
    if (skipForwardToVisible(orderFirst())) {
        eof_ = bof_ = false;
    } else {
        setPhantom();
        eof_ = bof_ = true;
    }
    return wrote && status_ == Status::Ok;
}

bool Table::goBottom() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (wrote) ok();
    recount();
    if (skipBackToVisible(orderLast())) {
        eof_ = bof_ = false;
    } else {
        setPhantom();
        eof_ = bof_ = true;
    }
    return wrote && status_ == Status::Ok;
}

bool Table::goTo(long recno) {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (wrote) ok();
    if (ix_) ix_->synced = false;
    if (recno > count_) recount();
    if (recno < 1 || recno > count_) {
        setPhantom();
        eof_ = bof_ = true;
        return wrote;
    }
    eof_ = bof_ = false;
    if (shared_ && !fileLocked_) {
        // Another workstation may change the row before it is used: it is read
        // when first needed, and a row lock reads it under the lock anyway.
        recno_ = recno;
        record_.clear();
        rowPending_ = true;
        return wrote;
    }
    if (!readRecord(recno)) {
        eof_ = bof_ = true;
        return false;
    }
    return wrote;
}

bool Table::skip(long n) {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (wrote) ok();
    if (n == 0) {
        if (eof_) {
            recount();
            setPhantom();
        } else {
            readRecord(recno_);
        }
        return wrote && status_ == Status::Ok;
    }
    if (n > 0) {
        bof_ = false;
        for (long i = 0; i < n && !eof_; ++i) {
            if (!skipForwardToVisible(orderNext(recno_))) {
                setPhantom();
                eof_ = true;
            }
        }
        return wrote && status_ == Status::Ok;
    }
    for (long i = 0; i < -n; ++i) {
        long from = eof_ ? (recount(), orderLast()) : orderPrev(recno_);
        if (skipBackToVisible(from)) {
            eof_ = bof_ = false;
            continue;
        }
        // Nothing visible before: stand on the first visible row, at the beginning.
        goTop();
        bof_ = true;
        break;
    }
    return wrote && (status_ == Status::Ok);
}

// ---------------------------------------------------------------- changes

bool Table::append() {
    if (!open_) return false;
    if (readOnly_) return fail(Status::ReadOnly, "the table " + path_ + " is open read-only");
    if (!flushRecord()) return false;
    ok();
    const std::string blank(header_.recordLength, ' ');
    if (shared_) {
        if (!lockHeader())
            return fail(Status::IoError, "cannot take the append lock of " + path_ + ": " + file_.error());
        recount();
        if (!refuseDamagedEnd()) {
            unlockHeader();
            return false;
        }
        const long newRec = count_ + 1;
        if (!fileLocked_) {
            releaseRecordLocks();
            if (!file_.lock(recordLockOffset(newRec), 1, true)) {
                unlockHeader();
                netErr_ = true;
                setNetErr(true);
                return fail(Status::InUse, "cannot lock the new row of " + path_);
            }
        }
        const uint64_t off = header_.headerLength + static_cast<uint64_t>(count_) * header_.recordLength;
        appendEnd_ = off + static_cast<uint64_t>(tail_);
        if (!file_.writeAt(off, blank.data(), blank.size())) {
            std::string why = file_.error();
            file_.truncate(appendEnd_); // a part of the row may have gone out
            if (!fileLocked_) file_.unlock(recordLockOffset(newRec), 1);
            unlockHeader();
            return fail(Status::IoError, "cannot append to " + path_ + ": " + why);
        }
        count_ = newRec;
        tail_ = 0;
        if (!fileLocked_) locked_.insert(newRec);
        if (!writeHeaderCount()) {
            // A header that does not count the row: it goes again.
            const Status s = status_;
            const std::string text = errorText_;
            recno_ = newRec;
            dropLastRow();
            unlockHeader();
            return fail(s, text);
        }
        unlockHeader();
    } else {
        // Exclusive: the row is written once, when it is written back.
        if (!refuseDamagedEnd()) return false;
        ++count_;
        tail_ = 0; // its end-of-file byte (if any) is the new row's first
        headerDirty_ = true;
        appendedExclusive_ = true;
    }
    recno_ = count_;
    record_ = blank;
    rowPending_ = false;
    orig_ = blank;
    // The new row's keys go into the index when it is written back.
    dirty_ = !shared_ || (ix_ && !ix_->keys.empty());
    newRow_ = dirty_;
    if (ix_) ix_->synced = false;
    eof_ = bof_ = false;
    return true;
}

bool Table::deleteRecord() {
    if (!open_) return false;
    if (!canWrite()) return false;
    touch();
    record_[0] = '*';
    return ok();
}

bool Table::recall() {
    if (!open_) return false;
    if (!canWrite()) return false;
    touch();
    record_[0] = ' ';
    return ok();
}

bool Table::commit() {
    if (!open_) return false;
    if (readOnly_) return ok();
    // With a hard commit and nothing else of the table waiting for a flush,
    // the row goes to the disk with its write, and the flush below has
    // nothing left to do (an append's header waits for it all the same).
    syncedRowWrite_ = tableSettings().hardCommit && !headerDirty_ && !file_.unsynced();
    bool good = flushRecord();
    syncedRowWrite_ = false;
    if (good && headerDirty_) good = writeHeaderCount();
    if (good && tableSettings().hardCommit && !file_.syncWrites())
        good = fail(Status::IoError, "cannot flush " + path_ + " to disk");
    if (good) ok();
    return good;
}

// ---------------------------------------------------------------- locks

uint64_t Table::headerLockOffset() const {
    return cdxLockScheme_ ? 0x7FFFFFFEull : 0x40000000ull;
}

uint64_t Table::recordLockOffset(long recno) const {
    if (cdxLockScheme_) return 0x7FFFFFFEull - static_cast<uint64_t>(recno);
    return 0x40000000ull + header_.headerLength + static_cast<uint64_t>(recno - 1) * header_.recordLength;
}

uint64_t Table::fileLockOffset() const {
    return cdxLockScheme_ ? 0x77FFFFFFull : 0x40000001ull;
}
uint64_t Table::fileLockLength() const {
    return cdxLockScheme_ ? 0x07FFFFFFull : 0x3FFFFFFDull;
}

bool Table::lockHeader() {
    return file_.lockWait(headerLockOffset(), 1, true);
}
void Table::unlockHeader() {
    file_.unlock(headerLockOffset(), 1);
}

void Table::releaseRecordLocks() {
    for (long r : locked_)
        file_.unlock(recordLockOffset(r), 1);
    locked_.clear();
}

bool Table::isLocked(long recno) const {
    if (!open_) return false;
    return !shared_ || fileLocked_ || locked_.count(recno) > 0;
}

bool Table::rlock() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (eof_ || recno_ < 1 || recno_ > count_) return fail(Status::AtEof, "no current row to lock");
    if (!shared_ || fileLocked_) return wrote && ok();
    releaseRecordLocks();
    if (!lockRecord(recno_)) return false;
    // Another workstation may have changed the row since it was read: a change
    // made on the old copy would write its old fields back and leave the index
    // with that workstation's keys.
    return readRecord(recno_) && wrote;
}

bool Table::lockRecord(long recno) {
    if (!open_) return false;
    if (recno > count_) recount();
    if (recno < 1 || recno > count_)
        return fail(Status::AtEof, "no row " + std::to_string(recno) + " to lock");
    if (!shared_ || fileLocked_ || locked_.count(recno)) return ok();
    if (!file_.lock(recordLockOffset(recno), 1, true))
        return fail(Status::InUse, "row " + std::to_string(recno) + " of " + path_ + " is locked by another");
    locked_.insert(recno);
    return ok();
}

bool Table::flock() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (!shared_) return wrote && ok();
    releaseRecordLocks();
    if (fileLocked_) return wrote && ok();
    if (!file_.lock(fileLockOffset(), fileLockLength(), true))
        return fail(Status::InUse, "the table " + path_ + " is locked by another");
    fileLocked_ = true;
    // The current row as it stands now (see rlock).
    if (!eof_ && recno_ >= 1 && recno_ <= count_ && !readRecord(recno_)) return false;
    return wrote && ok();
}

bool Table::unlock() {
    if (!open_) return false;
    bool wrote = flushRecord();
    releaseRecordLocks();
    if (fileLocked_) file_.unlock(fileLockOffset(), fileLockLength());
    fileLocked_ = false;
    return wrote;
}

// ---------------------------------------------------------------- orders

bool Table::hasIndex() const {
    return open_ && ix_ != nullptr;
}

int Table::orderCount() const {
    return open_ && ix_ ? static_cast<int>(ix_->cdx.tagCount()) : 0;
}

std::string Table::orderName(int order) const {
    if (order < 1 || order > orderCount()) return {};
    return ix_->cdx.tag(static_cast<size_t>(order - 1)).name;
}

std::string Table::orderKey(int order) const {
    if (order < 1 || order > orderCount()) return {};
    return ix_->cdx.tag(static_cast<size_t>(order - 1)).keyExpr;
}

std::string Table::orderFor(int order) const {
    if (order < 1 || order > orderCount()) return {};
    return ix_->cdx.tag(static_cast<size_t>(order - 1)).forExpr;
}

int Table::orderPos(const std::string& tag) const {
    if (!open_ || !ix_) return 0;
    return ix_->cdx.findTag(trim(tag)) + 1;
}

bool Table::setOrder(int order) {
    if (!open_) return false;
    if (order < 0 || order > orderCount())
        return fail(Status::NotFound, "no order " + std::to_string(order) + " in " + path_);
    const bool wrote = flushRecord();
    order_ = order;
    if (ix_) ix_->synced = false;
    return wrote && ok();
}

bool Table::setOrder(const std::string& tag) {
    if (!open_) return false;
    if (trim(tag).empty()) return setOrder(0);
    const int n = orderPos(tag);
    if (n == 0) return fail(Status::NotFound, "no tag " + trim(tag) + " in the index of " + path_);
    return setOrder(n);
}

Cdx* Table::index() {
    return open_ && ix_ ? &ix_->cdx : nullptr;
}

long Table::headerRecordCount() {
    if (!open_) return -1;
    if (!shared_) return appendedExclusive_ || headerDirty_ ? -1 : static_cast<long>(header_.storedCount);
    unsigned char b[4];
    if (!file_.readAt(4, b, 4)) return -1;
    return static_cast<long>(le32(b));
}

size_t Table::orderExprLength(int order) const {
    if (!open_ || !ix_ || order < 1 || order > static_cast<int>(ix_->keys.size())) return 0;
    return ix_->keys[static_cast<size_t>(order - 1)]->blankLength();
}

std::optional<std::string> Table::expectedKey(int order, long recno) {
    if (order < 1 || order > orderCount() || !goTo(recno) || eof_) return std::nullopt;
    if (rowPending_) readPendingRow();
    if (eof_) return std::nullopt;
    const TagKeys& k = *ix_->keys[static_cast<size_t>(order - 1)];
    try {
        if (!k.included(record_, static_cast<uint32_t>(recno))) return std::nullopt;
        return k.key(record_, static_cast<uint32_t>(recno));
    } catch (const std::exception& e) {
        fail(Status::BadArgument, e.what());
        return std::nullopt;
    }
}

bool Table::seek(const Value& value, bool soft) {
    if (!open_) return false;
    const bool wrote = flushRecord();
    if (wrote) ok();
    found_ = false;
    if (order_ == 0 || !ix_) return fail(Status::BadArgument, "SEEK needs an index order");
    const TagKeys& k = *ix_->keys[static_cast<size_t>(order_ - 1)];
    std::string bytes;
    switch (k.type()) {
    case KeyType::Character:
        if (auto* s = std::get_if<std::string>(&value))
            bytes = s->substr(0, std::min(s->size(), k.keyLength()));
        else
            return fail(Status::TypeMismatch, "the order " + orderName(order_) + " is sought by text");
        break;
    case KeyType::Numeric:
        if (auto* d = std::get_if<double>(&value))
            bytes = numberKey(*d);
        else
            return fail(Status::TypeMismatch, "the order " + orderName(order_) + " is sought by a number");
        break;
    case KeyType::Date:
        if (auto* d = std::get_if<Date>(&value))
            bytes = dateKey(*d);
        else
            return fail(Status::TypeMismatch, "the order " + orderName(order_) + " is sought by a date");
        break;
    case KeyType::Logical:
        if (auto* b = std::get_if<bool>(&value))
            bytes = *b ? "T" : "F";
        else
            return fail(Status::TypeMismatch,
                        "the order " + orderName(order_) + " is sought by a logical value");
        break;
    }
    try {
        CdxCursor& c = cursorOf(*ix_, order_);
        ix_->synced = c.seek(bytes);
        // An exact seek whose first entry at or after the value does not begin
        // with it has missed: every later entry is greater. No row need be read.
        if (ix_->synced && !soft && !c.keyStartsWith(bytes)) ix_->synced = false;
        if (ix_->synced && skipForwardToVisible(static_cast<long>(c.recno()))) {
            found_ = c.valid() && c.recno() == static_cast<uint32_t>(recno_) && c.keyStartsWith(bytes);
            if (found_ || soft) {
                eof_ = bof_ = false;
                return found_ && wrote && status_ == Status::Ok;
            }
        }
    } catch (const std::exception& e) {
        indexFailed(e);
    }
    setPhantom();
    eof_ = true;
    bof_ = false;
    return false;
}

namespace {

// Reads the records of a table file in large blocks and hands each to `fn`.
template <typename Fn> void forEachRecord(File& file, const HeaderInfo& h, long count, Fn fn) {
    const size_t recLen = h.recordLength;
    const size_t perBlock = std::max<size_t>(1, (size_t(1) << 20) / recLen);
    std::string block;
    for (long first = 1; first <= count;) {
        const size_t n = std::min<size_t>(perBlock, static_cast<size_t>(count - first + 1));
        block.resize(n * recLen);
        if (!file.readAt(h.headerLength + static_cast<uint64_t>(first - 1) * recLen, block.data(),
                         block.size()))
            throw std::runtime_error("cannot read " + file.path() + ": " + file.error());
        const std::string_view all(block);
        for (size_t i = 0; i < n; ++i)
            fn(all.substr(i * recLen, recLen), first + static_cast<long>(i));
        first += static_cast<long>(n);
    }
}

bool syncPath(const std::string& path) {
    File f;
    return f.open(path, OpenMode::ReadWrite) && f.sync();
}

// The tag a request describes, with its key maker; an error text when the
// request is not a tag this table can have.
std::string tagFor(const std::vector<KeyField>& layout, const Table::OrderRequest& r, TagSpec& def,
                   std::unique_ptr<TagKeys>& keys) {
    def.name = upper(trim(r.tag));
    if (def.name.empty() || def.name.size() > 10) return "a tag name has 1 to 10 characters";
    try {
        keys = std::make_unique<TagKeys>(layout, r.keyExpr, r.forExpr);
    } catch (const std::exception& e) {
        return std::string("bad index expression: ") + e.what();
    }
    if (keys->blankLength() < 1 || keys->blankLength() > 240)
        return "invalid key length " + std::to_string(keys->blankLength()) + " of " + r.keyExpr;
    def.keyExpr = r.keyExpr;
    def.forExpr = r.forExpr;
    def.type = keys->type();
    def.keyLength = keys->blankLength();
    def.unique = r.unique;
    def.descending = r.descending;
    return {};
}

} // namespace

bool Table::createOrders(const std::vector<OrderRequest>& orders) {
    if (!open_) return false;
    if (orders.empty()) return true;
    // Shared, other programs hold the index file open: its tags are added in place.
    if (readOnly_ || (shared_ && ix_) || (orders.size() == 1 && !ix_)) {
        for (const OrderRequest& r : orders)
            if (!createOrder(r.tag, r.keyExpr, r.forExpr, r.unique, r.descending)) return false;
        order_ = orderPos(upper(trim(orders.front().tag)));
        goTop();
        return status_ == Status::Ok;
    }
    if (!flushRecord()) return false;
    ok();
    std::vector<KeyField> layout;
    for (const TableField& f : fields_)
        layout.push_back({f.name, f.type, f.width, f.decimals, f.offset});
    // The tags of the new index: those of the old one in their order (a request
    // of the same name takes its place), then the new ones.
    std::vector<TagSpec> defs;
    std::vector<std::unique_ptr<TagKeys>> keys;
    if (ix_)
        for (size_t i = 0; i < ix_->cdx.tagCount(); ++i) {
            const TagInfo ti = ix_->cdx.tag(i);
            defs.push_back(ti);
            keys.push_back(std::make_unique<TagKeys>(layout, ti.keyExpr, ti.forExpr));
            keys.back()->setKeyLength(ti.keyLength);
        }
    for (const OrderRequest& r : orders) {
        TagSpec def;
        std::unique_ptr<TagKeys> k;
        const std::string why = tagFor(layout, r, def, k);
        if (!why.empty()) return fail(Status::BadArgument, why);
        size_t at = 0;
        while (at < defs.size() && defs[at].name != def.name)
            ++at;
        if (at == defs.size()) {
            defs.push_back(def);
            keys.push_back(std::move(k));
        } else {
            defs[at] = def;
            keys[at] = std::move(k);
        }
    }
    recount();
    const std::string folder = folderOf(path_);
    std::string cdxPath;
    if (ix_) {
        cdxPath = ix_->cdx.path();
    } else {
        const std::string file = baseFileName(path_);
        const std::string ext = file.substr(stemOf(file).size());
        cdxPath = joinPath(folder, stemOf(file) + (ext == upper(ext) ? ".CDX" : ".cdx"));
    }
    std::string tmp;
    try {
        std::vector<KeyBatch> batches;
        std::vector<const TagKeys*> tags;
        std::vector<KeyBatch*> into;
        for (const auto& k : keys) { // all tags' keys share one memory budget
            batches.emplace_back(k->keyLength(),
                                 std::max<size_t>(size_t(1) << 20, KeyBatch::kMemoryBytes / keys.size()));
            tags.push_back(k.get());
        }
        for (KeyBatch& b : batches)
            into.push_back(&b);
        gatherKeys(file_, header_.headerLength, header_.recordLength, count_, tags, into);
        tmp = tempName(folder, "index");
        {
            Cdx fresh;
            fresh.create(tmp, false);
            for (size_t i = 0; i < defs.size(); ++i)
                fresh.addTag(defs[i], batches[i]);
            fresh.close();
        }
        if (!syncPath(tmp)) throw std::runtime_error("cannot flush " + tmp);
        // One rename puts the new index in place of the old one.
        const bool hadIndex = ix_ != nullptr;
        detachIndex();
        std::string why;
        if (!File::renameFile(tmp, cdxPath, &why)) throw std::runtime_error("cannot replace " + cdxPath + ": " + why);
        tmp.clear();
        Cdx::indexReplaced(cdxPath);
        if (!hadIndex) {
            // The table now has a structural index: header byte 28, bit 0.
            unsigned char flags = header_.flags | 0x01;
            if (!file_.writeAt(28, &flags, 1)) throw std::runtime_error("cannot write the header of " + path_);
            header_.flags = flags;
            // Row and table locks move to the offsets used with an index.
            releaseRecordLocks();
            if (fileLocked_) file_.unlock(fileLockOffset(), fileLockLength());
            fileLocked_ = false;
        }
        if (!attachIndex()) return false;
    } catch (const std::exception& e) {
        if (!tmp.empty()) File::removeFile(tmp);
        if (!ix_ && open_) attachIndex();
        return fail(Status::IoError, std::string("cannot build the index ") + cdxPath + ": " + e.what());
    }
    order_ = orderPos(defs.empty() ? std::string() : upper(trim(orders.front().tag)));
    goTop();
    return status_ == Status::Ok;
}

bool Table::createOrder(const std::string& tag, const std::string& keyExpr, const std::string& forExpr,
                        bool unique, bool descending) {
    if (!open_) return false;
    if (readOnly_) return fail(Status::ReadOnly, "the table " + path_ + " is open read-only");
    if (!flushRecord()) return false;
    ok();
    const std::string name = upper(trim(tag));
    if (name.empty() || name.size() > 10)
        return fail(Status::BadArgument, "a tag name has 1 to 10 characters");
    std::vector<KeyField> layout;
    for (const TableField& f : fields_)
        layout.push_back({f.name, f.type, f.width, f.decimals, f.offset});
    std::unique_ptr<TagKeys> keys;
    try {
        keys = std::make_unique<TagKeys>(layout, keyExpr, forExpr);
    } catch (const std::exception& e) {
        return fail(Status::BadArgument, std::string("bad index expression: ") + e.what());
    }
    if (keys->blankLength() < 1 || keys->blankLength() > 240)
        return fail(Status::BadArgument,
                    "invalid key length " + std::to_string(keys->blankLength()) + " of " + keyExpr);
    TagSpec tagSpec;
    tagSpec.name = name;
    tagSpec.keyExpr = keyExpr;
    tagSpec.forExpr = forExpr;
    tagSpec.type = keys->type();
    tagSpec.keyLength = keys->blankLength();
    tagSpec.unique = unique;
    tagSpec.descending = descending;
    recount();
    std::string tmp;
    try {
        KeyBatch batch(tagSpec.keyLength);
        gatherKeys(file_, header_.headerLength, header_.recordLength, count_, {keys.get()}, {&batch});
        if (ix_) {
            ix_->cdx.addTag(tagSpec, batch);
            loadTagKeys();
        } else {
            // The first tag makes the index file: built under a temporary name
            // and moved into place complete.
            const std::string folder = folderOf(path_);
            const std::string file = baseFileName(path_);
            const std::string ext = file.substr(stemOf(file).size());
            const std::string cdxName = stemOf(file) + (ext == upper(ext) ? ".CDX" : ".cdx");
            const std::string cdxPath = joinPath(folder, cdxName);
            tmp = tempName(folder, "index");
            {
                Cdx fresh;
                fresh.create(tmp, false);
                fresh.addTag(tagSpec, batch);
                fresh.close();
            }
            if (!syncPath(tmp)) throw std::runtime_error("cannot flush " + tmp);
            std::string why;
            if (!File::renameFile(tmp, cdxPath, &why))
                throw std::runtime_error("cannot create " + cdxPath + ": " + why);
            tmp.clear();
            Cdx::indexReplaced(cdxPath);
            // The table now has a structural index: header byte 28, bit 0.
            unsigned char flags = header_.flags | 0x01;
            if (!file_.writeAt(28, &flags, 1))
                throw std::runtime_error("cannot write the header of " + path_);
            header_.flags = flags;
            // Row and table locks move to the offsets used with an index.
            releaseRecordLocks();
            if (fileLocked_) file_.unlock(fileLockOffset(), fileLockLength());
            fileLocked_ = false;
            if (!attachIndex()) return false;
        }
    } catch (const std::exception& e) {
        if (!tmp.empty()) File::removeFile(tmp);
        return fail(Status::IoError, std::string("cannot build the tag ") + name + ": " + e.what());
    }
    order_ = orderPos(name);
    goTop();
    return status_ == Status::Ok;
}

bool Table::pack() {
    if (!open_) return false;
    if (readOnly_) return fail(Status::ReadOnly, "the table " + path_ + " is open read-only");
    if (shared_) return fail(Status::InUse, "PACK needs the table " + path_ + " opened exclusively");
    if (!flushRecord()) return false;
    ok();
    recount();
    const std::string folder = folderOf(path_);
    const std::string tmpDbf = tempName(folder, kPackTable + baseFileName(path_));
    std::string tmpCdx, tmpState;
    if (ix_) {
        const std::string rest = baseFileName(tmpDbf).substr(4 + kPackTable.size());
        tmpCdx = joinPath(folder, ".tp-" + kPackIndex + rest);
        tmpState = joinPath(folder, ".tp-" + kPackState + rest);
        File::removeFile(tmpCdx);
        File::removeFile(tmpState);
    }
    File out;
    if (!out.create(tmpDbf, true) || !out.shareLock(true))
        return fail(Status::IoError, "cannot create " + tmpDbf + ": " + out.error());
    auto cleanup = [&] {
        out.close();
        File::removeFile(tmpDbf);
        if (!tmpCdx.empty()) File::removeFile(tmpCdx);
        if (!tmpState.empty()) File::removeFile(tmpState);
    };
    try {
        std::string head(header_.headerLength, '\0');
        if (!file_.readAt(0, head.data(), head.size())) throw std::runtime_error("cannot read " + path_);
        // What the pack reads and what it writes, so that a pack cut short is
        // finished only over the very table it read (settleKilledPack).
        TableState source, packed;
        Digester sourceBody, packedBody;
        source.headerLength = packed.headerLength = header_.headerLength;
        source.head = digestOf(head.data(), head.size());
        std::vector<KeyBatch> batches;
        if (ix_) // all tags' keys share one memory budget
            for (const auto& k : ix_->keys)
                batches.emplace_back(
                    k->keyLength(), std::max<size_t>(size_t(1) << 20, KeyBatch::kMemoryBytes / ix_->keys.size()));
        const size_t recLen = header_.recordLength;
        std::string buf, key;
        long kept = 0;
        uint64_t at = header_.headerLength;
        auto spill = [&] {
            if (!buf.empty() && !out.writeAt(at, buf.data(), buf.size()))
                throw std::runtime_error("cannot write " + tmpDbf + ": " + out.error());
            at += buf.size();
            buf.clear();
        };
        forEachRecord(file_, header_, count_, [&](std::string_view rec, long) {
            sourceBody.add(rec.data(), rec.size());
            if (rec[0] == '*') return;
            ++kept;
            if (ix_)
                for (size_t i = 0; i < ix_->keys.size(); ++i) {
                    const TagKeys& k = *ix_->keys[i];
                    if (!k.included(rec, static_cast<uint32_t>(kept))) continue;
                    k.keyInto(key, rec, static_cast<uint32_t>(kept));
                    batches[i].add(key, static_cast<uint32_t>(kept));
                }
            packedBody.add(rec.data(), rec.size());
            buf += rec;
            if (buf.size() >= (size_t(1) << 20)) spill();
        });
        buf.push_back(0x1A);
        packedBody.add(&buf.back(), 1);
        spill();
        putToday(&head[1], header_.version);
        putLe32(&head[4], static_cast<uint32_t>(kept));
        if (!out.writeAt(0, head.data(), head.size()) || !out.sync())
            throw std::runtime_error("cannot write " + tmpDbf + ": " + out.error());
        if (ix_) {
            // The rest of the file past the rows read (its end-of-file byte, a row cut short).
            const int64_t size = file_.size();
            const uint64_t rowsEnd = header_.headerLength + static_cast<uint64_t>(count_) * recLen;
            if (size < 0) throw std::runtime_error("cannot read the size of " + path_);
            std::string rest(static_cast<size_t>(std::max<int64_t>(0, size - static_cast<int64_t>(rowsEnd))), '\0');
            if (!rest.empty() && !file_.readAt(rowsEnd, rest.data(), rest.size()))
                throw std::runtime_error("cannot read " + path_);
            sourceBody.add(rest.data(), rest.size());
            source.size = static_cast<uint64_t>(size);
            source.body = sourceBody.finish();
            packed.size = at;
            packed.head = digestOf(head.data(), head.size());
            packed.body = packedBody.finish();
        }
        (void)recLen;
        std::string cdxPath;
        if (ix_) {
            cdxPath = ix_->cdx.path();
            Cdx fresh;
            fresh.create(tmpCdx, false);
            for (size_t i = 0; i < ix_->cdx.tagCount(); ++i) {
                TagSpec tagSpec = ix_->cdx.tag(i);
                fresh.addTag(tagSpec, batches[i]);
            }
            fresh.close();
            if (!syncPath(tmpCdx)) throw std::runtime_error("cannot flush " + tmpCdx);
            File state;
            const std::string text = packStateText(source, packed);
            if (!state.create(tmpState, true) || !state.writeAt(0, text.data(), text.size()) || !state.sync())
                throw std::runtime_error("cannot write " + tmpState + ": " + state.error());
        }
        // Everything is written: move the new files over the old ones. The old
        // index goes first, so that no moment pairs a table with an index of the
        // other generation; a pack killed after that is finished by the next
        // opening of the table, if the table is still the one it read
        // (settleKilledPack).
        const int order = order_;
        ix_.reset();
        std::string why;
        if (!cdxPath.empty()) {
            File::removeFile(cdxPath);
            cdxPath = indexPathFor(path_);
        }
        if (!File::renameFile(tmpDbf, path_, &why))
            throw std::runtime_error("cannot replace " + path_ + ": " + why);
        if (!cdxPath.empty()) {
            if (!File::renameFile(tmpCdx, cdxPath, &why))
                throw std::runtime_error("cannot replace " + cdxPath + ": " + why);
            Cdx::indexReplaced(cdxPath);
            File::removeFile(tmpState);
        }
        // The new file is already ours exclusively (locked before it was renamed).
        const std::string keepPath = path_;
        file_ = std::move(out);
        path_ = keepPath;
        if (!readHeader()) return false;
        file_.mapHead(32);
        count_ = kept;
        tail_ = 1; // the end-of-file byte
        cacheFirst_ = cacheCount_ = 0;
        lastRead_ = 0;
        if (!attachIndex()) return false;
        order_ = std::min(order, orderCount());
    } catch (const std::exception& e) {
        cleanup();
        if (!ix_ && open_) attachIndex();
        return fail(Status::IoError, std::string("PACK of ") + path_ + " failed: " + e.what());
    }
    goTop();
    return status_ == Status::Ok;
}

// ---------------------------------------------------------------- program-wide

void Table::closeAll() {
    auto copy = registry();
    for (Table* t : copy)
        t->close();
}

bool Table::commitAll() {
    bool good = true;
    for (Table* t : registry())
        good = t->commit() && good;
    return good;
}

void Table::unlockAll() {
    for (Table* t : registry())
        t->unlock();
}

int Table::openCount() {
    return static_cast<int>(registry().size());
}

} // namespace tp::table
