#pragma once
// The bytes of an index journal: what a change that reshapes a tree writes
// beside the index before its pages go in place, so that the next process can
// complete it. A journal is outside input (anybody who can write the folder
// can put one there): reading one checks its form, and the store checks it
// against the file before it writes any of it (cdx_store.h).
//
// Form, little-endian: "TPJN", u32 version, u32 change counter (the one the
// file head holds while the change goes in place), u32 free-list head while
// the pages go in place, u32 free-list head after the change, u64 file size,
// u32 number of trees, u32 number of rows, u32 number of pages; the trees (u32
// offset of each tag header the change touches, 0 for the tag directory); the
// rows the change is for (u32 record number, 16 bytes: digest of the keys the
// row has in every tag once the change is made); the pages (u32 offset, u32
// length, 16 bytes: digest of the contents before the change, then the
// contents after it); u64 FNV-1a of everything before.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/digest.h"

namespace tp::table::cdx {

constexpr uint32_t kJournalVersion = 3;
// Bounds of what this driver writes: a journal beyond them is not one of its own.
constexpr size_t kJournalMaxPages = 4096;
constexpr size_t kJournalMaxTrees = 4096;
constexpr size_t kJournalMaxRows = 4096;
constexpr size_t kJournalMaxBytes = size_t{8} << 20;

struct JournalFacts {
    uint32_t counter = 0;
    uint32_t freeDuring = 0; // the free-list head on disk while the pages go in place
    uint32_t freeAfter = 0;  // the head once the change is whole
    uint64_t fileSize = 0;   // the index file's size, growth included
    std::vector<uint32_t> trees;
    bool rowsNamed = true; // false in a journal of the form that named no rows
};

struct JournalRow {
    uint32_t recno = 0;
    Digest keys; // of the row's keys after the change (see Cdx::Impl::rowKeys)
};

struct JournalPage {
    uint32_t off = 0;
    uint32_t len = 0;
    Digest before;
    const uint8_t* after = nullptr; // into the journal's bytes
};

// Builds a journal: facts, then each page, then finish().
class JournalBuilder {
public:
    JournalBuilder(std::vector<uint8_t>& out, const JournalFacts& facts, const std::vector<JournalRow>& rows,
                   size_t pages);
    void page(uint32_t off, const Digest& before, const uint8_t* after, size_t len);
    void finish();

private:
    std::vector<uint8_t>& out_;
};

enum class JournalForm {
    Whole, // a journal of this version, whole, its pages well formed
    Empty, // nothing written yet: its writer ended before writing it
    Other, // cut short, damaged, of another version or not a journal at all
    Done,  // settled already, by an opening that could not remove it (kJournalDone)
};

// What a journal is overwritten with once it is settled, where the folder
// lets its file be written but not removed: the next opening finds nothing to
// do rather than a journal that no longer fits the index.
constexpr std::string_view kJournalDone = "TPJ settled: nothing left to do\n";

// Reads the form of a journal. `why` says what is wrong when it is not whole.
JournalForm readJournal(const std::vector<uint8_t>& bytes, JournalFacts& facts, std::vector<JournalRow>& rows,
                        std::vector<JournalPage>& pages, std::string& why);

} // namespace tp::table::cdx
