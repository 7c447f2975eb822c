#include "platform/report/rpreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QPainter>
#include <QTemporaryFile>

#include <cstdio>
#include <QTemporaryDir>

#include "platform/report/job.h"
#include "platform/report/pages.h"
#include "platform/report/preview.h"
#include "platform/report/printdialogs.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/window/services.h"

namespace tp::report {

namespace {

QString& layoutFolderSetting() {
    static QString folder;
    return folder;
}

// The layout file of that name in the folder, matched without regard to case; empty
// when there is none.
QString findLayout(const QString& folder, const QString& name) {
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return {};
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

RpReport::RpReport(QWidget* owner, const QString& layoutFile) : owner_(owner) {
    // A bare name only: a folder in the name never leads elsewhere.
    const QString name = QFileInfo(layoutFile).fileName();
    const QString path = name.isEmpty() ? QString() : findLayout(layoutFolder(), name);
    if (path.isEmpty()) {
        error(QString("The report layout \"%1\" cannot be found beside the program.")
                  .arg(name.isEmpty() ? layoutFile : name));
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

RpReport::~RpReport() = default;

void RpReport::error(const QString& text) {
    tp::window::messageBoxes().show(owner_, tp::window::MessageKind::Error, kReportErrorTitle, text);
}

void RpReport::SetTableAttributes(const QString& alias, const QString& driver, const QString& tableFile,
                                  const QString& indexFile, const QString& tag) {
    (void)driver; // one driver: the DBF tables with compound indexes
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
    RunInput in = input_;
    in.title = title.toStdString();
    try {
        return std::make_unique<RunResult>(runReport(*layout_, in));
    } catch (const std::exception& e) {
        error(QString::fromStdString(tp::toUtf8(e.what())));
    }
    return nullptr;
}

namespace {

// Rows read between two looks at the clock.
constexpr long kRowsPerStep = 256;

// Keeps the count of jobs running and the job being sliced for as long as a call runs.
class Running {
public:
    Running(int& count, SlicedJob*& slot, SlicedJob* job) : count_(count), slot_(slot), previous_(slot) {
        ++count_;
        slot_ = job;
    }
    ~Running() {
        --count_;
        slot_ = previous_;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    int& count_;
    SlicedJob*& slot_;
    SlicedJob* previous_;
};

} // namespace

std::unique_ptr<RunResult> RpReport::read(const QString& title, const QString& caption, const QString& text) {
    if (!layout_) return nullptr;
    // The run reads the layout and the input for as long as it lives: both stay put, since
    // Close() waits for the job and every setter works on input_, not on this copy.
    const RunInput in = [&] {
        RunInput copy = input_;
        copy.title = title.toStdString();
        return copy;
    }();
    try {
        ReportRun run(*layout_, in);
        SlicedJob job(owner_, caption, text);
        Running running(running_, job_, &job);
        if (cancelled_) job.cancel();
        const bool done = job.run([&] {
            do {
                if (run.step(kRowsPerStep)) return true;
            } while (job.sliceHasTime());
            job.setCount(QString("%L1 rows read, %L2 to print").arg(run.rowsRead()).arg(run.rowsPrinted()));
            return false;
        });
        if (!done) {
            cancelled_ = true;
            return nullptr;
        }
        return std::make_unique<RunResult>(run.take());
    } catch (const std::exception& e) {
        error(QString::fromStdString(tp::toUtf8(e.what())));
    }
    return nullptr;
}

bool RpReport::printPages(QWidget* parent, const PagedReport& pages, const QString& title, const QString& caption,
                          const QString& text) {
    QPrinter& printer = this->printer();
    printer.setDocName(title);
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        tp::window::messageBoxes().show(parent, tp::window::MessageKind::Error, kReportErrorTitle,
                                        "No printer is installed. Choose printing to a file in the print dialog.");
        return false;
    }
    // A file takes the pages under another name beside it and gets its own name only when
    // the last page is in: a cancelled or failed job leaves the file as it was.
    const QString target = printer.outputFileName();
    QString temp;
    if (!target.isEmpty()) {
        QTemporaryFile file(QFileInfo(target).absolutePath() + "/.tallyport-print-XXXXXX.pdf");
        if (file.open()) {
            temp = file.fileName();
            file.setAutoRemove(false);
        }
        if (!temp.isEmpty()) printer.setOutputFileName(temp);
    }
    auto restoreName = [&] {
        if (!temp.isEmpty()) printer.setOutputFileName(target);
    };
    auto failed = [&] {
        tp::window::messageBoxes().show(parent, tp::window::MessageKind::Error, kReportErrorTitle,
                                        "The report could not be printed on " +
                                            (target.isEmpty() ? printer.printerName() : target) + ".");
    };

    SlicedJob job(parent, caption, text);
    Running running(running_, job_, &job);
    if (cancelled_) job.cancel();
    const int count = pages.pageCount();
    job.setCount(tr("Page %1 of %2").arg(0).arg(count), 0, count);
    QPainter painter;
    if (!painter.begin(&printer)) {
        restoreName();
        if (!temp.isEmpty()) QFile::remove(temp);
        failed();
        return false;
    }
    int next = 1;
    bool broken = false;
    const bool done = job.run([&] {
        do {
            if (next > count) break;
            if (next > 1 && !printer.newPage()) {
                broken = true;
                return true;
            }
            pages.paintPage(painter, next);
            ++next;
        } while (job.sliceHasTime());
        job.setCount(tr("Page %1 of %2").arg(next - 1).arg(count), next - 1, count);
        return next > count;
    });
    if (!done) {
        // A printer whose job can be taken back drops what it has; a file is never renamed.
        printer.abort();
        cancelled_ = true;
    }
    const bool ended = painter.end();
    restoreName();
    if (!done || broken || !ended) {
        if (!temp.isEmpty()) QFile::remove(temp);
        if (done) failed();
        return false;
    }
    if (!temp.isEmpty()) {
        // Over the old file in one step where the system can; else the old one goes first.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0 &&
            !(QFile::remove(target) && QFile::rename(temp, target))) {
            QFile::remove(temp);
            failed();
            return false;
        }
    }
    return true;
}

void RpReport::PrintPreview(const QString& title, const QString& printFile, const QString& caption,
                            const QString& progressText) {
    (void)printFile;
    cancelled_ = false;
    std::unique_ptr<RunResult> result = read(title, caption, progressText);
    if (!result) return;
    QPrinter& p = printer();
    p.setDocName(title);
    const Layout& layout = *layout_;
    PagedReport pages(layout, *result, p);
    ReportPreview preview(owner_, pages, p, caption, [&](QWidget* parent) {
        if (!ShowPrintDlg()) return;
        cancelled_ = false;
        // The pages on screen print as they are, unless the print dialog chose another
        // sheet or resolution.
        if (pages.fits(p)) {
            printPages(parent, pages, title, caption, progressText);
        } else {
            PagedReport other(layout, *result, p);
            printPages(parent, other, title, caption, progressText);
        }
    });
    Running running(running_, job_, job_);
    preview_ = &preview;
    if (!cancelled_) preview.exec();
    preview_ = nullptr;
}

bool RpReport::Print(const QString& title, const QString& printFile, const QString& caption,
                     const QString& progressText) {
    (void)printFile;
    cancelled_ = false;
    std::unique_ptr<RunResult> result = read(title, caption, progressText);
    if (!result) return false;
    QPrinter& p = printer();
    p.setDocName(title);
    PagedReport pages(*layout_, *result, p);
    return printPages(owner_, pages, title, caption, progressText);
}

void RpReport::Cancel() {
    cancelled_ = true;
    if (job_) job_->cancel();
    if (preview_) preview_->reject();
}

void RpReport::Close() {
    if (running_) return;
    layout_.reset();
    printer_.reset();
    input_ = RunInput();
}

bool RpReport::PrintToPdf(const QString& path, const QString& title) {
    std::unique_ptr<RunResult> result = run(title);
    if (!result) return false;
    QPrinter& p = printer();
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
    p.setOutputFormat(QPrinter::PdfFormat);
    PagedReport pages(*layout_, *result, p);
    return QString::fromStdString(pages.dump());
}

} // namespace tp::report
