/*
 * Runs the re-index window. STARTINDEXING first refuses while other visible top-level windows are
 * open, unless the run is automatic. It then calls reindexAll with progress callbacks that tick
 * and enable the check boxes and collect each failure. At the end it passes the failures to the
 * run-ended callback and shows one closing notice. AUTOINDEX and runIndexMode give the unattended
 * path, which writes one line per failure to a stream and returns an exit status. The free
 * functions build the texts the user sees.
 */
#include "admin/reindex.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>

#include <array>
#include <ostream>

#include "frame/helpers.h"
#include "platform/window/frame.h"
#include "resources/dialogs/reindex.h"

namespace tp::admin {

namespace {

// The progress boxes, each with the range of tables it covers (indices into the tables'
// fixed order).
struct ProgressBox {
    const char* name;
    size_t first;
    size_t last;
};
// Each box covers a range of table indices, and together the ranges cover 0 to 12 in the tables'
// order. For example, CBMESSAGES is ticked when table 2 starts and enabled when table 3 finishes.
constexpr std::array<ProgressBox, 11> Boxes{{
    {"CBEMP", 0, 0},
    {"CBDEPT", 1, 1},
    {"CBMESSAGES", 2, 3},
    {"CBSTATUSCODES", 4, 4},
    {"CBHISTORY", 5, 5},
    {"CBCALENDAR", 6, 7},
    {"CBMYFOLDER", 8, 8},
    {"CBREMARKS", 9, 9},
    {"CBRESOURCE", 10, 10},
    {"CBRESTYPES", 11, 11},
    {"CBBOOKINGS", 12, 12},
}};

// One line, whatever the driver's text holds.
std::string oneLine(std::string text) {
    // Carriage returns and line feeds become spaces, so each failure stays on a single line of the
    // error stream.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

} // namespace

bool otherWindowsOpen(const QWidgetList& topLevels, const QWidget* mainWindow, const QWidget* self) {
    for (const QWidget* w : topLevels) {
        if (!w || w == mainWindow || w == self || !w->isVisible()) continue;
        // With no main window given, a parentless ShellWindow is treated as the main window and
        // passed over.
        if (!mainWindow && !w->parentWidget() && dynamic_cast<const window::ShellWindow*>(w)) continue;
        const Qt::WindowType type = w->windowType();
        // Popups, tooltips, the desktop and splash screens are not windows the user must close.
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen)
            continue;
        return true;
    }
    return false;
}

QString closeOtherWindowsText() {
    return QStringLiteral("Other Tallyport windows are open.  Please close them, then start the reindex "
                          "again.");
}

namespace {

// Why a table was left as it was, in a few words after its file's name.
const char* failureReason(table::Status status) {
    switch (status) {
    case table::Status::InUse:
        return "in use by another workstation or program";
    case table::Status::Corrupt:
        return "damaged; left as it was, without a new index";
    case table::Status::NotFound:
        return "missing";
    case table::Status::Ambiguous:
        return "more than one file has this name, differing only in case";
    // Any other status, BadIndex included, gets this generic reason.
    default:
        return "could not be read or written; left as it was";
    }
}

QString fileNameOf(const admin::ReindexFailure& f) {
    return QString::fromLatin1(f.table->fileName.data(), static_cast<qsizetype>(f.table->fileName.size()));
}

} // namespace

QString completionText(const std::vector<admin::ReindexFailure>& failures) {
    if (failures.empty()) return QStringLiteral("Indexing Complete!");
    QString text = QStringLiteral("Indexing finished, but these files could not be indexed and were left "
                                  "as they were:");
    bool inUse = false;
    for (const auto& f : failures) {
        text += QStringLiteral("\r\n") + fileNameOf(f) + QStringLiteral(": ") +
                QString::fromLatin1(failureReason(f.status));
        // The advice to wait for other workstations is added once, after the list, if any failure
        // was InUse.
        inUse = inUse || f.status == table::Status::InUse;
    }
    if (inUse)
        text += QStringLiteral("\r\n\r\nOnce the other workstations and programs have closed them, run the "
                               "reindex again.");
    return text;
}

QString indexFailureText(const admin::ReindexFailure& f) {
    const std::string_view full = f.table->indexErrorText;
    if (f.status == table::Status::InUse)
        return QString::fromLatin1(full.data(), static_cast<qsizetype>(full.size()));
    constexpr std::string_view Head = "Index Error!";
    const size_t at = full.find(Head);
    // If the text reads "EMP.DBF Index Error! detail", it is cut to "EMP.DBF Index Error!". If
    // "Index Error!" does not appear, the file name plus " Index Error!" is used instead.
    std::string text = at == std::string_view::npos ? std::string(f.table->fileName) + " " + std::string(Head)
                                                    : std::string(full.substr(0, at + Head.size()));
    switch (f.status) {
    case table::Status::Corrupt:
    case table::Status::BadIndex:
        text += " The file is damaged; it was left as it was, without a new index.";
        break;
    case table::Status::NotFound:
        text += " The file is missing.";
        break;
    case table::Status::Ambiguous:
        text += " More than one file has this name, differing only in case.";
        break;
    default:
        text += " The file could not be read or written; it was left as it was.";
        break;
    }
    return QString::fromStdString(text);
}

DLGREINDEX_::DLGREINDEX_(QWidget* owner) : window::DataDialog(owner, resources::DlgReindexDialog()) {}

REINDEXFILES::REINDEXFILES(QWidget* owner) : DLGREINDEX_(owner) {}

void REINDEXFILES::tick(size_t table) {
    for (const auto& box : Boxes)
        if (box.first == table) {
            auto* cb = control<QCheckBox>(QString::fromLatin1(box.name));
            cb->setChecked(true);
            // reindexAll runs on this thread without returning to the event loop, so the box is
            // repainted at once rather than scheduled.
            if (isVisible()) cb->repaint();
        }
}

void REINDEXFILES::done(size_t table) {
    for (const auto& box : Boxes)
        if (box.last == table) {
            auto* cb = control<QCheckBox>(QString::fromLatin1(box.name));
            cb->setEnabled(true);
            if (isVisible()) cb->repaint();
        }
}

REINDEXFILES& REINDEXFILES::STARTINDEXING() {
    // Both fields are reset first, so failures() and ran() describe this call even when it refuses
    // to start.
    failures_.clear();
    ran_ = false;
    // The run takes every table to itself; windows that work on them must be closed first
    // rather than have their tables closed under them.
    QWidget* mainWindow = mainWindow_ ? mainWindow_.data() : (owner() ? owner()->window() : nullptr);
    if (!ISAUTOINDEXING && otherWindowsOpen(QApplication::topLevelWidgets(), mainWindow, this)) {
        NOTICE(this, closeOtherWindowsText());
        return *this;
    }
    ran_ = true;
    admin::ReindexProgress progress;
    progress.starting = [this](size_t i) { tick(i); };
    // What went wrong is told once, in the summary at the end, not in a box per table: with the
    // tables in use on other workstations, a box for each would come before it.
    progress.finished = [this](size_t i, bool) { done(i); };
    progress.failed = [this](const admin::ReindexFailure& f) { failures_.push_back(f); };
    admin::reindexAll(progress);
    // The callback sees the failures before any notice is shown and before the dialog ends.
    if (onRunEnded_) onRunEnded_(failures_);
    if (!ISAUTOINDEXING) NOTICE(this, completionText(failures_));
    return *this;
}

REINDEXFILES& REINDEXFILES::AUTOINDEX() {
    // The flag is never cleared, so this dialog stays silent from here on.
    ISAUTOINDEXING = true;
    STARTINDEXING();
    ENDWINDOW();
    // The owner ends the program only if it implements FileExitOwner.
    if (auto* target = dynamic_cast<FileExitOwner*>(owner())) target->FILEEXIT();
    return *this;
}

void REINDEXFILES::ENDWINDOW() {
    endDialog(0);
}

void REINDEXFILES::BUTTON_OK() {
    STARTINDEXING();
    endDialog(1);
}

void REINDEXFILES::BUTTON_CANCEL() {
    endDialog(0);
}

void reindexAfterUpgrade(QWidget* owner) {
    REINDEXFILES dialog(owner);
    // ISAUTOINDEXING stays false here, so the open-windows check and the closing notice both
    // apply.
    dialog.STARTINDEXING();
    dialog.ENDWINDOW();
}

int runIndexMode(QWidget* owner, std::ostream& err, std::vector<admin::ReindexFailure>* failuresOut) {
    std::vector<admin::ReindexFailure> failures;
    // The QPointer becomes null if the dialog is destroyed during AUTOINDEX, for example through
    // FILEEXIT. The delete below then acts on a null pointer.
    QPointer<REINDEXFILES> dialog = new REINDEXFILES(owner);
    // The failures are copied out, because the dialog is deleted before they are printed.
    dialog->onRunEnded([&failures](const auto& f) { failures = f; });
    dialog->AUTOINDEX();
    delete dialog.data();
    for (const auto& f : failures)
        err << "tallyport: " << indexFailureText(f).toStdString() << " (" << oneLine(f.reason) << ")\n";
    err.flush();
    if (failuresOut) *failuresOut = failures;
    return failures.empty() ? 0 : 1;
}

} // namespace tp::admin
