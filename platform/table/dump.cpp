#include "platform/table/dump.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/table.h"

namespace tp::table {

bool isPasswordField(std::string_view name) {
    const std::string n = upper(std::string(name));
    return n == "PASSWORD" || n == "SMTP_PW";
}

bool readsPasswordField(std::string_view expr) {
    // Every name in the text counts, also one inside a string literal: a tag is
    // rather masked once too often than shown once.
    size_t i = 0;
    while (i < expr.size()) {
        const auto c = static_cast<unsigned char>(expr[i]);
        if (std::isalpha(c) || c == '_') {
            size_t j = i;
            while (j < expr.size() && (std::isalnum(static_cast<unsigned char>(expr[j])) || expr[j] == '_'))
                ++j;
            if (isPasswordField(expr.substr(i, j - i))) return true;
            i = j;
        } else {
            ++i;
        }
    }
    return false;
}

std::string escapeBytes(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

void dumpOpenTable(Table& t, std::ostream& out, const DumpOptions& options) {
    const HeaderInfo& h = t.header();
    char buf[256];
    out << "TABLE " << baseFileName(t.path()) << '\n';
    std::snprintf(buf, sizeof buf,
                  "HEADER version=0x%02X lastupdate=%d/%d/%d (bytes 1-3: year byte, month, day) records=%u "
                  "headerlen=%u recordlen=%u flags28=0x%02X langid29=0x%02X",
                  h.version, h.year, h.month, h.day, h.storedCount, h.headerLength, h.recordLength, h.flags,
                  h.langId);
    out << buf << '\n';
    for (int i = 1; i <= t.fieldCount(); ++i) {
        const TableField* f = t.fieldInfo(i);
        std::snprintf(buf, sizeof buf, "FIELD %-10s %c %3d %2d offset=%d stored_offset=%u flags=0x%02X",
                      f->name.c_str(), f->type, f->width, f->decimals, f->offset, f->storedOffset, f->flags);
        out << buf << '\n';
    }
    Cdx* cdx = t.index();
    if (cdx) out << indexDumpLine(*cdx) << '\n';
    const long count = t.lastRec();
    out << "RECORDS " << count << '\n';
    std::vector<bool> hiddenField(static_cast<size_t>(t.fieldCount()) + 1, false);
    if (!options.showPasswords)
        for (int i = 1; i <= t.fieldCount(); ++i)
            hiddenField[static_cast<size_t>(i)] = isPasswordField(t.fieldInfo(i)->name);
    std::string line;
    for (long r = 1; r <= count; ++r) {
        t.goTo(r);
        if (t.recNo() != r) break;
        std::snprintf(buf, sizeof buf, "REC %6ld %c|", r, t.deleted() ? '*' : ' ');
        line = buf;
        for (int i = 1; i <= t.fieldCount(); ++i) {
            if (hiddenField[static_cast<size_t>(i)])
                line += std::string(static_cast<size_t>(t.fieldInfo(i)->width), '*');
            else
                line += escapeBytes(t.fieldBytes(i));
            line += '|';
        }
        out << line << '\n';
    }
    if (cdx) {
        dumpTags(
            *cdx, out,
            [&](uint32_t recno) {
                t.goTo(static_cast<long>(recno));
                return t.recNo() == static_cast<long>(recno) && t.deleted();
            },
            [&](size_t tag, uint32_t recno) { return t.expectedKey(static_cast<int>(tag) + 1, recno); },
            [&](size_t tag) { return !options.showPasswords && readsPasswordField(cdx->tag(tag).keyExpr); });
    }
}

namespace {

// What no DBF program writes: widths and decimals outside what each type holds.
std::string oddField(const TableField& f, uint8_t version) {
    const int w = f.width, d = f.decimals;
    switch (f.type) {
    case 'C':
        return {};
    case 'N':
    case 'F':
        if (w > 20) return "width " + std::to_string(w);
        if (d > 15 || (d > 0 && d > w - 2))
            return std::to_string(d) + " decimals in width " + std::to_string(w);
        return {};
    case 'D':
        return w != 8 || d != 0 ? "width " + std::to_string(w) + "," + std::to_string(d) : std::string();
    case 'L':
        return w != 1 || d != 0 ? "width " + std::to_string(w) + "," + std::to_string(d) : std::string();
    case 'M': {
        const bool vfp = version >= 0x30 && version <= 0x32;
        return (w != 10 && !(vfp && w == 4)) || d != 0
                   ? "width " + std::to_string(w) + "," + std::to_string(d)
                   : std::string();
    }
    default:
        return {};
    }
}

// The header's count of rows and the whole rows the file holds. A writer
// appends the row, then counts it in the header: read again while the two
// disagree, for a moment at most.
std::pair<long, long> storedAndWholeRows(Table& t) {
    long stored = t.headerRecordCount();
    long rows = t.lastRec();
    for (int attempt = 1; stored >= 0 && stored != rows && attempt <= 5; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * attempt));
        stored = t.headerRecordCount();
        rows = t.lastRec();
    }
    return {stored, rows};
}

// The table's own facts: its header against the file, its field descriptors.
void checkTableFile(Table& t, std::vector<std::string>& problems) {
    const HeaderInfo& h = t.header();
    // A count that lags the file is an append killed before its count
    // (tableEndNote says it): every reader counts the rows from the size.
    if (const auto [stored, rows] = storedAndWholeRows(t); stored > rows)
        problems.push_back("header: record count " + std::to_string(stored) + ", the file holds " +
                           std::to_string(rows) + " rows");
    for (int i = 1; i <= t.fieldCount(); ++i) {
        const TableField* f = t.fieldInfo(i);
        const std::string odd = oddField(*f, h.version);
        if (!odd.empty()) problems.push_back("field " + f->name + ": type " + f->type + " with " + odd);
    }
    if ((h.flags & 0x01) && !t.index())
        problems.push_back("header: the table has a structural index, but there is no index file");
    if (!t.reindexNeeded().empty()) problems.push_back("index: " + t.reindexNeeded());
}

// How the problems of one tag are worded: its name first, its keys masked
// where its expression reads a password.
struct TagWords {
    std::string where;
    KeyType type;
    bool hidden;
    explicit TagWords(const TagInfo& tag)
        : where("tag " + tag.name + ": "), type(tag.type), hidden(readsPasswordField(tag.keyExpr)) {}
    std::string key(std::string_view k) const { return hidden ? maskedKey(type, k) : formatKey(type, k); }
    std::string twice(long r) const {
        return where + "row " + std::to_string(r) + " has more than one entry";
    }
    std::string outOfCondition(long r) const {
        return where + "row " + std::to_string(r) + " has an entry but its condition is false";
    }
    std::string otherKey(long r, std::string_view has, std::string_view gives) const {
        return where + "row " + std::to_string(r) + " has key " + key(has) + ", its row gives " + key(gives);
    }
    std::string missing(long r, std::string_view gives) const {
        return where + "row " + std::to_string(r) + " is missing (key " + key(gives) + ")";
    }
};

// What the check of one tag found.
struct TagFindings {
    std::vector<std::string> problems;
    std::vector<long> rowOf;     // per problem, the row it is about (0: none)
    std::vector<bool> ofEntries; // per problem: the row's entries against its bytes (a writer
                                 // between its row and its keys shows such a problem for a while)
    std::set<long> reindex;      // rows whose entries a re-index of the row puts right
    std::set<long> missing;      // rows that should have an entry and have none
    std::set<long> held;         // of `reindex`, rows another program held locked at the last look
    std::map<long, std::set<std::string>> keysOf; // of `reindex`: the keys of its entries met, and
                                                  // the keys its row gave
    void add(long row, std::string text, bool entries = false) {
        problems.push_back(std::move(text));
        rowOf.push_back(row);
        ofEntries.push_back(entries);
    }
    // Drops what was found about the row's entries against its bytes.
    void clear(long row) {
        for (size_t k = problems.size(); k-- > 0;)
            if (rowOf[k] == row && ofEntries[k]) {
                problems.erase(problems.begin() + static_cast<long>(k));
                rowOf.erase(rowOf.begin() + static_cast<long>(k));
                ofEntries.erase(ofEntries.begin() + static_cast<long>(k));
            }
        reindex.erase(row);
        missing.erase(row);
    }
};

// One tag against the rows as they stand now.
TagFindings checkTag(Table& t, Cdx& cdx, size_t i) {
    TagFindings f;
    const long count = t.lastRec();
    const TagInfo tag = cdx.tag(i);
    const TagWords words(tag);
    const std::string& where = words.where;
    const size_t exprLength = t.orderExprLength(static_cast<int>(i) + 1);
    if (tag.type == KeyType::Character && exprLength != tag.keyLength)
        f.add(0, where + "key length " + std::to_string(tag.keyLength) + ", its expression gives " +
                     std::to_string(exprLength));
    try {
        for (const std::string& p : cdx.verifyTag(i))
            f.add(0, where + p);
        std::map<uint32_t, int> seen;
        std::string prevKey;
        uint32_t prevRec = 0;
        bool first = true;
        CdxCursor c(cdx, i);
        for (bool on = c.first(); on; on = c.next()) {
            const std::string key(c.key());
            const uint32_t r = c.recno();
            const long row = static_cast<long>(r);
            if (!first) {
                int cmp = std::memcmp(prevKey.data(), key.data(), std::min(prevKey.size(), key.size()));
                // A UNIQUE tag holds each key once.
                if (cmp == 0 && tag.unique)
                    f.add(row, where + "key " + words.key(key) + " has more than one entry (rows " +
                                   std::to_string(prevRec) + " and " + std::to_string(r) + ")");
                if (cmp == 0) cmp = prevRec < r ? -1 : (prevRec > r ? 1 : 0);
                if (tag.descending ? cmp <= 0 : cmp >= 0)
                    f.add(row, where + "entry of row " + std::to_string(r) + " is out of order");
            }
            first = false;
            prevKey = key;
            prevRec = r;
            if (++seen[r] == 2) {
                f.reindex.insert(row);
                f.add(row, words.twice(row), true);
            }
            if (r < 1 || r > static_cast<uint32_t>(count)) {
                f.add(row, where + "entry for row " + std::to_string(r) + ", which does not exist");
                continue;
            }
            auto want = t.expectedKey(static_cast<int>(i) + 1, row);
            if (!want || *want != key) f.reindex.insert(row);
            if (!want)
                f.add(row, words.outOfCondition(row), true);
            else if (*want != key)
                f.add(row, words.otherKey(row, key, *want), true);
            // What a later look at the row seeks again: every entry of it met
            // once it is found wrong, and the key its row gave then.
            if (f.reindex.count(row)) {
                std::set<std::string>& keys = f.keysOf[row];
                keys.insert(key);
                if (want) keys.insert(*want);
            }
        }
        // A UNIQUE tag need not hold every row: when the row holding a key
        // moves to another key, the other rows of the old key stay without
        // an entry (every DBFCDX writer keeps it so) until a re-index.
        if (tag.unique) return f;
        for (long r = 1; r <= count; ++r) {
            if (seen.count(static_cast<uint32_t>(r))) continue;
            auto want = t.expectedKey(static_cast<int>(i) + 1, r);
            if (!want) continue;
            f.reindex.insert(r);
            f.keysOf[r].insert(*want);
            f.missing.insert(r);
            f.add(r, words.missing(r, *want), true);
        }
    } catch (const std::exception& e) {
        f.add(0, where + e.what());
    }
    return f;
}

// How often a row that another program holds locked, and whose entries do not
// give what its bytes hold, is looked at again while the check waits for it
// (checkOpenTable's wait): that program writes a row before its keys, both
// under the row's lock, so until it lets go the row may be a change in flight.
constexpr auto kHeldRowPause = std::chrono::milliseconds(2);

// How many entries of row `recno` with key `key` tag `i` holds.
size_t entriesOf(Cdx& cdx, size_t i, const std::string& key, long recno) {
    CdxCursor c(cdx, i);
    size_t n = 0;
    for (bool on = c.seekEntry(key, static_cast<uint32_t>(recno));
         on && c.key() == key && c.recno() == static_cast<uint32_t>(recno); on = c.next())
        ++n;
    return n;
}

// Row `recno` of tag `i` looked at afresh, alone: its entries under the keys
// it was found with and the key its row gives now, worded as checkTag words
// them. A writer that changed the row meanwhile took out the entry of the key
// it had, so these are all the entries the row can have.
// `seen`, when given, gets what the look found of the row's entries (each key
// and how many entries it has), so that a row that changes can be told from one
// that stands still.
void lookAgain(Table& t, Cdx& cdx, size_t i, long recno, TagFindings& f, std::string* seen = nullptr) {
    f.clear(recno);
    const TagInfo tag = cdx.tag(i);
    const TagWords words(tag);
    const auto want = t.expectedKey(static_cast<int>(i) + 1, recno);
    std::set<std::string>& keys = f.keysOf[recno];
    if (want) keys.insert(*want);
    const size_t before = f.problems.size();
    size_t entries = 0;
    for (const std::string& key : keys) {
        const size_t n = entriesOf(cdx, i, key, recno);
        if (seen) *seen += key + '=' + std::to_string(n) + ';';
        entries += n;
        if (n > 0 && !(want && key == *want))
            f.add(recno, want ? words.otherKey(recno, key, *want) : words.outOfCondition(recno), true);
    }
    if (entries > 1) f.add(recno, words.twice(recno), true);
    // As the walk words it: missing only when the row has no entry at all.
    if (want && entries == 0 && !tag.unique) {
        f.missing.insert(recno);
        f.add(recno, words.missing(recno, *want), true);
    }
    if (f.problems.size() > before) f.reindex.insert(recno);
}

// The index's read lock, taken and let go again; let go however the scope ends.
struct ReadLocked {
    Cdx& cdx;
    bool on = false;
    void take() {
        cdx.lockRead();
        on = true;
    }
    void drop() {
        if (on) cdx.unlockRead();
        on = false;
    }
    ~ReadLocked() { drop(); }
};

// The row's bytes as the table holds them now, its deletion flag first.
std::string rowBytesNow(Table& t, long recno) {
    if (!t.goTo(recno) || t.recNo() != recno) return {};
    std::string bytes(1, t.deleted() ? '*' : ' ');
    for (int i = 1; i <= t.fieldCount(); ++i)
        bytes += t.fieldBytes(i);
    return bytes;
}

// A row can be ahead of its keys with no write lock of the index held: another
// program writes a row, then its keys, and an append writes its blank row
// first; each holds the row's lock from before its row until after its keys,
// which follow within moments. So every row found wrong (`held`) is looked at
// again, those of every tag together, alone, with its lock asked for before
// and after the look: free at both (no writer between its row and its keys
// while the look ran under the read lock) and still wrong, it is damage; sound,
// no finding. One held is looked at until its entries agree with it or it is
// free, for `wait` at most. Held all that while with its bytes and entries
// standing still, it is no writer on its way (a record open in another
// program's edit screen, or the whole table locked, over a row wrong since
// before): damage too. One still changing stays in `held` (a note: it could
// not be checked).
void waitForHeldRows(Table& t, Cdx& cdx, std::vector<TagFindings>& found, std::chrono::milliseconds wait) {
    auto anyHeld = [&] {
        return std::any_of(found.begin(), found.end(), [](const TagFindings& f) { return !f.held.empty(); });
    };
    // Per row held at a look: what the first look found of it, how many looks found it held,
    // and whether one found it otherwise than the first.
    struct Seen {
        std::string first;
        int looks = 0;
        bool changed = false;
    };
    std::map<long, Seen> seen;
    const auto until = std::chrono::steady_clock::now() + wait;
    ReadLocked lock{cdx};
    try {
        for (bool first = true; anyHeld() && (first || std::chrono::steady_clock::now() < until);
             first = false) {
            if (!first) std::this_thread::sleep_for(kHeldRowPause);
            lock.take();
            std::set<long> rows;
            for (const TagFindings& f : found)
                rows.insert(f.held.begin(), f.held.end());
            for (const long r : rows) {
                const bool heldBefore = t.lockedByAnother(r);
                std::string look = rowBytesNow(t, r) + '|';
                for (size_t i = 0; i < found.size(); ++i)
                    if (found[i].held.count(r)) lookAgain(t, cdx, i, r, found[i], &look);
                const bool held = heldBefore || t.lockedByAnother(r);
                bool inFlight = false;
                for (TagFindings& f : found) {
                    if (!f.held.count(r)) continue;
                    if (held && f.reindex.count(r))
                        inFlight = true;
                    else
                        f.held.erase(r);
                }
                if (!inFlight) continue;
                auto [at, fresh] = seen.try_emplace(r, Seen{look});
                at->second.changed = at->second.changed || (!fresh && at->second.first != look);
                ++at->second.looks;
            }
            lock.drop();
        }
        // Held all the while and never changing: no write on its way.
        for (TagFindings& f : found)
            for (auto it = f.held.begin(); it != f.held.end();) {
                const auto at = seen.find(*it);
                const bool stood = at != seen.end() && at->second.looks > 1 && !at->second.changed;
                it = stood ? f.held.erase(it) : std::next(it);
            }
    } catch (const std::exception& e) {
        // What was found of the rows stands, as problems.
        for (size_t i = 0; i < found.size(); ++i)
            if (!found[i].held.empty()) {
                found[i].held.clear();
                found[i].add(0, "tag " + cdx.tag(i).name + ": " + e.what());
            }
    }
}

// A deleted row with no entry in any tag is sound: an append refused (its
// index lock not to be had) that could not be taken back leaves one, and it
// harms no search; its keys go in when it is recalled, or at the next re-index
// or pack. Found missing in a tag, it is cleared from what every tag found
// where no tag holds an entry for it.
void clearKeylessDeletedRows(Table& t, Cdx& cdx, std::vector<TagFindings>& found) {
    std::set<long> rows;
    for (const TagFindings& f : found)
        rows.insert(f.missing.begin(), f.missing.end());
    for (const long r : rows) {
        if (!t.goTo(r) || !t.deleted()) continue;
        bool entryAnywhere = false;
        for (size_t i = 0; i < found.size() && !entryAnywhere; ++i) {
            const TagFindings& f = found[i];
            if (f.missing.count(r)) continue;
            // Anything found of it but a missing entry means an entry is there.
            entryAnywhere = std::find(f.rowOf.begin(), f.rowOf.end(), r) != f.rowOf.end();
            const auto want = t.expectedKey(static_cast<int>(i) + 1, r);
            if (!entryAnywhere && want && cdx.tag(i).unique) {
                CdxCursor c(cdx, i);
                entryAnywhere = c.seekEntry(*want, static_cast<uint32_t>(r));
            } else if (!entryAnywhere && want) {
                entryAnywhere = true; // not missing, and its key there: it has its entry
            }
        }
        if (entryAnywhere) continue;
        for (TagFindings& f : found)
            f.clear(r);
    }
}

} // namespace

