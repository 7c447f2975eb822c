// The change note (cdx_note.h): its bytes; the store's writing of it with the
// file head, and its check at the write lock and at the opening; the trees'
// side of the check (the entries a named row has) and of keying a row again.
#include "platform/table/cdx_note.h"

#include <chrono>
#include <cstring>

#include "platform/table/cdx_internal.h"
#include "platform/table/cdx_tree.h"

namespace tp::table::cdx {
namespace {

constexpr char kNoteMagic[4] = {'T', 'P', 'C', 'N'};
constexpr uint8_t kNoteVersion = 1;
constexpr size_t kNoteHead = 16;
constexpr size_t kNoteSum = 8;

} // namespace

NoteRoomState noteRoomState(const uint8_t* room) {
    if (std::memcmp(room, kNoteMagic, 4) == 0) return NoteRoomState::Ours;
    for (size_t i = 0; i < kNoteRoom; ++i)
        if (room[i] != 0) return NoteRoomState::Foreign;
    return NoteRoomState::Clear;
}

std::optional<std::vector<uint8_t>> encodeNote(const Note& note) {
    if (note.rows.size() > 255) return std::nullopt;
    std::vector<uint8_t> out(kNoteMagic, kNoteMagic + 4);
    out.push_back(kNoteVersion);
    out.push_back(static_cast<uint8_t>(note.rows.size()));
    out.push_back(0);
    out.push_back(0);
    put32(out, note.counter);
    put32(out, note.writer);
    for (const NoteRow& r : note.rows) {
        if (r.entries.size() > 255) return std::nullopt;
        put32(out, r.recno);
        out.push_back(static_cast<uint8_t>(r.entries.size()));
        for (const NoteEntry& e : r.entries) {
            put32(out, e.tag);
            const size_t len = e.old ? e.old->size() : 0;
            if (len > 255 || (e.old && len == 0)) return std::nullopt;
            out.push_back(static_cast<uint8_t>(len));
            if (e.old) out.insert(out.end(), e.old->begin(), e.old->end());
        }
        if (out.size() + kNoteSum > kNoteRoom) return std::nullopt;
    }
    const size_t body = out.size() - kNoteHead;
    if (body > 0xFFFF || out.size() + kNoteSum > kNoteRoom) return std::nullopt;
    putLe16(out.data() + 6, static_cast<uint16_t>(body));
    const uint64_t sum = fnv(out.data(), out.size());
    put32(out, static_cast<uint32_t>(sum));
    put32(out, static_cast<uint32_t>(sum >> 32));
    return out;
}

std::optional<Note> decodeNote(const uint8_t* room, std::vector<uint8_t>* bytes) {
    if (std::memcmp(room, kNoteMagic, 4) != 0 || room[4] != kNoteVersion) return std::nullopt;
    const size_t body = le16(room + 6);
    const size_t end = kNoteHead + body;
    if (end + kNoteSum > kNoteRoom) return std::nullopt;
    const uint64_t sum = le32(room + end) | (uint64_t{le32(room + end + 4)} << 32);
    if (sum != fnv(room, end)) return std::nullopt;
    Note note;
    note.counter = le32(room + 8);
    note.writer = le32(room + 12);
    size_t at = kNoteHead;
    for (size_t i = 0; i < room[5]; ++i) {
        if (at + 5 > end) return std::nullopt;
        NoteRow r;
        r.recno = le32(room + at);
        const size_t entries = room[at + 4];
        at += 5;
        for (size_t k = 0; k < entries; ++k) {
            if (at + 5 > end) return std::nullopt;
            NoteEntry e;
            e.tag = le32(room + at);
            const size_t len = room[at + 4];
            at += 5;
            if (len > end - at) return std::nullopt;
            if (len > 0) e.old.emplace(reinterpret_cast<const char*>(room + at), len);
            at += len;
            r.entries.push_back(std::move(e));
        }
        note.rows.push_back(std::move(r));
    }
    if (at != end) return std::nullopt;
    if (bytes) bytes->assign(room, room + end + kNoteSum);
    return note;
}

void noteKeyChange(std::vector<NoteRow>& rows, uint32_t recno, uint32_t tag, const std::string* old) {
    NoteRow* row = nullptr;
    for (NoteRow& r : rows)
        if (r.recno == recno) row = &r;
    if (!row) row = &rows.emplace_back(NoteRow{recno, {}});
    for (NoteEntry& e : row->entries) {
        if (e.tag != tag) continue;
        if (!old || (e.old && *e.old == *old)) return;
        if (!e.old) {
            e.old = *old;
            return;
        }
    }
    NoteEntry e;
    e.tag = tag;
    if (old) e.old = *old;
    row->entries.push_back(std::move(e));
}

void mergeNoteRows(std::vector<NoteRow>& rows, const std::vector<NoteRow>& more) {
    for (const NoteRow& r : more)
        for (const NoteEntry& e : r.entries)
            noteKeyChange(rows, r.recno, e.tag, e.old ? &*e.old : nullptr);
}

// ---------------------------------------------------------------------------
// The store: the note written with the head, and checked at the write lock.

void PageStore::noteKeyChange(uint32_t recno, uint32_t tag, const uint8_t* old, size_t len) {
    if (!changeOpen() || foreign_) return;
    if (old) {
        const std::string key(reinterpret_cast<const char*>(old), len);
        cdx::noteKeyChange(change_.noteRows, recno, tag, &key);
    } else {
        cdx::noteKeyChange(change_.noteRows, recno, tag, nullptr);
    }
}

uint32_t PageStore::writerId() {
    // A number of this process's own: a note it finds that another process
    // wrote is checked even where the bytes happen to match one of its own.
    static const uint32_t id = [] {
        const auto t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return static_cast<uint32_t>(File::processId()) * 2654435761u ^ static_cast<uint32_t>(t ^ (t >> 32));
    }();
    return id;
}

bool PageStore::writesNotes() const {
    return rows_ && !foreign_ && !journalOff_ && headKnown_ &&
           noteRoomState(headSpan_.data() + (kNoteAt - kHeadAt)) != NoteRoomState::Foreign;
}

std::optional<std::vector<uint8_t>> PageStore::noteFor(uint32_t counter, bool withRows) const {
    Note note;
    note.counter = counter;
    note.writer = writerId();
    note.rows = carried_;
    if (withRows) mergeNoteRows(note.rows, change_.noteRows);
    return encodeNote(note);
}

void PageStore::writeHeadWithNote(uint32_t free, uint32_t count, const std::vector<uint8_t>* note) {
    if (!note) {
        writeHead(free, count);
        return;
    }
    // One write from the free-list head to the note's end: through the
    // mapping on a local disk, one call elsewhere. Bytes 12..23 go back as
    // they were read under this lock (nobody writes them but a rebuild).
    std::array<uint8_t, kHeadSpan> span = headSpan_;
    putLe32(span.data(), free);
    putBe32(span.data() + 4, count);
    std::memcpy(span.data() + (kNoteAt - kHeadAt), note->data(), note->size());
    const size_t len = kNoteAt - kHeadAt + note->size();
    if (!file_.writeHeadAt(kHeadAt, span.data(), len))
        failIo("cannot write index " + path_ + ": " + file_.error());
    std::memcpy(headSpan_.data(), span.data(), len);
    // A note that carries rows of another's change still waits for their check.
    settledNote_ = carried_.empty() ? *note : std::vector<uint8_t>{};
}

void PageStore::writeHeadFirst() {
    // The head goes out before the row and the pages: the counter moved on
    // (every other process reads the file afresh at its next lock) and the
    // note naming the rows, so that a kill at any later write leaves them named.
    const uint32_t count = shared_ ? counter_ + 1 : counter_;
    const std::optional<std::vector<uint8_t>> note = writesNotes() ? noteFor(count, true) : std::nullopt;
    writeHeadWithNote(freeHead_, count, note ? &*note : nullptr);
    counter_ = count;
    change_.headMoved = true;
    change_.headFirst = true;
}

void PageStore::nameNewRow(uint32_t recno) {
    if (!shared_ || foreign_ || journalOff_ || !rows_) return;
    // A writer killed between the blank row and its values and keys leaves
    // the row on file with no entry: named here, the next process of ours
    // keys it (as every row, deleted or not, has its keys), also after the
    // other program recalled or changed it, keying only what it changed.
    // Nothing else of the index changes: the head and note go out in one
    // write, not flushed (a kill, not a power loss, is what it is for).
    const bool flush = flushOnUnlock_;
    flushOnUnlock_ = false;
    struct Restore {
        PageStore& store;
        bool flush;
        ~Restore() { store.flushOnUnlock_ = flush; }
    } restore{*this, flush};
    lock(true);
    try {
        if (writesNotes()) {
            for (const uint32_t header : tagHeaders())
                cdx::noteKeyChange(change_.noteRows, recno, header, nullptr);
            if (noteFor(counter_ + 1, true)) {
                change_.changed = true;
                writeAhead();
            }
        }
    } catch (...) {
        discardPending();
        try {
            unlock();
        } catch (const CdxError&) {
        }
        throw;
    }
    unlock();
}

bool PageStore::noteNamesChange() const {
    return writesNotes() && noteFor(counter_ + 1, true).has_value();
}

std::vector<NoteRow> PageStore::rowsToCheck(std::vector<uint8_t>& noteBytes) {
    std::vector<NoteRow> rows;
    noteBytes.clear();
    if (headKnown_) {
        if (const std::optional<Note> note = decodeNote(headSpan_.data() + (kNoteAt - kHeadAt), &noteBytes);
            note && noteBytes != settledNote_)
            rows = note->rows;
    }
    mergeNoteRows(rows, afterJournal_);
    mergeNoteRows(rows, carried_);
    return rows;
}

bool PageStore::noteSettledAtOpen() {
    if (!rows_ || foreign_ || !reindexText_.empty()) return true;
    std::vector<uint8_t> bytes;
    const std::vector<NoteRow> rows = rowsToCheck(bytes);
    if (rows.empty()) {
        settledNote_ = bytes;
        return true;
    }
    learnKeyTypes();
    std::vector<NoteRow> wrong;
    try {
        wrong = noteRowsWrong(rows);
    } catch (const std::exception&) {
        return false; // looked at again under the write lock, where it is named if it stays so
    }
    if (!wrong.empty()) return false;
    settledNote_ = bytes;
    afterJournal_.clear();
    return true;
}

void PageStore::settleNoteAtOpen() {
    if (noteSettledAtOpen()) return;
    // The write lock checks the rows again and keys the wrong ones: through
    // an opening of its own where this one may only read.
    withWritableFile([&] {
        lock(true);
        unlock();
    });
}

void PageStore::settleNote() {
    if (!rows_ || foreign_ || journalOff_ || checking_) return;
    std::vector<uint8_t> bytes;
    const std::vector<NoteRow> rows = rowsToCheck(bytes);
    if (rows.empty()) {
        if (!bytes.empty()) settledNote_ = bytes;
        return;
    }
    const std::string why = "a change killed before its keys were written could not be put right";
    std::vector<NoteRow> wrong;
    try {
        learnKeyTypes();
        wrong = noteRowsWrong(rows);
    } catch (const CdxIoError&) {
        // A read the system refused (of a row, of a page) proves nothing of
        // the index: this lock fails, and the next one checks the rows again.
        throw;
    } catch (const std::exception& e) {
        nameAndTell(why + " (" + e.what() + ")", true);
        return;
    }
    if (wrong.empty()) {
        afterJournal_.clear();
        carried_.clear();
        settledNote_ = bytes;
        return;
    }
    // The rows of a journal completed at this lock, and those carried, are
    // named by nothing on disk but maybe this change's own note: they stay
    // until it is through, so that a refusal on the way leaves them for the
    // next lock to check again.
    const std::vector<NoteRow> carriedBefore = carried_;
    // Each wrong row keyed again, in a change of its own with its own note
    // (killed on the way, it is found again). A row another program holds
    // locked is being written: its keys are that program's, and the row stays
    // named in every note of ours until it is sound or free.
    std::vector<NoteRow> carry;
    std::vector<uint32_t> held, blank;
    struct Release {
        IndexRows& rows;
        std::vector<uint32_t>& held;
        ~Release() {
            for (uint32_t r : held)
                rows.unlockRow(r);
        }
    } release{*rows_, held};
    locks_ = {1, true};
    startChange();
    std::string err;
    // A read or write the system refused: the rows stay named (by the note
    // found, or by this change's own, which goes out before its keys), and
    // the next write lock checks them again; nothing is named for it.
    std::exception_ptr refused;
    try {
        for (const NoteRow& w : wrong) {
            // A row this opening holds is its own to write: keyed from what
            // the file holds now (an append's blank row), it would keep those
            // keys beside the ones its write brings. It stays named instead.
            if (rows_->heldHere(w.recno) || !rows_->lockRow(w.recno)) {
                carry.push_back(w);
                continue;
            }
            held.push_back(w.recno);
            if (keyNoteRowAgain(w)) blank.push_back(w.recno);
        }
        carried_ = carry;
        if (!carried_.empty() && !noteFor(counter_ + 1, true)) {
            discardPending();
            err = "rows named by a change killed half-way are held by another program";
        } else {
            writeAhead();
            // An append's row left blank: it goes as deleted (its entries are out with this change).
            for (uint32_t r : blank)
                if (!rows_->markDeleted(r)) err = "row " + std::to_string(r) + " cannot be marked deleted";
        }
    } catch (const CdxIoError&) {
        refused = std::current_exception();
        discardPending();
    } catch (const std::exception& e) {
        err = e.what();
        discardPending();
    }
    const std::exception_ptr failed = finishChange();
    locks_ = {};
    if (failed && err.empty() && !refused) {
        try {
            std::rethrow_exception(failed);
        } catch (const CdxIoError&) {
            refused = failed;
        } catch (const CdxError& e) {
            err = e.what();
        }
    }
    if (!err.empty() || refused) settledNote_.clear();
    if (!err.empty()) {
        // Named: nothing is left to carry.
        carried_.clear();
        afterJournal_.clear();
        nameAndTell(why + " (" + err + ")", true);
    } else if (refused) {
        carried_ = carriedBefore;
        std::rethrow_exception(refused);
    } else {
        afterJournal_.clear();
    }
}

} // namespace tp::table::cdx

