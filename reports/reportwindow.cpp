#include "reports/reportwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QToolBar>

#include "frame/helpers.h"
#include "frame/menus.h"
#include "frame/options.h"
#include "platform/runtime/codepage.h"
#include "resources/menus/ids.h"

namespace tp::reports {

namespace {
constexpr unsigned kPrint = cmd::Print;
constexpr unsigned kPreview = cmd::PrintPreview;
} // namespace

RPTBASECLASS::RPTBASECLASS(QWidget* owner, const tp::window::DialogResource& form) : ShellWindow(owner) {
    setWindowTitle(form.caption);
    const QFont font = tp::window::resourceFont(form.font, QWidget::font());
    tp::window::DialogUnits units(font);
    form_ = new QWidget(this);
    form_->setObjectName(form.name);
    form_->setFont(font);
    form_->setFixedSize(units.x(form.width), units.y(form.height));
    controls_ = tp::window::buildControls(form_, form, units, font);
    setCentralWidget(form_);
    // A new menu for every window: the window takes it over with its toolbar.
    menu_ = new REPORT_MENU();
    menu_->attachTo(this);
}

RPTBASECLASS::~RPTBASECLASS() = default;

QString RPTBASECLASS::dataFile(const char* fileName) {
    return QString::fromStdString(programOptions().DataPath) + QString::fromLatin1(fileName);
}

void RPTBASECLASS::BUTTON_PRINT() {
    PRINT(QStringLiteral("PRINT"));
}

void RPTBASECLASS::BUTTON_DISPLAY() {
    PRINT(QStringLiteral("DISPLAY"));
}

void RPTBASECLASS::PREPRINT(tp::report::RpReport& report) {
    // Every layout heads its pages with the company's name.
    report.SetVariableValue(QStringLiteral("cCompany"), QString::fromStdString(programOptions().CompanyName));
}

void RPTBASECLASS::enableCommands(bool on) {
    for (unsigned id : {kPrint, kPreview}) {
        menu_->enableEntry(id, on);
        if (QToolBar* bar = menu_->toolbar())
            for (QAction* a : bar->actions())
                if (commandIdOf(a) == id) a->setEnabled(on);
    }
}

void RPTBASECLASS::closeEvent(QCloseEvent* event) {
    // A job running stops now, so that nothing holds the window (or the application's quit).
    closing_ = true;
    if (running_ && OREPORT) OREPORT->Cancel();
    closing_ = false;
    ShellWindow::closeEvent(event);
}

void RPTBASECLASS::PRINT(const QString& mode) {
    if (running_) return; // one job at a time
    if (refuseWhatIsNotADate(this)) return;
    running_ = true;
    printing_ = mode == QLatin1String("PRINT");
    OREPORT = std::make_unique<tp::report::RpReport>(this, REPORTFILENAME);
    PREPRINT(*OREPORT);
    // The print dialog is asked for a report that loaded only: an invalid one never runs.
    if (printing_ && OREPORT->IsValid() && !OREPORT->ShowPrintDlg()) {
        OREPORT->Close();
        running_ = false;
        return;
    }
    setCursor(Qt::WaitCursor);
    if (!OREPORT->IsValid()) {
        jobEnded();
        return;
    }
    enableCommands(false);
    connect(OREPORT.get(), &tp::report::RpReport::JobEnded, this, [this] {
        enableCommands(true);
        jobEnded();
    });
    if (printing_)
        OREPORT->StartPrint(REPORTNAME, QStringLiteral("TEMP.PRN"), windowTitle(),
                            QStringLiteral("Printing in Progress..."));
    else
        OREPORT->StartPreview(REPORTNAME, QStringLiteral("TEMP.PRN"), windowTitle(),
                              QStringLiteral("Printing in progress..."));
}

void RPTBASECLASS::jobEnded() {
    unsetCursor();
    const bool cancelled = OREPORT->WasCancelled();
    OREPORT->Close();
    running_ = false;
    // A print closes the window; a cancelled one leaves it open, so that the user can print
    // again. A window closing now closes by itself.
    if (printing_ && !cancelled && !closing_) close();
}

} // namespace tp::reports
