#pragma once
// Sends one mail message to an SMTP server.
#include <string>

#include "platform/mail/email.h"

namespace tp {

// A sender for one message. SENDMAIL connects to REMOTEHOST, greets it, gives the sender
// and every recipient, sends the message and quits; it switches to TLS when the server
// offers STARTTLS. It never authenticates. Runs on the calling thread, so both the
// connection and the whole exchange are bounded by short time-outs.
class CSMTP {
public:
    explicit CSMTP(CEMAIL mail);

    std::string REMOTEHOST; // a host name, an IPv4 address or a bracketed IPv6 address
    int PORT;               // the default port when the sender was made
    long connectTimeoutSeconds = 5;
    long transferTimeoutSeconds = 15;
    // The certificates trusted for STARTTLS: a PEM file; empty: the system's.
    std::string caFile;

    // True only when the server accepted the message. A message with a line break or NUL
    // in the sender, a recipient or the subject is refused before any connection.
    bool SENDMAIL();

    // Why the last SENDMAIL failed; empty after a success.
    const std::string& lastError() const { return error_; }

    // The port a new sender starts with: 25, the SMTP port. Tests point it elsewhere.
    static int defaultPort();
    static void setDefaultPort(int port);

private:
    CEMAIL mail_;
    std::string error_;
};

namespace mail {
// True for a host name or address that can stand in an smtp:// address as its host and
// nothing else: letters, digits, ".", "-", "_", or an IPv6 address in brackets.
bool isValidHost(const std::string& host);
} // namespace mail

} // namespace tp
