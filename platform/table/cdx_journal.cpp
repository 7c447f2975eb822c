#include "platform/table/cdx_journal.h"

#include <exception>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

#include "platform/runtime/paths.h"
#include "platform/table/cdx_internal.h"
#include "platform/table/cdx_store.h"

namespace tp::table::cdx {
namespace {

constexpr char kMagic[4] = {'T', 'P', 'J', 'N'};
constexpr size_t kHead = 40;
// The form before it named rows: its head has no count of rows. Its writer
// wrote the row before the journal, so a whole one is completed as before.
constexpr uint32_t kRowlessVersion = 2;
constexpr size_t kRowlessHead = 36;

void put64(std::vector<uint8_t>& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}

uint64_t le64(const uint8_t* p) {
    return le32(p) | (uint64_t{le32(p + 4)} << 32);
}

} // namespace

JournalBuilder::JournalBuilder(std::vector<uint8_t>& out, const JournalFacts& facts,
                               const std::vector<JournalRow>& rows, size_t pages)
    : out_(out) {
    out_.assign(kMagic, kMagic + 4);
    put32(out_, kJournalVersion);
    put32(out_, facts.counter);
    put32(out_, facts.freeDuring);
    put32(out_, facts.freeAfter);
    put64(out_, facts.fileSize);
    put32(out_, static_cast<uint32_t>(facts.trees.size()));
    put32(out_, static_cast<uint32_t>(rows.size()));
    put32(out_, static_cast<uint32_t>(pages));
    for (uint32_t t : facts.trees)
        put32(out_, t);
    for (const JournalRow& r : rows) {
        put32(out_, r.recno);
        put64(out_, r.keys.lo);
        put64(out_, r.keys.hi);
    }
}

void JournalBuilder::page(uint32_t off, const Digest& before, const uint8_t* after, size_t len) {
    put32(out_, off);
    put32(out_, static_cast<uint32_t>(len));
    put64(out_, before.lo);
    put64(out_, before.hi);
    out_.insert(out_.end(), after, after + len);
}

void JournalBuilder::finish() {
    put64(out_, fnv(out_.data(), out_.size()));
}

JournalForm readJournal(const std::vector<uint8_t>& bytes, JournalFacts& facts, std::vector<JournalRow>& rows,
                        std::vector<JournalPage>& pages, std::string& why) {
    pages.clear();
    rows.clear();
    facts = {};
    if (bytes.empty()) return JournalForm::Empty;
    if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == kJournalDone)
        return JournalForm::Done;
    if (bytes.size() < kRowlessHead + 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        why = "not a journal of this program";
        return JournalForm::Other;
    }
    const uint8_t* b = bytes.data();
    const uint32_t version = le32(b + 4);
    if (version != kJournalVersion && version != kRowlessVersion) {
        why = "a journal of another version (" + std::to_string(version) + ")";
        return JournalForm::Other;
    }
    const bool rowless = version == kRowlessVersion;
    const size_t headLength = rowless ? kRowlessHead : kHead;
    if (bytes.size() < headLength + 8) {
        why = "a journal cut short or damaged";
        return JournalForm::Other;
    }
    const size_t body = bytes.size() - 8;
    if (le64(b + body) != fnv(b, body)) {
        why = "a journal cut short or damaged";
        return JournalForm::Other;
    }
    facts.counter = le32(b + 8);
    facts.freeDuring = le32(b + 12);
    facts.freeAfter = le32(b + 16);
    facts.fileSize = le64(b + 20);
    facts.rowsNamed = !rowless;
    const size_t trees = le32(b + 28), rowCount = rowless ? 0 : le32(b + 32),
                 count = le32(b + headLength - 4);
    if (trees > kJournalMaxTrees || rowCount > kJournalMaxRows || count == 0 || count > kJournalMaxPages) {
        why = "a journal with " + std::to_string(trees) + " trees, " + std::to_string(rowCount) +
              " rows and " + std::to_string(count) + " pages";
        return JournalForm::Other;
    }
    size_t at = headLength;
    if (trees * 4 + rowCount * 20 > body - at) {
        why = "a journal shorter than its lists of trees and rows";
        return JournalForm::Other;
    }
    for (size_t i = 0; i < trees; ++i, at += 4)
        facts.trees.push_back(le32(b + at));
    for (size_t i = 0; i < rowCount; ++i, at += 20)
        rows.push_back({le32(b + at), Digest{le64(b + at + 4), le64(b + at + 12)}});
    for (size_t i = 0; i < count; ++i) {
        if (body - at < 24) {
            why = "a journal with fewer pages than its count";
            return JournalForm::Other;
        }
        JournalPage p;
        p.off = le32(b + at);
        p.len = le32(b + at + 4);
        p.before.lo = le64(b + at + 8);
        p.before.hi = le64(b + at + 16);
        at += 24;
        // Whole pages at page bounds, never the file head (the directory's
        // header and the free list's head, which only the head write changes).
        if ((p.len != kPage && p.len != 2 * kPage) || p.off % kPage != 0 || p.off < 2 * kPage ||
            uint64_t{p.off} + p.len > facts.fileSize) {
            why = "a journal page of " + std::to_string(p.len) + " bytes at " + std::to_string(p.off) +
                  " outside the index's pages";
            return JournalForm::Other;
        }
        if (body - at < p.len) {
            why = "a journal with fewer pages than its count";
            return JournalForm::Other;
        }
        p.after = b + at;
        at += p.len;
        pages.push_back(p);
    }
    if (at != body) {
        why = "a journal with more bytes than its pages";
        return JournalForm::Other;
    }
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const JournalPage& p : pages)
        spans.emplace_back(p.off, p.off + p.len);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) {
            why = "a journal that names one page twice";
            return JournalForm::Other;
        }
    return JournalForm::Whole;
}

} // namespace tp::table::cdx

