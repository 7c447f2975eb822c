#include "platform/report/reportjob.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRandomGenerator>

#include <cstdio>

#include "platform/report/pages.h"
#include "platform/report/preview.h"
#include "platform/report/printdialogs.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/codepage.h"
#include "platform/window/dialog.h"
#include "platform/window/services.h"

namespace tp::report {

namespace {

// The counts the progress boxes show below their text.
QString readCount(long read, long toPrint) {
    return QStringLiteral("%L1 rows read, %L2 to print").arg(read).arg(toPrint);
}
QString layOutCount(long rows, int page) {
    return QStringLiteral("%L1 rows to print, laying out page %L2").arg(rows).arg(page);
}
QString layOutAgainCount(int page) {
    return QStringLiteral("Laying out page %L1").arg(page);
}
QString printCount(int page, int of) {
    return ReportJob::tr("Page %1 of %2").arg(page).arg(of);
}

// The longest of them, with figures of a large report, that the boxes are sized for.
QString widestCount() {
    const long rows = 9999999;
    const int pages = 999999;
    QString widest;
    for (const QString& count :
         {readCount(rows, rows), layOutCount(rows, pages), layOutAgainCount(pages), printCount(pages, pages)})
        if (count.size() > widest.size()) widest = count;
    return widest;
}

QString whatFailed(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromStdString(tp::toUtf8(e.what(), CodePage::CP437));
    } catch (...) {
    }
    return QStringLiteral("The report could not be made.");
}

// A new file in the folder of `target` for the pages to go to until the last one is in,
// created with the mode any new file gets under the user's umask; empty when the folder
// takes none.
QString newFileBeside(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    const QFile::Permissions anyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral("%1/.tallyport-print-%2.pdf")
                                 .arg(folder)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, anyone)) return name;
        if (!QFileInfo::exists(name)) break; // not a name taken: the folder refuses
    }
    return {};
}

} // namespace

ReportJob::ReportJob(Kind kind, QWidget* owner, const Layout& layout, RunInput input, QPrinter& printer,
                     Texts texts)
    : kind_(kind), owner_(owner), layout_(layout), input_(std::move(input)), printer_(printer),
      texts_(std::move(texts)) {}

ReportJob::~ReportJob() {
    if (running()) {
        // Going with its report object: the job stops without a word.
        const QSignalBlocker quiet(this);
        cancel();
    }
}

ReportPreview* ReportJob::preview() const {
    return preview_;
}

std::unique_ptr<SlicedJob> ReportJob::newWork(QWidget* boxParent) {
    auto work = std::make_unique<SlicedJob>(boxParent, texts_.caption, texts_.progress, widestCount());
    work->setParent(this);
    return work;
}

void ReportJob::retire(std::unique_ptr<SlicedJob>& work) {
    // Its own callback may be what runs now: it goes once that is over, at the latest with the job.
    if (!work) return;
    work->hideBox();
    work.release()->deleteLater();
}

void ReportJob::start() {
    stage_ = Stage::Reading;
    work_ = newWork(owner_);
    work_->start(
        [this] {
            // The tables open in the first slice, so that a failure ends the job from the event
            // loop like any other.
            if (!run_) run_ = std::make_unique<ReportRun>(layout_, input_);
            // A row at a time: on a slow file server one row may cost a round trip to the server
            // (the rows of a tag's order lie all over the file), and the slice ends by the clock.
            if (work_->runSteps([this] { return run_->step(1); })) return true;
            work_->setCount(readCount(run_->rowsRead(), run_->rowsPrinted()));
            return false;
        },
        [this](SlicedJob::End how) {
            if (how == SlicedJob::End::Cancelled) return stop();
            if (how == SlicedJob::End::Failed) return finish(whatFailed(work_->failure()));
            result_ = std::make_unique<RunResult>(run_->take());
            run_.reset(); // the tables close
            printer_.setDocName(texts_.title);
            pages_ = std::make_unique<PagedReport>(layout_, *result_, printer_, PagedReport::InSteps{});
            stage_ = Stage::LayingOut;
            work_->start(
                [this] {
                    if (work_->runSteps([this] { return pages_->layOut(1); })) return true;
                    const size_t total = std::max<size_t>(pages_->bandCount(), 1);
                    const int permille = static_cast<int>(pages_->bandsPlaced() * 1000 / total);
                    work_->setCount(layOutCount(result_->rows, pages_->pageCount()), permille, 1000);
                    return false;
                },
                [this](SlicedJob::End how) {
                    if (how == SlicedJob::End::Cancelled) return stop();
                    if (how == SlicedJob::End::Failed) return finish(whatFailed(work_->failure()));
                    laidOut();
                });
        },
        true);
}

