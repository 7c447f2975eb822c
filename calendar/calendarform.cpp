#include "calendar/calendarform.h"

#include <QLabel>
#include <QPushButton>

#include <array>
#include <cstdio>
#include <utility>

#include "data/conventions.h"
#include "data/tables.h"
#include "frame/fieldarrows.h"
#include "frame/helpers.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "frame/statuscodes.h"
#include "frame/writefailure.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/calendarform.h"

namespace tp::calendar {

namespace {

// The quick-set buttons and the time each adds to the start, in seconds.
constexpr std::array<std::pair<const char*, long>, 6> QuickSets{{
    {"RB15", 900},
    {"RB30", 1800},
    {"RB45", 2700},
    {"RB1HOUR", 3600},
    {"RB1HR30", 5400},
    {"RB2HOURS", 7200},
}};

// The recurrence types as offered, with the codes stored for them.
constexpr std::array<const char*, 5> FrequencyTexts{
    "This is a one time event", "Daily", "Weekdays (Monday-Friday)", "Weekly (Same day every week)",
    "Monthly (Same day every month)"};
static_assert(FrequencyTexts.size() == data::FrequencyCodes.size());

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// The hour a box shows on the 24-hour clock: a blank hour counts as midnight.
int boxHour24(const TimeBoxTexts& texts, TimeDisplay display) {
    const int h = static_cast<int>(VAL(texts.hour));
    return display == TimeDisplay::AmPm ? hour24(h, trim(texts.ampm)) : h;
}

} // namespace

std::string storedBoxTime(const TimeBoxTexts& texts, TimeDisplay display) {
    if (trim(texts.hour).empty()) return std::string(data::NoTime);
    // An hour with no minute chosen is the full hour, as the form reckons it when it proposes a
    // return from the start, and as every time the form proposes is kept: never "10:" with no
    // minutes, which the list would show as "10: AM".
    const std::string minute = trim(texts.minute).empty() ? std::string("00") : texts.minute;
    return twoDigits(boxHour24(texts, display)) + ":" + minute;
}

// ---- the layout half ----

CALENDARFORM_::CALENDARFORM_(QWidget* owner) : DataDialog(owner, resources::CalendarFormDialog()) {
    MCOMMENTS()->setLimit(resources::CalendarCommentsWidth);
    // The comments switch the field-navigation mode on: its arrows reach the other fields too.
    passEdgeArrowsToDialog(MCOMMENTS());
    // The expected return always has a date.
    MDATE()->setAllowEmpty(false);
    // The column captions over the time boxes are barely taller than their text: centre it so
    // that the sunken frame does not cut it off.
    for (const char* name : {"FIXEDTEXT9", "TXTSTARTAMPM", "FIXEDTEXT12", "TXTLBHOURAMPM"}) {
        auto* caption = control<QLabel>(QString::fromLatin1(name));
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        caption->setWordWrap(false);
        caption->setContentsMargins(0, 0, 0, 0);
    }
}

window::DatePicker* CALENDARFORM_::MSTARTDATE() const {
    return control<window::DatePicker>(QStringLiteral("MSTARTDATE"));
}
window::ComboBox* CALENDARFORM_::LBSTARTHOUR() const {
    return control<window::ComboBox>(QStringLiteral("LBSTARTHOUR"));
}
window::ComboBox* CALENDARFORM_::LBSTARTMIN() const {
    return control<window::ComboBox>(QStringLiteral("LBSTARTMIN"));
}
window::ComboBox* CALENDARFORM_::LBSTARTAMPM() const {
    return control<window::ComboBox>(QStringLiteral("LBSTARTAMPM"));
}
window::ComboBox* CALENDARFORM_::COMBOBOXSTATUS() const {
    return control<window::ComboBox>(QStringLiteral("COMBOBOXSTATUS"));
}
QPushButton* CALENDARFORM_::BUTTON_STATUS() const {
    return control<QPushButton>(QStringLiteral("BUTTON_STATUS"));
}
window::ComboBox* CALENDARFORM_::LBHOUR() const {
    return control<window::ComboBox>(QStringLiteral("LBHOUR"));
}
window::ComboBox* CALENDARFORM_::LBMIN() const {
    return control<window::ComboBox>(QStringLiteral("LBMIN"));
}
window::ComboBox* CALENDARFORM_::LBAMPM() const {
    return control<window::ComboBox>(QStringLiteral("LBAMPM"));
}
window::DatePicker* CALENDARFORM_::MDATE() const {
    return control<window::DatePicker>(QStringLiteral("MDATE"));
}
window::ComboBox* CALENDARFORM_::COMBOBOXEVENTTYPE() const {
    return control<window::ComboBox>(QStringLiteral("COMBOBOXEVENTTYPE"));
}
window::MultiLineEdit* CALENDARFORM_::MCOMMENTS() const {
    return control<window::MultiLineEdit>(QStringLiteral("MCOMMENTS"));
}
QPushButton* CALENDARFORM_::okButton() const {
    return control<QPushButton>(QStringLiteral("BUTTON_OK"));
}

// ---- the dialog ----

QString CALENDARFORM::noStartTimeText() {
    return QStringLiteral("Please enter a time when your IN/OUT status will change.");
}
QString CALENDARFORM::badStartDateText() {
    return QStringLiteral(
        "Please enter a valid Future Date (located in Step 1).  The Date can not be blank or be "
        "less than today's date.");
}
QString CALENDARFORM::noStatusText() {
    return QStringLiteral("Please selected an In/Out Status.");
}
QString CALENDARFORM::notSavedWhat() {
    return QStringLiteral("The calendar entry");
}

QString CALENDARFORM::lockRefusedText(const data::WriteFailure& refused) {
    return lockToUpdateText(refused);
}
QString CALENDARFORM::entryGoneText() {
    return QStringLiteral("This event has been deleted or changed at another workstation.");
}

CALENDARFORM::CALENDARFORM(QWidget* owner, data::CALENDAR& calendar, std::string nameId)
    : CALENDARFORM_(owner), calendar_(calendar), thisNameId_(trim(nameId)),
      startBoxes_(LBSTARTHOUR(), LBSTARTMIN(), LBSTARTAMPM(),
                  control<QLabel>(QStringLiteral("TXTSTARTAMPM"))),
      returnBoxes_(LBHOUR(), LBMIN(), LBAMPM(), control<QLabel>(QStringLiteral("TXTLBHOURAMPM"))) {
    setWindowTitle(QStringLiteral("Future Sign In/Out Calendar"));
    window::useTableCodePage(this, table::codePageOf(calendar_));
    for (const StatusCodeRow& row : StatusCodeTable())
        COMBOBOXSTATUS()->addEntry(window::screenText(row.S_DESC, StatusCodeTableCodePage(), Trim::Both),
                                   QString::fromStdString(row.S_ID));
    // Times are formatted per call (frame/timeboxes.h, CONVERTTIMETOAMPM): the run time's
    // time-text settings, which every other window relies on, stay as start-up set them.
    DATAINIT();
}

void CALENDARFORM::DATAINIT() {
    MSTARTDATE()->setValue(today());
    MDATE()->setValue(today());
    const TimeDisplay display = currentTimeDisplay();
    startBoxes_.fill(display);
    returnBoxes_.fill(display);
    if (display == TimeDisplay::AmPm) {
        LBSTARTAMPM()->selectText(QStringLiteral("AM"));
        LBAMPM()->selectText(QStringLiteral("AM"));
    }
    COMBOBOXEVENTTYPE()->clear();
    for (size_t i = 0; i < FrequencyTexts.size(); ++i)
        COMBOBOXEVENTTYPE()->addEntry(QString::fromLatin1(FrequencyTexts[i]),
                                      QString::fromLatin1(data::FrequencyCodes[i].data(), 2));
    COMBOBOXEVENTTYPE()->setCurrentIndex(0);
    COMBOBOXSTATUS()->clearSelection();
    MCOMMENTS()->setText(QString());
}

CALENDARFORM& CALENDARFORM::OWNCALENDAR() {
    own_ = true;
    return *this;
}

CALENDARFORM& CALENDARFORM::ADDITEM() {
    isAdding_ = true;
    okButton()->setText(QStringLiteral("Add"));
    return *this;
}

void CALENDARFORM::showStatusIcon(double iconNumber) {
    const QIcon icon = FORMICON(iconNumber)->icon();
    BUTTON_STATUS()->setIcon(icon);
    BUTTON_STATUS()->setIconSize(BUTTON_STATUS()->size() - QSize(6, 6));
}

CALENDARFORM& CALENDARFORM::EDITITEM() {
    isAdding_ = false;
    editRecord_ = calendar_.RECNO();
    editNameId_ = data::employeeIdKey(calendar_.NAME_ID());

    const std::string status = calendar_.STATUS_();
    const StatusCodeRow* row = findStatusCode(status);
    if (!row && !StatusCodeTable().empty()) row = &StatusCodeTable().front();
    if (row) {
        const QIcon icon = FORMICON(row->S_ICON)->icon();
        setIcons(icon, icon);
        showStatusIcon(row->S_ICON);
    }
    // A code that is no longer a status leaves the list without a selection, so OK asks for one.
    if (!COMBOBOXSTATUS()->selectValue(QString::fromStdString(status))) COMBOBOXSTATUS()->clearSelection();

    // A blank, short or unreadable stored time selects nothing.
    startBoxes_.showStored(calendar_.START_TIME());
    returnBoxes_.showStored(calendar_.RETURNTIME());
    MSTARTDATE()->setValue(calendar_.START_DATE());
    MDATE()->setValue(calendar_.RETURNDATE());
    MCOMMENTS()->setText(window::screenText(calendar_.COMMENTS(), table::codePageOf(calendar_), Trim::Both));

    const std::string frequency = trim(calendar_.FREQUENCY());
    COMBOBOXEVENTTYPE()->clearSelection();
    for (int i = 0; i < COMBOBOXEVENTTYPE()->count(); ++i)
        if (COMBOBOXEVENTTYPE()->itemData(i).toString().trimmed().toStdString() == frequency)
            COMBOBOXEVENTTYPE()->setCurrentIndex(i);
    return *this;
}

DateTime CALENDARFORM::startMoment() const {
    const TimeBoxTexts texts = startBoxes_.texts();
    DateTime at;
    at.date = MSTARTDATE()->value();
    if (at.date.isEmpty()) at.date = today();
    at.hour = boxHour24(texts, startBoxes_.display()) % 24;
    at.minute = static_cast<int>(VAL(texts.minute)) % 60;
    return at;
}

void CALENDARFORM::TIMETOLISTBOXES(long seconds, long days) {
    const DateTime start = startMoment();
    // The time of day wraps past midnight, and the return date moves with it.
    const TimeProposal proposal = proposeAfter(start, seconds, startBoxes_.display());
    returnBoxes_.show(proposal.boxes);
    MDATE()->setValue(start.date + days + proposal.days);
}

void CALENDARFORM::buttonClick(QAbstractButton* button) {
    for (const auto& [name, seconds] : QuickSets) {
        if (button->objectName() != QLatin1String(name)) continue;
        const DateTime start = startMoment();
        const TimeProposal proposal = proposeAfter(start, seconds, startBoxes_.display());
        returnBoxes_.show(proposal.boxes);
        // A quick-set leaves the return date alone unless the return falls on a later day.
        if (proposal.days > 0) MDATE()->setValue(start.date + proposal.days);
        return;
    }
}

void CALENDARFORM::listBoxSelect(QWidget* list) {
    if (list != COMBOBOXSTATUS()) return;
    const QVariant chosen = COMBOBOXSTATUS()->value();
    if (!chosen.isValid()) return;
    const StatusCodeRow* row = findStatusCode(chosen.toString().toStdString());
    if (!row) return;
    const long days = static_cast<long>(row->S_DATE);
    if (trim(row->S_TYPE) == "1") {
        returnBoxes_.showFixed(row->S_HOUR, row->S_MIN, row->S_AMPM);
        MDATE()->setValue(startMoment().date + days);
    } else {
        TIMETOLISTBOXES(static_cast<long>(row->S_TIME) * 60, days);
    }
    MCOMMENTS()->setText(QString());
    showStatusIcon(row->S_ICON);
}

void CALENDARFORM::editFocusChange(QWidget* control, bool gained) {
    if (control == MCOMMENTS() || control == MDATE()) setFieldNavigation(gained);
}

bool CALENDARFORM::backToEntry() {
    // The row may have been deleted, or the table moved, since the entry was loaded; only the
    // same employee's entry may be written.
    if (editRecord_ <= 0 || !calendar_.GOTO(editRecord_)) return false;
    return !calendar_.EOF_() && !calendar_.DELETED() && calendar_.RECNO() == editRecord_ &&
           data::employeeIdKey(calendar_.NAME_ID()) == editNameId_ &&
           data::employeeIdKey(calendar_.NAME_ID()) == data::employeeIdKey(thisNameId_);
}

void CALENDARFORM::BUTTON_OK() {
    okButton()->setFocus();
    if (refuseWhatIsNotADate(this)) return;
    const TimeBoxTexts start = startBoxes_.texts();
    if (trim(start.hour).empty()) {
        ERROR(this, noStartTimeText());
        return;
    }
    const Date startDate = MSTARTDATE()->value();
    if (startDate.isEmpty() || startDate < today()) {
        ERROR(this, badStartDateText());
        return;
    }
    const QVariant status = COMBOBOXSTATUS()->value();
    if (!status.isValid()) {
        ERROR(this, noStatusText());
        return;
    }

    if (own_) {
        // Nothing in the name of someone who holds the id the user logged in with.
        const std::string me = signedInUserId(this);
        if (me.empty()) return;
        thisNameId_ = trimRight(me);
    }
    if (isAdding_) {
        if (const data::WriteFailure failure = data::appendOf(calendar_)) {
            tellNotSaved(this, notSavedWhat(), failure);
            return;
        }
        calendar_.NAME_ID(data::employeeIdKey(thisNameId_));
    } else {
        if (!backToEntry()) {
            NOTICE(this, entryGoneText());
            endDialog(0);
            return;
        }
        if (!calendar_.RLOCK()) {
            NOTICE(this, lockRefusedText(data::lockRefusalOf(calendar_)));
            return;
        }
    }
    const QVariant frequency = COMBOBOXEVENTTYPE()->value();
    calendar_.STATUS_(status.toString().toStdString());
    calendar_.START_TIME(storedBoxTime(start, startBoxes_.display()));
    calendar_.RETURNTIME(storedBoxTime(returnBoxes_.texts(), returnBoxes_.display()));
    calendar_.START_DATE(startDate);
    calendar_.RETURNDATE(MDATE()->value());
    calendar_.COMMENTS(window::tableText(MCOMMENTS()->text(), table::codePageOf(calendar_), Trim::Both));
    calendar_.FREQUENCY(frequency.isValid() ? frequency.toString().toStdString() : std::string("1"));
    const data::WriteFailure failure = data::commitOf(calendar_);
    // The entry shows what is on file again, not the values that did not land.
    if (failure && !isAdding_) calendar_.GOTO(calendar_.RECNO());
    (void)calendar_.UNLOCK(); // the commit above wrote the row or said why not
    if (failure) {
        // The dialog keeps what the user typed, for another try.
        tellNotSaved(this, notSavedWhat(), failure);
        return;
    }
    endDialog(1);
}

void CALENDARFORM::BUTTON_CANCEL() {
    endDialog(0);
}

} // namespace tp::calendar
