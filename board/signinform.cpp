#include "board/signinform.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "board/statuschange.h"
#include "data/conventions.h"
#include "data/employeestatus.h"
#include "data/ids.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/fieldarrows.h"
#include "frame/helpers.h"
#include "frame/messagecount.h"
#include "frame/session.h"
#include "frame/startupcheck.h"
#include "frame/statuscodes.h"
#include "frame/windowmakers.h"
#include "frame/writefailure.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/signinform.h"
#include "resources/icons/icons.h"

namespace tp::board {

namespace {

// The quick-set buttons and the time each adds to now, in seconds.
constexpr std::array<std::pair<const char*, long>, 6> QuickSets{{
    {"RB15", 900},
    {"RB30", 1800},
    {"RB45", 2700},
    {"RB1HOUR", 3600},
    {"RB1HR30", 5400},
    {"RB2HOURS", 7200},
}};

MainWindowCalls* mainWindowCallsFrom(QWidget* from) {
    for (QWidget* w = from; w; w = w->parentWidget())
        if (auto* calls = dynamic_cast<MainWindowCalls*>(w)) return calls;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* calls = dynamic_cast<MainWindowCalls*>(w)) return calls;
    return nullptr;
}

} // namespace

// ---- the layout half ----

SIGNINFORM_::SIGNINFORM_(QWidget* owner, std::unique_ptr<data::EMPSERVER> employees)
    : DataDialog(owner, resources::SignInFormDialog()), server_(std::move(employees)) {
    setWindowTitle(QStringLiteral("Sign In/Out"));
    setFieldNavigation(true);
    if (!server_) server_ = std::make_unique<data::EMPSERVER>();
    MCOMMENTS()->setLimit(resources::SignInCommentsWidth);
    // The comments switch the field-navigation mode on: its arrows reach the other fields too.
    passEdgeArrowsToDialog(MCOMMENTS());
    // The column captions over the time boxes are barely taller than their text: centre it
    // so that the sunken frame does not cut it off.
    for (const char* name : {"FIXEDTEXT9", "TXTAMPM"}) {
        auto* caption = control<QLabel>(QString::fromLatin1(name));
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        caption->setWordWrap(false);
        caption->setContentsMargins(0, 0, 0, 0);
    }
}

SIGNINFORM_::~SIGNINFORM_() = default;

QLabel* SIGNINFORM_::MUSER() const {
    return control<QLabel>(QStringLiteral("MUSER"));
}
window::ComboBox* SIGNINFORM_::COMBOBOXSTATUS() const {
    return control<window::ComboBox>(QStringLiteral("COMBOBOXSTATUS"));
}
window::ComboBox* SIGNINFORM_::LBHOUR() const {
    return control<window::ComboBox>(QStringLiteral("LBHOUR"));
}
window::ComboBox* SIGNINFORM_::LBMIN() const {
    return control<window::ComboBox>(QStringLiteral("LBMIN"));
}
window::ComboBox* SIGNINFORM_::LBAMPM() const {
    return control<window::ComboBox>(QStringLiteral("LBAMPM"));
}
window::MultiLineEdit* SIGNINFORM_::MCOMMENTS() const {
    return control<window::MultiLineEdit>(QStringLiteral("MCOMMENTS"));
}
window::DatePicker* SIGNINFORM_::MDATE() const {
    return control<window::DatePicker>(QStringLiteral("MDATE"));
}
QLabel* SIGNINFORM_::MESSAGECOUNT() const {
    return control<QLabel>(QStringLiteral("MESSAGECOUNT"));
}
QLabel* SIGNINFORM_::TXTDATE() const {
    return control<QLabel>(QStringLiteral("TXTDATE"));
}
QLabel* SIGNINFORM_::TXTAMPM() const {
    return control<QLabel>(QStringLiteral("TXTAMPM"));
}
QPushButton* SIGNINFORM_::messagesButton() const {
    return control<QPushButton>(QStringLiteral("BUTTON_MESSAGES"));
}
QPushButton* SIGNINFORM_::BUTTON_STATUS() const {
    return control<QPushButton>(QStringLiteral("BUTTON_STATUS"));
}

void SIGNINFORM_::closing() {
    (void)server_->CLOSE(); // each change committed itself
}