// ---------------------------------------------------------------------------
// Settling a journal found beside the index.

namespace tp::table::cdx {
namespace {

std::string hex(uint64_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << v;
    return s.str();
}

// Whether the bytes can be a tree page (a node or a page on the free list).
bool pageShaped(const uint8_t* p) {
    const uint16_t attr = le16(p);
    const size_t count = le16(p + 2);
    if (attr <= kNodeAllBits) {
        if ((attr & kNodeLeaf) == 0)
            return count <= (kPage - 12) / 9; // the shortest interior entry is 9 bytes
        const size_t n = p[23];
        return n >= 1 && n <= 8 && 24 + count * n <= kPage;
    }
    for (size_t i = 4; i < kPage; ++i)
        if (p[i] != 0) return false;
    const uint32_t next = le32(p);
    return next == 0 || next == kNone || next % kPage == 0;
}

// Whether the bytes can be a tag header with keys of this length.
bool headerShaped(const uint8_t* h, size_t keyLength) {
    return le16(h + 12) == keyLength && h[15] == 0x01 && (h[14] & 0xE0) == 0x60 && le32(h) % kPage == 0 &&
           le32(h) >= 2 * kPage;
}

} // namespace

void PageStore::settleJournal() {
    const std::string jp = journalPath();
    const File::Kind kind = File::kindOf(jp);
    if (kind == File::Kind::None) return;
    std::vector<uint8_t> bytes;
    std::string why;
    bool readable = false;
    if (kind == File::Kind::Regular) {
        File j;
        if (j.openRegular(jp, OpenMode::ReadOnly)) {
            const int64_t size = j.size();
            if (size >= 0 && static_cast<uint64_t>(size) <= kJournalMaxBytes) {
                bytes.resize(static_cast<size_t>(size));
                readable = j.readAt(0, bytes.data(), bytes.size());
                if (!readable) why = "a journal that cannot be read: " + j.error();
            } else {
                why = "a journal of " + std::to_string(size) + " bytes";
            }
        } else {
            why = "the journal cannot be opened: " + j.error();
        }
    } else {
        why = kind == File::Kind::Folder ? "a folder has the journal's name"
                                         : "something that is not a file has the journal's name";
    }
    JournalFacts facts;
    std::vector<JournalRow> journalRows;
    std::vector<JournalPage> journalPages;
    const JournalForm form =
        readable ? readJournal(bytes, facts, journalRows, journalPages, why) : JournalForm::Other;
    if (form == JournalForm::Done) {
        File::removeAny(jp);
        return;
    }
    if (form == JournalForm::Empty) {
        // Ours are put in place whole, by a rename: an empty one is an older
        // build's (which wrote the row first) or none of ours, and only the
        // rows can tell whether one of them waits for its keys.
        if (!rows_) {
            File::removeFile(jp);
            return;
        }
        why = "an empty journal";
    }
    bool trust = false, fits = false, untouched = false, rowsWritten = true;
    if (form == JournalForm::Whole) {
        try {
            reloadAll();
            learnKeyTypes();
            trust = true;
            fits = journalFits(facts, journalPages, why, untouched);
            if (fits && !rowsAgree(journalRows, why)) {
                fits = false;
                rowsWritten = false;
            }
        } catch (const CdxError& e) {
            why = e.what();
        }
    }
    if (fits) {
        // A failure on the way leaves the journal: the pages hold what it
        // found or what it writes, and the next process completes it.
        for (const JournalPage& p : journalPages)
            if (!file_.writeAt(p.off, p.after, p.len))
                failIo("cannot complete the journal of index " + path_ + ": " + file_.error());
        uint8_t head[8];
        if (!file_.readAt(4, head, 8)) failIo("cannot read index " + path_);
        putLe32(head, facts.freeAfter);
        putBe32(head + 4, be32(head + 4) + 1); // others drop what they cached
        if (!file_.writeAt(4, head, 8) || !file_.sync())
            failIo("cannot complete the journal of index " + path_ + ": " + file_.error());
        // Part of it was in place before: another program that wrote in the
        // meantime met a tree half changed, and may have stopped with a row
        // written and its keys not. Which rows, nothing tells: every row is
        // checked (the claim goes beside the index before the journal goes).
        if (!untouched && rows_) checkRowsLater("a change left half done was completed");
        retireJournal();
        dropCache();
        return;
    }
    if (trust && !rowsWritten && untouched && facts.rowsNamed) {
        // Its writer ended before it wrote the row, so before any page of
        // the change went in place, and the index is the one it was written
        // against (its counter, free list and pages): nothing to put right in
        // the trees. A row it names may be an append's, written blank before
        // its keys' change began: the rows are checked as a note's are.
        const std::vector<uint32_t> headers = tagHeaders();
        for (const JournalRow& r : journalRows) {
            NoteRow row{r.recno, {}};
            for (uint32_t h : headers)
                row.entries.push_back({h, std::nullopt});
            afterJournal_.push_back(std::move(row));
        }
        retireJournal();
        dropCache();
        return;
    }
    // Another program wrote into the index since the journal was written (it
    // no longer fits), or what stands at the journal's name is none of ours:
    // which rows were written meanwhile is not known, so every row is checked.
    dropJournal(trust ? &facts.trees : nullptr, true, why);
}

bool PageStore::journalFits(const JournalFacts& facts, const std::vector<JournalPage>& journalPages,
                            std::string& why, bool& untouched) {
    untouched = true;
    const int64_t size = file_.size();
    if (size < 0 || static_cast<uint64_t>(size) != facts.fileSize) {
        why = "the index is not the file its journal was written for (" + std::to_string(size) +
              " bytes, the journal names " + std::to_string(facts.fileSize) + ")";
        return false;
    }
    const std::vector<uint32_t> headers = tagHeaders();
    auto headerAt = [&](uint32_t off) {
        return std::find(headers.begin(), headers.end(), off) != headers.end();
    };
    auto inHeader = [&](uint32_t off) { return headerAt(off) || (off >= kPage && headerAt(off - kPage)); };
    for (uint32_t t : facts.trees)
        if (t != 0 && !headerAt(t)) {
            why = "its journal names a tree the index does not have (" + hex(t) + ")";
            return false;
        }
    for (uint32_t free : {facts.freeDuring, facts.freeAfter})
        if (free != 0 && (free % kPage != 0 || free < 2 * kPage || uint64_t{free} + kPage > facts.fileSize ||
                          inHeader(free))) {
            why = "its journal names " + hex(free) + " as a free page";
            return false;
        }
    uint8_t head[8];
    if (!file_.readAt(4, head, 8)) {
        why = "the index's head cannot be read";
        return false;
    }
    // The counter moves with every change of every program: a journal of
    // another moment (kept from an earlier change, or copied from a copy of
    // the folder) names another one, even where its pages happen to match.
    if (be32(head + 4) != facts.counter) {
        why = "the index has changed since its journal was written (change " +
              std::to_string(be32(head + 4)) + ", the journal names " + std::to_string(facts.counter) + ")";
        return false;
    }
    const uint32_t free = le32(head);
    if (free != facts.freeDuring && free != facts.freeAfter) {
        why = "the index's free list has changed since its journal was written";
        return false;
    }
    std::array<uint8_t, 2 * kPage> now;
    for (const JournalPage& p : journalPages) {
        if (p.len == 2 * kPage) {
            // Tag headers are rewritten whole, and only as tag headers of the same keys.
            uint8_t current[2 * kPage];
            if (!headerAt(p.off) || !file_.readAt(p.off, current, sizeof current) ||
                !headerShaped(p.after, le16(current + 12))) {
                why = "its journal writes " + hex(p.off) + " as a tag header";
                return false;
            }
        } else if (inHeader(p.off) || !pageShaped(p.after)) {
            why = "its journal writes something that is no tree page at " + hex(p.off);
            return false;
        }
        if (!file_.readAt(p.off, now.data(), p.len)) {
            why = "the index cannot be read at " + hex(p.off);
            return false;
        }
        const bool asFound = digestOf(now.data(), p.len) == p.before;
        if (std::memcmp(now.data(), p.after, p.len) != 0 && !asFound) {
            why = "page " + hex(p.off) + " holds neither what its journal found there nor what it wrote";
            return false;
        }
        untouched = untouched && asFound;
    }
    return true;
}

bool PageStore::rowsAgree(const std::vector<JournalRow>& named, std::string& why) {
    if (!rows_) return true;
    std::string bytes;
    for (const JournalRow& r : named) {
        if (!rows_->readRow(r.recno, bytes) || !(rowKeys(r.recno, bytes) == r.keys)) {
            // Its writer ended before the row was written (or somebody has
            // written the row since): the change is not the row's.
            why = "row " + std::to_string(r.recno) + " does not hold what its journal's change was for";
            return false;
        }
    }
    return true;
}

void PageStore::dropJournal(const std::vector<uint32_t>* trees, bool checkRows, const std::string& why) {
    const std::vector<std::string> problems = checkTrees(trees);
    const std::string reason = "a change left half done could not be completed (" + why + ")";
    if (!problems.empty()) {
        nameAndTell(reason + "; " + problems.front(), true);
    } else if (checkRows && rows_) {
        checkRowsLater(reason);
    }
    retireJournal();
}

void PageStore::retireJournal() {
    const std::string jp = journalPath();
    if (File::removeAny(jp) || File::kindOf(jp) == File::Kind::None) return;
    // A folder that lets its files be written but takes no removal (an
    // account without the right to create there): the journal is overwritten
    // to say it is settled. Left as it was, every later opening would take it
    // for one that no longer fits, and check every row again. Anything else
    // at its name is left for the refusal that names it.
    File j;
    if (!j.openRegular(jp, OpenMode::ReadWrite)) return;
    // A cut that fails leaves the old bytes after the text: the next opening then reads no
    // journal of ours and checks every row, as it would have with the journal left as it was.
    if (j.writeAt(0, kJournalDone.data(), kJournalDone.size())) (void)j.truncate(kJournalDone.size());
}

void PageStore::checkRowsLater(const std::string& reason) {
    if (due_ && due_->keyAgain) return; // the check that waits covers it
    File claim;
    if (!makeClaim(claim))
        failIo("cannot check index " + path_ + " after " + reason + ": its claim " + claim.path() +
                   " cannot be made (" + claim.error() + ")",
               claim.errorNumber());
    const std::string text = "Checking the rows of " + fileNameOf(path_) + ": " + reason + "\n";
    // The words are for an administrator who finds the file; the claim is its name, made above.
    (void)claim.writeAt(0, text.data(), text.size());
    if (!due_) due_.emplace(DueCheck{});
    due_->keyAgain = true;
    due_->why = reason;
    due_->claim = std::move(claim);
}

} // namespace tp::table::cdx

