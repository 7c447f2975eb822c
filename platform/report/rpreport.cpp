/*
 * Loads one report layout from the layout folder, collects the table bindings and variables in
 * input_, and runs the report in one of two ways. PrintToPdf and TextDump run it at once through
 * run(). Previews and prints start a ReportJob child through start(). When that job ends,
 * jobEnded() stores its outcome and emits JobEnded, and waitForJob() turns either kind of job into
 * a blocking call. One printer object, built lazily from the layout's orientation and margins,
 * serves the jobs and the PDF output. Close() is ignored while a job runs.
 */
#include "platform/report/rpreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>

#include "platform/report/pages.h"
#include "platform/report/preview.h"
#include "platform/report/printdialogs.h"
#include "platform/report/reportjob.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/window/services.h"

namespace tp::report {

namespace {

// A function-local static shared by every report in the process; empty means the program folder.
QString& layoutFolderSetting() {
    static QString folder;
    return folder;
}

// The layout file of that name in the folder, matched without regard to case; empty
// when there is none.
QString findLayout(const QString& folder, const QString& name) {
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return {};
    // An exact name is tried first; only if it is absent are the folder's files scanned, so
    // "sales.rpt" still finds "SALES.RPT".
    if (QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return {};
}

} // namespace

QString layoutFolder() {
    if (!layoutFolderSetting().isEmpty()) return layoutFolderSetting();
    return QString::fromStdString(tp::sys::programFolder());
}

void setLayoutFolder(const QString& folder) {
    layoutFolderSetting() = folder;
}

QString layoutPath(const QString& name) {
    // A bare name only: a folder in the name never leads elsewhere.
    const QString bare = QFileInfo(name).fileName();
    return bare.isEmpty() ? QString() : findLayout(layoutFolder(), bare);
}

RpReport::RpReport(QWidget* owner, const QString& layoutFile) : owner_(owner) {
    // The application's quit ends the program: a job still running stops with it, and leaves
    // no table open and no half-written file behind.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &RpReport::Cancel);
    const QString name = QFileInfo(layoutFile).fileName();
    const QString path = layoutPath(layoutFile);
    // On every failure below, layout_ stays null after the error box, so IsValid() is false and
    // run() and start() do nothing.
    if (path.isEmpty()) {
        error(QString("The report layout \"%1\" cannot be found beside the program (in %2).")
                  .arg(name.isEmpty() ? layoutFile : name, layoutFolder()));
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error(QString("The report layout \"%1\" cannot be read: %2").arg(name, f.errorString()));
        return;
    }
    const QByteArray text = f.readAll();
    try {
        layout_ = std::make_unique<Layout>(
            parseLayout(std::string_view(text.constData(), text.size()), name.toStdString()));
    } catch (const LayoutError& e) {
        error(QString("The report layout cannot be used.\n%1").arg(QString::fromStdString(e.what())));
    }
}

RpReport::~RpReport() {
    // A job still running stops without a word.
    if (job_) {
        // Blocks this report's own signals while the running job is deleted, so no JobEnded
        // reaches slots of an object being destroyed.
        const QSignalBlocker quiet(this);
        delete job_;
        job_ = nullptr;
    }
}

void RpReport::error(const QString& text) {
    tp::window::messageBoxes().show(owner_, tp::window::MessageKind::Error, kReportErrorTitle, text);
}

void RpReport::SetTableAttributes(const QString& alias, const QString& driver, const QString& tableFile,
                                  const QString& indexFile, const QString& tag) {
    (void)driver; // one driver: the DBF tables with compound indexes
    // Aliases are upper-cased, so "emp" and "EMP" name one binding; a second call for an alias
    // replaces the earlier binding in place.
    Binding b{tp::upper(alias.toStdString()), tableFile.toStdString(), indexFile.toStdString(),
              tag.toStdString()};
    for (auto& given : input_.bindings)
        if (given.alias == b.alias) {
            given = b;
            return;
        }
    input_.bindings.push_back(b);
}

void RpReport::SetVariableValue(const QString& name, const QString& text) {
    // Names are upper-cased like aliases; the last value set for a name wins, whatever its type.
    input_.variables[tp::upper(name.toStdString())] = tp::table::ExprValue::ofText(text.toStdString());
}
void RpReport::SetVariableValue(const QString& name, const tp::Date& date) {
    input_.variables[tp::upper(name.toStdString())] = tp::table::ExprValue::ofDate(date);
}
void RpReport::SetVariableValue(const QString& name, double number) {
    input_.variables[tp::upper(name.toStdString())] = tp::table::ExprValue::ofNumber(number);
}
void RpReport::SetVariableValue(const QString& name, bool logical) {
    input_.variables[tp::upper(name.toStdString())] = tp::table::ExprValue::ofLogical(logical);
}

QPrinter& RpReport::printer() {
    if (!printer_) {
        // Built only on first use, so the layout's orientation and margins apply only to a new
        // printer; Close() drops it with the layout. The margins go in as left, top, right, bottom
        // in millimetres.
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (layout_) {
            printer_->setPageOrientation(layout_->landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            const double* m = layout_->margins;
            printer_->setPageMargins(QMarginsF(m[0], m[1], m[2], m[3]), QPageLayout::Millimeter);
        }
    }
    return *printer_;
}

bool RpReport::ShowPrintDlg() {
    return printDialogs().ask(owner_, printer());
}

std::unique_ptr<RunResult> RpReport::run(const QString& title) {
    if (!layout_) return nullptr;
    // A copy, so the title never alters the inputs later runs start from.
    RunInput in = input_;
    in.title = title.toStdString();
    try {
        return std::make_unique<RunResult>(runReport(*layout_, in));
    } catch (const std::exception& e) {
        // The engine's message text is taken as CP437 and turned to UTF-8 for the box.
        error(QString::fromStdString(tp::toUtf8(e.what(), CodePage::CP437)));
    }
    return nullptr;
}

void RpReport::start(bool print, const QString& title, const QString& caption, const QString& text) {
    // A second start while a job runs is ignored, and the last outcome is kept. Without a layout
    // the flags read false, and no job or JobEnded follows.
    if (job_) return; // one job at a time
    cancelled_ = false;
    printed_ = false;
    if (!layout_) return;
    RunInput input = input_;
    input.title = title.toStdString();
    // The job reads the layout and the printer for as long as it runs: both stay put, since
    // Close() waits for the job and every setter works on input_, not on the job's copy.
    job_ = new ReportJob(print ? ReportJob::Kind::Print : ReportJob::Kind::Preview, owner_, *layout_,
                         std::move(input), printer(), {title, caption, text});
    // Parented here, so a report deleted mid-job takes the job with it.
    job_->setParent(this);
    connect(job_, &ReportJob::ended, this, &RpReport::jobEnded);
    job_->start();
}

void RpReport::jobEnded() {
    ReportJob* job = job_;
    if (!job) return;
    // Cleared before JobEnded, so IsRunning() is already false and a slot may start the next job.
    job_ = nullptr;
    cancelled_ = job->cancelled();
    printed_ = job->printed();
    // Its own signal is what runs now: it goes once that is over.
    job->deleteLater();
    emit JobEnded();
}

void RpReport::StartPreview(const QString& title, const QString& printFile, const QString& caption,
                            const QString& progressText) {
    (void)printFile;
    start(false, title, caption, progressText);
}

void RpReport::StartPrint(const QString& title, const QString& printFile, const QString& caption,
                          const QString& progressText) {
    (void)printFile;
    start(true, title, caption, progressText);
}

void RpReport::waitForJob() {
    // Returns at once when start() made no job, so no loop waits for a JobEnded that never comes.
    if (!job_) return;
    QEventLoop loop;
    connect(this, &RpReport::JobEnded, &loop, &QEventLoop::quit);
    loop.exec();
    // The application's quit ends every event loop, this one too (or keeps it from starting):
    // the job stops with it.
    if (job_) Cancel();
}

void RpReport::PrintPreview(const QString& title, const QString& printFile, const QString& caption,
                            const QString& progressText) {
    StartPreview(title, printFile, caption, progressText);
    waitForJob();
}

bool RpReport::Print(const QString& title, const QString& printFile, const QString& caption,
                     const QString& progressText) {
    StartPrint(title, printFile, caption, progressText);
    waitForJob();
    // Printed() as jobEnded() set it; false when no job could start.
    return printed_;
}

void RpReport::Cancel() {
    if (job_) job_->cancel();
}

bool RpReport::IsRunning() const {
    return job_ != nullptr;
}

QWidget* RpReport::PreviewWindow() const {
    return job_ ? job_->preview() : nullptr;
}

void RpReport::Close() {
    // The job holds references to the layout and the printer.
    if (job_) return;
    layout_.reset();
    printer_.reset();
    input_ = RunInput();
}

bool RpReport::PrintToPdf(const QString& path, const QString& title) {
    std::unique_ptr<RunResult> result = run(title);
    if (!result) return false;
    QPrinter& p = printer();
    // The printer gives the pages their size; the PDF format and the file name stay set on the
    // shared printer afterwards.
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(path);
    p.setDocName(title);
    PagedReport pages(*layout_, *result, p);
    return pages.paint(p);
}

QString RpReport::TextDump(const QString& title) {
    std::unique_ptr<RunResult> result = run(title);
    if (!result) return {};
    QPrinter& p = printer();
    // A PDF printer lets the pages be measured with no real printer and no file name, since dump()
    // only lays out text.
    p.setOutputFormat(QPrinter::PdfFormat);
    PagedReport pages(*layout_, *result, p);
    return QString::fromStdString(pages.dump());
}

} // namespace tp::report
