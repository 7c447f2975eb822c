#pragma once
// The report object: one job of one layout. Built on an owner window and a layout
// file name; the program binds the layout's tables to files, sets its variables and
// its filter, seek and while expressions, then previews or prints. The engine shows
// its own print dialog, preview window, progress box and error boxes.
//
// Reading the rows, laying out the pages and printing them run in slices from the
// application's event loop (job.h): windows keep painting, the progress box counts and offers
// Cancel, and Cancel() stops the job from outside. A job waits in no event loop of its own:
// StartPreview() and StartPrint() return at once and JobEnded() says when the job is over, so
// that the jobs of several report windows run side by side and each ends alone. When the
// application quits, every job still running stops. A cancelled job prints nothing and says
// nothing.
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

class ReportJob;

// The folder layouts are read from: the program's own folder unless set (tests set
// the folder of the layouts in the source tree). An empty text restores it.
QString layoutFolder();
void setLayoutFolder(const QString& folder);
// The file a report of that layout name reads (a bare name, matched without regard to case in
// the layout folder); empty when there is none.
QString layoutPath(const QString& name);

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
    // The report ends at the first main row for which it does not hold, unless that row's index
    // entry is older than the row (changed meanwhile, or by a writer killed between the row and
    // its keys): such a row is passed over, and the rows after it still read.
    void SetWhileExpression(const std::string& expr) { input_.whileExpr = expr; }

    // The print dialog; false when the user cancels it.
    bool ShowPrintDlg();
    // Starts a preview job and returns at once: the rows are read and laid out with a progress
    // box titled `caption`, then the preview window titled `caption` shows the pages, over the
    // owner window and wholly on its screen. The preview is not modal, so the other windows go
    // on meanwhile; its Print button prints the pages it shows as a print job does with the same
    // arguments, without laying them out again. JobEnded() follows once the preview has closed,
    // or the job was cancelled or failed.
    void StartPreview(const QString& title, const QString& printFile, const QString& caption,
                      const QString& progressText);
    // Starts a print job to the printer chosen in the print dialog and returns at once: the rows
    // are read, laid out and printed with a progress box titled `caption` showing
    // `progressText` and the count; `title` names the job (the printer's document name).
    // `printFile` is kept for the callers' sake: printing to a file goes to the file chosen in
    // the print dialog, and that file is replaced only by a whole report, keeping its mode (a
    // new file gets the mode of any new file under the user's umask). JobEnded() follows when
    // it has ended; Printed() then says whether it printed.
    void StartPrint(const QString& title, const QString& printFile, const QString& caption,
                    const QString& progressText);
    // The same jobs, each waiting for its end in an event loop of its own (for a caller that is
    // itself modal): PrintPreview() returns when the preview is closed, Print() when the pages
    // are out, true when they were printed. When the application quits meanwhile, the job stops
    // and the call returns.
    void PrintPreview(const QString& title, const QString& printFile, const QString& caption,
                      const QString& progressText);
    bool Print(const QString& title, const QString& printFile, const QString& caption,
               const QString& progressText);
    // Stops the job that runs now (the reading, the laying out, the printing, or the preview);
    // nothing more is printed, and JobEnded() is emitted before the call returns.
    void Cancel();
    // Whether a job runs now (started and not yet ended).
    bool IsRunning() const;
    // Whether the last job was cancelled, and whether it printed.
    bool WasCancelled() const { return cancelled_; }
    bool Printed() const { return printed_; }
    // The preview window of the job that runs now, while it is shown; null otherwise.
    QWidget* PreviewWindow() const;
    // Releases what the object holds; it is not valid afterwards. Not during a job.
    void Close();

    // Renders the report to a PDF file without any dialog (tests, printing to a file).
    bool PrintToPdf(const QString& path, const QString& title);
    // The bands of the report as text, laid out on the pages of a PDF printer.
    QString TextDump(const QString& title);

    QPrinter& printer();

signals:
    // The job started last has ended. A slot of it must not destroy the report object.
    void JobEnded();

private:
    // Runs the report at once; shows the engine's error box and gives nothing on failure.
    std::unique_ptr<RunResult> run(const QString& title);
    void start(bool print, const QString& title, const QString& caption, const QString& text);
    void jobEnded();
    void waitForJob();
    void error(const QString& text);

    QPointer<QWidget> owner_;
    std::unique_ptr<Layout> layout_;
    RunInput input_;
    std::unique_ptr<QPrinter> printer_;
    bool cancelled_ = false;
    bool printed_ = false;
    ReportJob* job_ = nullptr; // the job that runs now, a child of this object
};

} // namespace tp::report
