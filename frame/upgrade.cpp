#include "frame/upgrade.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <ostream>
#include <system_error>

#include "data/factory.h"
#include "data/layouts.h"
#include "frame/helpers.h"
#include "frame/startupcheck.h"
#include "frame/writefailure.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/table/emptycopy.h"
#include "platform/table/fieldspec.h"
#include "platform/table/file.h"
#include "platform/table/table.h"

namespace tp {

using table::File;
using table::OpenMode;
using table::ShareMode;
using table::Table;

namespace {

struct Upgrade {
    std::string_view className;    // the table class that opens it
    std::string_view templateFile; // the empty table of the current layout
    bool carryRows;
    std::string_view memoExtension; // the old layout's memo file, kept as a backup
    const char* what;               // in the failure text
};

const Upgrade& upgradeOf(UpgradeTable t) {
    static const std::array<Upgrade, 3> all{{
        {"HISTORY", "NEWHIST.DBF", true, "", "History"},
        {"EMPSERVER", "NEWEMP.DBF", true, "", "Employee"},
        {"MESSAGESERVER", "NEWMESG.DBF", false, ".FPT", "Messages"},
    }};
    return all[static_cast<size_t>(t)];
}

namespace fs = std::filesystem;

bool removeFile(const std::string& path) {
    std::error_code ec;
    const bool removed = fs::remove(path, ec);
    table::File::forgetListings();
    return removed;
}

bool moveFile(const std::string& from, const std::string& to, std::string* why = nullptr) {
    std::error_code ec;
    fs::rename(from, to, ec);
    table::File::forgetListings();
    if (ec && why) *why = ec.message();
    return !ec;
}

std::map<UpgradeTable, std::string>& backups() {
    static std::map<UpgradeTable, std::string> names;
    return names;
}

// "<stem>.BAK" (and the memo's "<stem>.TBK"), or with "_1", "_2", ... after the stem when
// an earlier backup is there: no backup is ever overwritten.
std::string backupStem(const std::string& folder, const std::string& stem) {
    for (int n = 0;; ++n) {
        const std::string s = n == 0 ? stem : stem + "_" + std::to_string(n);
        if (table::findNoCase(folder, s + ".BAK").empty() && table::findNoCase(folder, s + ".TBK").empty())
            return folder + "/" + s;
    }
}

// One field of the new layout from the old row: matched by name, cut or padded to the new
// width; a field the old table lacks stays empty. False when the new row refused the value
// (the upgrade stops then: a value must not be lost on the way).
bool carryField(const Table& from, Table& to, int toPos) {
    const table::TableField* f = to.fieldInfo(toPos);
    const int fromPos = from.fieldPos(f->name);
    if (fromPos <= 0) return true;
    const table::TableField* g = from.fieldInfo(fromPos);
    if (g->type == f->type && f->type != 'N' && f->type != 'F') {
        std::string bytes = from.fieldBytes(fromPos);
        // Text is held in its table's code page: a template of another code page gets the
        // same characters, not the same bytes.
        const CodePage fromCp = codePageFromByte(from.header().langId);
        const CodePage toCp = codePageFromByte(to.header().langId);
        if (f->type == 'C' && fromCp != toCp) bytes = fromUtf8(toUtf8(bytes, fromCp), toCp);
        return to.fieldPutBytes(toPos, bytes);
    }
    const table::Value v = from.fieldGet(fromPos);
    return std::holds_alternative<std::monostate>(v) || to.fieldPut(toPos, v);
}

} // namespace

QString dataFileErrorText() {
    return startupErrorHeading(QStringLiteral("a Tallyport data file"));
}

QString upgradeNotice(UpgradeTable table) {
    // Lines end with CR LF: the message box breaks lines there, not at a lone CR.
    const QString cr = QStringLiteral("\r\n");
    switch (table) {
    case UpgradeTable::History:
        return QStringLiteral("The History file needs to be modified to work with this version. ") + cr +
               QStringLiteral("After the History File is converted, it will be reindexed automatically. ") +
               cr + QStringLiteral("Please DO NOT INTERUPT THIS PROCESS!!!") + cr +
               QStringLiteral("Make sure all OTHER users are out of Tallyport, then press OK to modify your "
                              "History File now.");
    case UpgradeTable::Employees:
        return QStringLiteral("The Employee file needs to be modified to work with this version. ") + cr +
               QStringLiteral("After the Employee File is converted, it will be reindexed automatically. ") +
               cr + QStringLiteral("Please DO NOT INTERUPT THIS PROCESS!!!") + cr +
               QStringLiteral("Make sure all OTHER users are out of Tallyport, then press OK to modify your "
                              "Employee File now.");
    case UpgradeTable::Messages:
        return QStringLiteral("The Messages File file needs to be modified to work with this version. ") +
               cr + QStringLiteral("   ") + cr + QStringLiteral("NOTE:  ALL MESSAGES WILL BE LOST!!!   ") +
               cr + QStringLiteral("   ") + cr +
               QStringLiteral("This update cleans out all phone messages and uses a different file "
                              "structure  ") +
               cr + QStringLiteral("for saving messages. ") + cr +
               QStringLiteral("After the Messages File is converted, it will be reindexed automatically. ") +
               cr + QStringLiteral("Please DO NOT INTERUPT THIS PROCESS!!!") + cr +
               QStringLiteral("Make sure all OTHER users are out of Tallyport, then press OK to modify your "
                              "Messages File now.");
    }
    return {};
}

QString upgradeFailedText(UpgradeTable table, const std::string& reason) {
    return QStringLiteral("The %1 file could not be converted, and nothing was changed:\r\n%2\r\n"
                          "Please make sure all other users are out of Tallyport and the Tallyport "
                          "Scheduler is closed, then start Tallyport again.")
        .arg(QString::fromLatin1(upgradeOf(table).what), QString::fromStdString(reason));
}

bool lacksCurrentLayout(const Table& t, UpgradeTable table) {
    switch (table) {
    case UpgradeTable::History:
        return t.fieldPos("CHANGED_BY") == 0;
    case UpgradeTable::Employees: {
        if (t.fieldPos("SMTP_ACCT") == 0 || t.fieldPos("CHANGED_BY") == 0) return true;
        const table::TableField* comments = t.fieldInfo(t.fieldPos("COMMENTS"));
        return !comments || comments->width < 200;
    }
    case UpgradeTable::Messages:
        return t.fieldPos("MSG1") == 0;
    }
    return false;
}

std::optional<bool> isOutdated(UpgradeTable table) {
    auto server = data::makeServer(upgradeOf(table).className);
    if (!server || !server->isOpen()) return std::nullopt;
    return lacksCurrentLayout(server->table(), table);
}

std::string lastBackupName(UpgradeTable table) {
    auto it = backups().find(table);
    return it == backups().end() ? std::string() : it->second;
}

std::string templateProblem(UpgradeTable which) {
    const Upgrade& up = upgradeOf(which);
    const std::string path = Table::resolve(std::string(up.templateFile));
    if (path.empty()) return "the template " + std::string(up.templateFile) + " is missing";
    // A template of an old layout would give an old table again, and the same rebuild (with
    // another backup) at every start.
    Table model;
    if (!model.open(path, {ShareMode::Shared, true})) return model.errorText();
    if (lacksCurrentLayout(model, which))
        return "the template " + std::string(up.templateFile) + " does not have the current layout itself";
    return {};
}

std::string rebuildFromTemplate(UpgradeTable which) {
    static std::atomic<int> serial{0};
    const Upgrade& up = upgradeOf(which);
    const data::TableLayout& layout = data::tableLayout(up.className);
    std::string why;
    const std::string path = Table::resolve(std::string(layout.fileName), &why);
    if (path.empty()) return why.empty() ? "no table " + std::string(layout.fileName) : why;
    const std::string folder = folderOf(path);
    const std::string templatePath = table::findNoCase(folder, std::string(up.templateFile));
    if (templatePath.empty()) return "the template " + std::string(up.templateFile) + " is missing";
    why = templateProblem(which);
    if (!why.empty()) return why;
    const std::string stem = stemOf(table::baseFileName(path));

    // The old table to ourselves while its rows are carried over and it is replaced.
    Table old;
    if (!old.open(path, {ShareMode::Exclusive, false})) return old.errorText();

    const std::string fresh = folder + "/.tp-up-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                              std::to_string(serial++) + "-" + upper(stem) + ".DBF";
    why = table::createEmptyCopy(templatePath, fresh);
    if (!why.empty()) return why;
    struct Remove {
        std::string path;
        ~Remove() {
            if (!path.empty()) removeFile(path);
        }
    } removeFresh{fresh};
    Table neu;
    if (!neu.open(fresh, {ShareMode::Exclusive, false})) return neu.errorText();
    if (up.carryRows) {
        const bool hidden = table::tableSettings().deletedHidden;
        table::tableSettings().deletedHidden = false;
        const long count = old.lastRec();
        for (long r = 1; r <= count && why.empty(); ++r) {
            if (!old.goTo(r)) why = old.errorText();
            if (!why.empty() || old.deleted()) continue;
            if (!neu.append()) why = neu.errorText();
            for (int i = 1; why.empty() && i <= neu.fieldCount(); ++i)
                if (!carryField(old, neu, i)) why = neu.errorText();
        }
        table::tableSettings().deletedHidden = hidden;
        if (!why.empty()) return why;
    }
    if (!neu.commit()) return neu.errorText();
    // Folders shared by several accounts rely on the table's mode and group.
    File::takeAccessOf(path, fresh);

    // Into place: the old table stays under a backup name, its index goes (it belongs to
    // the old rows; the re-index builds the new one), the memo file of the old layout is
    // kept beside the backup.
    const std::string backup = backupStem(folder, upper(stem));
    // A second name for the old file keeps the table's own name in place throughout; where
    // the file system has no second names, the old file is moved aside just before.
    const std::string bak = backup + ".BAK";
    std::error_code ec;
    fs::create_hard_link(path, bak, ec);
    const bool linked = !ec;
    if (!linked && !moveFile(path, bak, &why)) return "cannot keep " + path + " as " + bak + ": " + why;
    for (const std::string& cdx : table::indexFilesBeside(path))
        removeFile(cdx);
    if (!moveFile(fresh, path, &why)) {
        why = "cannot replace " + path + ": " + why;
        if (linked)
            removeFile(bak);
        else
            moveFile(bak, path);
        return why;
    }
    removeFresh.path.clear();
    if (!up.memoExtension.empty()) {
        const std::string memo = table::findNoCase(folder, stem + std::string(up.memoExtension));
        if (!memo.empty()) moveFile(memo, backup + ".TBK");
    }
    backups()[which] = table::baseFileName(backup + ".BAK");
    // Its rows and their count were committed and looked at above: its close adds only the
    // end-of-file byte, which a table appended to in shared use goes without as well.
    (void)neu.close();
    (void)old.close(); // only read
    return {};
}

bool CHECKDATATABLES(QWidget* owner, const std::function<void(QWidget* owner)>& reindex,
                     std::ostream* indexModeLog, std::vector<std::string> told) {
    DataTablesCheck check(owner, reindex, indexModeLog, std::move(told));
    while (!check.step()) {
    }
    return check.ready();
}

DataTablesCheck::DataTablesCheck(QWidget* owner, std::function<void(QWidget* owner)> reindex,
                                 std::ostream* indexModeLog, std::vector<std::string> told,
                                 OpenedTables* opened)
    : owner_(owner), reindex_(std::move(reindex)), log_(indexModeLog), folder_(tableFolder()),
      told_(std::move(told)), opened_(opened) {}

void DataTablesCheck::notice(const QString& text) {
    // No table stays open for a box that waits for the user.
    if (opened_) opened_->closeAll();
    if (log_)
        *log_ << "tallyport: " << oneLine(text) << std::endl;
    else
        NOTICE(owner_, text);
}

void DataTablesCheck::error(const QString& text) {
    if (opened_) opened_->closeAll();
    reportStartupError(owner_, text, log_);
}

bool DataTablesCheck::end(bool ready) {
    // What was rebuilt still gets its index, whatever came after; the re-index needs every
    // table to itself, so nothing stays open for later.
    if (rebuilt_ && opened_) opened_->closeAll();
    if (rebuilt_ && reindex_) reindex_(owner_);
    ended_ = true;
    ready_ = ready;
    return true;
}

bool DataTablesCheck::step() {
    if (ended_) return true;
    const QString what = QStringLiteral("a Tallyport data file");
    // A folder that is no data folder at all is named, with what is wrong with it. A step of
    // its own: on a file server its look into the folder takes a while, as an opening does.
    if (!folderChecked_) {
        folderChecked_ = true;
        if (const std::string problem = dataFolderProblem(folder_); !problem.empty()) {
            error(startupErrorText(what, problem, dataFolderCause(folder_), folder_));
            return end(false);
        }
        return false;
    }
    static constexpr UpgradeTable tables[] = {UpgradeTable::History, UpgradeTable::Employees,
                                              UpgradeTable::Messages};
    const UpgradeTable t = tables[next_++];
    std::optional<bool> outdated;
    std::optional<OpenFailure> failure;
    {
        GuardedOpen guard;
        std::unique_ptr<data::OfficeServer> server = data::makeServer(upgradeOf(t).className);
        if (server && server->isOpen()) {
            outdated = lacksCurrentLayout(server->table(), t);
            // The same opening serves the index check and the windows after it.
            if (!*outdated && opened_) opened_->keep(std::move(server));
        }
        failure = guard.failure();
    }
    if (!outdated) {
        // A table that cannot be opened is never taken as old: the data folder is wrong,
        // or another workstation holds the table (during its re-index, say).
        const std::string file(data::tableLayout(upgradeOf(t).className).fileName);
        if (std::find(told_.begin(), told_.end(), file) != told_.end()) return end(false);
        // Held alone past the wait (a re-index that takes long, another program's exclusive use).
        const std::string why = failure ? failure->text : heldAloneReason(file).toStdString();
        error(startupErrorText(what, why, failure ? causeOf(*failure) : StartupCause::InUse, folder_,
                               failure ? failure->file : std::string()));
        return end(false);
    }
    if (*outdated) {
        // Nothing to announce when the template cannot give the current layout.
        std::string why = templateProblem(t);
        if (why.empty()) {
            notice(upgradeNotice(t));
            why = rebuildFromTemplate(t);
        }
        if (!why.empty()) {
            error(upgradeFailedText(t, why));
            return end(false);
        }
        rebuilt_ = true;
    }
    if (next_ < std::size(tables)) return false;
    return end(true);
}

} // namespace tp
