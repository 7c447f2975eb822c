#include "platform/report/rpreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryDir>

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

std::string bytes(const QString& s) {
    return tp::fromUtf8(s.toStdString());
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
        error(QString("The report layout \"%1\" cannot be found beside the program.").arg(name.isEmpty() ? layoutFile : name));
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error(QString("The report layout \"%1\" cannot be read: %2").arg(name, f.errorString()));
        return;
    }
    const QByteArray text = f.readAll();
    try {
        layout_ = std::make_unique<Layout>(parseLayout(std::string_view(text.constData(), text.size()), name.toStdString()));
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
    Binding b{tp::upper(alias.toStdString()), tableFile.toStdString(), indexFile.toStdString(), tag.toStdString()};
    for (auto& given : input_.bindings)
        if (given.alias == b.alias) {
            given = b;
            return;
        }
    input_.bindings.push_back(b);
}

void RpReport::SetVariableValue(const QString& name, const QString& text) {
    input_.variables[tp::upper(name.toStdString())] = tp::table::ExprValue::ofText(bytes(text));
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

// Prints a run on the printer with the progress box; the engine's error box when the
// printer cannot be used.
bool printRun(QWidget* owner, const Layout& layout, const RunResult& run, QPrinter& printer, const QString& title,
              const QString& caption, const QString& progressText) {
    printer.setDocName(title);
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        tp::window::messageBoxes().show(owner, tp::window::MessageKind::Error, kReportErrorTitle,
                                        "No printer is installed. Choose printing to a file in the print dialog.");
        return false;
    }
    PagedReport pages(layout, run, printer);
    QProgressDialog progress(owner);
    progress.setObjectName("PRINT_PROGRESS");
    progress.setWindowTitle(caption);
    progress.setLabelText(progressText);
    progress.setCancelButton(nullptr);
    progress.setRange(0, pages.pageCount());
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setValue(0);
    progress.show();
    const bool ok = pages.paint(printer, [&](int page, int) { progress.setValue(page); });
    progress.close();
    if (!ok)
        tp::window::messageBoxes().show(owner, tp::window::MessageKind::Error, kReportErrorTitle,
                                        "The report could not be printed on " +
                                            (printer.outputFileName().isEmpty() ? printer.printerName()
                                                                                : printer.outputFileName()) +
                                            ".");
    return ok;
}

} // namespace

void RpReport::PrintPreview(const QString& title, const QString& printFile, const QString& caption,
                            const QString& progressText) {
    (void)printFile;
    std::unique_ptr<RunResult> result = run(title);
    if (!result) return;
    QPrinter& p = printer();
    p.setDocName(title);
    const Layout& layout = *layout_;
    ReportPreview preview(
        owner_, p, caption,
        [&](QPrinter* target) {
            PagedReport pages(layout, *result, *target);
            pages.paint(*target);
        },
        [&] {
            if (ShowPrintDlg()) printRun(owner_, layout, *result, p, title, caption, progressText);
        });
    preview.exec();
}

bool RpReport::Print(const QString& title, const QString& printFile, const QString& caption,
                     const QString& progressText) {
    (void)printFile;
    std::unique_ptr<RunResult> result = run(title);
    if (!result) return false;
    return printRun(owner_, *layout_, *result, printer(), title, caption, progressText);
}

void RpReport::Close() {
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
