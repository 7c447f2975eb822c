#include "admin/reindexer.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "frame/upgrade.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/emptycopy.h"
#include "platform/table/fieldspec.h"
#include "platform/table/file.h"
#include "platform/table/table.h"

namespace tp::admin {

using table::File;
using table::OpenMode;
using table::ShareMode;
using table::Status;
using table::Table;

namespace {

// New files of a run are named so: prefix, process, serial, the table's base name.
constexpr std::string_view LeftoverPrefix = ".tp-rx-";
// The layout upgrade at start names its new tables so.
constexpr std::string_view UpgradePrefix = ".tp-up-";

namespace fs = std::filesystem;

// Quiet file operations: true when done; the reason in *why when asked.
bool removeFile(const std::string& path, std::string* why = nullptr) {
    std::error_code ec;
    fs::remove(path, ec);
    table::File::forgetListings();
    if (ec && why) *why = ec.message();
    return !ec;
}

bool moveFile(const std::string& from, const std::string& to, std::string* why = nullptr) {
    std::error_code ec;
    fs::rename(from, to, ec);
    table::File::forgetListings();
    if (ec && why) *why = ec.message();
    return !ec;
}

// Rows marked deleted must be seen while copying, whatever the program's setting.
class DeletedRowsVisible {
public:
    DeletedRowsVisible() : saved_(table::tableSettings().deletedHidden) {
        table::tableSettings().deletedHidden = false;
    }
    ~DeletedRowsVisible() { table::tableSettings().deletedHidden = saved_; }
    DeletedRowsVisible(const DeletedRowsVisible&) = delete;
    DeletedRowsVisible& operator=(const DeletedRowsVisible&) = delete;

private:
    bool saved_;
};

enum class CleanUp { None, Employees, StatusCodes };

CleanUp cleanUpOf(const data::TableLayout& layout) {
    if (layout.className == "EMPSERVER") return CleanUp::Employees;
    if (layout.className == "STATCODE") return CleanUp::StatusCodes;
    return CleanUp::None;
}

bool dropRow(CleanUp rule, const Table& t) {
    switch (rule) {
    case CleanUp::Employees:
        return dropEmployeeRow(t.fieldBytes("NAME"), t.fieldBytes("NAME_ID"));
    case CleanUp::StatusCodes:
        return dropStatusCodeRow(t.fieldBytes("S_ID"), t.fieldBytes("S_DESC"));
    case CleanUp::None:
        break;
    }
    return false;
}

// The new table and its index while they are being built, removed again unless they were
// moved into place.
struct NewFiles {
    std::string dbf;
    std::string cdx;
    Table table;
    bool placed = false;
    ~NewFiles() {
        (void)table.close(); // see the end of reindexTable; here the run has failed already
        if (placed) return;
        if (!dbf.empty()) removeFile(dbf);
        if (!cdx.empty()) table::Cdx::removeFiles(cdx);
    }
};

// The index file beside a table file that an opening uses, as it lies in the folder (under
// the derived name where one stands there, else under any case); empty when there is none.
std::string indexFileOf(const std::string& path) {
    const std::vector<std::string> found = table::indexFilesBeside(path);
    const std::string derived = table::indexFileFor(path);
    if (std::find(found.begin(), found.end(), derived) != found.end()) return derived;
    return found.empty() ? std::string() : found.front();
}

// Opens the table `name` exclusively and names its file (`path`) and its index file (`cdx`,
// empty when it has none). A table whose index file cannot even be read is opened with that
// file set aside as `<workStem>.OLDCDX` (`aside` names it then), once nobody else holds the
// table. On failure `kind` says why: the open's own status (NotFound, or Ambiguous when two
// files differ only in case), InUse when another opening holds it.
std::string openExclusive(Table& src, const std::string& name, const std::string& workStem, std::string& path,
                          std::string& cdx, std::string& aside, Status& kind) {
    if (src.open(name, {ShareMode::Exclusive, false})) {
        path = src.path();
        cdx = indexFileOf(path);
        return {};
    }
    kind = src.status();
    const std::string why = src.errorText();
    if (kind != Status::Corrupt && kind != Status::BadIndex) return why;
    // The open found the file: only what it read there was damaged.
    path = Table::resolve(name);
    if (path.empty()) return why;
    cdx = indexFileOf(path);
    if (cdx.empty()) return why;
    const std::string asideName = folderOf(path) + "/" + workStem + ".OLDCDX";
    {
        File hold;
        if (!hold.open(path, OpenMode::ReadWrite) || !hold.shareLock(true)) {
            kind = Status::InUse;
            return "table " + path + " is in use by another opening";
        }
        if (!moveFile(cdx, asideName)) return why;
    }
    aside = asideName;
    if (src.open(path, {ShareMode::Exclusive, false})) return {};
    // Not the index after all (or somebody came in between): everything as it was.
    kind = src.status();
    moveFile(aside, cdx);
    aside.clear();
    return src.errorText();
}

} // namespace

bool dropEmployeeRow(const std::string& name, const std::string& nameId) {
    return trim(name).empty() || VAL(nameId) == 0;
}

bool dropStatusCodeRow(const std::string& code, const std::string& description) {
    return trim(code).empty() || trim(description).empty();
}

std::string reindexTable(const data::TableLayout& layout, Status* status) {
    static std::atomic<int> serial{0};
    DeletedRowsVisible visible;
    Status ignored = Status::Ok;
    Status& kind = status ? *status : ignored;
    kind = Status::IoError;

    const auto stemOfRun = [&] {
        return std::string(LeftoverPrefix) + std::to_string(QCoreApplication::applicationPid()) + "-" +
               std::to_string(serial++) + "-" + upper(stemOf(layout.fileName));
    };
    const std::string newStem = stemOfRun();

    // 1. The table to ourselves before anything is touched.
    Table src;
    std::string path, oldCdx, aside;
    std::string why = openExclusive(src, std::string(layout.fileName), newStem, path, oldCdx, aside, kind);
    if (!why.empty()) return why;
    const std::string folder = folderOf(path);
    kind = Status::IoError;
    struct PutBack {
        std::string& aside;
        std::string cdx;
        ~PutBack() {
            if (!aside.empty()) moveFile(aside, cdx);
        }
    } putBack{aside, oldCdx};
    if (!src.flock()) {
        kind = Status::InUse;
        return src.errorText();
    }
    for (int i = 1; i <= src.fieldCount(); ++i)
        if (src.fieldInfo(i)->type == 'M')
            return "the table " + path + " keeps memo fields, which are not carried over";

    // 2. The kept rows into a new table beside it.
    NewFiles fresh;
    Table& dst = fresh.table;
    // Until its opening holds it, the new table looks like a killed run's to the openings of
    // other workstations: one of them looks at it for a moment (the opening here is refused
    // meanwhile, and tried again), and may then remove it (a new one is made).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(File::lockWaitMs());
    for (int attempt = 0;; ++attempt) {
        fresh.dbf = folder + "/" + (attempt == 0 ? newStem : stemOfRun()) + ".DBF";
        why = table::createEmptyCopy(path, fresh.dbf);
        if (!why.empty()) {
            fresh.dbf.clear();
            return why;
        }
        bool opened = dst.open(fresh.dbf, {ShareMode::Exclusive, false});
        while (!opened && dst.status() == Status::InUse && std::chrono::steady_clock::now() < giveUp &&
               table::File::kindOf(fresh.dbf) != table::File::Kind::None) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            opened = dst.open(fresh.dbf, {ShareMode::Exclusive, false});
        }
        if (opened) break;
        if (attempt < 4 && table::File::kindOf(fresh.dbf) == table::File::Kind::None) continue;
        if (dst.status() == Status::InUse) {
            // Nothing was touched: the table is left for the next run, as one in use is.
            kind = Status::InUse;
            return "the table " + path +
                   " was in use: another workstation kept looking at the re-index's new copy of it; it was "
                   "left as it was for the next run";
        }
        return dst.errorText();
    }
    const CleanUp rule = cleanUpOf(layout);
    const long count = src.lastRec();
    for (long r = 1; r <= count; ++r) {
        if (!src.goTo(r)) return src.errorText();
        if (src.deleted() || dropRow(rule, src)) continue;
        if (!dst.append()) return dst.errorText();
        for (int i = 1; i <= src.fieldCount(); ++i)
            if (!dst.fieldPutBytes(i, src.fieldBytes(i))) return dst.errorText();
    }
    if (!dst.commit()) return dst.errorText();

