#pragma once
// The calendar entry dialog "Future Sign In/Out Calendar": the one place where a future status
// change is entered or changed. Five steps (date and time of the change, the new status, the
// expected return, the recurrence, a remark), then OK appends one row to the calendar table or
// rewrites the row being edited.
//
// It opens no table of its own: it works on the scheduled-changes browser's open calendar
// table, which it never closes. The browser uses it like this:
//     CALENDARFORM form(browser, calendar, employeeId);
//     form.ADDITEM();                  // or, with the calendar on the entry: form.EDITITEM();
//     form.SHOW();
#include <QString>

#include <string>

#include "data/writefailure.h"
#include "frame/timeboxes.h"
#include "platform/runtime/date.h"
#include "platform/window/dialog.h"

class QPushButton;

namespace tp::data {
class CALENDAR;
}

namespace tp::window {
class ComboBox;
class DatePicker;
class MultiLineEdit;
} // namespace tp::window

namespace tp::calendar {

// The layout half: the controls of "_CalendarForm".
class CALENDARFORM_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit CALENDARFORM_(QWidget* owner);

    window::DatePicker* MSTARTDATE() const;
    window::ComboBox* LBSTARTHOUR() const;
    window::ComboBox* LBSTARTMIN() const;
    window::ComboBox* LBSTARTAMPM() const;
    window::ComboBox* COMBOBOXSTATUS() const;
    QPushButton* BUTTON_STATUS() const;
    window::ComboBox* LBHOUR() const;
    window::ComboBox* LBMIN() const;
    window::ComboBox* LBAMPM() const;
    window::DatePicker* MDATE() const;
    window::ComboBox* COMBOBOXEVENTTYPE() const;
    window::MultiLineEdit* MCOMMENTS() const;
    QPushButton* okButton() const;
};

class CALENDARFORM : public CALENDARFORM_ {
    Q_OBJECT
public:
    // `calendar`: the owner's open calendar table; `nameId`: the employee a new entry is for.
    CALENDARFORM(QWidget* owner, data::CALENDAR& calendar, std::string nameId);

    // Add mode: OK appends a new entry.
    CALENDARFORM& ADDITEM();
    // Edit mode: loads the entry on which the calendar table stands; OK rewrites it.
    CALENDARFORM& EDITITEM();
    // The entry is of the signed-in user's own calendar: OK writes it only under the user as their
    // row is now (a new entry under the id they have now; an edited one only while it is still
    // under it).
    CALENDARFORM& OWNCALENDAR();

    bool ISADDING() const { return isAdding_; }
    const std::string& THISNAMEID() const { return thisNameId_; }
    TimeBoxes& startBoxes() { return startBoxes_; }
    TimeBoxes& returnBoxes() { return returnBoxes_; }

    static QString noStartTimeText();
    static QString badStartDateText();
    static QString noStatusText();
    // What a refused save names as not saved (the cause follows it).
    static QString notSavedWhat();
    // The entry's row held elsewhere (or not lockable): the program's words and why.
    static QString lockRefusedText(const data::WriteFailure& refused);
    static QString entryGoneText();

public slots:
    void BUTTON_OK();
    void BUTTON_CANCEL();

protected:
    void DATAINIT();
    // Puts the time of day `seconds` after the start of STEP 1 into the return boxes and moves
    // the return date to the start date plus `days`, plus one for each midnight passed.
    void TIMETOLISTBOXES(long seconds, long days);

    void buttonClick(QAbstractButton* button) override;
    void listBoxSelect(QWidget* list) override;
    void editFocusChange(QWidget* control, bool gained) override;

private:
    // The start of STEP 1 as a moment: a blank hour or minute counts as 0.
    DateTime startMoment() const;
    // Goes back to the entry being edited; false when it is gone or no longer this employee's.
    bool backToEntry();
    void showStatusIcon(double iconNumber);

    data::CALENDAR& calendar_;
    std::string thisNameId_;
    bool isAdding_ = false;
    bool own_ = false; // an entry of the signed-in user's own calendar
    long editRecord_ = 0;
    std::string editNameId_;
    TimeBoxes startBoxes_;
    TimeBoxes returnBoxes_;
};

// The stored "HH:MM" of what the boxes show: the 24-hour hour in two digits, ":", and the
// minute text as shown ("00" when no minute was chosen); a single blank when no hour is chosen.
std::string storedBoxTime(const TimeBoxTexts& texts, TimeDisplay display);

} // namespace tp::calendar
