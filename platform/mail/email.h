#pragma once
// One mail message and the text that goes over the wire for it.
#include <string>
#include <string_view>
#include <vector>

namespace tp {

// A plain-text mail. Texts are UTF-8.
struct CEMAIL {
    std::string SUBJECT;
    std::vector<std::string> DESTLIST; // To: recipients
    std::vector<std::string> CCLIST;   // Cc: recipients
    std::string MAILBODY;
    std::string FROMADDRESS;
};

namespace mail {

// True when the text can stand in a header line or an SMTP command: no CR, LF or NUL,
// so it cannot start another header or command.
bool isHeaderSafe(std::string_view text);

// Why the message cannot be sent as it is (an unsafe or missing address or subject),
// or empty when it can.
std::string checkMessage(const CEMAIL& mail);

// "Mon, 14 Dec 2026 09:30:00 +0000" for the given seconds since the epoch (UTC), in
// English whatever the process locale says.
std::string rfc5322Date(long long unixSeconds);

// The body as quoted-printable lines joined by CR LF. Line breaks of any kind (CR LF,
// LF, CR) become CR LF; a line never starts with a bare "." so no SMTP server can
// mistake it for the end of the data.
std::string quotedPrintable(std::string_view utf8);

// A header value as it goes out: plain when it is short printable ASCII, otherwise
// encoded words (UTF-8, base64) folded onto continuation lines.
std::string headerText(std::string_view utf8);

// The whole message: headers, a blank line and the encoded body, with CR LF line ends.
// The caller has checked the message with checkMessage.
std::string composeMessage(const CEMAIL& mail, long long unixSeconds, std::string_view messageId);

} // namespace mail
} // namespace tp
