#include "messages/messageform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/conventions.h"
#include "data/keyedrow.h"
#include "data/writefailure.h"
#include "frame/helpers.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "frame/writefailure.h"
#include "messages/messagetext.h"
#include "messages/windows.h"
#include "platform/report/literal.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/images.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/messageform.h"

namespace tp::messages {

namespace {

const QString NotFound = QStringLiteral("Error!  Employee name not found!");

constexpr const char* KindBoxes[] = {"CBURGENT",   "CBRETURNEDCALL", "CBCALLBACK",
                                     "CBWILLCALL", "CBPHONED",       "CBWANTSTOSEEYOU"};
constexpr const char* KindFields[] = {"URGENT", "RETURNED", "CALL_BACK", "WILLCALL", "PHONED", "SEEYOU"};

} // namespace

MESSAGEFORM_::MESSAGEFORM_(QWidget* owner) : DataDialog(owner, resources::MessageFormDialog()) {}

MESSAGEFORM::MESSAGEFORM(QWidget* owner, data::MESSAGESERVER& messages)
    : MESSAGEFORM_(owner), messages_(messages), employees_(std::make_unique<data::EMPSERVER>()) {
    const QIcon icon = window::loadIcon(QStringLiteral("MESSAGEICON"));
    setIcons(icon, icon);
    // Enter and the arrow keys move between fields, except inside the message text.
    setFieldNavigation(true);
    employees_->SETORDER(std::string("NAME_ID"));
    window::useTableCodePage(this, table::codePageOf(messages_));
    control(QStringLiteral("BUTTON_CANCEL"))->setFocus();
}

MESSAGEFORM::~MESSAGEFORM() {
    if (employees_) (void)employees_->CLOSE(); // only read
}

QString MESSAGEFORM::text(const char* name) const {
    QWidget* w = control(QString::fromLatin1(name));
    if (auto* edit = dynamic_cast<QLineEdit*>(w)) return edit->text();
    if (auto* multi = dynamic_cast<window::MultiLineEdit*>(w)) return multi->text();
    return {};
}

void MESSAGEFORM::setText(const char* name, const QString& value) {
    QWidget* w = control(QString::fromLatin1(name));
    if (auto* edit = dynamic_cast<QLineEdit*>(w)) edit->setText(value);
    if (auto* multi = dynamic_cast<window::MultiLineEdit*>(w)) multi->setText(value);
}

bool MESSAGEFORM::ticked(const char* name) const {
    return control<QCheckBox>(QString::fromLatin1(name))->isChecked();
}

void MESSAGEFORM::setTicked(const char* name, bool on) {
    control<QCheckBox>(QString::fromLatin1(name))->setChecked(on);
}

QString MESSAGEFORM::employeeName(const std::string& nameId, bool* found) {
    const int order = employees_->INDEXORD();
    const bool hit = data::seekEmployeeId(*employees_, nameId);
    const QString name =
        hit ? window::screenText(employees_->NAME(), table::codePageOf(*employees_), Trim::Right) : NotFound;
    employees_->SETORDER(order);
    if (found) *found = hit;
    return name;
}

void MESSAGEFORM::showCallTime() {
    setText("MDATE", QString::fromStdString(DTOC(callDate_)));
    const std::string time = programOptions().TimeFormat == "AMPM" ? CONVERTTIMETOAMPM(callTime_) : callTime_;
    setText("MTIME", QString::fromStdString(time));
}

QString MESSAGEFORM::notSavedWhat() {
    return QStringLiteral("The message");
}
QString MESSAGEFORM::moveNotSavedWhat() {
    return QStringLiteral("The move of the message to your \"Saved Messages\" folder");
}
QString MESSAGEFORM::goneText() {
    return QStringLiteral(
        "This message was deleted, or its recipient's id was changed, at another workstation or "
        "by another program since it was opened.  Nothing was changed; please open it again.");
}

QString MESSAGEFORM::notYoursText() {
    return QStringLiteral(
        "This message is no longer addressed to you: your employee id was changed at another "
        "workstation or by another program.  Nothing was changed.");
}

MESSAGEFORM& MESSAGEFORM::ADDMESSAGE(const std::string& nameId, const QString& shownName) {
    // No stored message is current while a new one is typed.
    messages_.GOTO(0);
    control(QStringLiteral("BUTTON_PRINT"))->hide();
    idTo_ = data::employeeIdKey(nameId);
    shownTo_ = shownName;
    if (employees_->isOpen()) {
        showPeople();
    } else {
        // Another program held the employee table alone past the wait: said, and the recipient
        // as it was picked meanwhile; OK looks the people up once the table opens.
        (void)tableAtHand(parentWidget(), *employees_);
        setText("MTO", shownName);
        for (const char* box : {"CBALERTEMAIL", "CBALERTPAGER", "CBALERTCELL"}) {
            setTicked(box, false);
            control(QString::fromLatin1(box))->setEnabled(false);
        }
    }

    const DateTime now = clockNow();
    callDate_ = now.date;
    callTime_ = data::storedTime(now.hour, now.minute);
    showCallTime();
    control(QStringLiteral("BUTTON_DELETE"))->hide();
    adding_ = true;
    control(QStringLiteral("MFROM"))->setFocus();
    return *this;
}

QString MESSAGEFORM::readLateText() {
    return QStringLiteral(
        "The employee list could not be read when this form opened; the message's recipient and who "
        "took it are shown now.  Nothing was saved yet: check them and press OK again.");
}

void MESSAGEFORM::showPeople() {
    alertEmail_.clear();
    alertPager_.clear();
    alertCell_.clear();
    for (const char* box : {"CBALERTEMAIL", "CBALERTPAGER", "CBALERTCELL"}) {
        setTicked(box, false);
        control(QString::fromLatin1(box))->setEnabled(false);
    }
    // Taken by the user as their row is now; whoever holds the id they logged in with is not
    // shown. Said nothing of here: OK tells a user who cannot be told apart.
    const SignedInUser me = checkSignedInUser(employees_.get());
    setText("MTAKENBY", me.recno > 0
                            ? window::screenText(me.name, loginSession().EmployeeCodePage, Trim::Right)
                        : me ? NotFound
                             : QString());

    toName_.clear();
    recipientUnread_.clear();
    recipient_ = seekPickedRow(*employees_, idTo_, shownTo_, &recipientUnread_);
    if (recipient_ == PickedRow::Same) {
        toName_ = trim(employees_->NAME());
        const QString name =
            window::screenText(employees_->NAME(), table::codePageOf(*employees_), Trim::Right);
        setText("MTO", name);
        setWindowTitle(QStringLiteral("Create Message for ") + name);
        struct Alert {
            std::string field;
            std::string* address;
            const char* box;
        };
        for (const Alert& a : {Alert{employees_->NTFY_EMAIL(), &alertEmail_, "CBALERTEMAIL"},
                               Alert{employees_->NTFY_PAGER(), &alertPager_, "CBALERTPAGER"},
                               Alert{employees_->NTFY_CELL(), &alertCell_, "CBALERTCELL"}}) {
            *a.address = alertAddress(a.field);
            if (a.address->empty()) continue;
            control(QString::fromLatin1(a.box))->setEnabled(true);
            setTicked(a.box, true);
        }
    } else {
        // A row that could not be read may be there: it is not said to be missing.
        setText("MTO", recipient_ == PickedRow::Unreadable ? QString() : NotFound);
    }
}

MESSAGEFORM& MESSAGEFORM::EDITMESSAGE(long recno) {
    recno_ = recno;
    messages_.GOTO(recno);
    SCATTER();
    idTo_ =
        (messages_.EOF_() || messages_.DELETED()) ? std::string() : data::employeeIdKey(messages_.ID_TO());
    return *this;
}

MESSAGEFORM& MESSAGEFORM::OWNMESSAGE() {
    own_ = true;
    return *this;
}

bool MESSAGEFORM::stillTheUsers() {
    if (!own_) return true;
    const std::string me = signedInUserId(this, employees_->isOpen() ? employees_.get() : nullptr);
    if (!me.empty() && data::employeeIdKey(me) == idTo_) return true;
    if (!me.empty()) NOTICE(this, notYoursText());
    endDialog(0);
    return false;
}

void MESSAGEFORM::SCATTER() {
    setText("MTO", employeeName(messages_.ID_TO()));
    setText("MTAKENBY", employeeName(messages_.ID_FROM()));
    const CodePage cp = table::codePageOf(messages_);
    setText("MFROM", window::screenText(messages_.FROM(), cp, Trim::Right));
    setText("MOF", window::screenText(messages_.COMPANY(), cp, Trim::Right));
    setText("MPHONE", window::screenText(messages_.PHONE(), cp, Trim::Right));
    setText("MMESSAGE",
            shownText(data::joinMessage(messages_.MSG1(), messages_.MSG2(), messages_.MSG3()), cp));
    callDate_ = messages_.CALL_DATE();
    callTime_ = trimRight(messages_.CALL_TIME());
    if (callTime_.empty()) callTime_ = std::string(data::NoTime);
    showCallTime();
    for (size_t i = 0; i < std::size(KindBoxes); ++i)
        setTicked(KindBoxes[i], messages_.getLogic(KindFields[i]));
}

void MESSAGEFORM::GATHER() {
    const CodePage cp = table::codePageOf(messages_);
    messages_.FROM(window::tableText(text("MFROM"), cp, Trim::None));
    messages_.COMPANY(window::tableText(text("MOF"), cp, Trim::None));
    messages_.PHONE(window::tableText(text("MPHONE"), cp, Trim::None));
    const auto parts = data::splitMessage(storedText(text("MMESSAGE"), cp));
    messages_.MSG1(parts[0]);
    messages_.MSG2(parts[1]);
    messages_.MSG3(parts[2]);
    messages_.CALL_DATE(callDate_);
    messages_.CALL_TIME(callTime_);
    for (size_t i = 0; i < std::size(KindBoxes); ++i)
        messages_.FIELDPUT(KindFields[i], table::Value(ticked(KindBoxes[i])));
}

bool MESSAGEFORM::backToMessage() {
    // The caller's refresh may have moved the table since the form was opened.
    if (recno_ <= 0 || !messages_.GOTO(recno_)) return false;
    return !messages_.EOF_() && !messages_.DELETED() && !idTo_.empty() &&
           data::employeeIdKey(messages_.ID_TO()) == idTo_;
}

void MESSAGEFORM::lockRefused() {
    // Asked right after the refused lock, while the table still says why.
    ERROR(this, lockToUpdateText(data::lockRefusalOf(messages_)));
}

void MESSAGEFORM::sendAlerts() {
    AlertInput alert;
    alert.urgent = ticked("CBURGENT");
    alert.from = text("MFROM");
    alert.company = text("MOF");
    alert.phone = text("MPHONE");
    alert.message = text("MMESSAGE");
    // The addresses are the employee table's text.
    const CodePage cp = table::codePageOf(*employees_);
    alert.pager = window::screenText(alertPager_, cp, Trim::None);
    alert.cell = window::screenText(alertCell_, cp, Trim::None);
    alert.email = window::screenText(alertEmail_, cp, Trim::None);
    alert.toPager = ticked("CBALERTPAGER");
    alert.toCell = ticked("CBALERTCELL");
    alert.toEmail = ticked("CBALERTEMAIL");
    if (alertMails(alert).empty()) return;

    // The mails go out while the event loop runs, which may take a while with a slow server.
    // Until they are done the form is inert: a second OK would take the reading-mode path and
    // a close would end the form under the sending code.
    struct Inert {
        bool& flag;
        explicit Inert(bool& f) : flag(f) {
            flag = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~Inert() {
            QApplication::restoreOverrideCursor();
            flag = false;
        }
    } inert(alerting_);
    MessageAlert(alert);
}

PickedRow MESSAGEFORM::recipientAsShown() {
    if (recipient_ == PickedRow::SomeoneElse) return recipient_;
    // A recipient the form found no row for stays as before: the message keeps the id it was
    // asked for.
    if (toName_.empty() || !employees_->isOpen()) return PickedRow::Same;
    const int order = employees_->INDEXORD();
    const PickedRow now = seekPickedRow(
        *employees_, idTo_, window::screenText(toName_, table::codePageOf(*employees_), Trim::None),
        &recipientUnread_);
    employees_->SETORDER(order);
    return now;
}

bool MESSAGEFORM::storedUnlocked(const QString& what) {
    const data::WriteFailure failure = data::commitOf(messages_);
    // The row shows what is on file again, not the values that did not land.
    if (failure) messages_.GOTO(messages_.RECNO());
    (void)messages_.UNLOCK(); // the commit above wrote the row or said why not
    if (!failure) return true;
    // The form stays with what the user typed, for another try.
    tellNotSaved(this, what, failure);
    return false;
}

void MESSAGEFORM::BUTTON_OK() {
    if (alerting_) return;
    if (adding_) {
        if (!employees_->isOpen()) {
            // Opened again now (the form opened while another program held it alone): who the
            // message is for and who took it go on view first, for the user to check.
            if (!openedOrTold(this, *employees_)) return;
            employees_->SETORDER(std::string("NAME_ID"));
            showPeople();
            NOTICE(this, readLateText());
            return;
        }
        if (recipient_ == PickedRow::Unreadable) {
            // The recipient could not be read when the form opened: read again now, and shown
            // for the user to check before anything is saved.
            showPeople();
            if (recipient_ == PickedRow::Unreadable)
                ERROR(this, pickedRowText(recipient_, recipientUnread_));
            else
                NOTICE(this, readLateText());
            return;
        }
        if (const PickedRow recipient = recipientAsShown(); recipient != PickedRow::Same) {
            ERROR(this, pickedRowText(recipient, recipientUnread_));
            return;
        }
        // Taken by the user: signed with the user's id only while it is still the user's.
        const std::string author = signedInUserId(this, employees_->isOpen() ? employees_.get() : nullptr);
        if (author.empty()) return;
        if (const data::WriteFailure failure = data::appendOf(messages_)) {
            tellNotSaved(this, notSavedWhat(), failure);
            return;
        }
        messages_.ID_TO(idTo_);
        messages_.ID_FROM(author);
        GATHER();
        // A refused write takes the new row back: no alert goes out for a message that is not
        // on file, and the form keeps what the user typed, for another try.
        const data::WriteFailure failure = data::commitOf(messages_);
        (void)messages_.UNLOCK(); // the commit above wrote the row or said why not
        if (failure) {
            tellNotSaved(this, notSavedWhat(), failure);
            return;
        }
        adding_ = false;
        // Stored for every workstation by the commit above before any alert goes out: sending
        // can take a while, and the program may end meanwhile.
        sendAlerts();
    } else if (!backToMessage()) {
        // Deleted or given to someone else meanwhile: nothing of it is changed, and the user is
        // told so rather than shown a read mark or a save that did not happen.
        NOTICE(this, goneText());
    } else {
        if (!stillTheUsers()) return;
        if (!messages_.MSG_READ()) {
            if (messages_.RLOCK()) {
                messages_.MSG_READ(true);
                if (!storedUnlocked(moveNotSavedWhat())) return;
                NOTICE(this,
                       QStringLiteral("Phone Message has been moved to your \"Saved Messages\" folder."));
            } else {
                lockRefused();
            }
        } else if (YESORNO(this, QStringLiteral("Save Message changes"), QStringLiteral("Save changes?"))) {
            // The answer ran a nested loop: go back to the message before locking it.
            if (!backToMessage()) {
                // Deleted or taken elsewhere meanwhile: nothing to save into.
                NOTICE(this, goneText());
            } else if (messages_.RLOCK()) {
                GATHER();
                if (!storedUnlocked(notSavedWhat())) return;
            } else {
                lockRefused();
            }
        }
    }
    // A message deleted elsewhere, or a row that now holds another recipient's message, is
    // left alone: the form closes and the caller's list shows what the table holds.
    endDialog(1);
}

void MESSAGEFORM::BUTTON_DELETE() {
    if (alerting_) return;
    if (YESORNO(this, QStringLiteral("Delete Message"), QStringLiteral("Ok to delete message?"))) {
        if (!backToMessage())
            NOTICE(this, goneText());
        else if (stillTheUsers())
            deleteUnderLock(messages_, this);
        else
            return;
    }
    endDialog(0);
}

void MESSAGEFORM::BUTTON_CANCEL() {
    if (alerting_) return;
    endDialog(0);
}

void MESSAGEFORM::reject() {
    if (alerting_) return;
    MESSAGEFORM_::reject();
}

void selectRecipient(report::RpReport& report, const std::string& idTo, const QString& recipientName) {
    const std::string id = report::textLiteral(idTo);
    report.SetSeekExpression(id);
    report.SetWhileExpression("messages.id_to = " + id);
    report.SetVariableValue(QStringLiteral("cEmployee"), recipientName);
}

void MESSAGEFORM::BUTTON_PRINT() {
    // Every message of this message's recipient, not only the one shown. The id goes into
    // the expressions as a literal, so that no stored text can change what they select.
    if (alerting_ || !backToMessage()) return;
    report::RpReport report(this, QString::fromLatin1(MessageLayout));
    selectRecipient(report, messages_.ID_TO(), text("MTO"));
    if (!report.ShowPrintDlg()) {
        report.Close();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    report.Print(QStringLiteral("Phone Message"), QStringLiteral("TEMP.PRN"), windowTitle(),
                 QStringLiteral("Printing in Progress..."));
    QApplication::restoreOverrideCursor();
    report.Close();
}

void MESSAGEFORM::editFocusChange(QWidget* control, bool gained) {
    // Inside the message text Enter starts a new line and the arrows move the cursor.
    if (control && control->objectName() == QLatin1String("MMESSAGE")) setFieldNavigation(!gained);
    MESSAGEFORM_::editFocusChange(control, gained);
}

void MESSAGEFORM::closing() {
    if (employees_) {
        (void)employees_->CLOSE(); // only read
        employees_.reset();
    }
    MESSAGEFORM_::closing();
}

} // namespace tp::messages