    // 3. Every tag, in order, into the new table's index file.
    fresh.cdx = table::indexFileFor(fresh.dbf);
    std::vector<Table::OrderRequest> orders;
    for (const data::TagLayout& tag : layout.tags)
        orders.push_back({std::string(tag.name), std::string(tag.key), std::string()});
    // All tags in one build: one pass over the rows, one new file.
    if (!orders.empty() && !dst.createOrders(orders)) return dst.errorText();
    if (!dst.commit()) return dst.errorText();

    // Folders shared by several accounts rely on the files' mode and group.
    table::File::takeAccessOf(path, fresh.dbf);
    table::File::takeAccessOf(oldCdx.empty() ? path : oldCdx, fresh.cdx);

    // 4. Into place. The old index goes first, so no moment pairs a table with an index of
    // the other generation; both new files stay ours (held exclusively) until then. The new
    // index takes the name the other programs look for (the table's stem as on disk, then
    // ".cdx"); an old one under another case goes as well, so that one index file is left.
    const std::string cdxPath = table::indexFileFor(path);
    if (!oldCdx.empty() && aside.empty() && !removeFile(oldCdx, &why))
        return "cannot remove " + oldCdx + ": " + why;
    for (const std::string& other : table::indexFilesBeside(path))
        if (!removeFile(other, &why)) return "cannot remove " + other + ": " + why;
    if (!moveFile(fresh.dbf, path, &why)) return "cannot replace " + path + ": " + why;
    fresh.dbf.clear();
    // A damaged index set aside must not come back beside the new table.
    if (!aside.empty()) {
        removeFile(aside);
        aside.clear();
    }
    if (!moveFile(fresh.cdx, cdxPath, &why)) return "cannot place " + cdxPath + ": " + why;
    fresh.placed = true;
    // The old index's journal and re-index marker go with it; what cannot
    // go keeps the new index named, and is what to remove.
    const std::string left = table::Cdx::indexReplaced(cdxPath);
    // Its rows, their count and its tags were committed and looked at above: the close adds
    // only the end-of-file byte, which a table appended to in shared use goes without as well.
    (void)fresh.table.close();
    (void)src.close(); // only read
    return left.empty() ? std::string() : "the index " + cdxPath + " was built, but " + left;
}

