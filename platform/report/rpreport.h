#pragma once
// The report object: one job of one layout. Built on an owner window and a layout
// file name; the program binds the layout's tables to files, sets its variables and
// its filter, seek and while expressions, then previews or prints. The engine shows
// its own print dialog, preview window, progress box and error boxes.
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
    // The modal preview window titled `caption`; its Print button prints as Print()
    // does with the same arguments. Returns when the preview is closed.
    void PrintPreview(const QString& title, const QString& printFile, const QString& caption,
                      const QString& progressText);
    // Prints to the printer chosen in the print dialog, with a progress box titled
    // `caption` showing `progressText`; `title` names the job (the printer's document
    // name). `printFile` is kept for the callers' sake: printing to a file goes to the
    // file chosen in the print dialog. True when the job was printed.
    bool Print(const QString& title, const QString& printFile, const QString& caption, const QString& progressText);
    // Releases what the object holds; it is not valid afterwards.
    void Close();

    // Renders the report to a PDF file without any dialog (tests, printing to a file).
    bool PrintToPdf(const QString& path, const QString& title);
    // The bands of the report as text, laid out on the pages of a PDF printer.
    QString TextDump(const QString& title);

    QPrinter& printer();

private:
    // Runs the report; shows the engine's error box and gives nothing on failure.
    std::unique_ptr<RunResult> run(const QString& title);
    void error(const QString& text);

    QPointer<QWidget> owner_;
    std::unique_ptr<Layout> layout_;
    RunInput input_;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace tp::report