// ---- the dialog ----

QString SIGNINFORM::noStatusText() {
    return QStringLiteral("An error has occurred.  Please select a Status Code before proceeding.");
}

QString SIGNINFORM::badDateText() {
    return QStringLiteral("Please enter a valid Expected Return Date.");
}

QString SIGNINFORM::noEmployeeText() {
    return QStringLiteral("Your employee record could not be found, so no status can be changed here.");
}

QString SIGNINFORM::employeeGoneText() {
    return pickedRowText(PickedRow::Gone);
}

QString SIGNINFORM::employeeChangedText() {
    return QStringLiteral(
        "This employee's record was changed at another workstation: its id now names "
        "someone else, or its name was changed. Nothing was saved; please open the employee "
        "again.");
}

void SIGNINFORM::sayNoEmployee(QWidget* owner) {
    // The employee table could not be opened (another program held it alone): nobody's record is
    // missing, and the box says what is.
    if (!tableAtHand(owner, server())) return;
    if (ownRowLost_ || ownRowRefused_) {
        tellOwnRow(owner, ownRowLost_ ? OwnRow::Lost : OwnRow::Refused, ownRefusal_);
        return;
    }
    if (pickedChanged_) {
        pickedChanged_ = false;
        NOTICE(owner, pickedRowText(PickedRow::SomeoneElse));
        return;
    }
    if (!pickedUnread_.empty()) {
        NOTICE(owner, pickedRowText(PickedRow::Unreadable, std::exchange(pickedUnread_, {})));
        return;
    }
    NOTICE(owner, idNowSomeoneElses_ ? employeeChangedText()
                  : fromExplorer_    ? employeeGoneText()
                                     : noEmployeeText());
}

SIGNINFORM::SIGNINFORM(QWidget* owner, std::unique_ptr<data::EMPSERVER> employees,
                       std::unique_ptr<data::MESSAGESERVER> messages)
    : SIGNINFORM_(owner, std::move(employees)),
      messages_(messages ? std::move(messages) : std::make_unique<data::MESSAGESERVER>()),
      boxes_(LBHOUR(), LBMIN(), LBAMPM(), TXTAMPM()) {
    server().SETORDER(std::string("NAME"));
    window::useTableCodePage(this, table::codePageOf(server()));
    dateTimerTick();
    // The interval is taken once: a change in the preferences counts from the next dialog.
    const int minutes = loginSession().MessageCheckMinutes;
    if (minutes > 0) setWindowTimer(SignInMessageTimer, minutes * 60000);
    for (const StatusCodeRow& row : StatusCodeTable())
        COMBOBOXSTATUS()->addEntry(window::screenText(row.S_DESC, StatusCodeTableCodePage(), Trim::Both),
                                   QString::fromStdString(row.S_ID));
    DATAINIT();
}

SIGNINFORM::~SIGNINFORM() = default;

void SIGNINFORM::DATAINIT() {
    MDATE()->setValue(today());
    boxes_.fill(currentTimeDisplay());
    recordNumber_ = server().RECNO();
}

bool SIGNINFORM::showPlaced(bool found) {
    placed_ = found;
    recordNumber_ = placed_ ? server().RECNO() : 0;
    idNowSomeoneElses_ = false;
    if (placed_) {
        thisEmpId_ = trim(server().NAME_ID());
        thisEmpName_ = trim(server().NAME());
    }
    MUSER()->setText(placed_ ? window::screenText(server().NAME(), table::codePageOf(server()), Trim::Both)
                             : QString());
    SCATTER();
    if (!placed_) sayNoEmployee(owner());
    return placed_;
}

SIGNINFORM& SIGNINFORM::LOGINNAME() {
    // By the user's id and the name logged in with, not the password: a password changed on
    // another workstation, or one that begins another employee's, would find someone else's row;
    // and the id alone may have been given to someone else since the login.
    ownRow_ = true;
    ownRefusal_.clear();
    const OwnRow own = seekOwnRow(server(), &ownRefusal_);
    ownRowLost_ = own == OwnRow::Lost;
    ownRowRefused_ = own == OwnRow::Refused;
    showPlaced(own == OwnRow::Same || own == OwnRow::FoundAgain);
    return *this;
}