void removeLeftovers(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(LeftoverPrefix, 0) == 0 || name.rfind(UpgradePrefix, 0) == 0) names.push_back(name);
    }
    for (const std::string& name : names) {
        if (upper(name).size() < 4 || upper(name).substr(name.size() - 4) != ".DBF") continue;
        const std::string dbf = folder + "/" + name;
        File f;
        // A run still at work holds its new table exclusively.
        if (!f.open(dbf, OpenMode::ReadWrite) || !f.shareLock(true)) continue;
        for (const std::string& index : table::indexFilesBeside(dbf))
            table::Cdx::removeFiles(index);
        removeFile(dbf);
    }
}

std::vector<ReindexFailure> reindexAll(const ReindexProgress& progress) {
    std::vector<ReindexFailure> failures;
    std::set<std::string> swept;
    const auto tables = data::officeTables();
    for (size_t i = 0; i < tables.size(); ++i) {
        if (progress.starting) progress.starting(i);
        const std::string path = Table::resolve(std::string(tables[i].fileName));
        if (!path.empty() && swept.insert(folderOf(path)).second) removeLeftovers(folderOf(path));
        Status status = Status::Ok;
        std::string why = reindexTable(tables[i], &status);
        const bool ok = why.empty();
        if (!ok) {
            failures.push_back({&tables[i], std::move(why), status});
            if (progress.failed) progress.failed(failures.back());
        }
        if (progress.finished) progress.finished(i, ok);
    }
    return failures;
}

} // namespace tp::admin
