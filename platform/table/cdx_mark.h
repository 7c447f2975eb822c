#pragma once
// The re-index mark: a file beside an index (".tp-reindex." and the index
// file's name) that names it for the re-index, so that no program of ours
// writes into its tags until a new index has replaced it. Other DBFCDX
// programs know nothing of it: their own re-index or pack rebuilds the index
// while the mark stands. So the mark says which index it was written for
// (the file's size, its change counter and a digest of its head and tag
// directory), and an opening that finds a mark no longer fitting the index
// in place checks that index again (cdx_store.cpp).
//
// A mark is outside input like anything beside the tables: a regular file
// that does not read as one of ours names no index in particular; anything
// else at the name (a folder, a link) is left alone and names the index.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/digest.h"
#include "platform/table/file.h"

namespace tp::table::cdx {

constexpr std::string_view kMarkPrefix = ".tp-reindex.";
constexpr std::string_view kJournalPrefix = ".tp-journal.";
// A journal being written, before it is renamed to its name.
constexpr std::string_view kJournalWorkPrefix = ".tp-journal-new.";
// The claim of a row check that runs after a dropped journal: held (an
// exclusive share lock) by the process that checks; one nobody holds was left
// by a process killed in its check, and the next opening checks again.
constexpr std::string_view kCheckPrefix = ".tp-check.";

// Which index file stands at a name.
struct IndexIdentity {
    bool present = false; // false: none stood there
    uint64_t size = 0;
    uint32_t counter = 0;
    Digest digest; // of the head (its change counter left out) and the tag directory's root page
    bool operator==(const IndexIdentity&) const = default;
};

// The identity of an open index file, or of the one at a path.
IndexIdentity identityOf(File& index);
IndexIdentity identityAt(const std::string& indexPath);

// The names beside an index: the prefix and the index file's name.
std::string besidePathOf(const std::string& indexPath, std::string_view prefix);
// What stands beside the index under the mark's name in any case (paths).
std::vector<std::string> marksBeside(const std::string& indexPath);

// The text of the refusal of a change, and of the notices: it names the index file.
std::string refusalFor(const std::string& indexPath);
// The same where the marks that name it stand at `marks`: where one of them
// is not a file (a folder, a link), the text names it and says to remove it.
std::string refusalFor(const std::string& indexPath, const std::vector<std::string>& marks);

// What a mark says: it names an index (`named`), it is a file that does
// not read as a mark of this form (an older one's, or damaged), or it is no
// file at all.
enum class MarkReads { Names, Unreadable, NotAFile };
MarkReads readMark(const std::string& markPath, IndexIdentity& named);

// Puts the mark beside the index, naming `identity`, or writes it anew over
// a mark that stands there already (in place, so that at no moment is there
// none). Something other than a regular file at the name is left as it is.
// Returns whether the mark was written.
[[nodiscard]] bool writeMark(const std::string& indexPath, const std::string& reason,
                             const IndexIdentity& identity);

// Removes the marks and journals beside an index, and the claims of row
// checks of it (names matched without regard to case), once a new index has
// replaced it. Returns what could not be removed, and how to remove it
// (empty when nothing is left).
std::string removeMarksAndJournals(const std::string& indexPath);

} // namespace tp::table::cdx
