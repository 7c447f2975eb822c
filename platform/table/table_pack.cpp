#include "platform/table/table.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/runtime/text.h"
#include "platform/table/digest.h"

#include "platform/table/table_internal.h"

namespace tp::table {
using namespace detail;

// ---------------------------------------------------------------- pack

namespace {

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

// Whether a name is that of a re-index run's new table,
// ".tp-rx-<process>-<serial>-<table>.DBF" (its index beside it): the run
// holds it exclusively from its opening until it is renamed into place.
bool isReindexWorkTable(const std::string& name) {
    constexpr std::string_view prefix = ".tp-rx-";
    if (name.rfind(prefix, 0) != 0) return false;
    size_t at = prefix.size();
    for (int number = 0; number < 2; ++number) {
        const size_t dash = name.find('-', at);
        if (dash == std::string::npos || dash == at || dash - at > 10 ||
            name.find_first_not_of("0123456789", at) != dash)
            return false;
        at = dash + 1;
    }
    return name.size() > at + 4 && tp::upper(name.substr(name.size() - 4)) == ".DBF";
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
        return std::to_string(size) + " " + std::to_string(headerLength) + " " + head.hex() + " " +
               body.hex();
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
    for (const auto& [word, into] :
         {std::pair<std::string, TableState*>{"source", &source}, {"packed", &packed}}) {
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
// Never while another opening holds the table; the caller holds the work files.
PackLeft settleKilledPack(const std::string& table, const std::string& packIndexName) {
    const std::string folder = folderOf(table);
    if (!indexFilesBeside(table).empty()) return PackLeft::NotFar;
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
    Cdx::nameForReindex(index,
                        std::string("a pack of ") + baseFileName(table) +
                            " was cut short after it removed the index, and the table has changed since "
                            "(another program wrote to it): the table stays as it is, without its index");
    return PackLeft::Settled;
}

// A work file is in use while its owner holds its exclusive share lock, which
// it takes at the file's creation and keeps until the file is renamed into
// place or removed (File::createHeld, writeIndexFile). Process numbers tell
// nothing here: the owner may run on another workstation of the folder. Takes
// the lock of a file that nobody holds any more (the caller keeps it while it
// clears the file away); false while the file is in use or cannot be opened.
bool takeLeftover(const std::string& path, File& f) {
    return f.openRegular(path, OpenMode::ReadWrite) && f.shareLock(true);
}

// The names of one pack's work files: its index, its new table, its state.
std::vector<std::string> packFileNames(const std::string& packIndexName) {
    const std::string rest = packIndexName.substr(4 + kPackIndex.size());
    return {packIndexName, ".tp-" + kPackTable + rest, ".tp-" + kPackState + rest};
}

// Takes every work file of one pack as a leftover, or none while any of them is in use.
bool takePackLeftovers(const std::string& folder, const std::string& packIndexName,
                       std::vector<File>& taken) {
    for (const std::string& name : packFileNames(packIndexName)) {
        const std::string path = joinPath(folder, name);
        if (File::kindOf(path) == File::Kind::None) continue;
        File f;
        if (!takeLeftover(path, f)) {
            taken.clear();
            return false;
        }
        taken.push_back(std::move(f));
    }
    return true;
}

} // namespace

namespace detail {

void finishKilledPack(const std::string& table) {
    const std::string folder = folderOf(table);
    const std::string file = baseFileName(table);
    for (const std::string& name : File::listFolder(folder)) {
        if (packedTableOf(name, kPackIndex) != file) continue;
        std::vector<File> taken;
        if (!takePackLeftovers(folder, name, taken)) continue;
        settleKilledPack(table, name);
        return;
    }
}

// Removes the work files (tempName) that nobody holds any more: a pack or an
// index build killed part-way leaves its own behind. Any opening does it, a
// read-only one too (a report, a check), so that the folder is tidy again
// whichever program comes next. The work files of a pack that removed its
// table's index are first settled over that table.
void removeOrphanWorkFiles(const std::string& folder, const std::string& opening) {
    const std::string_view journal = Cdx::kJournalPrefix;
    std::vector<std::string> names = File::listFolder(folder);
    std::set<std::string> waiting; // work files of packs at work, or whose table is in use
    bool settled = false;
    for (const std::string& name : names) {
        const std::string table = packedTableOf(name, kPackIndex);
        if (table.empty()) continue;
        std::vector<File> taken;
        const std::vector<std::string> files = packFileNames(name);
        if (!takePackLeftovers(folder, name, taken)) {
            waiting.insert(files.begin(), files.end());
            continue;
        }
        if (File::kindOf(joinPath(folder, table)) != File::Kind::Regular) continue;
        if (settleKilledPack(joinPath(folder, table), name) == PackLeft::Busy)
            waiting.insert(files.begin(), files.end());
        else
            settled = true;
    }
    if (settled) names = File::listFolder(folder);
    for (const std::string& name : names) {
        // The journal of an index that is gone has nothing left to complete.
        if (name.rfind(journal, 0) == 0 && name.size() > journal.size() &&
            !File::fileExists(joinPath(folder, name.substr(journal.size())))) {
            File::removeAny(joinPath(folder, name));
            continue;
        }
        const std::string path = joinPath(folder, name);
        if (isReindexWorkTable(name)) {
            // A killed re-index run's new table and index. The table being
            // opened is not yet held by its own opening: a run opening its
            // new table passes it over here.
            File f;
            if ((!opening.empty() && baseFileName(opening) == name) || !takeLeftover(path, f)) continue;
            for (const std::string& index : indexFilesBeside(path))
                Cdx::removeFiles(index);
            File::removeFile(path);
            continue;
        }
        if (workFileProcess(name) < 0 || waiting.count(name)) continue;
        File f;
        if (takeLeftover(path, f)) File::removeFile(path);
    }
}

} // namespace detail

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

} // namespace

// What a pack writes and what it learns on the way.
struct Table::PackWork {
    std::string tmpDbf, tmpCdx, tmpState; // the new table; with an index, the new index and the pack state
    File out;                             // the new table, held exclusively from its creation
    File heldCdx, heldState;              // the new index and the pack state, held likewise until placed
    bool oldIndexGone = false;            // from here on the pack can only go forward
    TableState source, packed;            // the table as the pack read it and as it wrote it
    Digester sourceBody;                  // of the rows read, then of the rest of the file
    std::vector<KeyBatch> batches;        // the kept rows' keys, one batch per tag
    long kept = 0;
    std::string cdxPath; // the index the new one replaces (empty without an index)
};

bool Table::pack() {
    if (!open_) return false;
    if (readOnly_) return fail(Status::ReadOnly, "the table " + path_ + " is open read-only");
    if (shared_) return fail(Status::InUse, "PACK needs the table " + path_ + " opened exclusively");
    if (!flushRecord()) return false;
    ok();
    recount();
    const std::string folder = folderOf(path_);
    PackWork w;
    w.tmpDbf = createWorkFile(folder, kPackTable + baseFileName(path_), w.out);
    if (w.tmpDbf.empty())
        return fail(Status::IoError,
                    "cannot create a work file for the pack of " + path_ + ": " + w.out.error());
    if (ix_) {
        const std::string rest = baseFileName(w.tmpDbf).substr(4 + kPackTable.size());
        w.tmpCdx = joinPath(folder, ".tp-" + kPackIndex + rest);
        w.tmpState = joinPath(folder, ".tp-" + kPackState + rest);
    }
    try {
        writeKeptRows(w);
        if (ix_) {
            noteSourceRest(w);
            writePackIndex(w);
        }
        if (!putPackInPlace(w)) return false;
    } catch (const std::exception& e) {
        const std::string why = std::string("PACK of ") + path_ + " failed: " + e.what();
        if (w.oldIndexGone) {
            // The work files are what the next opening finishes the pack from
            // (settleKilledPack): they stay, released, with the table closed.
            const std::string table = path_;
            w.out.close();
            w.heldCdx.close();
            w.heldState.close();
            (void)close(); // the pack fails and says so; the next opening finishes it
            finishKilledPack(table);
            // Not finished after all (its files are gone): the table has no index.
            if (indexFilesBeside(table).empty())
                Cdx::nameForReindex(indexPathFor(table),
                                    "a pack of " + baseFileName(table) +
                                        " failed after it removed the index: " + e.what());
            return fail(Status::IoError, why);
        }
        w.out.close();
        File::removeFile(w.tmpDbf);
        if (!w.tmpCdx.empty()) File::removeFile(w.tmpCdx);
        if (!w.tmpState.empty()) File::removeFile(w.tmpState);
        if (!ix_ && open_) attachIndex();
        return fail(Status::IoError, why);
    }
    goTop();
    return status_ == Status::Ok;
}

// Copies the rows not marked deleted into the new table, with its header,
// gathering their keys and digests of what is read and what is written (so
// that a pack cut short is finished only over the very table it read:
// settleKilledPack).
void Table::writeKeptRows(PackWork& w) {
    std::string head(header_.headerLength, '\0');
    if (!file_.readAt(0, head.data(), head.size())) throw std::runtime_error("cannot read " + path_);
    Digester packedBody;
    w.source.headerLength = w.packed.headerLength = header_.headerLength;
    w.source.head = digestOf(head.data(), head.size());
    if (ix_) w.batches = batchesFor(ix_->keys);
    std::string buf, key;
    uint64_t at = header_.headerLength;
    auto spill = [&] {
        if (!buf.empty() && !w.out.writeAt(at, buf.data(), buf.size()))
            throw std::runtime_error("cannot write " + w.tmpDbf + ": " + w.out.error());
        at += buf.size();
        buf.clear();
    };
    forEachRecord(file_, header_, count_, [&](std::string_view rec, long) {
        w.sourceBody.add(rec.data(), rec.size());
        if (rec[0] == '*') return;
        const auto kept = static_cast<uint32_t>(++w.kept);
        if (ix_)
            for (size_t i = 0; i < ix_->keys.size(); ++i) {
                const TagKeys& k = *ix_->keys[i];
                if (!k.included(rec, kept)) continue;
                k.keyInto(key, rec, kept);
                w.batches[i].add(key, kept);
            }
        packedBody.add(rec.data(), rec.size());
        buf += rec;
        if (buf.size() >= (size_t(1) << 20)) spill();
    });
    buf.push_back(0x1A);
    packedBody.add(&buf.back(), 1);
    spill();
    putToday(&head[1], header_.version);
    putLe32(&head[4], static_cast<uint32_t>(w.kept));
    if (!w.out.writeAt(0, head.data(), head.size()) || !w.out.sync())
        throw std::runtime_error("cannot write " + w.tmpDbf + ": " + w.out.error());
    w.packed.size = at;
    w.packed.head = digestOf(head.data(), head.size());
    w.packed.body = packedBody.finish();
}

// The rest of the table file past the rows read (its end-of-file byte, a row
// cut short) completes the digest of what the pack read.
void Table::noteSourceRest(PackWork& w) {
    const int64_t size = file_.size();
    const uint64_t rowsEnd = header_.headerLength + static_cast<uint64_t>(count_) * header_.recordLength;
    if (size < 0) throw std::runtime_error("cannot read the size of " + path_);
    std::string rest(static_cast<size_t>(std::max<int64_t>(0, size - static_cast<int64_t>(rowsEnd))), '\0');
    if (!rest.empty() && !file_.readAt(rowsEnd, rest.data(), rest.size()))
        throw std::runtime_error("cannot read " + path_);
    w.sourceBody.add(rest.data(), rest.size());
    w.source.size = static_cast<uint64_t>(size);
    w.source.body = w.sourceBody.finish();
}

// Writes the new index of the kept rows and, beside it, the pack state.
void Table::writePackIndex(PackWork& w) {
    w.cdxPath = ix_->cdx.path();
    std::vector<TagSpec> defs;
    std::vector<KeyBatch*> into;
    for (size_t i = 0; i < ix_->cdx.tagCount(); ++i) {
        defs.push_back(ix_->cdx.tag(i));
        into.push_back(&w.batches[i]);
    }
    w.heldCdx = writeIndexFile(w.tmpCdx, defs, into);
    const std::string text = packStateText(w.source, w.packed);
    if (!w.heldState.createHeld(w.tmpState) || !w.heldState.writeAt(0, text.data(), text.size()) ||
        !w.heldState.sync())
        throw std::runtime_error("cannot write " + w.tmpState + ": " + w.heldState.error());
}

// Everything is written: the new files move over the old ones, and the table
// goes on with the new file. The old index goes first, so that no moment
// pairs a table with an index of the other generation; a pack killed after
// that is finished by the next opening of the table, if the table is still
// the one it read (settleKilledPack).
bool Table::putPackInPlace(PackWork& w) {
    const int order = order_;
    std::string cdxPath = w.cdxPath;
    // Held from their creation, the work files are still there unless another
    // opening took them for leftovers after all: then nothing is replaced.
    if (cdxPath.empty())
        requireStillNamed({&w.out});
    else
        requireStillNamed({&w.out, &w.heldCdx, &w.heldState});
    ix_.reset();
    File::takeAccessOf(path_, w.tmpDbf);
    if (!w.tmpCdx.empty()) File::takeAccessOf(path_, w.tmpCdx);
    std::string why, left;
    if (!cdxPath.empty()) {
        // The new index goes under the derived name; one under another case goes too.
        removeIndexFilesBut(path_, {});
        w.oldIndexGone = true;
        cdxPath = indexPathFor(path_);
    }
    if (!File::renameFile(w.tmpDbf, path_, &why))
        throw std::runtime_error("cannot replace " + path_ + ": " + why);
    if (!cdxPath.empty()) {
        if (!File::renameFile(w.tmpCdx, cdxPath, &why))
            throw std::runtime_error("cannot replace " + cdxPath + ": " + why);
        w.heldCdx.close(); // the index now: its openings take their own share lock
        left = Cdx::indexReplaced(cdxPath);
        File::removeFile(w.tmpState);
        w.heldState.close();
    }
    // The new file is already ours exclusively (locked before it was renamed).
    const std::string keepPath = path_;
    file_ = std::move(w.out);
    path_ = keepPath;
    if (!readHeader()) return false;
    file_.mapHead(32);
    count_ = w.kept;
    tail_ = 1; // the end-of-file byte
    cacheFirst_ = cacheCount_ = 0;
    lastRead_ = 0;
    if (!attachIndex()) return false;
    order_ = std::min(order, orderCount());
    // Packed, with its new index, which what stands at its marker's name keeps named.
    if (!left.empty())
        return fail(Status::IoError, "the table " + path_ + " was packed and its index built, but " + left);
    return true;
}

} // namespace tp::table
