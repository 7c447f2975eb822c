#pragma once
// The base of the printed-report windows: a window of its own whose client area is a form
// built from a dialog resource, with the menu and toolbar "Print" and "Print Preview". Either
// command runs one job through the report engine: the concrete report binds its tables,
// variables and expressions in PREPRINT, the engine shows its print dialog, preview and
// progress box. A job in mode "PRINT" closes the window when it ends.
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

    // Runs one job in mode "PRINT" or "DISPLAY".
    virtual void PRINT(const QString& mode);
    // Binds the tables, variables and expressions of the job; the base sets the company's
    // name, which every layout prints, and each report calls it first.
    virtual void PREPRINT(tp::report::RpReport& report);

    REPORT_MENU* reportMenu() const { return menu_; }
    QWidget* form() const { return form_; }
    template <class T = QWidget> T* control(const QString& name) const { return controls_.get<T>(name); }

    // The path of a table of the data folder as the engine is handed it.
    static QString dataFile(const char* fileName);

public slots:
    void BUTTON_PRINT();
    void BUTTON_DISPLAY();

private:
    void enableCommands(bool on);

    REPORT_MENU* menu_;
    QWidget* form_;
    tp::window::ControlSet controls_;
};

} // namespace tp::reports