// ---------------------------------------------------------------------------
// The trees' side: a named row's entries, and keying it again.

namespace tp::table {

bool Cdx::Impl::keyHeldElsewhere(const Tag& t, const std::string& key) {
    const size_t kl = t.info.keyLength;
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    const Pos p = lowerBound(t, [&](const uint8_t* e, uint32_t) { return std::memcmp(e, k, kl) >= 0; });
    return p.valid() && std::memcmp(node(t, p.leaf)->keys.data() + p.slot * kl, k, kl) == 0;
}

// A row is sound in the tags its note names when each holds the key its bytes
// give exactly once (a UNIQUE tag may hold it for another row instead), and
// no old key the change removed that the row no longer gives. A deleted row
// too: every row has its keys, and the other program, recalling it, keys
// nothing (an append's blank row, named before it is written, is so keyed
// by the next process of ours when its writer was killed before its keys).
bool Cdx::Impl::noteRowSound(const cdx::NoteRow& r, const std::string* bytes) {
    bool missing = false;
    for (const cdx::NoteEntry& e : r.entries) {
        const Tag* t = tagByHeader(e.tag);
        if (!t) continue; // a tag dropped since holds nothing
        const std::optional<std::string> want = bytes ? keyOfRow(t->info, *bytes, r.recno) : std::nullopt;
        if (e.old && (!want || *e.old != *want) && entriesOf(*t, *e.old, r.recno) > 0) return false;
        if (!want) continue;
        const size_t n = entriesOf(*t, *want, r.recno);
        if (n > 1) return false;
        if (n == 0 && !(t->info.unique && keyHeldElsewhere(*t, *want))) missing = true;
    }
    return !missing;
}

std::vector<cdx::NoteRow> Cdx::Impl::noteRowsWrong(const std::vector<cdx::NoteRow>& rows) {
    std::vector<cdx::NoteRow> wrong;
    std::string bytes;
    for (const cdx::NoteRow& r : rows) {
        bool exists = readNamedRow(r.recno, bytes);
        if (!exists && rowArriving(r.recno, bytes, exists)) {
            wrong.push_back(r);
            continue;
        }
        if (!noteRowSound(r, exists ? &bytes : nullptr)) wrong.push_back(r);
    }
    return wrong;
}

// A named row the table does not have yet, whose lock another holds: an
// append of ours names its row, holding its lock, before it writes it. Its
// row and keys are on their way; taken for sound now, it would drop out of
// the next note while its writer may still be killed before its keys. Free,
// the row is looked at once more under its lock: an appender may have
// written its row after the looks at the size and been killed before the
// probe (which then finds the lock free), and that row is not "no row".
// `exists` and `bytes` say what that look found.
bool Cdx::Impl::rowArriving(uint32_t recno, std::string& bytes, bool& exists) {
    if (recno == 0) return false;
    if (rowSource()->heldHere(recno)) return true;
    if (!rowSource()->lockRow(recno)) return true;
    struct Unlock {
        IndexRows& rows;
        uint32_t recno;
        ~Unlock() { rows.unlockRow(recno); }
    } unlock{*rowSource(), recno};
    exists = readNamedRow(recno, bytes);
    return false;
}

bool Cdx::Impl::keyNoteRowAgain(const cdx::NoteRow& r) {
    std::string bytes;
    const bool exists = readNamedRow(r.recno, bytes);
    // Every byte blank, deletion flag too: an append killed before its values
    // (a build that wrote the blank row live). It goes as deleted, with its keys.
    const bool blank = exists && bytes.find_first_not_of(' ') == std::string::npos;
    for (const cdx::NoteEntry& e : r.entries) {
        const Tag* found = tagByHeader(e.tag);
        if (!found) continue;
        Tag& t = tags[static_cast<size_t>(found - tags.data())];
        const std::optional<std::string> want = exists ? keyOfRow(t.info, bytes, r.recno) : std::nullopt;
        // A note is outside input: an old key of another length is no key of this tag.
        if (e.old && e.old->size() == t.info.keyLength && (!want || *e.old != *want))
            removeKey(t, reinterpret_cast<const uint8_t*>(e.old->data()), r.recno);
        if (want) insertKey(t, reinterpret_cast<const uint8_t*>(want->data()), r.recno);
    }
    if (blank) bytes[0] = '*';
    if (exists) noteRow(r.recno, bytes);
    return blank;
}

} // namespace tp::table
