#pragma once
// The texts of a phone message between the form and the table, and the alert mails made from
// them.
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/codepage.h"

namespace tp::messages {

// ---- the message text ----
// How many characters the text takes when stored: a line break is stored as CR LF (two),
// every other character as one byte of the table's code page.
int storedLength(const QString& shown);
// The longest beginning of the text whose stored length is within `limit`.
QString cutToStoredLength(const QString& shown, int limit);
// The edit's text as the table stores it: line breaks as CR LF, in the table's code page `cp`.
std::string storedText(const QString& shown, CodePage cp);
// The stored text (MSG1 to MSG3 joined, in code page `cp`) as the edit shows it: line breaks
// as the edit has them, the padding blanks at the end dropped.
QString shownText(std::string_view stored, CodePage cp);

// ---- alerts ----
// The alert address a NTFY_ field gives, or an empty text when it gives none: the field
// without its trailing blanks (leading blanks stay and count) when that is longer than 3
// characters and holds nothing that could change where the mail goes or start another
// header or command (CR, LF, NUL, "<", ">", ";", ",").
std::string alertAddress(std::string_view field);

struct AlertInput {
    bool urgent = false;
    QString from, company, phone, message; // the form's texts as typed
    // The accepted addresses (empty: none) and whether each box is ticked.
    QString pager, cell, email;
    bool toPager = false, toCell = false, toEmail = false;
};

struct AlertMail {
    QString subject, body, recipient;
};

// "URGENT CALL" or "New Phone Call".
QString alertSubject(bool urgent);
// The caller, " OF " and the company when there is one, ": " and the phone when there is one.
QString alertShortBody(const AlertInput& input);
// The mails to send, in order: pager, cell phone, e-mail (the last one with the message).
std::vector<AlertMail> alertMails(const AlertInput& input);
// Sends them one by one through SENDEMAIL; a failed mail is not reported and does not stop
// the next one. The number that the server accepted.
int MessageAlert(const AlertInput& input);

} // namespace tp::messages
