#include "platform/table/cdx_mark.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/table/cdx_internal.h"

namespace tp::table::cdx {
namespace {

// Bytes of a mark read at most: ours are two lines.
constexpr size_t kMostMarkBytes = 4096;
constexpr std::string_view kIdentityLine = "index: ";

std::string identityText(const IndexIdentity& id) {
    if (!id.present) return std::string(kIdentityLine) + "none";
    return std::string(kIdentityLine) + std::to_string(id.size) + " " + std::to_string(id.counter) + " " +
           id.digest.hex();
}

bool parseIdentity(const std::string& line, IndexIdentity& out) {
    if (line.rfind(kIdentityLine, 0) != 0) return false;
    const std::string rest = line.substr(kIdentityLine.size());
    if (rest == "none") {
        out = {};
        return true;
    }
    std::istringstream in(rest);
    unsigned long long size = 0, counter = 0;
    std::string hex, more;
    if (!(in >> size >> counter >> hex) || (in >> more) || counter > 0xFFFFFFFFULL) return false;
    out.present = true;
    out.size = size;
    out.counter = static_cast<uint32_t>(counter);
    return Digest::fromHex(hex, out.digest);
}

std::string leftAt(const std::string& path, const std::string& what, bool refuses = true) {
    std::string thing;
    switch (File::kindOf(path)) {
    case File::Kind::Folder:
        thing = "a folder that is not empty";
        break;
    case File::Kind::Regular:
        thing = "a file that cannot be removed";
        break;
    default:
        thing = "something that is not a file";
        break;
    }
    return thing + " stands at " + path + ", the name of its " + what +
           (refuses ? ": remove it; until then no change can be saved in the index's tags" : ": remove it");
}

} // namespace

IndexIdentity identityOf(File& index) {
    IndexIdentity id;
    const int64_t size = index.size();
    if (size < 0) return id;
    id.present = true;
    id.size = static_cast<uint64_t>(size);
    uint8_t head[1024] = {};
    const size_t headLength = std::min<uint64_t>(id.size, sizeof head);
    if (!index.readAt(0, head, headLength)) return id;
    if (headLength >= 12) {
        id.counter = be32(head + 8);
        std::memset(head + 8, 0, 4);
    }
    Digester d;
    d.add(head, headLength);
    const uint32_t root = headLength >= 4 ? le32(head) : 0;
    uint8_t page[kPage];
    if (root >= 1024 && root % kPage == 0 && uint64_t{root} + kPage <= id.size &&
        index.readAt(root, page, kPage))
        d.add(page, kPage);
    id.digest = d.finish();
    return id;
}

IndexIdentity identityAt(const std::string& indexPath) {
    File f;
    if (!f.openRegular(indexPath, OpenMode::ReadOnly)) return {};
    return identityOf(f);
}

std::string besidePathOf(const std::string& indexPath, std::string_view prefix) {
    return splitPath(indexPath).folder + std::string(prefix) + fileNameOf(indexPath);
}

std::string refusalFor(const std::string& indexPath) {
    return "The index " + fileNameOf(indexPath) +
           " is damaged and needs the re-index; until it has run, no change can be saved in its tags.";
}

std::string refusalFor(const std::string& indexPath, const std::vector<std::string>& marks) {
    for (const std::string& mark : marks) {
        const File::Kind kind = File::kindOf(mark);
        if (kind != File::Kind::Folder && kind != File::Kind::Other) continue;
        // The re-index cannot help here: what stands at the name has to go first.
        return "The index " + fileNameOf(indexPath) + " takes no change while " +
               (kind == File::Kind::Folder ? "a folder" : "something that is not a file") + " stands at " +
               mark + ", the name of its re-index mark: remove it.";
    }
    return refusalFor(indexPath);
}

std::vector<std::string> marksBeside(const std::string& indexPath) {
    const PathParts parts = splitPath(indexPath);
    const std::string& folder = parts.folder;
    const std::string want = tp::upper(std::string(kMarkPrefix) + parts.fileName);
    const std::string listed = folder.empty() ? "." : folder;
    std::vector<std::string> out;
    for (const std::string& name : File::listFolder(listed))
        if (tp::upper(name) == want) out.push_back(folder + name);
    // A kept listing was made before the index's head was read: at the
    // opening's start (the table's name looked up), or by an earlier opening
    // of a batch. A mark another workstation wrote since then is not in it,
    // and the change counter this opening read counts the naming already, so
    // its later locks would not look again: the name every process of ours
    // writes its mark under is looked up afresh, under the opening's lock.
    if (const std::string own = besidePathOf(indexPath, kMarkPrefix);
        out.empty() && File::listingsKept() && File::kindOf(own) != File::Kind::None)
        out.push_back(own);
    return out;
}

MarkReads readMark(const std::string& markPath, IndexIdentity& named) {
    File f;
    if (!f.openRegular(markPath, OpenMode::ReadOnly))
        return File::kindOf(markPath) == File::Kind::Regular ? MarkReads::Unreadable : MarkReads::NotAFile;
    const int64_t size = f.size();
    if (size <= 0 || static_cast<uint64_t>(size) > kMostMarkBytes) return MarkReads::Unreadable;
    std::string text(static_cast<size_t>(size), '\0');
    if (!f.readAt(0, text.data(), text.size())) return MarkReads::Unreadable;
    std::istringstream lines(text);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        if (line.rfind(kIdentityLine, 0) != 0) continue;
        // One identity line, well formed, or no mark of ours.
        if (found || !parseIdentity(line, named)) return MarkReads::Unreadable;
        found = true;
    }
    return found ? MarkReads::Names : MarkReads::Unreadable;
}

