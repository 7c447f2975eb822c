// The rows against the tags, after a change left half done that could not be
// completed (or when a named index is no longer the one its mark names): the
// keys each row gives in every tag, against the entries the tags hold, in
// time that grows with the rows; then the rows whose keys are wrong keyed
// again, each under its lock, as an update would key it.
//
// Other workstations go on meanwhile: the rows are read without any lock of
// the index, and each tag is walked in stretches of leaves, each stretch
// under a read lock of its own and starting after the last entry of the one
// before. An entry that stands while the walk runs is seen exactly once;
// what a writer changes meanwhile can only make a sound row look wrong, never
// hide a wrong one (a sound writer removes no entry its row does not give),
// and each row found wrong counts only when it is still wrong on a look made
// in one moment (under the index read lock, then under its row's lock).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "platform/table/cdx_tree.h"

namespace tp::table {

namespace {

// More rows with wrong keys than this are not one change cut short: the
// re-index puts them right.
constexpr size_t kMostRowsKeyedAgain = 64;
// Rows whose entries are gathered in one walk of the tags.
constexpr size_t kMostRowsLookedAt = 4096;
// Rows read in one call, and leaves walked under one read lock.
constexpr uint32_t kRowsPerRead = 512;
constexpr size_t kLeavesPerLock = 256;
// Rows looked at afresh under one read lock.
constexpr size_t kRowsPerLook = 256;
// How long a wrong row locked by another program is waited for.
constexpr int kRowLockWaits = 20;
constexpr std::chrono::milliseconds kRowLockPause{100};

// Of an entry: its tag and key, into 64 bits (never 0, which stands for
// "no key" below). Rows add up their entries' values, so a row is sound when
// the keys its bytes give and the entries the tags hold add up to the same.
uint64_t entryValue(size_t tag, const uint8_t* key, size_t len) {
    uint64_t h = 0x9E3779B97F4A7C15ULL * (tag + 1);
    for (size_t i = 0; i < len; ++i)
        h = (h ^ key[i]) * 0x100000001B3ULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h | 1;
}

} // namespace

// What the check knows of each row: the values of the keys its bytes give,
// less those of the entries the tags hold for it. A UNIQUE tag need not hold
// every row (the other rows of a key stay without an entry when the row that
// holds it moves on): its entries are matched one by one instead.
struct Cdx::Impl::RowScan {
    struct Tally {
        uint64_t sum = 0;
        int32_t count = 0;
        bool deleted = false;
        bool hasEntry = false; // some tag holds an entry for it
        bool wrong = false;    // found wrong outright (a UNIQUE tag's entry)
    };
    std::vector<TagInfo> tags;                     // as the check began (a tag is found again by its header)
    std::vector<int> uniqueSlot;                   // per tag: its slot in `uniqueWant`, or -1
    std::vector<Tally> rows;                       // by record number (0 unused)
    std::vector<std::vector<uint64_t>> uniqueWant; // per UNIQUE tag and row: the key's value, 0 for none
    std::vector<std::vector<uint8_t>> uniqueSeen;
    std::vector<uint32_t> strays; // entries of rows the table does not have
    uint32_t count = 0;           // rows when the check began
};

// A row found wrong: the entries it has in each tag.
struct Cdx::Impl::WrongRow {
    uint32_t recno = 0;
    std::vector<std::vector<std::string>> have;
};

void Cdx::Impl::learnKeyTypes() {
    if (!rowSource()) return;
    for (Tag& t : tags) {
        if (t.typeKnown) continue;
        std::optional<KeyType> type;
        try {
            type = rowSource()->keyType(t.info);
        } catch (const std::exception&) {
        }
        if (!type || ((*type == KeyType::Numeric || *type == KeyType::Date) && t.info.keyLength != 8))
            continue;
        const uint8_t fill = *type == KeyType::Character ? ' ' : 0;
        t.info.type = *type;
        t.typeKnown = true;
        if (fill != t.fill) {
            t.fill = fill;
            dropCache();
        }
    }
}

std::optional<std::string> Cdx::Impl::keyOfRow(const TagInfo& tag, const std::string& row, uint32_t recno) {
    try {
        return rowSource()->keyOf(tag, row, recno);
    } catch (const std::exception& e) {
        corrupt("tag " + tag.name + ": the key of row " + std::to_string(recno) + ": " + e.what());
    }
}

Digest Cdx::Impl::rowKeys(uint32_t recno, const std::string& row) {
    Digester d;
    for (const Tag& t : tags) {
        const std::optional<std::string> key = keyOfRow(t.info, row, recno);
        uint8_t head[5];
        cdx::putLe32(head, t.info.headerOffset);
        head[4] = key ? 1 : 0;
        d.add(head, sizeof head);
        if (key) d.add(key->data(), key->size());
    }
    return d.finish();
}

void Cdx::Impl::walkLeaves(const Tag& t, const std::function<void(const Node&)>& visit) {
    uint64_t guard = fileEnd() / kPage + 1;
    for (NodePtr n = edgeLeaf(t, false);;) {
        if (guard-- == 0)
            corrupt("corrupt index " + indexPath() + ": loop in the leaf chain of tag " + t.info.name);
        visit(*n);
        if (n->right == kNone) return;
        n = node(t, n->right);
        if (!n->leaf()) corrupt("corrupt index " + indexPath() + ": leaf sibling is not a leaf");
    }
}

std::vector<CdxEntry> Cdx::Impl::entriesPast(uint32_t lastRow) {
    // Under the read lock, which no writer holds meanwhile (and other readers
    // share): the file read whole in a few large calls, or through its
    // mapping, and every leaf walked in memory. Page by page, each read a
    // round trip to a file server, the walk of a large table takes seconds.
    LockGuard g(*this, false);
    std::vector<CdxEntry> out;
    withWholeFile([&] {
        for (size_t i = 0; i < tags.size(); ++i) {
            const size_t kl = tags[i].info.keyLength;
            walkLeaves(tags[i], [&](const Node& n) {
                for (size_t k = 0; k < n.size(); ++k)
                    if (n.recs[k] > lastRow)
                        out.push_back({i,
                                       std::string(reinterpret_cast<const char*>(n.keys.data() + k * kl), kl),
                                       n.recs[k]});
            });
        }
    });
    return out;
}

const Tag* Cdx::Impl::tagByHeader(uint32_t header) const {
    for (const Tag& t : tags)
        if (t.info.headerOffset == header) return &t;
    return nullptr;
}

void Cdx::Impl::walkInStretches(uint32_t header, const std::function<void(const Node&, size_t from)>& visit) {
    std::string last;
    uint32_t lastRecno = 0;
    bool started = false;
    for (;;) {
        LockGuard g(*this, false);
        const Tag* t = tagByHeader(header);
        if (!t) failMisuse("index " + indexPath() + ": a tag went while its rows were checked");
        const size_t kl = t->info.keyLength;
        NodePtr n;
        size_t from = 0;
        if (!started) {
            n = edgeLeaf(*t, false);
        } else {
            const auto* k = reinterpret_cast<const uint8_t*>(last.data());
            const Pos p = lowerBound(*t, [&](const uint8_t* e, uint32_t r) {
                return cdx::compareEntry(e, r, k, lastRecno, kl) > 0;
            });
            if (!p.valid()) return;
            n = node(*t, p.leaf);
            from = static_cast<size_t>(p.slot);
        }
        uint64_t guard = fileEnd() / kPage + 1;
        for (size_t leaves = 1;; ++leaves) {
            if (n->size() > from) {
                visit(*n, from);
                last.assign(reinterpret_cast<const char*>(n->keys.data() + (n->size() - 1) * kl), kl);
                lastRecno = n->recs.back();
                started = true;
            }
            from = 0;
            if (n->right == kNone) return;
            // The next stretch starts after the last entry seen, under a lock of its own.
            if (started && leaves >= kLeavesPerLock) break;
            if (guard-- == 0)
                corrupt("corrupt index " + indexPath() + ": loop in the leaf chain of tag " + t->info.name);
            n = node(*t, n->right);
            if (!n->leaf()) corrupt("corrupt index " + indexPath() + ": leaf sibling is not a leaf");
        }
    }
}

// Step 1: the keys every row gives, read without a lock of the index.
void Cdx::Impl::tallyRowKeys(RowScan& scan) {
    {
        LockGuard g(*this, false);
        learnKeyTypes();
        scan.tags.clear();
        for (const Tag& t : tags)
            scan.tags.push_back(t.info);
    }
    scan.count = rowSource()->rowCount();
    rowMomentHookPoint(RowMoment::RowsCounted, scan.count);
    scan.rows.assign(size_t{scan.count} + 1, {});
    scan.uniqueSlot.assign(scan.tags.size(), -1);
    for (size_t i = 0; i < scan.tags.size(); ++i)
        if (scan.tags[i].unique) {
            scan.uniqueSlot[i] = static_cast<int>(scan.uniqueWant.size());
            scan.uniqueWant.emplace_back(size_t{scan.count} + 1, 0);
            scan.uniqueSeen.emplace_back(size_t{scan.count} + 1, 0);
        }
    std::string block, row;
    for (uint32_t first = 1; first <= scan.count;) {
        const uint32_t want = std::min(kRowsPerRead, scan.count - first + 1);
        const uint32_t got = rowSource()->readRows(first, want, block);
        if (got == 0) {
            // The table ends before the rows counted: an append taken back
            // meanwhile (its row leaves the file). The rows gone have no keys
            // to check; an entry left of one is found as a stray below.
            if (first > rowSource()->rowCount()) {
                scan.count = first - 1;
                break;
            }
            rowUnreadable(first);
        }
        const size_t length = block.size() / got;
        for (uint32_t k = 0; k < got; ++k) {
            const uint32_t recno = first + k;
            row.assign(block, k * length, length);
            RowScan::Tally& tally = scan.rows[recno];
            tally.deleted = !row.empty() && row[0] == '*';
            for (size_t i = 0; i < scan.tags.size(); ++i) {
                const std::optional<std::string> key = keyOfRow(scan.tags[i], row, recno);
                const uint64_t value =
                    key ? entryValue(i, reinterpret_cast<const uint8_t*>(key->data()), key->size()) : 0;
                if (scan.uniqueSlot[i] >= 0) {
                    scan.uniqueWant[static_cast<size_t>(scan.uniqueSlot[i])][recno] = value;
                } else if (key) {
                    tally.sum += value;
                    tally.count += 1;
                }
            }
        }
        first += got;
    }
}

// Step 2: every entry of every tag, each tag walked once.
void Cdx::Impl::tallyEntries(RowScan& scan) {
    uint32_t rowsNow = scan.count;
    for (size_t i = 0; i < scan.tags.size(); ++i) {
        const size_t kl = scan.tags[i].keyLength;
        const int slot = scan.uniqueSlot[i];
        walkInStretches(scan.tags[i].headerOffset, [&](const Node& leaf, size_t from) {
            for (size_t j = from; j < leaf.size(); ++j) {
                const uint32_t r = leaf.recs[j];
                if (r == 0 || r > scan.count) {
                    // A row appended since the check began is a writer's of
                    // now, keyed with it; an entry of no row at all is wrong.
                    if (r > rowsNow) rowsNow = rowSource()->rowCount();
                    if (r == 0 || r > rowsNow) scan.strays.push_back(r);
                    continue;
                }
                const uint64_t value = entryValue(i, leaf.keys.data() + j * kl, kl);
                RowScan::Tally& tally = scan.rows[r];
                tally.hasEntry = true;
                if (slot < 0) {
                    tally.sum -= value;
                    tally.count -= 1;
                    continue;
                }
                uint8_t& seen = scan.uniqueSeen[static_cast<size_t>(slot)][r];
                if (seen || scan.uniqueWant[static_cast<size_t>(slot)][r] != value) tally.wrong = true;
                seen = 1;
            }
        });
    }
}

// Step 3: the rows whose entries do not add up to their keys. A deleted row
// with no entry in any tag is sound: an append refused (its index lock not to
// be had) that could not be taken back leaves one, and it harms no search;
// its keys go in when it is recalled, or at the next re-index or pack.
std::vector<uint32_t> Cdx::Impl::rowsOutOfTally(const RowScan& scan) {
    std::vector<uint32_t> out;
    for (uint32_t r = 1; r <= scan.count; ++r) {
        const RowScan::Tally& t = scan.rows[r];
        const bool wrong = t.wrong || t.sum != 0 || t.count != 0;
        if (wrong && !(t.deleted && !t.hasEntry)) out.push_back(r);
    }
    out.insert(out.end(), scan.strays.begin(), scan.strays.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Whether a row's entries are what its bytes (none: no such row) give.
bool Cdx::Impl::rowSound(const RowScan& scan, const WrongRow& w, const std::string* bytes) {
    size_t entries = 0;
    for (const auto& keys : w.have)
        entries += keys.size();
    if (bytes && !bytes->empty() && (*bytes)[0] == '*' && entries == 0) return true;
    for (size_t i = 0; i < scan.tags.size(); ++i) {
        const auto& have = w.have[i];
        const std::optional<std::string> want =
            bytes ? keyOfRow(scan.tags[i], *bytes, w.recno) : std::nullopt;
        const bool missingAllowed = scan.tags[i].unique && have.empty();
        if (!want ? !have.empty() : !missingAllowed && (have.size() != 1 || have.front() != *want))
            return false;
    }
    return true;
}

// Step 4: the entries of the rows found wrong (one more walk of each tag).
// A row a writer changed meanwhile may have other entries by now: these are
// what the fresh look below starts from, not a finding.
std::vector<Cdx::Impl::WrongRow> Cdx::Impl::gatherEntries(const RowScan& scan,
                                                          const std::vector<uint32_t>& recnos) {
    std::unordered_map<uint32_t, size_t> at;
    std::vector<WrongRow> rows(recnos.size());
    for (size_t k = 0; k < recnos.size(); ++k) {
        rows[k].recno = recnos[k];
        rows[k].have.assign(scan.tags.size(), {});
        at[recnos[k]] = k;
    }
    for (size_t i = 0; i < scan.tags.size(); ++i) {
        const size_t kl = scan.tags[i].keyLength;
        walkInStretches(scan.tags[i].headerOffset, [&](const Node& leaf, size_t from) {
            for (size_t j = from; j < leaf.size(); ++j)
                if (auto it = at.find(leaf.recs[j]); it != at.end())
                    rows[it->second].have[i].emplace_back(
                        reinterpret_cast<const char*>(leaf.keys.data() + j * kl), kl);
        });
    }
    return rows;
}

size_t Cdx::Impl::entriesOf(const Tag& t, const std::string& key, uint32_t recno) {
    const size_t kl = t.info.keyLength;
    if (key.size() != kl) return 0;
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    const Pos p = lowerBound(
        t, [&](const uint8_t* e, uint32_t r) { return cdx::compareEntry(e, r, k, recno, kl) >= 0; });
    if (!p.valid()) return 0;
    size_t count = 0;
    uint64_t guard = fileEnd() / kPage + 1;
    NodePtr n = node(t, p.leaf);
    for (size_t from = static_cast<size_t>(p.slot);; from = 0) {
        for (size_t j = from; j < n->size(); ++j) {
            if (n->recs[j] != recno || std::memcmp(n->keys.data() + j * kl, k, kl) != 0) return count;
            ++count;
        }
        if (n->right == kNone) return count;
        if (guard-- == 0)
            corrupt("corrupt index " + indexPath() + ": loop in the leaf chain of tag " + t.info.name);
        n = node(t, n->right);
        if (!n->leaf()) corrupt("corrupt index " + indexPath() + ": leaf sibling is not a leaf");
    }
}

// Step 5: a row looked at afresh, in one moment: under the index read lock,
// its bytes read now, and each tag searched for the key they give and for
// the entries the row was found with. A writer that changed the row since
// the tags were walked has left it sound, or is writing it now (its row
// written, its keys on their way): the look under the row's lock tells.
bool Cdx::Impl::soundNow(const RowScan& scan, const WrongRow& w) {
    LockGuard g(*this, false);
    std::string bytes;
    const bool exists = readNamedRow(w.recno, bytes);
    WrongRow now;
    now.recno = w.recno;
    now.have.assign(scan.tags.size(), {});
    for (size_t i = 0; i < scan.tags.size(); ++i) {
        const Tag* t = tagByHeader(scan.tags[i].headerOffset);
        if (!t) corrupt("index " + indexPath() + ": a tag went while its rows were checked");
        std::vector<std::string> keys = w.have[i];
        if (exists)
            if (std::optional<std::string> want = keyOfRow(scan.tags[i], bytes, w.recno))
                keys.push_back(*want);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const std::string& key : keys)
            for (size_t n = entriesOf(*t, key, w.recno); n > 0; --n)
                now.have[i].push_back(key);
    }
    return rowSound(scan, now, exists ? &bytes : nullptr);
}

std::vector<Cdx::Impl::WrongRow> Cdx::Impl::stillWrong(const RowScan& scan, std::vector<WrongRow>& rows) {
    std::vector<WrongRow> wrong;
    // Many rows under one read lock: each lock after a write reads the
    // directory afresh, and the pages the looks share are read once.
    for (size_t at = 0; at < rows.size();) {
        LockGuard g(*this, false);
        for (const size_t end = std::min(rows.size(), at + kRowsPerLook); at < end; ++at)
            if (!soundNow(scan, rows[at])) wrong.push_back(std::move(rows[at]));
    }
    return wrong;
}

bool Cdx::Impl::readNamedRow(uint32_t recno, std::string& bytes) {
    // An append names its row before it writes it: a row past the table's end
    // on the read's look at its size may be there on the next look, landing
    // now. Such a row is read again; only one that the table holds on both
    // looks and that cannot be read is unreadable.
    for (int look = 0;; ++look) {
        if (rowSource()->readRow(recno, bytes)) return true;
        rowMomentHookPoint(RowMoment::PastTheEnd, recno);
        if (recno < 1 || recno > rowSource()->rowCount()) return false; // no such row (any more): no keys
        if (look > 0) rowUnreadable(recno);
    }
}

void Cdx::Impl::rowUnreadable(uint32_t recno) const {
    throw cdx::RowUnreadable("cannot read row " + std::to_string(recno) + " of the table of index " +
                             indexPath());
}

// Step 5: one wrong row keyed again, the way an update keys it: under the
// index write lock, from what the row holds then, in a change of its own
// (journalled where it reshapes a tree, and naming the row). The entries it
// was found with go unless they are what the row gives, and the key it gives
// goes in; both do nothing where a writer has put the row right meanwhile.
void Cdx::Impl::keyAgain(const RowScan& scan, const WrongRow& w) {
    LockGuard g(*this, true);
    try {
        std::string bytes;
        const bool exists = readNamedRow(w.recno, bytes);
        for (size_t i = 0; i < scan.tags.size(); ++i) {
            const Tag* found = tagByHeader(scan.tags[i].headerOffset);
            if (!found) continue;
            Tag& t = tags[static_cast<size_t>(found - tags.data())];
            const std::optional<std::string> want = exists ? keyOfRow(t.info, bytes, w.recno) : std::nullopt;
            for (const std::string& key : w.have[i])
                if (!want || key != *want)
                    removeKey(t, reinterpret_cast<const uint8_t*>(key.data()), w.recno);
            if (want) insertKey(t, reinterpret_cast<const uint8_t*>(want->data()), w.recno);
        }
        if (exists) noteRow(w.recno, bytes);
    } catch (...) {
        discardPending();
        throw;
    }
}

namespace {
// A row lock taken by lockRowWaiting, let go however the scope ends.
struct RowUnlock {
    IndexRows& rows;
    uint32_t recno;
    ~RowUnlock() { rows.unlockRow(recno); }
};

std::string heldWrong(uint32_t recno) {
    return "row " + std::to_string(recno) +
           " has keys that it does not give, and another program holds its lock";
}
} // namespace

// A row's lock, waited for a while: most locks end within moments (a write
// in progress, whose keys follow its row); one held on is a row in hand.
bool Cdx::Impl::lockRowWaiting(uint32_t recno) {
    bool locked = rowSource()->lockRow(recno);
    for (int wait = 0; !locked && wait < kRowLockWaits; ++wait) {
        rowMomentHookPoint(RowMoment::LockBusy, recno);
        std::this_thread::sleep_for(kRowLockPause);
        locked = rowSource()->lockRow(recno);
    }
    return locked;
}

Cdx::Impl::RowsChecked Cdx::Impl::checkRows(bool keyAgainWrong) {
    RowsChecked out;
    std::vector<WrongRow> wrong;
    RowScan scan;
    const size_t most = keyAgainWrong ? kMostRowsKeyedAgain : 0;
    const std::string tooMany =
        "more than " + std::to_string(kMostRowsKeyedAgain) + " rows have keys that their rows do not give";
    try {
        tallyRowKeys(scan);
        rowCheckHookPoint();
        tallyEntries(scan);
        const std::vector<uint32_t> found = rowsOutOfTally(scan);
        // What writers changed while the tags were walked is found here too,
        // and more of it the slower the check runs: so nothing found counts
        // until it is still wrong on a look that no writer can be in the
        // middle of. The rows are looked at afresh a group at a time (their
        // entries gathered in one walk of each tag); each still wrong is
        // looked at once more under its row's lock.
        for (size_t at = 0; at < found.size(); at += kMostRowsLookedAt) {
            const std::vector<uint32_t> group(
                found.begin() + static_cast<long>(at),
                found.begin() + static_cast<long>(std::min(found.size(), at + kMostRowsLookedAt)));
            std::vector<WrongRow> rows = gatherEntries(scan, group);
            rowLookHookPoint();
            for (WrongRow& w : stillWrong(scan, rows)) {
                if (!lockRowWaiting(w.recno)) {
                    out.problems.push_back(heldWrong(w.recno));
                    return out;
                }
                const RowUnlock unlock{*rowSource(), w.recno};
                if (soundNow(scan, w)) continue;
                wrong.push_back(std::move(w));
                if (wrong.size() > most) {
                    out.problems.push_back(keyAgainWrong ? tooMany
                                                         : "row " + std::to_string(wrong.front().recno) +
                                                               " has keys that it does not give");
                    return out;
                }
            }
        }
    } catch (const cdx::RowUnreadable& e) {
        out.unsettled = e.what();
        return out;
    } catch (const std::exception& e) {
        out.problems.push_back(e.what());
        return out;
    }
    // Each row still wrong keyed again under its lock, from what it holds then.
    for (const WrongRow& w : wrong) {
        if (!lockRowWaiting(w.recno)) {
            out.problems.push_back(heldWrong(w.recno));
            return out;
        }
        const RowUnlock unlock{*rowSource(), w.recno};
        try {
            keyAgain(scan, w);
        } catch (const cdx::RowUnreadable& e) {
            out.unsettled = e.what();
            return out;
        } catch (const CdxReindexRequired& e) {
            out.problems.push_back(e.what());
            return out;
        } catch (const CdxError& e) {
            // Its keys could not be written (a full disk): the check is made again later.
            out.unsettled = e.what();
            return out;
        } catch (const std::exception& e) {
            out.problems.push_back(e.what());
            return out;
        }
        ++out.keyedAgain;
    }
    return out;
}

} // namespace tp::table
