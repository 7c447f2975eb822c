#pragma once
// The base of the printed-report windows: a window of its own whose client area is a form
// built from a dialog resource, with the menu and toolbar "Print" and "Print Preview". Either
// command runs one job through the report engine: the concrete report binds its tables,
// variables and expressions in PREPRINT, the engine shows its print dialog, preview and
// progress box. A job in mode "PRINT" closes the window when it ends.
//
// A job reads, lays out and prints in slices from the application's event loop (the
// engine's progress box has Cancel), and the preview is not modal: PRINT starts the job and
// returns, and the rest of the job's steps follow when the engine says it has ended. So the
// jobs of two report windows run side by side and each is cancelled alone. While a job runs,
// both commands stay disabled and a second job cannot start; closing the window (also as the
// application quits) cancels the job and the window closes at once.
#include <QString>

#include <memory>

#include "platform/report/rpreport.h"
#include "platform/window/dialog.h"
#include "platform/window/frame.h"

namespace tp {
class REPORT_MENU;
}

namespace tp::reports {

class RPTBASECLASS : public tp::window::ShellWindow {
    Q_OBJECT
public:
    RPTBASECLASS(QWidget* owner, const tp::window::DialogResource& form);
    ~RPTBASECLASS() override;

    // The report object of the running job; after a job, the closed object of the last one.
    std::unique_ptr<tp::report::RpReport> OREPORT;
    QString REPORTNAME;     // the job's title
    QString REPORTFILENAME; // the layout file, without a folder

    // Starts one job in mode "PRINT" or "DISPLAY"; it goes on from the event loop.
    virtual void PRINT(const QString& mode);
    // Binds the tables, variables and expressions of the job; the base sets the company's
    // name, which every layout prints, and each report calls it first.
    virtual void PREPRINT(tp::report::RpReport& report);

    REPORT_MENU* reportMenu() const { return menu_; }
    QWidget* form() const { return form_; }
    template <class T = QWidget> T* control(const QString& name) const { return controls_.get<T>(name); }

    // The path of a table of the data folder as the engine is handed it.
    static QString dataFile(const char* fileName);

    // Whether a job runs now.
    bool jobRunning() const { return running_; }

public slots:
    void BUTTON_PRINT();
    void BUTTON_DISPLAY();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void enableCommands(bool on);
    // The job's last steps: the pointer back, the report object closed, the window closed
    // after a print.
    void jobEnded();

    bool running_ = false;
    bool printing_ = false; // the job runs in mode "PRINT"
    bool closing_ = false;  // the window is closing now

    REPORT_MENU* menu_;
    QWidget* form_;
    tp::window::ControlSet controls_;
};

} // namespace tp::reports
