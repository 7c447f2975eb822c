#pragma once
// One preview or print job of a report object, run from the application's event loop: the
// rows are read and the pages laid out in slices (job.h), then the preview window shows them
// or the pages print in slices. Nothing of it waits in an event loop of its own, so jobs of
// several windows run side by side and each ends alone; cancel() stops a job at once.
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QString>

#include <memory>

#include "platform/report/job.h"
#include "platform/report/layout.h"
#include "platform/report/run.h"

class QPrinter;
class QWidget;

namespace tp::report {

class PagedReport;
class ReportPreview;

class ReportJob : public QObject {
    Q_OBJECT
public:
    enum class Kind { Preview, Print };
    struct Texts {
        QString title;    // names the printed document
        QString caption;  // of the preview window and the progress boxes
        QString progress; // the progress boxes' text
    };

    // `layout` and `printer` stay with the report object for as long as the job runs.
    ReportJob(Kind kind, QWidget* owner, const Layout& layout, RunInput input, QPrinter& printer,
              Texts texts);
    ~ReportJob() override;

    // Begins the work; returns at once. ended() follows from the event loop.
    void start();
    // Stops the job: the reading, the laying out, the printing or the preview, whichever
    // runs; nothing more is printed. ended() is emitted before the call returns, unless a
    // slice is running at that moment; then as soon as it has.
    void cancel();

    bool running() const { return stage_ != Stage::Ended; }
    bool cancelled() const { return cancelled_; }
    // The pages reached the printer, or the file was written whole.
    bool printed() const { return printed_; }
    // The preview window while it is shown.
    ReportPreview* preview() const;

signals:
    void ended();

private:
    enum class Stage { Reading, LayingOut, Previewing, Printing, Ended };

    std::unique_ptr<SlicedJob> newWork(QWidget* boxParent);
    void retire(std::unique_ptr<SlicedJob>& work);
    void laidOut();
    void showPreview();
    void printFromPreview();
    // Prints `pages` with a progress box on `boxParent`; printingEnded() follows.
    void startPrinting(const PagedReport& pages, QWidget* boxParent);
    void printingEnded(SlicedJob::End how);
    // Drops a print under way: the printer's job is taken back, a file is left as it was.
    void abandonPrinting();
    // Back to the preview after printing from it, or the end of a print job.
    void afterPrinting(const QString& failure);
    void previewClosed();
    // Ends the job as cancelled.
    void stop();
    void finish(const QString& failure = {});
    void error(QWidget* parent, const QString& text);

    const Kind kind_;
    QPointer<QWidget> owner_;
    const Layout& layout_;
    const RunInput input_;
    QPrinter& printer_;
    const Texts texts_;

    Stage stage_ = Stage::Reading;
    bool cancelled_ = false;
    bool printed_ = false;
    bool stopping_ = false; // cancel() asked for the whole job to end

    std::unique_ptr<SlicedJob> work_;
    std::unique_ptr<ReportRun> run_;
    std::unique_ptr<RunResult> result_;
    std::unique_ptr<PagedReport> pages_;    // as read, laid out for the printer as it was
    std::unique_ptr<PagedReport> forPrint_; // laid out again for another sheet chosen at printing
    QPointer<ReportPreview> preview_;

    // The print under way.
    QPainter painter_;
    const PagedReport* printing_ = nullptr;
    int nextPage_ = 0;
    bool broken_ = false;
    QString target_; // the file the user chose; empty for a printer
    QString temp_;   // the file the pages go to until the last one is in
};

} // namespace tp::report