void ReportJob::laidOut() {
    if (kind_ == Kind::Print) {
        startPrinting(*pages_, owner_);
        return;
    }
    retire(work_);
    showPreview();
}

void ReportJob::showPreview() {
    stage_ = Stage::Previewing;
    preview_ = new ReportPreview(owner_, *pages_, printer_, texts_.caption,
                                 [this](QWidget*) { printFromPreview(); });
    // Not modal: the other windows, and the other reports' jobs, go on while it is shown.
    preview_->setWindowModality(Qt::NonModal);
    connect(preview_, &QDialog::finished, this, &ReportJob::previewClosed);
    // Over the window it was asked from and wholly on its screen, as the program's windows open
    // over their owners, rather than wherever the desktop finds room.
    tp::window::placeOverOwner(*preview_, owner_);
    preview_->show();
}

void ReportJob::printFromPreview() {
    if (stage_ != Stage::Previewing) return;
    if (!printDialogs().ask(preview_, printer_)) return;
    // The job may have ended while the print dialog was up.
    if (stage_ != Stage::Previewing || !preview_) return;
    printer_.setDocName(texts_.title);
    // The pages on screen print as they are, unless the print dialog chose another sheet or
    // resolution: then they are laid out again for it first.
    if (pages_->fits(printer_)) {
        startPrinting(*pages_, preview_);
        return;
    }
    stage_ = Stage::LayingOut;
    forPrint_ = std::make_unique<PagedReport>(layout_, *result_, printer_, PagedReport::InSteps{});
    work_ = newWork(preview_);
    work_->start(
        [this] {
            if (work_->runSteps([this] { return forPrint_->layOut(1); })) return true;
            work_->setCount(layOutAgainCount(forPrint_->pageCount()));
            return false;
        },
        [this](SlicedJob::End how) {
            if (how == SlicedJob::End::Finished) return startPrinting(*forPrint_, preview_);
            afterPrinting(how == SlicedJob::End::Failed ? whatFailed(work_->failure()) : QString());
        });
}

void ReportJob::startPrinting(const PagedReport& pages, QWidget* boxParent) {
    stage_ = Stage::Printing;
    if (preview_)
        if (QAction* print = preview_->findChild<QAction*>(QStringLiteral("PREVIEW_PRINT")))
            print->setEnabled(false);
    if (printer_.outputFormat() == QPrinter::PdfFormat && printer_.outputFileName().isEmpty())
        return afterPrinting(
            QStringLiteral("No printer is installed. Choose printing to a file in the print dialog."));
    // A file takes the pages under another name beside it and gets its own name only when the
    // last page is in: a cancelled or failed job leaves the file as it was.
    target_ = printer_.outputFileName();
    temp_.clear();
    if (!target_.isEmpty()) {
        temp_ = newFileBeside(target_);
        if (!temp_.isEmpty()) printer_.setOutputFileName(temp_);
    }
    const QString where = target_.isEmpty() ? printer_.printerName() : target_;
    if (!painter_.begin(&printer_)) {
        abandonPrinting();
        return afterPrinting("The report could not be printed on " + where + ".");
    }
    printing_ = &pages;
    nextPage_ = 1;
    broken_ = false;
    // A box of its own for the pages, over the window the print was asked from.
    retire(work_);
    work_ = newWork(boxParent);
    const int count = pages.pageCount();
    work_->setCount(printCount(0, count), 0, count);
    work_->start(
        [this, count] {
            const bool over = work_->runSteps([this, count] {
                if (nextPage_ > count) return true;
                if (nextPage_ > 1 && !printer_.newPage()) {
                    broken_ = true;
                    return true;
                }
                printing_->paintPage(painter_, nextPage_);
                ++nextPage_;
                return false;
            });
            if (broken_) return true;
            work_->setCount(printCount(nextPage_ - 1, count), nextPage_ - 1, count);
            return over || nextPage_ > count;
        },
        [this](SlicedJob::End how) { printingEnded(how); });
}

