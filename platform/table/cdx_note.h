#pragma once
// The change note: what the last change of ours was for, kept in reserved
// bytes of the index file's first header page (the tag directory's header,
// bytes 24..498, zero in the format and read by no other DBFCDX program;
// byte 499 and bytes 16..23 are another driver's and stay clear). Every change
// of ours writes it with the file head, before the row and the pages, so that
// a writer killed anywhere after the head leaves the rows it was for named;
// the next process that takes the write lock (or opens the index) checks the
// keys of those rows and keys a wrong row again.
//
// Another program writes only bytes 4..11 of that page on a change and
// rewrites the whole file on its re-index, so a note outlives its changes and
// goes with its rebuild. The bytes are outside input: anything there that
// does not carry the note's magic and checksum is no note.
//
// Form, little-endian: "TPCN", u8 version, u8 number of rows, u16 length of
// the rows' bytes, u32 the change counter the change moved the head to, u32
// the writer (a process's own number); per row: u32 record number, u8 number
// of tag entries, per entry: u32 tag header offset, u8 length of the old key
// the change removes (0: none), the old key; then u64 FNV-1a of everything
// before.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tp::table::cdx {

// Where the note lies in the file, and how much room it has.
constexpr size_t kNoteAt = 24;
constexpr size_t kNoteEnd = 499;
constexpr size_t kNoteRoom = kNoteEnd - kNoteAt;
// The bytes of the head read and written with it: from the free-list head at 4 to the note's end.
constexpr size_t kHeadAt = 4;
constexpr size_t kHeadSpan = kNoteEnd - kHeadAt;

struct NoteEntry {
    uint32_t tag = 0;               // the tag's header offset
    std::optional<std::string> old; // the key the change removes from it, if any
};

struct NoteRow {
    uint32_t recno = 0;
    std::vector<NoteEntry> entries;
};

struct Note {
    uint32_t counter = 0;
    uint32_t writer = 0;
    std::vector<NoteRow> rows;
};

// What the note's room holds: nothing (zeros), a note of ours (or what is left
// of one), or bytes of another program that no note may be written over.
enum class NoteRoomState { Clear, Ours, Foreign };
NoteRoomState noteRoomState(const uint8_t* room);

// The note's bytes; none when it does not fit its room.
std::optional<std::vector<uint8_t>> encodeNote(const Note& note);
// The note in the room (kNoteRoom bytes), and its bytes as encoded; none when
// the room holds no whole note.
std::optional<Note> decodeNote(const uint8_t* room, std::vector<uint8_t>* bytes = nullptr);

// Adds what the change does to a row's keys in a tag to the rows of a note.
void noteKeyChange(std::vector<NoteRow>& rows, uint32_t recno, uint32_t tag, const std::string* old);
// Adds the rows of `more` to `rows`, each row once.
void mergeNoteRows(std::vector<NoteRow>& rows, const std::vector<NoteRow>& more);

} // namespace tp::table::cdx