bool SIGNINFORM::followUser() {
    if (!ownRow_) return placed_;
    data::EMPSERVER& e = server();
    const int order = e.INDEXORD();
    ownRefusal_.clear();
    const OwnRow own = seekOwnRow(e, &ownRefusal_);
    ownRowLost_ = own == OwnRow::Lost;
    ownRowRefused_ = own == OwnRow::Refused;
    placed_ = own == OwnRow::Same || own == OwnRow::FoundAgain;
    recordNumber_ = placed_ ? e.RECNO() : 0;
    if (placed_) {
        thisEmpId_ = trim(e.NAME_ID());
        thisEmpName_ = trim(e.NAME());
    }
    e.SETORDER(order);
    return placed_;
}

SIGNINFORM& SIGNINFORM::EDITFROMLISTVIEW(const std::string& nameId, const QString& shownName) {
    // By the row's id: two employees may share a name. And by the name the board showed: the id
    // may have been given to someone else since the board read its rows.
    thisEmpId_ = trim(nameId);
    pickedUnread_.clear();
    const PickedRow picked = seekPickedRow(server(), nameId, shownName, &pickedUnread_);
    pickedChanged_ = picked == PickedRow::SomeoneElse;
    showPlaced(picked == PickedRow::Same);
    return *this;
}

void SIGNINFORM::SCATTER() {
    // A new employee's blank status is In, here as on the board.
    const std::string status = placed_ ? data::statusCodeOf(server().STATUS_()) : std::string();
    const StatusCodeRow* row = findStatusCode(status);
    if (!row && !StatusCodeTable().empty()) row = &StatusCodeTable().front();
    const std::unique_ptr<ResourceIcon> icon = row ? FORMICON(row->S_ICON) : std::make_unique<UNKNOWNICON>();
    setIcons(icon->icon(), icon->icon());
    BUTTON_STATUS()->setIcon(icon->icon());

    // A code that is no longer a status leaves the list without a selection.
    if (!placed_ || !COMBOBOXSTATUS()->selectValue(QString::fromStdString(status)))
        COMBOBOXSTATUS()->clearSelection();
    if (placed_)
        boxes_.showStored(server().RETURNTIME());
    else
        boxes_.clear();
    MDATE()->setValue(placed_ ? server().RETURNDATE() : Date());
    MCOMMENTS()->setText(
        placed_ ? window::screenText(server().COMMENTS(), table::codePageOf(server()), Trim::Both)
                : QString());
}

long SIGNINFORM::TIMETOLISTBOXES(long seconds) {
    return boxes_.showAfter(clockNow(), seconds);
}

void SIGNINFORM::REMARKSSELECTED(const QString& text) {
    MCOMMENTS()->setText(text);
}

void SIGNINFORM::listBoxSelect(QWidget* list) {
    if (list != COMBOBOXSTATUS()) return;
    const StatusCodeRow* row = findStatusCode(COMBOBOXSTATUS()->value().toString().toStdString());
    if (!row) return;
    long days = static_cast<long>(row->S_DATE);
    if (trim(row->S_TYPE) == "1")
        boxes_.showFixed(row->S_HOUR, row->S_MIN, row->S_AMPM);
    else
        days += TIMETOLISTBOXES(static_cast<long>(row->S_TIME) * 60);
    MDATE()->setValue(today() + days);
    MCOMMENTS()->setText(QString());
    BUTTON_STATUS()->setIcon(FORMICON(row->S_ICON)->icon());
}

void SIGNINFORM::buttonClick(QAbstractButton* button) {
    for (const auto& [name, seconds] : QuickSets) {
        if (button->objectName() == QLatin1String(name)) {
            // A time past midnight is tomorrow's.
            MDATE()->setValue(today() + TIMETOLISTBOXES(seconds));
            return;
        }
    }
}

void SIGNINFORM::editFocusChange(QWidget* control, bool gained) {
    if (control == MCOMMENTS() || control == MDATE()) setFieldNavigation(gained);
}

bool SIGNINFORM::isShownEmployee() const {
    data::EMPSERVER& e = server();
    return !e.EOF_() && !e.DELETED() && e.RECNO() == recordNumber_ && trim(e.NAME_ID()) == thisEmpId_ &&
           trim(e.NAME()) == thisEmpName_;
}

