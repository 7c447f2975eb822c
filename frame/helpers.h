#pragma once
// The free functions that every window calls: message boxes, time-text conversions,
// e-mail alerts and the program's folder.
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "resources/icons/icons.h"

class QWidget;

namespace tp {

// Message boxes, modal to the owner, through the window library's message-box service.
// An information box "Notice!" with one OK button.
void NOTICE(QWidget* owner, const QString& text);
// A stop box "Error!" with one OK button.
void ERROR(QWidget* owner, const QString& text);
// A Yes/No question under the caller's title; true exactly when the answer is Yes.
bool YESORNO(QWidget* owner, const QString& title, const QString& question);
// The same question with No as the default button, so that Enter does not take a step that
// cannot be undone.
bool yesOrNoDefaultNo(QWidget* owner, const QString& title, const QString& question);

// Before a form stores or uses the dates of its date boxes: the first date box of `window` (shown
// with it, and enabled) whose text is not a date, or that is empty where a date is needed,
// gets the focus with its text selected, and an error box says what is wrong. True when one
// was refused: the caller stops, having taken no lock and changed nothing.
bool refuseWhatIsNotADate(QWidget* window);

// While it lives, a wait for a table's id lock (another workstation holds it, for up to a few
// seconds) shows the wait cursor and keeps the windows painting; typing and clicks wait until
// the lock is had or given up.
class IdLockWaitFeedback {
public:
    IdLockWaitFeedback();
    ~IdLockWaitFeedback();
    IdLockWaitFeedback(const IdLockWaitFeedback&) = delete;
    IdLockWaitFeedback& operator=(const IdLockWaitFeedback&) = delete;

private:
    std::function<void()> previous_;
    bool cursorShown_ = false;
};

// For the program's life (the start installs it): while an opening waits for a table another
// program holds alone, or a row lock for another workstation's (the table classes' waits), the
// wait cursor shows and the windows keep painting; typing and clicks wait until it is over.
void installWaitFeedback();
void removeWaitFeedback();

// A stored 24-hour "HH:MM" as the 12-hour display text "HH:MM AM" / "HH:MM PM" ("00:15" shows
// "12:15 AM", "12:00" "12:00 PM"); a single blank for an empty or blank time.
std::string CONVERTTIMETOAMPM(std::string_view stored);
// A time text with optional seconds and an optional "AM"/"PM" marker (any case) as the
// stored 24-hour "HH:MM". "12:xx AM" is the hour after midnight, "00:xx".
std::string CONVERTTIMETO24(std::string_view text);

// A new icon object for a status icon number: 1 INICON, 2 OUTICON, 3 to 28 the other status
// icons in their fixed order; UNKNOWNICON for 7 and for every number outside 1 to 28.
// The number is compared as a number, so a stored numeric value serves as it is.
std::unique_ptr<ResourceIcon> FORMICON(double number);

// Sends one plain-text mail from the session's SmtpAccount through its SmtpServer to one
// recipient. True only when the server accepted it. Returns when the exchange is done, which
// with a slow server takes up to its time-outs: the event loop runs meanwhile (timers fire,
// windows repaint, clicks arrive), so the caller keeps its own window from acting until then.
// Never shows anything: a missing or unreachable server, a refusal, the program ending, or a
// recipient, sender or subject holding a line break or NUL (refused before anything is sent)
// only make the result false.
bool SENDEMAIL(const QString& subject, const QString& body, const QString& recipient);

// The folder that holds the running program file, without a trailing separator.
std::string EXEPATH();

} // namespace tp
