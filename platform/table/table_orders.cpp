#include "platform/table/table.h"

#include <algorithm>

#include "platform/runtime/text.h"

#include "platform/table/table_internal.h"

namespace tp::table {
using namespace detail;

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

// Whether row `r` lies in the file: an index entry can name a row past its end (an append taken
// back, a row cut short), which is no row to stand on and no end of the walk either.
bool Table::rowInFile(long r) {
    if (r <= count_) return true;
    recount();
    return r <= count_;
}

// Both false on no row, and on a row that cannot be read (then status() says why).
bool Table::skipForwardToVisible(long r) {
    while (r != 0) {
        if (rowInFile(r)) {
            if (!readRecord(r)) return false;
            if (recordVisible()) return true;
        } else if (status_ != Status::Ok) {
            return false;
        }
        r = orderNext(r);
    }
    return false;
}

bool Table::skipBackToVisible(long r) {
    while (r != 0) {
        if (rowInFile(r)) {
            if (!readRecord(r)) return false;
            if (recordVisible()) return true;
        } else if (status_ != Status::Ok) {
            return false;
        }
        r = orderPrev(r);
    }
    return false;
}

// ---------------------------------------------------------------- orders

bool Table::hasIndex() const {
    return open_ && ix_ != nullptr;
}

std::string Table::indexPath() const {
    return hasIndex() ? ix_->cdx.path() : std::string();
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
    if (changeUnwritten()) return false;
    order_ = order;
    if (ix_) ix_->synced = false;
    return ok();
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

bool Table::seekBytes(int order, const Value& value, std::string& bytes) {
    if (order == 0 || !ix_) return fail(Status::BadArgument, "SEEK needs an index order");
    const TagKeys& k = *ix_->keys[static_cast<size_t>(order - 1)];
    switch (k.type()) {
    case KeyType::Character:
        if (auto* s = std::get_if<std::string>(&value))
            bytes = s->substr(0, std::min(s->size(), k.keyLength()));
        else
            return fail(Status::TypeMismatch, "the order " + orderName(order) + " is sought by text");
        break;
    case KeyType::Numeric:
        if (auto* d = std::get_if<double>(&value))
            bytes = numberKey(*d);
        else
            return fail(Status::TypeMismatch, "the order " + orderName(order) + " is sought by a number");
        break;
    case KeyType::Date:
        if (auto* d = std::get_if<Date>(&value))
            bytes = dateKey(*d);
        else
            return fail(Status::TypeMismatch, "the order " + orderName(order) + " is sought by a date");
        break;
    case KeyType::Logical:
        if (auto* b = std::get_if<bool>(&value))
            bytes = *b ? "T" : "F";
        else
            return fail(Status::TypeMismatch,
                        "the order " + orderName(order) + " is sought by a logical value");
        break;
    }
    return true;
}

bool Table::seek(const Value& value, bool soft) {
    if (!open_) return false;
    found_ = false;
    if (changeUnwritten()) return false;
    ok();
    std::string bytes;
    if (!seekBytes(order_, value, bytes)) return false;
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
                return found_ && status_ == Status::Ok;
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

std::vector<long> Table::keyRange(const Value& value, std::string_view from, RangePlace& place, size_t most) {
    std::vector<long> rows;
    if (place.done) return rows;
    // Done and failed until the part is read.
    place.done = place.failed = true;
    if (!open_) {
        fail(Status::NotOpen, "the table is closed");
        return rows;
    }
    if (changeUnwritten()) return rows;
    ok();
    if (place.key.empty()) place.order = order_;
    if (place.order > orderCount()) {
        fail(Status::NotFound, "no order " + std::to_string(place.order) + " in " + path_);
        return rows;
    }
    std::string bytes;
    if (!seekBytes(place.order, value, bytes)) return rows;
    const size_t part = std::max<size_t>(most, 1);
    try {
        // A cursor of its own: the current row keeps its place in the order.
        CdxCursor c(ix_->cdx, static_cast<size_t>(place.order - 1));
        const bool resumed = !place.key.empty();
        const std::string lastKey = place.key;
        const uint32_t lastRecno = place.recno;
        bool on = false;
        if (!resumed) {
            const std::string start =
                std::holds_alternative<std::string>(value) ? bytes + std::string(from) : bytes;
            on = c.seek(start);
        } else {
            // Past the entry read last; where it is gone, at the one that took its place.
            on = c.seekEntry(place.key, place.recno) ? c.next() : c.valid();
        }
        place.done = true;
        for (; on && c.keyStartsWith(bytes); on = c.next()) {
            if (rows.size() >= part) {
                place.done = false;
                break;
            }
            rows.push_back(static_cast<long>(c.recno()));
            place.key = std::string(c.key());
            place.recno = c.recno();
        }
        if (resumed && !place.done && place.key == lastKey && place.recno == lastRecno) {
            // The whole part was the entry read last over again, and so would the next be: a walk
            // that went on would never end.
            const std::string what = "tag " + orderName(place.order) + " of " +
                                     baseFileName(ix_->cdx.path()) + " holds the entry of row " +
                                     std::to_string(lastRecno) + " more than " + std::to_string(part) +
                                     " times";
            nameIndex(what);
            fail(Status::BadIndex, "the index " + ix_->cdx.path() + " is damaged: " + what);
            place.done = true;
            rows.clear();
            return rows;
        }
        place.failed = false;
    } catch (const std::exception& e) {
        indexFailed(e);
        rows.clear();
        place.done = true;
    }
    return rows;
}

std::optional<std::string> Table::entryKey() const {
    if (!open_ || !ix_ || order_ == 0 || eof_ || !ix_->synced || !ix_->cursor) return std::nullopt;
    const CdxCursor& c = *ix_->cursor;
    if (ix_->cursorTag != static_cast<size_t>(order_ - 1) || !c.valid() ||
        c.recno() != static_cast<uint32_t>(recno_))
        return std::nullopt;
    return std::string(c.key());
}

bool Table::entryIsStale() const {
    const std::optional<std::string> entry = entryKey();
    if (!entry) return false;
    if (rowPending_) readPendingRow();
    if (eof_) return false;
    const TagKeys& k = *ix_->keys[static_cast<size_t>(order_ - 1)];
    const auto r = static_cast<uint32_t>(recno_);
    try {
        return !k.included(record_, r) || k.key(record_, r) != *entry;
    } catch (const std::exception&) {
        // A row the key cannot be made of has no right entry either.
        return true;
    }
}

namespace {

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

// The tags of a new index: those of the old one (`ix`, null when there is
// none) in their order, a request of the same name taking its place, then the
// new ones; an error text when a request is not a tag this table can have.
std::string tagsOfNewIndex(const IndexState* ix, const std::vector<KeyField>& layout,
                           const std::vector<Table::OrderRequest>& orders, std::vector<TagSpec>& defs,
                           std::vector<std::unique_ptr<TagKeys>>& keys) {
    if (ix)
        for (size_t i = 0; i < ix->cdx.tagCount(); ++i) {
            const TagInfo ti = ix->cdx.tag(i);
            defs.push_back(ti);
            keys.push_back(std::make_unique<TagKeys>(layout, ti.keyExpr, ti.forExpr));
            keys.back()->setKeyLength(ti.keyLength);
        }
    for (const Table::OrderRequest& r : orders) {
        TagSpec def;
        std::unique_ptr<TagKeys> k;
        const std::string why = tagFor(layout, r, def, k);
        if (!why.empty()) return why;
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
    return {};
}

} // namespace

namespace detail {

std::vector<KeyBatch> batchesFor(const std::vector<std::unique_ptr<TagKeys>>& keys) {
    std::vector<KeyBatch> batches;
    for (const auto& k : keys)
        batches.emplace_back(k->keyLength(),
                             std::max<size_t>(size_t(1) << 20, KeyBatch::kMemoryBytes / keys.size()));
    return batches;
}

File writeIndexFile(const std::string& path, const std::vector<TagSpec>& defs,
                    const std::vector<KeyBatch*>& batches) {
    Cdx fresh;
    fresh.create(path, false);
    for (size_t i = 0; i < defs.size(); ++i)
        fresh.addTag(defs[i], *batches[i]);
    File held = fresh.closeKeepingFile();
    if (!held.sync()) throw std::runtime_error("cannot flush " + path + ": " + held.error());
    return held;
}

void requireStillNamed(std::initializer_list<const File*> held) {
    for (const File* f : held)
        if (!f->stillNamed())
            throw std::runtime_error("the work file " + f->path() +
                                     " was removed by another opening of the folder while it was in use");
}

void removeIndexFilesBut(const std::string& table, const std::string& keep) {
    for (const std::string& other : indexFilesBeside(table))
        if (other != keep) Cdx::removeFiles(other);
}

} // namespace detail

// Writes the index of a table that has none, or a new index over the old one:
// the file built at `tmp` (held by `held` until then) takes the place of
// `cdxPath`, the derived name, in one rename (`tmp` is emptied once it is
// gone). An index that stood under another case goes only then: a build cut
// short in between leaves the new index under the name that both drivers
// open. `failure` begins the error text of a rename that fails.
bool Table::putIndexInPlace(std::string& tmp, File& held, const std::string& cdxPath,
                            const std::string& failure) {
    const bool hadIndex = ix_ != nullptr;
    requireStillNamed({&held});
    File::takeAccessOf(path_, tmp);
    detachIndex();
    std::string why;
    if (!File::renameFile(tmp, cdxPath, &why)) throw std::runtime_error(failure + cdxPath + ": " + why);
    tmp.clear();
    held.close(); // the index now: its openings take their own share lock
    // What stands in the way of the old index's marker keeps the new index
    // named: the build is in place, but it fails, saying what to remove.
    const std::string left = Cdx::indexReplaced(cdxPath);
    removeIndexFilesBut(path_, cdxPath);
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
    if (!left.empty()) return fail(Status::IoError, "the index " + cdxPath + " was built, but " + left);
    return true;
}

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
    const std::vector<KeyField> layout = keyLayoutOf(fields_);
    std::vector<TagSpec> defs;
    std::vector<std::unique_ptr<TagKeys>> keys;
    if (const std::string why = tagsOfNewIndex(ix_.get(), layout, orders, defs, keys); !why.empty())
        return fail(Status::BadArgument, why);
    recount();
    const std::string cdxPath = indexPathFor(path_);
    std::string tmp;
    File held;
    try {
        std::vector<KeyBatch> batches = batchesFor(keys);
        std::vector<const TagKeys*> tags;
        std::vector<KeyBatch*> into;
        for (const auto& k : keys)
            tags.push_back(k.get());
        for (KeyBatch& b : batches)
            into.push_back(&b);
        gatherKeys(file_, header_.headerLength, header_.recordLength, count_, tags, into);
        tmp = tempName(folderOf(path_), "index");
        held = writeIndexFile(tmp, defs, into);
        if (!putIndexInPlace(tmp, held, cdxPath, "cannot replace ")) return false;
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
    TagSpec tagSpec;
    std::unique_ptr<TagKeys> keys;
    if (const std::string why =
            tagFor(keyLayoutOf(fields_), {tag, keyExpr, forExpr, unique, descending}, tagSpec, keys);
        !why.empty())
        return fail(Status::BadArgument, why);
    const std::string& name = tagSpec.name;
    recount();
    std::string tmp;
    File held;
    try {
        KeyBatch batch(tagSpec.keyLength);
        gatherKeys(file_, header_.headerLength, header_.recordLength, count_, {keys.get()}, {&batch});
        if (ix_) {
            ix_->cdx.addTag(tagSpec, batch);
            loadTagKeys();
        } else {
            // The first tag makes the index file: built under a temporary name
            // and moved into place complete.
            tmp = tempName(folderOf(path_), "index");
            held = writeIndexFile(tmp, {tagSpec}, {&batch});
            if (!putIndexInPlace(tmp, held, indexPathFor(path_), "cannot create ")) return false;
        }
    } catch (const std::exception& e) {
        if (!tmp.empty()) File::removeFile(tmp);
        return fail(Status::IoError, std::string("cannot build the tag ") + name + ": " + e.what());
    }
    order_ = orderPos(name);
    goTop();
    return status_ == Status::Ok;
}

} // namespace tp::table