void ReportJob::printingEnded(SlicedJob::End how) {
    const QString where = target_.isEmpty() ? printer_.printerName() : target_;
    const QString failed = "The report could not be printed on " + where + ".";
    if (how != SlicedJob::End::Finished || broken_) {
        abandonPrinting();
        if (how == SlicedJob::End::Cancelled) {
            cancelled_ = true;
            return afterPrinting({});
        }
        return afterPrinting(how == SlicedJob::End::Failed ? whatFailed(work_->failure()) : failed);
    }
    const bool ended = painter_.end();
    printing_ = nullptr;
    const QString temp = temp_;
    temp_.clear();
    if (!temp.isEmpty()) printer_.setOutputFileName(target_);
    if (!ended) {
        if (!temp.isEmpty()) QFile::remove(temp);
        return afterPrinting(failed);
    }
    if (!temp.isEmpty()) {
        // The file replaced keeps its mode; a new one has the mode its creation gave it.
        if (QFileInfo::exists(target_)) QFile::setPermissions(temp, QFile::permissions(target_));
        // Over the old file in one step where the system can; else the old one goes first.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target_).constData()) != 0 &&
            !(QFile::remove(target_) && QFile::rename(temp, target_))) {
            QFile::remove(temp);
            return afterPrinting(failed);
        }
    }
    printed_ = true;
    afterPrinting({});
}

void ReportJob::abandonPrinting() {
    if (painter_.isActive()) {
        // A printer whose job can be taken back drops what it has; a file is never renamed.
        printer_.abort();
        painter_.end();
    }
    printing_ = nullptr;
    if (!temp_.isEmpty()) {
        QFile::remove(temp_);
        printer_.setOutputFileName(target_);
        temp_.clear();
    }
}

void ReportJob::afterPrinting(const QString& failure) {
    forPrint_.reset();
    if (kind_ == Kind::Print || stopping_ || !preview_) return finish(failure);
    retire(work_);
    if (!failure.isEmpty()) error(preview_, failure);
    // The job may have ended while the box was up.
    if (stage_ == Stage::Ended || !preview_) return;
    stage_ = Stage::Previewing;
    if (QAction* print = preview_->findChild<QAction*>(QStringLiteral("PREVIEW_PRINT")))
        print->setEnabled(true);
}

void ReportJob::previewClosed() {
    if (stage_ == Stage::Ended) return;
    // Closing the preview while it prints drops the print; the print's end finishes the job.
    stopping_ = true;
    if (work_ && work_->running()) return work_->cancel();
    finish();
}

void ReportJob::cancel() {
    if (stage_ == Stage::Ended) return;
    stopping_ = true;
    // The work's end finishes the job: now, or once the slice that runs now has returned.
    if (work_ && work_->running()) return work_->cancel();
    stop();
}

void ReportJob::stop() {
    cancelled_ = true;
    finish();
}

void ReportJob::finish(const QString& failure) {
    if (stage_ == Stage::Ended) return;
    stage_ = Stage::Ended;
    abandonPrinting();
    retire(work_);
    run_.reset(); // the tables close
    if (preview_) {
        // The preview may be what is closing now: it goes once that is over. Hidden, it no
        // longer paints the pages that go now.
        disconnect(preview_, nullptr, this, nullptr);
        preview_->hide();
        preview_->deleteLater();
        preview_ = nullptr;
    }
    forPrint_.reset();
    pages_.reset();
    result_.reset();
    if (!failure.isEmpty()) error(owner_, failure);
    emit ended();
}

void ReportJob::error(QWidget* parent, const QString& text) {
    tp::window::messageBoxes().show(parent, tp::window::MessageKind::Error, kReportErrorTitle, text);
}

} // namespace tp::report
