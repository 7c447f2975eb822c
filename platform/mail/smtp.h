#pragma once
// Sends one mail message to an SMTP server.
#include <string>

#include "platform/mail/email.h"

namespace tp {

// A sender for one message. SENDMAIL connects to REMOTEHOST, greets it, gives the sender
// and every recipient, sends the message and quits. It never authenticates.
//
// Where the server offers STARTTLS the exchange switches to TLS. A certificate that cannot
// be verified (an office's own mail server often has a self-signed one) does not lose the
// message: the exchange is made once more, encrypted but without checking the certificate,
// as mail servers do between each other.
//
// The exchange runs on the calling thread's Qt event loop (see transfer.h): SENDMAIL returns
// when it is done, and windows keep painting and timers keep firing meanwhile. Both the
// connection and the whole exchange are bounded by time-outs.
class CSMTP {
public:
    explicit CSMTP(CEMAIL mail);

    struct Timeouts {
        long connectMs = 5000;   // until the connection stands
        long exchangeMs = 15000; // the whole exchange, connection included
    };

    std::string REMOTEHOST; // a host name, an IPv4 address or a bracketed IPv6 address
    int PORT;               // the default port when the sender was made
    Timeouts timeouts;      // the defaults when the sender was made
    // The certificates trusted for STARTTLS: a PEM file; empty: the system's.
    std::string caFile;

    // True only when the server accepted the message. A message with a line break or NUL
    // in the sender, a recipient or the subject is refused before any connection. False too
    // when the program is ending (its event loops told to end) before the exchange is done.
    bool SENDMAIL();

    // Why the last SENDMAIL failed; empty after a success.
    const std::string& lastError() const { return error_; }

    // The port a new sender starts with: 25, the SMTP port. Tests point it elsewhere.
    static int defaultPort();
    static void setDefaultPort(int port);
    // The time-outs a new sender starts with. Tests shorten them.
    static Timeouts defaultTimeouts();
    static void setDefaultTimeouts(Timeouts timeouts);

private:
    // One exchange with the server; its libcurl result code (0 when the message went).
    int exchange(bool verifyCertificate);

    CEMAIL mail_;
    std::string error_;
};

namespace mail {
// True for a host name or address that can stand in an smtp:// address as its host and
// nothing else: letters, digits, ".", "-", "_", or an IPv6 address in brackets.
bool isValidHost(const std::string& host);
} // namespace mail

} // namespace tp