size_t checkOpenTable(Table& t, std::vector<std::string>& problems, std::set<long>* reindex,
                      std::vector<std::string>* notes, long heldRowWaitMs) {
    const size_t before = problems.size();
    checkTableFile(t, problems);
    Cdx* cdx = t.index();
    if (!cdx) return problems.size() - before;
    try {
        for (const std::string& p : cdx->verifyFile())
            problems.push_back(p.rfind("tag ", 0) == 0 ? p : "index: " + p);
    } catch (const std::exception& e) {
        problems.push_back(std::string("index: ") + e.what());
    }
    std::vector<TagFindings> found;
    for (size_t i = 0; i < cdx->tagCount(); ++i) {
        // Other workstations write while the tag is read: what a walk without
        // the lock finds may be a change half seen. Under the index's read
        // lock no change of keys is under way (every writer changes keys
        // inside the index's write lock), so what the walk found is looked at
        // again under it. A row can still be ahead of its keys then: each row
        // found wrong is looked at once more, alone, with its lock asked for
        // before and after that look (waitForHeldRows).
        TagFindings f = checkTag(t, *cdx, i);
        if (!f.problems.empty()) {
            ReadLocked lock{*cdx};
            try {
                lock.take();
                f = checkTag(t, *cdx, i);
                f.held = f.reindex; // each looked at again, alone (waitForHeldRows)
            } catch (const std::exception& e) {
                f.add(0, "tag " + cdx->tag(i).name + ": " + e.what());
            }
        }
        found.push_back(std::move(f));
    }
    waitForHeldRows(t, *cdx, found, std::chrono::milliseconds(std::max(0L, heldRowWaitMs)));
    clearKeylessDeletedRows(t, *cdx, found);
    for (const TagFindings& f : found) {
        for (size_t k = 0; k < f.problems.size(); ++k) {
            if (!f.ofEntries[k] || !f.held.count(f.rowOf[k])) {
                problems.push_back(f.problems[k]);
            } else {
                // Not checked, not sound: a caller that keeps no notes counts it with the problems.
                (notes ? *notes : problems)
                    .push_back(f.problems[k] +
                               " (another program has held the row locked all the while and was still "
                               "changing it: the row could not be checked; check again once it is free)");
            }
        }
        if (reindex)
            for (long r : f.reindex)
                if (!f.held.count(r)) reindex->insert(r);
    }
    return problems.size() - before;
}

std::string tableEndNote(Table& t) {
    std::string note;
    if (const auto [stored, rows] = storedAndWholeRows(t); stored >= 0 && stored < rows)
        note = "the header counts " + std::to_string(stored) + " rows, the file holds " +
               std::to_string(rows) +
               " (an append ended before its count: every reader counts the rows from the file's size)";
    const long partial = t.partialRowBytes();
    if (partial == 0) return note;
    if (!note.empty()) note += "; ";
    return note + "the file ends " + std::to_string(partial) + (partial == 1 ? " byte" : " bytes") +
           " into row " + std::to_string(t.lastRec() + 1) +
           " (a row cut short: not a row; the next append writes over it)";
}

bool dumpTable(const std::string& name, std::ostream& out, std::string* error, const DumpOptions& options) {
    Table t;
    OpenOptions o;
    o.share = ShareMode::Shared;
    o.readOnly = true;
    if (!t.open(name, o)) {
        if (error) *error = t.errorText();
        return false;
    }
    try {
        dumpOpenTable(t, out, options);
    } catch (const std::exception& e) {
        // Index damage is found while the tags are walked: the dump ends there.
        out.flush();
        if (error) *error = e.what();
        return false;
    }
    return true;
}

} // namespace tp::table