bool SIGNINFORM::findEmployeeAgain() {
    data::EMPSERVER& e = server();
    const int order = e.INDEXORD();
    pickedUnread_.clear();
    const PickedRow now = seekPickedRow(
        e, thisEmpId_, window::screenText(thisEmpName_, table::codePageOf(e), Trim::None), &pickedUnread_);
    placed_ = now == PickedRow::Same;
    recordNumber_ = placed_ ? e.RECNO() : 0;
    // The id may have been given to someone else meanwhile: that row is not the one shown.
    if (now == PickedRow::SomeoneElse) idNowSomeoneElses_ = true;
    e.SETORDER(order);
    return placed_;
}

bool SIGNINFORM::backToEmployee() {
    if (placed_) {
        data::EMPSERVER& e = server();
        if (e.RECNO() != recordNumber_) e.GOTO(recordNumber_);
        // The row may have gone or moved meanwhile (deleted, renumbered by a re-index, or given
        // another id by another program).
        if (!isShownEmployee()) findEmployeeAgain();
    }
    if (!placed_) sayNoEmployee(this);
    return placed_;
}

void SIGNINFORM::BUTTON_OK() {
    if (QWidget* ok = controls().find(QStringLiteral("BUTTON_OK"))) ok->setFocus();
    // The change is signed with the user's id: on the board, where the row may be anyone's,
    // only while that id is still the user's. On the user's own row the row itself is checked
    // below (its id and name).
    std::string author;
    if (fromExplorer_) {
        author = signedInUserId(this, &server());
        if (author.empty()) return;
    } else if (!followUser()) {
        sayNoEmployee(this);
        return;
    }
    if (!backToEmployee()) return;
    if (!fromExplorer_) author = thisEmpId_;
    const QVariant chosen = COMBOBOXSTATUS()->value();
    if (!chosen.isValid()) {
        NOTICE(this, noStatusText());
        return;
    }
    const std::string status = chosen.toString().toStdString();
    if (status == data::StatusIn) {
        MDATE()->clearDate();
    } else {
        if (refuseWhatIsNotADate(this)) return;
        const Date date = MDATE()->value();
        if (!date.isEmpty() && date.year() < today().year()) {
            NOTICE(this, badDateText());
            return;
        }
    }

    StatusChangeInput input;
    input.recordNumber = recordNumber_;
    input.nameId = thisEmpId_;
    input.name = thisEmpName_;
    input.status = status;
    input.returnTime = boxes_.returnTime(status);
    input.returnDate = status == data::StatusIn ? Date() : MDATE()->value();
    input.comments = window::tableText(MCOMMENTS()->text(), table::codePageOf(server()), Trim::Both);
    input.author = author;
    StatusChangeOutcome outcome = StatusChange(this, server(), input);
    if (outcome == StatusChangeOutcome::RowGone) {
        // Its lock found the row deleted, or renumbered by a pack: the employee is looked for
        // again by id, and written there when still on file.
        if (findEmployeeAgain()) {
            input.recordNumber = recordNumber_;
            outcome = StatusChange(this, server(), input);
        }
        if (outcome == StatusChangeOutcome::RowGone || outcome == StatusChangeOutcome::NoRow) {
            placed_ = false;
            recordNumber_ = 0;
            sayNoEmployee(this);
            return;
        }
    }

    // A change the table refused was told with its cause: the dialog stays with what the user
    // typed for another try, and no icon changes (the status on file is the one it was).
    if (outcome == StatusChangeOutcome::NotSaved) return;
    if (wasWritten(outcome)) {
        if (!fromExplorer_)
            showOwnStatusIcon(owner(), status);
        else if (isSignedInUser(thisEmpId_, thisEmpName_))
            showOwnStatusIcon(mainWindow(), status);
    }
    // The owner shows the tables anew also after a refused lock: another workstation changed
    // the row, and the board should show what it holds now.
    if (auto* refreshable = dynamic_cast<RefreshableWindow*>(owner())) refreshable->REFRESH();
    endDialog(1);
}

void SIGNINFORM::BUTTON_CANCEL() {
    endDialog(0);
}

