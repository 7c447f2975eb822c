#include "frame/helpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include "data/ids.h"
#include "frame/session.h"
#include "platform/mail/smtp.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/table/dbserver.h"
#include "platform/window/controls.h"
#include "platform/window/services.h"

namespace tp {

namespace {

// The number that the first two characters spell: blanks before it are skipped, reading
// stops at the first other character, and no digit at all reads as 0.
int leadingHour(std::string_view text) {
    std::string_view head = text.substr(0, 2);
    size_t i = 0;
    while (i < head.size() && head[i] == ' ')
        ++i;
    int hour = 0;
    for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
        hour = hour * 10 + (head[i] - '0');
    return hour;
}

std::string twoDigits(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// The fourth and fifth characters, as many of them as there are.
std::string_view minutesOf(std::string_view text) {
    return text.size() > 3 ? text.substr(3, 2) : std::string_view();
}

bool containsNoCase(std::string_view text, std::string_view word) {
    return upper(text).find(word) != std::string::npos;
}

} // namespace

void NOTICE(QWidget* owner, const QString& text) {
    window::messageBoxes().show(owner, window::MessageKind::Notice, QStringLiteral("Notice!"), text);
}

void ERROR(QWidget* owner, const QString& text) {
    window::messageBoxes().show(owner, window::MessageKind::Error, QStringLiteral("Error!"), text);
}

bool YESORNO(QWidget* owner, const QString& title, const QString& question) {
    return window::messageBoxes().show(owner, window::MessageKind::YesNo, title, question);
}

bool yesOrNoDefaultNo(QWidget* owner, const QString& title, const QString& question) {
    return window::messageBoxes().show(owner, window::MessageKind::YesNoDefaultNo, title, question);
}

bool refuseWhatIsNotADate(QWidget* window) {
    if (!window) return false;
    for (window::DatePicker* box : window->findChildren<window::DatePicker*>()) {
        // Only the window's own boxes, not those of a window it owns.
        if (box->window() != window->window() || box->holdsDate() || !box->isVisibleTo(window) ||
            !box->isEnabled())
            continue;
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
        ERROR(window, window::notADateText(box->text()));
        return true;
    }
    return false;
}

namespace {

// One turn of the event loop while a step waits for another workstation or program.
void letWindowsPaint() {
    // Paint and timer events only: a click must not start another save in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

IdLockWaitFeedback::IdLockWaitFeedback() {
    previous_ = data::setIdLockWaitHook([this] {
        if (!cursorShown_) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            cursorShown_ = true;
        }
        letWindowsPaint();
    });
}

void installWaitFeedback() {
    table::setWaitHook([](table::WaitStep step) {
        switch (step) {
        case table::WaitStep::Begin:
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            break;
        case table::WaitStep::Tick:
            letWindowsPaint();
            break;
        case table::WaitStep::End:
            QGuiApplication::restoreOverrideCursor();
            break;
        }
    });
}

void removeWaitFeedback() {
    table::setWaitHook({});
}

IdLockWaitFeedback::~IdLockWaitFeedback() {
    data::setIdLockWaitHook(std::move(previous_));
    if (cursorShown_) QGuiApplication::restoreOverrideCursor();
}

std::string CONVERTTIMETOAMPM(std::string_view stored) {
    if (trim(stored).empty()) return " ";
    int hour = leadingHour(stored);
    const char* marker = hour < 12 ? "AM" : "PM";
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12; // the hour after midnight is 12 AM on the 12-hour clock
    return twoDigits(hour) + ":" + std::string(minutesOf(stored)) + " " + marker;
}

std::string CONVERTTIMETO24(std::string_view text) {
    std::string t(text);
    size_t colon = t.find(':');
    if (colon == std::string::npos || colon < 2) t = "0" + t;
    int hour = leadingHour(t);
    if (containsNoCase(t, "PM")) {
        if (hour < 12) hour += 12;
    } else if (containsNoCase(t, "AM") && hour == 12) {
        hour = 0; // twelve o'clock at night: the hour after midnight
    }
    return twoDigits(hour) + ":" + std::string(minutesOf(t));
}

bool SENDEMAIL(const QString& subject, const QString& body, const QString& recipient) {
    const LoginSession& session = loginSession();
    CEMAIL mail;
    mail.SUBJECT = subject.toStdString();
    mail.DESTLIST = {recipient.toStdString()};
    mail.MAILBODY = body.toStdString();
    mail.FROMADDRESS = screenText(session.SmtpAccount, session.EmployeeCodePage, Trim::None);
    CSMTP smtp(std::move(mail));
    smtp.REMOTEHOST = screenText(session.SmtpServer, session.EmployeeCodePage, Trim::None);
    return smtp.SENDMAIL();
}

std::string EXEPATH() {
    // The whole path, however long: cutting it short would name some other folder.
    return sys::programFolder();
}

} // namespace tp
