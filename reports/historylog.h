#pragma once
// The history log report: status changes between two dates, optionally of one department,
// one status code or one employee; users below the super user see their own rows only.
// Printed by the report engine from the layout "HISTORY.RPT".
#include <memory>
#include <string>

#include "platform/runtime/codepage.h"
#include "reports/reportwindow.h"

namespace tp {
class ListReader;
struct SignedInUser;
} // namespace tp

namespace tp::reports {

class RPT_HISTORYLOG_ : public RPTBASECLASS {
    Q_OBJECT
public:
    explicit RPT_HISTORYLOG_(QWidget* owner);
};

class REPORT_HISTORYLOG : public RPT_HISTORYLOG_ {
    Q_OBJECT
public:
    explicit REPORT_HISTORYLOG(QWidget* owner);
    ~REPORT_HISTORYLOG() override;
    void PRINT(const QString& mode) override;
    void PREPRINT(tp::report::RpReport& report) override;
    // Sets the default dates and fills the three choices by the user's security level: the
    // employees and departments are read in slices from the event loop (an office's two
    // thousand employees on a slow file server take a while), the first slice at once.
    void POSTINIT();
    // Whether the reading of the employee and department choices is over: they hold every
    // row, or the window has closed.
    bool choicesRead() const;
    // The filter PREPRINT hands the engine, from the form's current choices.
    std::string filterExpression() const;
    // The employee the report is run for, as its header names it.
    QString employeeChoice() const;

protected:
    // The choices are read no further once the window has closed.
    void closeEvent(QCloseEvent* event) override;

private:
    // The user's own entry, as the check found their row: the only one listed, and the id the
    // report is limited to (empty: nobody's).
    void takeUser(const tp::SignedInUser& me);

    bool ownRowsOnly_ = false; // below the super user: the user's own rows, whatever is chosen
    std::string ownId_;        // the user's id as stored, as last checked
    // The code pages of the employee and department tables' text, which the choices hold.
    CodePage empCp_ = CodePage::CP437;
    CodePage deptCp_ = CodePage::CP437;
    std::unique_ptr<tp::ListReader> choices_;
};

} // namespace tp::reports