void SIGNINFORM::BUTTON_CLEAR() {
    MCOMMENTS()->setText(QString());
}

void SIGNINFORM::BUTTON_REMARKS() {
    REMARKSADMIN remarks(this);
    remarks.SHOW();
}

QWidget* SIGNINFORM::mainWindow() const {
    if (!fromExplorer_) return owner();
    return dynamic_cast<QWidget*>(mainWindowCallsFrom(owner()));
}

void SIGNINFORM::BUTTON_MESSAGES() {
    suspendTimer_ = true;
    MainWindowCalls* calls =
        fromExplorer_ ? mainWindowCallsFrom(owner()) : dynamic_cast<MainWindowCalls*>(owner());
    // The shown employee's: on the user's own row that is the id the user has now.
    followUser();
    if (calls) calls->STATUSBOARD_VIEWMESSAGES(thisEmpId_);
    endDialog(0);
}

int SIGNINFORM::COUNTMESSAGES() {
    if (isClosed()) return lastMessageCount_;
    // A message table that could not be opened counts nothing: the counter says it does not
    // know rather than none (the timer's tick opens the table again).
    if (!messages_->isOpen()) {
        MESSAGECOUNT()->setText(QStringLiteral("?"));
        return lastMessageCount_;
    }
    // The user's own are counted under the id they have now, and nobody's when they cannot be
    // told apart (that is said at their next step, not from a timer). A count that could not be
    // read leaves the one shown: a cut count is no count.
    const std::string whose = followUser() ? thisEmpId_ : std::string();
    const std::optional<std::size_t> counted = tp::COUNTMESSAGES(*messages_, whose);
    if (!counted) return lastMessageCount_;
    const int n = static_cast<int>(std::min<std::size_t>(*counted, 65535));
    if (n != 0) {
        // The counter has room for three digits.
        MESSAGECOUNT()->setText(n > 999 ? QStringLiteral("999+") : QString::number(n));
        if (lastMessageCount_ == 0) messagesButton()->setIcon(MESSAGEICON().icon());
    } else {
        MESSAGECOUNT()->setText(QStringLiteral("0"));
        messagesButton()->setIcon(NOMSGICON().icon());
    }
    lastMessageCount_ = n;
    return n;
}

void SIGNINFORM::messageTimerTick() {
    if (suspendTimer_ || isClosed()) return;
    if (!messages_->isOpen()) {
        // Said nothing of from a timer.
        GuardedOpen quiet;
        (void)messages_->openAgain(); // COUNTMESSAGES looks
    }
    if (COUNTMESSAGES() != 0) {
        show();
        raise();
        activateWindow();
    }
}

void SIGNINFORM::dateTimerTick() {
    const QString date = QString::fromStdString(DTOC(today()));
    if (TXTDATE()->text() != date) TXTDATE()->setText(date);
    // Looked at again just after midnight by the clock, and every minute in between, so that a
    // clock set forward or a machine that slept is caught up soon after.
    const DateTime now = clockNow();
    const long toMidnight = ((23L - now.hour) * 3600 + (59L - now.minute) * 60 + (60L - now.second)) * 1000;
    setWindowTimer(DateTimer, static_cast<int>(std::clamp(toMidnight + 500, 500L, 60000L)));
}

void SIGNINFORM::windowTimer(int id) {
    if (id == SignInMessageTimer) messageTimerTick();
    if (id == DateTimer) dateTimerTick();
}

bool SIGNINFORM::event(QEvent* event) {
    const bool handled = SIGNINFORM_::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // The native window exists now: hear when it is exposed again.
        if (!watchingExposure_ && windowHandle()) {
            windowHandle()->installEventFilter(this);
            watchingExposure_ = true;
        }
        COUNTMESSAGES();
        break;
    case QEvent::WindowActivate:
        COUNTMESSAGES();
        break;
    default:
        break;
    }
    return handled;
}

bool SIGNINFORM::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        COUNTMESSAGES();
    return SIGNINFORM_::eventFilter(watched, event);
}

void SIGNINFORM::closing() {
    killWindowTimer(SignInMessageTimer);
    killWindowTimer(DateTimer);
    (void)messages_->CLOSE(); // only read
    SIGNINFORM_::closing();
}

} // namespace tp::board
