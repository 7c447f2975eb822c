/*
 * Tests the mail layer in two parts: the text helpers (quoted-printable encoding, the date header,
 * message and host checks) are called directly, and the SMTP sender is run against a loopback
 * server whose mode string sets how it behaves. Each sending test goes through send(), which makes
 * sure an application object exists, points a CSMTP at the loopback port and returns lastError().
 * The server logs the commands it receives and the messages it accepts, so each test checks both
 * what the sender returned and what reached the server. Tests that change the class-wide time-outs
 * or port reset them at the end, so later tests start from the defaults.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include "platform/mail/email.h"
#include "platform/mail/smtp.h"
#include "tests/mail/loopback_smtp.h"

using namespace tp;
using tp::testing::LoopbackSmtpServer;

namespace {

// The sender runs its exchange on the event loop, which needs an application object; it lives
// until the process ends.
void needEventLoop() {
    // Returning early here means every test can call this, and only the first call creates the
    // application.
    if (QCoreApplication::instance()) return;
    // argc and argv are static because QCoreApplication keeps a reference to argc and uses argv
    // after construction, and locals would be gone once this function returns.
    static int argc = 1;
    static char name[] = "mail_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Builds a message that passes checkMessage, as the first assertion of
// UnsafeFieldsAreNamedAndSafeOnesPass shows, so other tests can spoil exactly one field.
CEMAIL alert(std::string to = "bob@example.com") {
    CEMAIL m;
    m.SUBJECT = "Phone message";
    m.DESTLIST = {std::move(to)};
    m.MAILBODY = "Call Mrs Smith back.";
    m.FROMADDRESS = "desk@example.com";
    return m;
}

// The error string is optional; when given, it receives lastError() on success too, so callers can
// check that it is empty after a delivery.
bool send(const CEMAIL& m, int port, std::string* error = nullptr) {
    needEventLoop();
    CSMTP smtp(m);
    smtp.REMOTEHOST = "127.0.0.1";
    smtp.PORT = port;
    bool ok = smtp.SENDMAIL();
    if (error) *error = smtp.lastError();
    return ok;
}

} // namespace

// The cases cover these rules: bare LF and bare CR both become CRLF; a trailing blank or tab is
// encoded so it is not lost at the line end; and a leading dot becomes =2E so no line is a lone
// dot, which would end the SMTP DATA section.
TEST(MailText, QuotedPrintableKeepsLinesShortSafeAndReversible) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a=b", "a=3Db"},
        {"line one\nline two\rline three\r\nend", "line one\r\nline two\r\nline three\r\nend"},
        {"trailing blank \nnext", "trailing blank=20\r\nnext"},
        {"ends with tab\t", "ends with tab=09"},
        {".\n..leading dots", "=2E\r\n=2E.leading dots"},
        {"caf\xc3\xa9", "caf=C3=A9"},
        {std::string("nul\0byte", 8), "nul=00byte"},
    };
    // Streaming c.in names the failing input in the test report.
    for (const Case& c : cases)
        EXPECT_EQ(mail::quotedPrintable(c.in), c.out) << c.in;

    // A 301-character line must be split with soft breaks. Each piece between CRLFs must stay
    // within 76 characters, the x count must stay at 200, and the equals sign must still appear as
    // =3D.
    std::string encoded = mail::quotedPrintable(std::string(200, 'x') + "=" + std::string(100, 'y'));
    size_t start = 0;
    while (start < encoded.size()) {
        size_t end = encoded.find("\r\n", start);
        if (end == std::string::npos) end = encoded.size();
        EXPECT_LE(end - start, 76u);
        // On the last piece end equals size, so start goes past size and the loop stops.
        start = end + 2;
    }
    EXPECT_EQ(std::count(encoded.begin(), encoded.end(), 'x'), 200);
    EXPECT_NE(encoded.find("=3D"), std::string::npos);
}

TEST(MailText, DateIsEnglishAndInUtc) {
    // Second 0 is the Unix epoch, a Thursday. The second value checks that the day and month names
    // are English whatever the locale.
    EXPECT_EQ(mail::rfc5322Date(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(mail::rfc5322Date(1797240645), "Mon, 14 Dec 2026 09:30:45 +0000");
}

TEST(MailText, UnsafeFieldsAreNamedAndSafeOnesPass) {
    EXPECT_EQ(mail::checkMessage(alert()), "");
    struct Case {
        const char* what;
        void (*spoil)(CEMAIL&);
    } cases[] = {
        {"CR LF in recipient", [](CEMAIL& m) { m.DESTLIST[0] += "\r\nRCPT TO:<eve@example.com>"; }},
        {"LF in recipient", [](CEMAIL& m) { m.DESTLIST[0] = "bob@example.com\nBcc: eve@example.com"; }},
        {"CR in copy", [](CEMAIL& m) { m.CCLIST = {"carol@example.com\r"}; }},
        {"NUL in recipient", [](CEMAIL& m) { m.DESTLIST[0].push_back('\0'); }},
        {"LF in sender", [](CEMAIL& m) { m.FROMADDRESS = "desk@example.com\nX-Injected: 1"; }},
        {"CR LF in subject", [](CEMAIL& m) { m.SUBJECT = "Hi\r\nBcc: eve@example.com"; }},
        {"NUL in subject", [](CEMAIL& m) { m.SUBJECT = std::string("Hi\0", 3); }},
        {"no recipient", [](CEMAIL& m) { m.DESTLIST.clear(); }},
        {"empty recipient", [](CEMAIL& m) { m.DESTLIST[0].clear(); }},
    };
    // A fresh message for each case keeps one spoiled field from carrying over into the next case.
    for (const Case& c : cases) {
        CEMAIL m = alert();
        c.spoil(m);
        EXPECT_NE(mail::checkMessage(m), "") << c.what;
    }
}

// Accepted hosts include a hyphen, an underscore, IPv4 and bracketed IPv6. Each rejected host adds
// a path, user, port, space, query, unclosed bracket, non-address bracket contents or a line
// break.
TEST(MailText, HostMustBeAHostAndNothingMore) {
    for (const char* good : {"mail.example.com", "127.0.0.1", "smtp-1.office_lan", "[::1]"})
        EXPECT_TRUE(mail::isValidHost(good)) << good;
    for (const char* bad : {"", "mail.example.com/path", "user@mail.example.com", "mail.example.com:25",
                            "mail example.com", "mail.example.com?x", "[::1", "[zz]", "host\r\n"})
        EXPECT_FALSE(mail::isValidHost(bad)) << bad;
}

TEST(Smtp, DeliversOneMessageWithSenderRecipientSubjectAndBody) {
    LoopbackSmtpServer server;
    CEMAIL m = alert();
    // The non-ASCII subject, the line holding only a dot and the line longer than 76 characters
    // test header encoding, dot handling and wrapping together. The server decodes them, so they
    // must come back exactly.
    m.SUBJECT = "Message for Bob from Z\xc3\xbcrich";
    m.CCLIST = {"carol@example.com"};
    m.MAILBODY = "Call Mrs Smith back.\n.\nA line that is long enough to be wrapped by the encoder, "
                 "because it goes on well past seventy-six characters = ok.\n";
    std::string error;
    ASSERT_TRUE(send(m, server.port(), &error)) << error;
    EXPECT_EQ(error, "");

    auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    const QJsonObject& msg = got[0];
    EXPECT_EQ(msg["mail_from"].toString(), "desk@example.com");
    QStringList rcpts;
    for (const auto& r : msg["rcpt_tos"].toArray())
        rcpts << r.toString();
    // The envelope recipients list the CC address after the To address.
    EXPECT_EQ(rcpts, QStringList({"bob@example.com", "carol@example.com"}));
    EXPECT_EQ(msg["from"].toString(), "desk@example.com");
    EXPECT_EQ(msg["to"].toString(), "bob@example.com");
    EXPECT_EQ(msg["cc"].toString(), "carol@example.com");
    EXPECT_EQ(msg["subject"].toString(), QString::fromUtf8("Message for Bob from Z\xc3\xbcrich"));
    EXPECT_FALSE(msg["date"].toString().isEmpty());
    // The server returns CRLF line ends; turning them back into LF lets the body be compared byte
    // for byte with the original.
    EXPECT_EQ(msg["body"].toString().replace("\r\n", "\n").toStdString(), m.MAILBODY);
}

TEST(Smtp, RefusingServerGivesFalseAndKeepsNothing) {
    // A non-empty command log shows that each failure came from the refusal itself and not from a
    // failed connection.
    for (const char* mode : {"refuse-mail", "refuse-rcpt", "refuse-data"}) {
        LoopbackSmtpServer server(mode);
        std::string error;
        EXPECT_FALSE(send(alert(), server.port(), &error)) << mode;
        EXPECT_NE(error, "") << mode;
        EXPECT_TRUE(server.messages().empty()) << mode;
        EXPECT_FALSE(server.commands().empty()) << mode << ": the server was never reached";
    }
}

TEST(Smtp, NothingListeningGivesFalse) {
    std::string error;
    // Nothing listens on this port, so the connection itself fails and the error must say so.
    EXPECT_FALSE(send(alert(), tp::testing::unusedLoopbackPort(), &error));
    EXPECT_NE(error, "");
}

// A non-empty error alone would not show the connection was skipped; the server's empty command
// log checked at the end does.
TEST(Smtp, UnsafeMessageOrHostIsRefusedBeforeConnecting) {
    needEventLoop();
    LoopbackSmtpServer server;
    CEMAIL injected = alert("bob@example.com\r\nRCPT TO:<eve@example.com>");
    std::string error;
    EXPECT_FALSE(send(injected, server.port(), &error));
    EXPECT_NE(error, "");

    CSMTP badHost(alert());
    badHost.REMOTEHOST = "127.0.0.1/evil";
    badHost.PORT = server.port();
    EXPECT_FALSE(badHost.SENDMAIL());

    // REMOTEHOST is left unset here, so the missing host must be refused.
    CSMTP noHost(alert());
    noHost.PORT = server.port();
    EXPECT_FALSE(noHost.SENDMAIL());

    EXPECT_TRUE(server.commands().empty());
    EXPECT_TRUE(server.messages().empty());
}

TEST(Smtp, SwitchesToTlsWhenTheServerOffersIt) {
    // This server takes mail only after STARTTLS, so a delivery proves the switch.
    needEventLoop();
    LoopbackSmtpServer server("starttls");
    CSMTP smtp(alert());
    smtp.REMOTEHOST = "127.0.0.1";
    smtp.PORT = server.port();
    // With the server's certificate as caFile, verification succeeds on the first try, which is
    // why STARTTLS is counted once.
    smtp.caFile = server.certificateFile();
    ASSERT_TRUE(smtp.SENDMAIL()) << smtp.lastError();
    auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0]["tls"].toBool());
    EXPECT_EQ(got[0]["subject"].toString(), "Phone message");
    EXPECT_EQ(server.count("STARTTLS"), 1u);
}

TEST(Smtp, ACertificateThatCannotBeVerifiedStillGetsTheMessageThroughEncrypted) {
    // A self-signed certificate, as an office's own mail server often has: the first try
    // stops at the certificate, before the sender; the second goes encrypted without the check.
    LoopbackSmtpServer server("starttls");
    // No caFile is set, so the sender must fall back. Two STARTTLS commands with a single MAIL
    // show that the first try stopped after STARTTLS.
    std::string error;
    ASSERT_TRUE(send(alert(), server.port(), &error)) << error;
    EXPECT_EQ(error, "");
    auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0]["tls"].toBool());
    EXPECT_EQ(server.count("STARTTLS"), 2u);
    EXPECT_EQ(server.count("MAIL"), 1u);
}

TEST(Smtp, TheEventLoopRunsWhileAServerStallsAndTheTimeOutEndsTheExchange) {
    needEventLoop();
    // Short time-outs keep each stall brief; setDefaultTimeouts({}) at the end resets them.
    CSMTP::setDefaultTimeouts({300, 500});
    for (const char* mode : {"silent", "stall", "stall-data"}) {
        SCOPED_TRACE(mode);
        LoopbackSmtpServer server(mode);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // The 10 ms ticker only advances if the sender keeps processing events while it waits.
        ticker.start(10);
        std::string error;
        EXPECT_FALSE(send(alert(), server.port(), &error));
        EXPECT_GT(ticks, 0) << "no timer fired while the exchange waited";
        EXPECT_NE(error, "");
        // A single CONNECT shows that the sender does not reconnect after a time-out.
        EXPECT_EQ(server.count("CONNECT"), 1u);
        EXPECT_TRUE(server.messages().empty());
    }
    CSMTP::setDefaultTimeouts({});
}

TEST(Smtp, AServerThatNeverAnswersTheGoodbyeHoldsNothingUp) {
    // The message is taken before the QUIT, and waiting for the answer to a QUIT would hold
    // the thread without its event loop until a time-out: no QUIT is sent.
    needEventLoop();
    // In this mode the server accepts the message and then never answers a QUIT.
    LoopbackSmtpServer server("stall-quit");
    std::string error;
    EXPECT_TRUE(send(alert(), server.port(), &error)) << error;
    EXPECT_EQ(server.messages().size(), 1u);
    EXPECT_EQ(server.count("QUIT"), 0u);
}

TEST(Smtp, EndingTheProgramAbandonsTheExchangeAndStartsNoOther) {
    needEventLoop();
    LoopbackSmtpServer server("stall");
    // Ends the event loops, as the program's end does, once the exchange is under way.
    QTimer watcher;
    // Polls until the server has seen EHLO, then ends the event loops so that the exit lands
    // mid-exchange.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (server.count("EHLO") > 0) QCoreApplication::exit(0);
    });
    watcher.start(10);
    std::string error;
    EXPECT_FALSE(send(alert(), server.port(), &error));
    EXPECT_EQ(error, "the program is ending");
    watcher.stop();
    // A send made after the exit must fail at once with the same error and open no new connection.
    EXPECT_FALSE(send(alert(), server.port(), &error));
    EXPECT_EQ(error, "the program is ending");
    // Dropped: nothing more is said to the server, whose answer would be waited for without
    // the event loop, and no second connection is made.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"CONNECT", "EHLO"}));
    EXPECT_TRUE(server.messages().empty());

    // The loops may run again for the tests after this one.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    // exec returns as soon as the queued single shot runs exit(0), so the exit left over from this
    // test does not reach the later ones.
    QCoreApplication::exec();
}

TEST(Smtp, NewSendersTakeTheDefaultPort) {
    // New senders take the class default, 25 at first; setting 2525 only affects senders built
    // afterwards, and the default is put back to 25 for the tests that follow.
    EXPECT_EQ(CSMTP(alert()).PORT, 25);
    CSMTP::setDefaultPort(2525);
    EXPECT_EQ(CSMTP(alert()).PORT, 2525);
    CSMTP::setDefaultPort(25);
}
