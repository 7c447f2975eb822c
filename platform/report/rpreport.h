#pragma once
// The report object: one job of one layout. Built on an owner window and a layout
// file name; the program binds the layout's tables to files, sets its variables and
// its filter, seek and while expressions, then previews or prints. The engine shows
// its own print dialog, preview window, progress box and error boxes.
//
// Reading the rows and printing the pages run in slices with the event loop running in
// between (job.h): windows keep painting, the progress box counts and offers Cancel, and
// Cancel() stops the job from outside. A cancelled job prints nothing and says nothing.
//
// Layouts are read from the layout folder only (the program's own folder), never
// from the current folder, where anyone could plant one. Expression texts are table
// bytes in the expression language; build any value pasted into them with
// textLiteral()/dateLiteral() (literal.h).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "platform/report/layout.h"
#include "platform/report/run.h"

class QPrinter;

namespace tp::report {

class PagedReport;
class ReportPreview;
class SlicedJob;

// The folder layouts are read from: the program's own folder unless set (tests set
// the folder of the layouts in the source tree). An empty text restores it.
QString layoutFolder();
void setLayoutFolder(const QString& folder);

// Title of the engine's own error boxes.
inline constexpr const char* kReportErrorTitle = "Report Error";

class RpReport : public QObject {
    Q_OBJECT
public:
    // Reads the layout; when it cannot be read or is malformed, shows the engine's
    // error box and the object is not valid.
    RpReport(QWidget* owner, const QString& layoutFile);
    ~RpReport() override;

    // The layout was loaded.
    bool IsValid() const { return layout_ != nullptr; }

    // Binds a table alias of the layout to a table file, its index file and the tag
    // that sets its order; the table is opened shared and read-only for each job.
    // Only the driver "DBFCDX" exists.
    void SetTableAttributes(const QString& alias, const QString& driver, const QString& tableFile,
                            const QString& indexFile, const QString& tag);
    void SetVariableValue(const QString& name, const QString& text);
    void SetVariableValue(const QString& name, const tp::Date& date);
    void SetVariableValue(const QString& name, double number);
    void SetVariableValue(const QString& name, bool logical);
    // Only the rows for which the filter holds are reported.
    void SetFilterExpression(const std::string& expr) { input_.filter = expr; }
    // Positions the main table by seeking the key in its order before the report starts.
    void SetSeekExpression(const std::string& expr) { input_.seek = expr; }
    // The report ends at the first main row for which it does not hold.
    void SetWhileExpression(const std::string& expr) { input_.whileExpr = expr; }

    // The print dialog; false when the user cancels it.
    bool ShowPrintDlg();
    // Reads the rows (progress box titled `caption`), then shows the modal preview window
    // titled `caption`; its Print button prints the pages it shows as Print() does with the
    // same arguments, without laying them out again. Returns when the preview is closed,
    // or when the reading was cancelled.
    void PrintPreview(const QString& title, const QString& printFile, const QString& caption,
                      const QString& progressText);
    // Reads the rows and prints to the printer chosen in the print dialog, with a progress
    // box titled `caption` showing `progressText` and the count; `title` names the job (the
    // printer's document name). `printFile` is kept for the callers' sake: printing to a
    // file goes to the file chosen in the print dialog, and that file is replaced only by a
    // whole report. True when the job was printed; false when it failed or was cancelled.
    bool Print(const QString& title, const QString& printFile, const QString& caption,
               const QString& progressText);
    // Stops the job that runs now (the reading, the printing, or the preview) at its next
    // slice; nothing more is printed. The call that ran the job then returns.
    void Cancel();
    // Whether a job runs now (a call to PrintPreview() or Print() has not returned).
    bool IsRunning() const { return running_ > 0; }
    // Whether the last job was cancelled.
    bool WasCancelled() const { return cancelled_; }
    // Releases what the object holds; it is not valid afterwards. Not during a job.
    void Close();

    // Renders the report to a PDF file without any dialog (tests, printing to a file).
    bool PrintToPdf(const QString& path, const QString& title);
    // The bands of the report as text, laid out on the pages of a PDF printer.
    QString TextDump(const QString& title);

    QPrinter& printer();

private:
    // Runs the report at once; shows the engine's error box and gives nothing on failure.
    std::unique_ptr<RunResult> run(const QString& title);
    // Reads the rows in slices with a progress box; nothing when cancelled or failed.
    std::unique_ptr<RunResult> read(const QString& title, const QString& caption, const QString& text);
    // Prints laid-out pages in slices with a progress box on `parent`.
    bool printPages(QWidget* parent, const PagedReport& pages, const QString& title, const QString& caption,
                    const QString& text);
    void error(const QString& text);

    QPointer<QWidget> owner_;
    std::unique_ptr<Layout> layout_;
    RunInput input_;
    std::unique_ptr<QPrinter> printer_;
    int running_ = 0;
    bool cancelled_ = false;
    SlicedJob* job_ = nullptr;            // the slices running now
    QPointer<ReportPreview> preview_;     // the preview shown now
};

} // namespace tp::report
