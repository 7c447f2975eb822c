/*
 * Builds the wire text of a plain-text mail. composeMessage writes the Date, From, To, Cc, Subject
 * and MIME headers, then the body in quoted-printable. headerText keeps short printable ASCII
 * header values and turns the rest into base64 encoded words that never split a UTF-8 character.
 * composeMessage checks nothing itself, so callers run checkMessage first, which rejects CR, LF or
 * NUL in the addresses or subject.
 */
#include "platform/mail/email.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tp::mail {

namespace {

const char* const kHex = "0123456789ABCDEF";

// Standard padded base64: each full group of 3 bytes gives 4 characters, and a leftover byte gives
// 2 plus "==". Example: "M" (0x4D) gives indices 19 and 16, so "TQ==".
std::string base64(std::string_view bytes) {
    static const char* const table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size, not size - 2, so that input of 0 or 1 byte cannot wrap the unsigned
    // size.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += table[v & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes), so that
// encoded words never split a character.
size_t utf8Length(unsigned char c) {
    // Lead bytes F8 to FF and continuation bytes 80 to BF count as 1.
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

// An empty list writes no header at all; otherwise one address per folded line, e.g. {a, b} gives
// "To: a,\r\n b\r\n".
void appendList(std::string& out, const char* name, const std::vector<std::string>& list) {
    if (list.empty()) return;
    out += name;
    out += ": ";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ",\r\n ";
        out += list[i];
    }
    out += "\r\n";
}

} // namespace

bool isHeaderSafe(std::string_view text) {
    // The explicit length 3 puts the NUL in the searched set; a bare literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string checkMessage(const CEMAIL& mail) {
    if (!isHeaderSafe(mail.FROMADDRESS)) return "the sender address holds a line break or NUL";
    if (!isHeaderSafe(mail.SUBJECT)) return "the subject holds a line break or NUL";
    if (mail.DESTLIST.empty() && mail.CCLIST.empty()) return "no recipient";
    for (const auto* list : {&mail.DESTLIST, &mail.CCLIST}) {
        for (const std::string& to : *list) {
            if (to.empty()) return "an empty recipient address";
            if (!isHeaderSafe(to)) return "a recipient address holds a line break or NUL";
        }
    }
    return {};
}

std::string rfc5322Date(long long unixSeconds) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Fixed English name tables and gmtime_r make the text independent of locale and time zone;
    // tm_year counts from 1900.
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string quotedPrintable(std::string_view text) {
    std::string out;
    size_t lineLength = 0;
    auto emit = [&](std::string_view piece) {
        // Soft break so that no encoded line passes 76 characters, "=" included.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    auto escaped = [](unsigned char c) { return std::string{'=', kHex[c >> 4], kHex[c & 15]}; };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        // A CR LF pair is consumed as one break, and a lone CR or LF also becomes CR LF; each
        // break resets the line length.
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        bool atLineEnd = i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n';
        // The "=" sign and a space or tab just before a line end or the text's end are escaped,
        // e.g. a trailing space becomes "=20".
        bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
        // A dot when lineLength is 0 is sent as "=2E".
        if (c == '.' && lineLength == 0) plain = false;
        if (plain)
            emit(std::string(1, static_cast<char>(c)));
        else
            emit(escaped(c));
    }
    return out;
}

std::string headerText(std::string_view text) {
    // Any control or non-ASCII byte, or more than 900 bytes, forces encoding.
    bool plain = text.size() <= 900;
    for (unsigned char c : text)
        if (c < 32 || c > 126) plain = false;
    if (plain) return std::string(text);
    // Encoded words of at most 45 bytes (60 base64 characters) each, one per line.
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size()) {
            size_t n = utf8Length(static_cast<unsigned char>(text[end]));
            // 45 bytes encode to 60 base64 characters, 72 with "=?UTF-8?B?" and "?=".
            if (end + n - i > 45) break;
            end += n;
        }
        if (end == i) end = std::min(text.size(), i + 45);
        if (!out.empty()) out += "\r\n ";
        // A sequence cut off at the text's end pushes end past the size; substr clamps it and the
        // loop then stops.
        out += "=?UTF-8?B?" + base64(text.substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string composeMessage(const CEMAIL& mail, long long unixSeconds, std::string_view messageId) {
    std::string out;
    out += "Date: " + rfc5322Date(unixSeconds) + "\r\n";
    out += "From: " + mail.FROMADDRESS + "\r\n";
    appendList(out, "To", mail.DESTLIST);
    appendList(out, "Cc", mail.CCLIST);
    out += "Subject: " + headerText(mail.SUBJECT) + "\r\n";
    // An empty messageId leaves out the Message-ID header.
    if (!messageId.empty()) out += "Message-ID: <" + std::string(messageId) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n";
    out += "\r\n";
    std::string body = quotedPrintable(mail.MAILBODY);
    // The data must end with a line end before the closing dot.
    if (!body.empty() && !body.ends_with("\r\n")) body += "\r\n";
    return out + body;
}

} // namespace tp::mail
