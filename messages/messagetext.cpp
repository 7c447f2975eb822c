/*
 * Converts a message's text between the edit's QString and the table's stored bytes, and builds
 * and sends the alert mails for a new message. `weight` measures text as the table counts it;
 * `storedLength` and `cutToStoredLength` use it to keep typing within a limit. `storedText` and
 * `shownText` convert in opposite directions, with CR LF on the stored side and LF on the shown
 * side. `alertMails` builds the mails from trimmed texts, and `MessageAlert` sends them.
 */
#include "messages/messagetext.h"

#include <vector>

#include "data/conventions.h"
#include "frame/helpers.h"
#include "platform/runtime/text.h"
#include "platform/window/tabletext.h"

namespace tp::messages {

namespace {

// Characters as the table counts them: a code point is one byte, a line break two.
int weight(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\n')) return 2;
    // A low surrogate that follows a high one weighs 0, so a surrogate pair counts as one code
    // point.
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) return 0;
    return 1;
}

// Blanks only, as the stored texts are padded with them.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

int storedLength(const QString& shown) {
    int n = 0;
    for (qsizetype i = 0; i < shown.size(); ++i)
        n += weight(shown, i);
    return n;
}

QString cutToStoredLength(const QString& shown, int limit) {
    int n = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        n += weight(shown, i);
        // Example, limit 3 with "ab\nc": the weights run 1, 2, 4, so at i = 2 the total passes the
        // limit and "ab" is returned.
        if (n > limit) {
            // Never split a surrogate pair.
            if (i > 0 && shown.at(i).isLowSurrogate()) --i;
            return shown.left(i);
        }
    }
    return shown;
}

std::string storedText(const QString& shown, CodePage cp) {
    QString text = shown;
    // The order matters: CR LF collapses to LF first, so "a\r\nb\rc" ends as "a\r\nb\r\nc" rather
    // than with a doubled CR.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    std::string bytes = window::tableText(text, cp, Trim::None);
    if (bytes.size() > data::MessageTextWidth) bytes.resize(data::MessageTextWidth);
    return bytes;
}

QString shownText(std::string_view stored, CodePage cp) {
    QString text = window::screenText(stored, cp, Trim::Right);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string alertAddress(std::string_view field) {
    std::string address = trimRight(field);
    // An address of 3 characters or fewer counts as none.
    if (address.size() <= 3) return {};
    // The explicit length 7 makes the NUL one of the searched characters.
    if (address.find_first_of(std::string_view("\r\n\0<>;,", 7)) != std::string::npos) return {};
    return address;
}

QString alertSubject(bool urgent) {
    return urgent ? QStringLiteral("URGENT CALL") : QStringLiteral("New Phone Call");
}

QString alertShortBody(const AlertInput& input) {
    QString body = trimBlanks(input.from);
    const QString company = trimBlanks(input.company);
    if (!company.isEmpty()) body += QStringLiteral(" OF ") + company;
    const QString phone = trimBlanks(input.phone);
    if (!phone.isEmpty()) body += QStringLiteral(": ") + phone;
    return body;
}

std::vector<AlertMail> alertMails(const AlertInput& input) {
    const QString subject = alertSubject(input.urgent);
    const QString body = alertShortBody(input);
    std::vector<AlertMail> mails;
    // Pager and cell get only the short body; only the e-mail adds the message text.
    if (input.toPager && !input.pager.isEmpty()) mails.push_back({subject, body, input.pager});
    if (input.toCell && !input.cell.isEmpty()) mails.push_back({subject, body, input.cell});
    if (input.toEmail && !input.email.isEmpty())
        mails.push_back(
            {subject, body + QStringLiteral("   Message: ") + trimBlanks(input.message), input.email});
    return mails;
}

int MessageAlert(const AlertInput& input) {
    int sent = 0;
    for (const AlertMail& mail : alertMails(input))
        if (SENDEMAIL(mail.subject, mail.body, mail.recipient)) ++sent;
    return sent;
}

} // namespace tp::messages