bool writeMark(const std::string& indexPath, const std::string& reason, const IndexIdentity& identity) {
    std::string why = reason;
    for (char& c : why)
        if (c == '\n' || c == '\r') c = ' ';
    const std::string text = "This index needs the re-index: " + why + "\n" + identityText(identity) + "\n";
    const std::string mark = besidePathOf(indexPath, kMarkPrefix);
    File f;
    // A mark there already is written over: readers see the old text, the
    // new one, or a mixture that reads as no mark of ours (which they check).
    if (!f.create(mark, true) && !f.openRegular(mark, OpenMode::ReadWrite)) return false;
    const bool written = f.writeAt(0, text.data(), text.size()) && f.truncate(text.size());
    return f.sync() && written;
}

std::string removeMarksAndJournals(const std::string& indexPath) {
    const PathParts parts = splitPath(indexPath);
    const std::string &folder = parts.folder, &file = parts.fileName;
    const std::string mark = tp::upper(std::string(kMarkPrefix) + file);
    const std::string journal = tp::upper(std::string(kJournalPrefix) + file);
    const std::string journalWork = tp::upper(std::string(kJournalWorkPrefix) + file);
    // A claim of a row check of the index replaced: nothing is left to check.
    const std::string claim = tp::upper(std::string(kCheckPrefix) + file + ".");
    std::string left;
    for (const std::string& name : File::listFolder(folder.empty() ? "." : folder)) {
        const std::string u = tp::upper(name);
        if (u.rfind(claim, 0) == 0) {
            // Ours, or something in the way of the next check's claim: a
            // folder that cannot go is named, never passed over in silence.
            const std::string path = folder + name;
            if (File::removeAny(path) || File::kindOf(path) == File::Kind::None) continue;
            if (!left.empty()) left += "; ";
            left += leftAt(path, "claim of a row check", false);
            continue;
        }
        if (u == journalWork) {
            File::removeFile(folder + name);
            continue;
        }
        if (u != mark && u != journal) continue;
        const std::string path = folder + name;
        if (File::removeAny(path) || File::kindOf(path) == File::Kind::None) continue;
        if (!left.empty()) left += "; ";
        left += leftAt(path, u == mark ? "re-index mark" : "journal");
    }
    return left;
}

} // namespace tp::table::cdx