// ---------------------------------------------------------------------------
// Writing a journal.

namespace tp::table::cdx {

void PageStore::buildJournal(uint32_t bumped) {
    orderPending();
    JournalFacts facts;
    facts.counter = bumped;
    facts.freeDuring = change_.restHead;
    facts.freeAfter = freeHead_;
    facts.fileSize = fileSize_;
    facts.trees = change_.trees;
    std::vector<JournalRow> named;
    if (rows_)
        for (const auto& [recno, bytes] : change_.rows)
            named.push_back({recno, rowKeys(recno, bytes)});
    if (named.size() > kJournalMaxRows)
        failMisuse("a change of index " + path_ + " for more rows than a journal names");
    JournalBuilder journal(journalBytes_, facts, named, pending_.size());
    std::array<uint8_t, kMaxPendingWrite> was;
    for (uint32_t i : pendingOrder_) {
        PendingWrite& w = pending_[i];
        if (!w.beforeKnown) {
            // Nothing of the change is in place yet: the file holds what it replaces.
            if (!file_.readAt(w.off, was.data(), w.len))
                failIo("cannot read index " + path_ + " for its journal: " + file_.error());
            w.before = digestOf(was.data(), w.len);
            w.beforeKnown = true;
        }
        journal.page(static_cast<uint32_t>(w.off), w.before, w.bytes.data(), w.len);
    }
    journal.finish();
}

void PageStore::writeJournal() {
    // Written under a work name and put in place by one rename: at no moment
    // is a journal of ours at its name only in part. Journals are written
    // under the index's write lock, one at a time, so the work name is one
    // per index: a work file a killed writer left is written over by the
    // next, and removed by the re-index.
    const std::string work = besidePathOf(path_, kJournalWorkPrefix);
    File j;
    if (!j.create(work, false))
        failIo("cannot change index " + path_ + ": its journal " + work + " cannot be made (" + j.error() +
                   ")",
               j.errorNumber());
    try {
        buildJournal(counter_ + 1);
        // The note names the change's rows where they fit, else those carried alone.
        std::optional<std::vector<uint8_t>> note;
        if (writesNotes()) {
            note = noteFor(counter_ + 1, true);
            if (!note) note = noteFor(counter_ + 1, false);
        }
        writeHeadWithNote(change_.restHead, counter_ + 1, note ? &*note : nullptr);
        counter_ += 1;
        change_.headMoved = true;
        if (!j.writeAt(0, journalBytes_.data(), journalBytes_.size())) {
            const std::string err = j.error();
            failIo("cannot write index " + path_ + ": " +
                       (err.empty() ? "the journal could not be written" : err),
                   j.errorNumber());
        }
        // Not flushed, nor is the folder after the rename: the journal is
        // there for a program killed half-way, and a flush would not carry it
        // through a power loss in the middle of the change's pages anyway.
        const std::string jp = journalPath();
        std::string why;
        if (!File::renameFile(work, jp, &why, false)) {
            // Something that is not a file in the way is none of ours: a
            // change that reshapes a tree is never made without its journal.
            const File::Kind kind = File::kindOf(jp);
            if (kind == File::Kind::Folder) why = "a folder of that name is in the way";
            if (kind == File::Kind::Other) why = "something that is not a file has that name";
            failIo("cannot change index " + path_ + ": its journal " + jp + " cannot be put in place (" +
                       why + ")",
                   0);
        }
    } catch (...) {
        // Nothing is in place: the change is dropped whole, its journal with it.
        j.close();
        File::removeFile(work);
        throw;
    }
    j.close();
    change_.journalWritten = true;
}

void PageStore::completeJournal(bool writeLocked) {
    if (foreign_ || File::kindOf(journalPath()) == File::Kind::None) return;
    // Settling needs an opening for writing; a program that may only read
    // leaves the journal to the next program that can write. One that may
    // write settles it through an opening of its own, in the place of its
    // read-only one while it does.
    if (!shared_ || writeLocked) {
        withWritableFile([&] { settleJournal(); });
        return;
    }
    // The write lock is taken through the opening that may write (a read-only
    // one cannot take it), after this opening's read lock is let go.
    releaseByteLock();
    // Thrown again once the read lock is back, as what it was (a lock, a write, a damage).
    std::exception_ptr failed;
    withWritableFile([&] {
        try {
            takeByteLock(true);
        } catch (const CdxError&) {
            failed = std::current_exception();
            return;
        }
        try {
            settleJournal();
        } catch (const CdxError&) {
            failed = std::current_exception();
        }
        releaseByteLock();
    });
    takeByteLock(false);
    if (failed) std::rethrow_exception(failed);
}

} // namespace tp::table::cdx
