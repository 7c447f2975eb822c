// The message form: new messages with their alerts, reading, saving and deleting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

#include "data/conventions.h"
#include "frame/windowmakers.h"
#include "frame/writefailure.h"
#include "messages/messageform.h"
#include "messages/messagetext.h"
#include "messages/windows.h"
#include "platform/mail/smtp.h"
#include "platform/report/printdialogs.h"
#include "platform/report/rpreport.h"
#include "platform/table/cdx.h"
#include "platform/table/file.h"
#include "tests/mail/loopback_smtp.h"
#include "tests/messages/messagesfixture.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::test;
using tp::messages::MESSAGEFORM;
using tp::window::MessageKind;

namespace {

// Exact wording the error box must contain when another workstation holds the message's row lock.
// ARefusedLockSaysSoStoresNothingAndTheFormCloses passes it to namesHeldLock together with the
// table path.
const QString LockRefused =
    QStringLiteral("Unable to lock record to update changes. Please try again later.");

// Casts the dialog that a runner step receives back to the form, so a step can reach the form's
// own members, such as alerting(), isClosed() or the BUTTON_ handlers. A dynamic_cast to a
// reference throws std::bad_cast if the dialog is not a MESSAGEFORM, so a wrong dialog fails the
// step instead of being used.
MESSAGEFORM& form(QDialog& d) {
    return dynamic_cast<MESSAGEFORM&>(d);
}

// Fixture that opens the form the two ways the tests need: adding a message for an employee id, or
// reading a stored record. Helpers used unqualified below, such as folder, boxes, stored() and the
// click and type functions, come from MessagesTest or the tp::test namespace.
class MessageFormTest : public MessagesTest {
protected:
    // Takes a new message for `to` through the form, running the steps while it is open.
    bool takeMessage(const std::string& to, DialogRunner& runner) {
        // A table object of its own per call, closed once the run ends, so whatever the form wrote
        // is on file before the test reads it back through stored().
        data::MESSAGESERVER messages;
        QWidget owner;
        // The form is built inside run(), so the queued steps act while SHOW() is in progress. ran
        // tells whether the run itself went through; the returned value is what the tests use to
        // tell a form that reached its steps from one that never got that far.
        const bool ran = runner.run([&] {
            MESSAGEFORM f(&owner, messages);
            f.ADDMESSAGE(to);
            f.SHOW();
        });
        EXPECT_TRUE(ran) << runner.error().toStdString();
        // Closing must succeed even after the form has stored, refused or left the message.
        EXPECT_TRUE(messages.CLOSE());
        return runner.closedBySteps();
    }
    // Opens a stored message in reading mode on a table object of the "caller".
    bool readMessage(long recno, DialogRunner& runner, data::MESSAGESERVER& messages) {
        QWidget owner;
        const bool ran = runner.run([&] {
            MESSAGEFORM f(&owner, messages);
            f.EDITMESSAGE(recno);
            f.SHOW();
        });
        EXPECT_TRUE(ran) << runner.error().toStdString();
        return runner.closedBySteps();
    }
    // Plain overload: opens and closes a throwaway table object around the read.
    bool readMessage(long recno, DialogRunner& runner) {
        data::MESSAGESERVER messages;
        const bool closed = readMessage(recno, runner, messages);
        EXPECT_TRUE(messages.CLOSE());
        return closed;
    }
};

} // namespace

// Typed text uses LF, while the table stores CR LF in the field's code page. For example, "Line
// one\nLine two" is 17 typed characters but 18 stored bytes.
TEST(MessageText, LineBreaksAreStoredAsCrLfAndCountTwice) {
    using namespace tp::messages;
    const QString typed = QStringLiteral("Line one\nLine two");
    EXPECT_EQ(storedText(typed, CodePage::CP437), "Line one\r\nLine two");
    EXPECT_EQ(storedLength(typed), 18);
    // joinMessage with the other two fields empty gives the same stored text, and shownText turns
    // CR LF back into a single LF.
    EXPECT_EQ(shownText(data::joinMessage("Line one\r\nLine two", "", ""), CodePage::CP437), typed);
    // In the table's own code page.
    EXPECT_EQ(storedText(QStringLiteral("5 €\nü"), CodePage::CP1252), "5 \x80\r\n\xFC");
    // Trailing blanks, which pad a stored field, are dropped when shown, and the CP1252 bytes
    // decode back to the euro sign and ü.
    EXPECT_EQ(shownText("5 \x80\r\n\xFC   ", CodePage::CP1252), QStringLiteral("5 €\nü"));

    // 758 characters and two line breaks fill the three fields exactly; the split keeps the
    // CR LF even where it falls across two fields.
    QString full = QString(253, QLatin1Char('a')) + QLatin1Char('\n') + QString(504, QLatin1Char('b')) +
                   QLatin1Char('\n') + QString(1, QLatin1Char('c'));
    // 253 + 1 + 504 + 1 + 1 = 760 typed characters. Each LF stores as two bytes, so the stored
    // length is 762, which is 3 × 254, so each of the three fields is filled exactly.
    ASSERT_EQ(storedLength(full), 762);
    const auto parts = data::splitMessage(storedText(full, CodePage::CP437));
    // Field 0 holds 253 a's and then the CR (254 bytes), so the break is split across the two
    // fields.
    EXPECT_EQ(parts[0].substr(252), "a\r");
    // Field 1 starts with the LF and takes the next 253 b's. That leaves 251 b's, the CR LF and
    // the c for field 2, which is why its tail from offset 251 is "\r\nc".
    EXPECT_EQ(parts[1].front(), '\n');
    EXPECT_EQ(parts[2].substr(251), "\r\nc");
    // Joining the fields and showing the result gives back exactly what was typed, so a break
    // split across a field boundary survives the round trip.
    EXPECT_EQ(shownText(data::joinMessage(parts[0], parts[1], parts[2]), CodePage::CP437), full);

    // Cutting to the limit never leaves half a line break.
    EXPECT_EQ(cutToStoredLength(QString(761, QLatin1Char('x')) + QStringLiteral("\nmore"), 762),
              QString(761, QLatin1Char('x')));
    // The 761 x's plus the break would need 763 bytes, one more than 762. The cut above therefore
    // drops the break and everything after it rather than keep a lone CR. Text already under the
    // limit comes back unchanged.
    EXPECT_EQ(cutToStoredLength(QStringLiteral("short"), 762), QStringLiteral("short"));
}

// alertAddress turns a stored address field into the address that may be mailed, or into an empty
// string when the field must not be used.
TEST(MessageText, AlertAddresses) {
    using tp::messages::alertAddress;
    struct Case {
        std::string field, address;
    };
    // Trailing blanks are trimmed first, and fewer than four characters is refused. CR or LF,
    // angle brackets, the ; and , separators and an embedded NUL are also refused. The 16-byte
    // constructor keeps the NUL, where a plain literal would end at it.
    const std::vector<Case> cases = {
        {"a@b ", ""},       // 3 characters after the trailing blanks go
        {"ab@c  ", "ab@c"}, // 4 count
        {" a@b", " a@b"},   // leading blanks count and stay
        {"", ""},
        {"bob@example.com\r\nRCPT TO:<eve@example.com>", ""},
        {"bob@example.com\nBcc: eve", ""},
        {"Bob <bob@example.com>", ""},
        {"bob@example.com>", ""},
        {"bob@example.com;eve@example.com", ""},
        {"bob@example.com,eve@example.com", ""},
        {std::string("bob@exa\0mple.com", 16), ""},
        {"pager.1234@example.com", "pager.1234@example.com"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alertAddress(c.field), c.address) << c.field;
}

// alertMails builds one mail per ticked box that has an address, always in the order pager, cell,
// email, with the caller, company, phone and message trimmed.
TEST(MessageText, AlertMailsGoPagerCellEmailWithTheirTexts) {
    using namespace tp::messages;
    AlertInput in;
    in.from = QStringLiteral("  Mr Jones ");
    in.company = QStringLiteral(" Acme ");
    in.phone = QStringLiteral("555-0100 ");
    in.message = QStringLiteral("  Call me\nback  ");
    in.pager = QStringLiteral("pager@x.com");
    in.cell = QStringLiteral("cell@x.com");
    in.email = QStringLiteral("mail@x.com");
    in.toPager = in.toCell = in.toEmail = true;
    auto mails = alertMails(in);
    // All three boxes are ticked with addresses, so there are three mails, in the fixed order
    // regardless of how the fields were set.
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].recipient, QStringLiteral("pager@x.com"));
    EXPECT_EQ(mails[1].recipient, QStringLiteral("cell@x.com"));
    EXPECT_EQ(mails[2].recipient, QStringLiteral("mail@x.com"));
    for (const AlertMail& m : mails)
        EXPECT_EQ(m.subject, QStringLiteral("New Phone Call"));
    // Pager and cell get only "caller OF company: phone". The email also carries three blanks,
    // "Message:" and the trimmed text with its line break kept.
    EXPECT_EQ(mails[0].body, QStringLiteral("Mr Jones OF Acme: 555-0100"));
    EXPECT_EQ(mails[1].body, mails[0].body);
    EXPECT_EQ(mails[2].body, QStringLiteral("Mr Jones OF Acme: 555-0100   Message: Call me\nback"));

    // Urgent changes every subject; an unticked box or an empty address sends nothing; no
    // company and no phone leave the caller alone.
    in.urgent = true;
    // An unticked box and an empty address each remove their mail, so only the pager mail remains.
    in.toCell = false;
    in.email.clear();
    in.company = QStringLiteral("   ");
    in.phone.clear();
    mails = alertMails(in);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, QStringLiteral("URGENT CALL"));
    // With a company that is only blanks and no phone, both the " OF " part and the ": phone" part
    // are left out.
    EXPECT_EQ(mails[0].body, QStringLiteral("Mr Jones"));
}

// Full add path. The fixture's employees give Ann Taker (1001) as the taker and Bob (1002) as the
// recipient with all three addresses. The loopback server records what is mailed, and AMPM makes
// the form show 14:05 as "02:05 PM" while storing "14:05".
TEST_F(MessageFormTest, ANewMessageIsStoredAndAlertsTheRecipientThreeTimes) {
    tp::testing::LoopbackSmtpServer server;
    // The default port makes every CSMTP connection in this test reach the loopback server.
    CSMTP::setDefaultPort(server.port());
    programOptions().TimeFormat = "AMPM";

    DialogRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Create Message for Bob Recipient"));
        EXPECT_EQ(textOf(d, "MTO"), QStringLiteral("Bob Recipient"));
        EXPECT_EQ(textOf(d, "MTAKENBY"), QStringLiteral("Ann Taker"));
        EXPECT_EQ(textOf(d, "MTIME"), QStringLiteral("02:05 PM"));
        // Delete and Print are hidden while adding; the reading tests below show Delete.
        EXPECT_FALSE(control(d, "BUTTON_DELETE")->isVisibleTo(&d));
        EXPECT_FALSE(control(d, "BUTTON_PRINT")->isVisibleTo(&d));
        // All three of Bob's addresses pass alertAddress, so every alert box starts enabled and
        // ticked.
        for (const char* box : {"CBALERTEMAIL", "CBALERTPAGER", "CBALERTCELL"}) {
            EXPECT_TRUE(isEnabled(d, box)) << box;
            EXPECT_TRUE(isTicked(d, box)) << box;
        }
        typeText(d, "MFROM", QStringLiteral("Mr Jones"));
        typeText(d, "MOF", QStringLiteral("Acme"));
        typeText(d, "MPHONE", QStringLiteral("555-0100"));
        typeText(d, "MMESSAGE", QStringLiteral("Call me\nbefore noon"));
        click(d, "CBCALLBACK");
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(takeMessage("1002", runner));
    // A successful store and send shows no box.
    EXPECT_EQ(boxes.count(), 0u);

    const Stored row = stored(1);
    EXPECT_EQ(row.idTo, "1002");
    EXPECT_EQ(row.idFrom, "1001");
    EXPECT_EQ(row.from, "Mr Jones");
    EXPECT_EQ(row.company, "Acme");
    EXPECT_EQ(row.phone, "555-0100");
    EXPECT_EQ(row.date, Date::fromYmd(2026, 12, 14));
    EXPECT_EQ(row.time, "14:05");
    // A new message is stored unread, with its typed line break as CR LF.
    EXPECT_FALSE(row.read);
    EXPECT_EQ(trimRight(row.text), "Call me\r\nbefore noon");
    data::MESSAGESERVER m;
    m.GOTO(1);
    EXPECT_TRUE(m.CALL_BACK());
    // Only CBCALLBACK was clicked, so the other reply flags must stay off.
    EXPECT_FALSE(m.URGENT() || m.RETURNED() || m.WILLCALL() || m.PHONED() || m.SEEYOU());
    EXPECT_TRUE(m.CLOSE());

    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), 3u);
    // One envelope per alert, each with exactly one recipient, in pager, cell, email order, all
    // sent from the taker's own address.
    const char* order[] = {"pager@example.com", "cell@example.com", "bob@example.com"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mails[i]["rcpt_tos"].toArray().size(), 1);
        EXPECT_EQ(mails[i]["rcpt_tos"].toArray()[0].toString(), QString::fromLatin1(order[i]));
        EXPECT_EQ(mails[i]["mail_from"].toString(), QStringLiteral("ann@example.com"));
        EXPECT_EQ(mails[i]["subject"].toString(), QStringLiteral("New Phone Call"));
    }
    EXPECT_EQ(mails[0]["body"].toString().trimmed(), QStringLiteral("Mr Jones OF Acme: 555-0100"));
    EXPECT_EQ(mails[1]["body"].toString().trimmed(), QStringLiteral("Mr Jones OF Acme: 555-0100"));
    // The mailed body may arrive with CR LF line ends, so they are turned into LF before comparing
    // with the typed text.
    EXPECT_EQ(mails[2]["body"].toString().trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              QStringLiteral("Mr Jones OF Acme: 555-0100   Message: Call me\nbefore noon"));
}

TEST_F(MessageFormTest, AlertsToAServerThatDoesNotAnswerLetTheProgramRunOnWhileTheFormWaitsInert) {
    // Mail servers that never answer, that stall after their greeting, and that stall once
    // they know the recipient: every alert waits out its time-out, one after the other.
    CSMTP::setDefaultTimeouts({300, 400});
    // silent never answers, stall stops after the greeting, and stall-data stops once the
    // recipient is known. The time-outs set above apply to every mode and are cleared after the
    // loop.
    const char* modes[] = {"silent", "stall", "stall-data"};
    for (size_t i = 0; i < std::size(modes); ++i) {
        SCOPED_TRACE(modes[i]);
        tp::testing::LoopbackSmtpServer server(modes[i]);
        CSMTP::setDefaultPort(server.port());
        // Each mode adds one message, so the message of mode i is record i + 1.
        const long recno = static_cast<long>(i) + 1;

        QPointer<QDialog> shown;
        int ticksWhileAlerting = 0;
        bool poked = false, waitPointer = false, storedMeanwhile = false, stayedOpen = false;
        // The 10 ms timer fires only if the event loop keeps running while the alerts wait. It
        // counts ticks only while the form reports alerting(), and acts once, on the first of
        // those ticks.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!shown || !form(*shown).alerting()) return;
            ++ticksWhileAlerting;
            if (poked) return;
            poked = true;
            const QCursor* cursor = QApplication::overrideCursor();
            waitPointer = cursor && cursor->shape() == Qt::WaitCursor;
            // The row must already be on file while the first alert is still waiting.
            storedMeanwhile = stored(recno).from == "Mr Jones";
            // A second OK, Cancel, Escape and the close box all do nothing yet.
            click(*shown, "BUTTON_OK");
            // While alerting, neither a second OK, Cancel, Escape nor close() may close the form
            // or store again.
            click(*shown, "BUTTON_CANCEL");
            pressKey(*shown, Qt::Key_Escape);
            shown->close();
            stayedOpen = shown->isVisible() && !form(*shown).isClosed();
        });
        ticker.start(10);

        DialogRunner runner;
        runner.then([&](QDialog& d) {
            shown = &d;
            typeText(d, "MFROM", QStringLiteral("Mr Jones"));
            click(d, "BUTTON_OK");
        });
        EXPECT_TRUE(takeMessage("1002", runner));
        EXPECT_GT(ticksWhileAlerting, 0) << "no timer fired while the alerts went out";
        EXPECT_TRUE(waitPointer);
        EXPECT_TRUE(storedMeanwhile) << "the message was not stored before the alerts";
        EXPECT_TRUE(stayedOpen);
        // The wait pointer must be gone once the alerts are over.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(boxes.count(), 0u);

        // Every alert was tried, in order, whatever became of the one before.
        EXPECT_EQ(server.count("CONNECT"), 3u);
        // Only stall-data gets as far as naming recipients, so only there can their order be
        // checked.
        if (std::string(modes[i]) == "stall-data") {
            EXPECT_EQ(server.recipients(),
                      (std::vector<std::string>{"pager@example.com", "cell@example.com", "bob@example.com"}));
        }
        // No mode ever finishes a mail.
        EXPECT_TRUE(server.messages().empty());
    }
    data::MESSAGESERVER m;
    // Three modes and three OKs leave three rows, so the repeated OK during alerting stored
    // nothing extra.
    EXPECT_EQ(m.LASTREC(), static_cast<long>(std::size(modes))) << "one message per OK";
    EXPECT_TRUE(m.CLOSE());
    CSMTP::setDefaultTimeouts({});
}

TEST_F(MessageFormTest, AServerWithASelfSignedCertificateGetsTheAlert) {
    // The starttls server upgrades the connection; the mail must still arrive, marked tls.
    tp::testing::LoopbackSmtpServer server("starttls");
    CSMTP::setDefaultPort(server.port());
    // An employee with a single address, so exactly one mail is expected.
    folder.addRow("EMPSERVER", employee("1005", "Eve Mailonly", "3", "eve@example.com"));
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        typeText(d, "MFROM", QStringLiteral("Mr Jones"));
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(takeMessage("1005", runner));
    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["rcpt_tos"].toArray()[0].toString(), QStringLiteral("eve@example.com"));
    EXPECT_TRUE(mails[0]["tls"].toBool());
}

TEST_F(MessageFormTest, UnsafeOrShortAddressesLeaveTheirBoxesDisabledAndNothingReachesTheServer) {
    // Each of Eve's addresses breaks an alertAddress rule: a CR LF with an extra command, angle
    // brackets, and only three characters.
    folder.addRow("EMPSERVER",
                  employee("1005", "Eve Target", "3", "eve@example.com\r\nRCPT TO:<x@example.com>",
                           "Eve <eve@example.com>", "abc"));
    tp::testing::LoopbackSmtpServer server;
    CSMTP::setDefaultPort(server.port());
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        for (const char* box : {"CBALERTEMAIL", "CBALERTPAGER", "CBALERTCELL"}) {
            EXPECT_FALSE(isEnabled(d, box)) << box;
            EXPECT_FALSE(isTicked(d, box)) << box;
        }
        // The form's own accepted addresses are empty too, not just the boxes.
        EXPECT_TRUE(form(d).ALERT_EMAIL().empty() && form(d).ALERT_PAGER().empty() &&
                    form(d).ALERT_CELL().empty());
        // Even a box ticked by other means sends nothing without an accepted address.
        dynamic_cast<QCheckBox*>(control(d, "CBALERTEMAIL"))->setChecked(true);
        // The box was ticked in code above, yet the server must see no command at all, because
        // sending depends on an accepted address and not on the tick alone.
        typeText(d, "MFROM", QStringLiteral("Caller"));
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(takeMessage("1005", runner));
    // The message itself is still stored for 1005.
    EXPECT_EQ(stored(1).idTo, "1005");
    EXPECT_TRUE(server.commands().empty());
    EXPECT_TRUE(server.messages().empty());
}

TEST_F(MessageFormTest, AnUnknownRecipientStillGetsTheMessageWithoutAlerts) {
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        // Id 1999 has no employee row. The name field shows the error text, the title stays
        // generic, and alerts are off, yet OK still stores the message under 1999.
        EXPECT_EQ(textOf(d, "MTO"), QStringLiteral("Error!  Employee name not found!"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Message"));
        EXPECT_FALSE(isEnabled(d, "CBALERTEMAIL"));
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(takeMessage("1999", runner));
    EXPECT_EQ(stored(1).idTo, "1999");
}

// The recipient is found by id past an index entry another program left under that id for
// another row (here Bob's, ahead of Cal's own).
TEST_F(MessageFormTest, TheRecipientIsFoundPastAStaleEntryUnderTheirId) {
    // Opens the employee index for writing and adds a NAME_ID key "1003" pointing at record 2. The
    // form must check each row's own id instead of trusting the first index hit.
    table::Cdx cdx;
    cdx.open(folder.indexFile("EMPSERVER"), true);
    ASSERT_TRUE(cdx.insertKey(static_cast<size_t>(cdx.findTag("NAME_ID")), "1003", 2));
    cdx.close();
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(textOf(d, "MTO"), QStringLiteral("Cal Plain"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Create Message for Cal Plain"));
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(takeMessage("1003", runner));
    EXPECT_EQ(stored(1).idTo, "1003");
}

// The file server refuses one read while the form looks up the recipient: Cal is not said to
// be missing; OK reads again, shows who the message is for and asks for OK once more, and the
// message goes to Cal alone.
TEST_F(MessageFormTest, ARecipientWhoseReadWasRefusedIsNotSaidMissingAndIsReadAgainAtOk) {
    // Each pass refuses one read, one read later than the pass before (n = 1, 2, …), capped at 300
    // passes. readLate counts the passes where the refused read hit the recipient lookup.
    int readLate = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 300);
        SCOPED_TRACE("read " + std::to_string(n) + " refused");
        boxes.clear();
        bool fired = false;
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            // fired is true when the armed read was already used up before the form showed.
            // Disarming right after keeps the step's own reads clean.
            fired = !table::File::readFaultPending();
            table::File::failReadsAfter(0);
            EXPECT_NE(textOf(d, "MTO"), QStringLiteral("Error!  Employee name not found!"));
            // An empty name means the lookup read was refused. The first OK then reads again,
            // shows readLateText, fills in Cal, and stores nothing until the second OK.
            if (textOf(d, "MTO").isEmpty()) {
                click(d, "BUTTON_OK");
                ASSERT_EQ(boxes.count(), 1u);
                EXPECT_EQ(boxes.last().text, MESSAGEFORM::readLateText());
                EXPECT_EQ(textOf(d, "MTO"), QStringLiteral("Cal Plain"));
                ++readLate;
            }
            click(d, "BUTTON_OK");
        });
        table::File::failReadsAfter(n, 1);
        const bool closed = takeMessage("1003", runner);
        table::File::failReadsAfter(0);
        // When the refused read stopped the form from opening, there is no message to check.
        if (!closed) continue; // a box said why the form could not open; nothing to check
        data::MESSAGESERVER m;
        // The newest row must belong to Cal (1003) whatever read was refused.
        const long stored = m.LASTREC();
        EXPECT_TRUE(m.CLOSE());
        ASSERT_GT(stored, 0);
        EXPECT_EQ(this->stored(stored).idTo, "1003");
        // Once the refusal no longer fired before the form showed, n is past every read the form
        // makes before showing, so later passes would test nothing new.
        if (!fired) break;
    }
    // At least one position must have hit the lookup, or the read-again path above went untested.
    EXPECT_GT(readLate, 0);
}

// Another program swaps the ids of Cal and Dee. Picked from the board as "Cal Plain" after the
// swap, or swapped while the form is open: OK stores nothing for Dee, says so and keeps the form.
TEST_F(MessageFormTest, AMessageIsStoredOnlyForTheRecipientShown) {
    // Opens the form through the registered MESSAGEFORM maker, as the board does, with both an id
    // and the name picked.
    messages::registerWindows();
    const WindowMaker* maker = findWindowMaker("MESSAGEFORM");
    ASSERT_NE(maker, nullptr);
    // changeElsewhere writes Cal's row (3) and Dee's row (4) as another program would.
    // swap("1004", "1003") gives Dee the id 1003, and swap("1003", "1004") puts both back.
    const auto swap = [](const char* cal, const char* dee) {
        tp::test::changeElsewhere<data::EMPSERVER>(
            3, [cal](data::EMPSERVER& e) { e.NAME_ID(std::string(cal)); });
        tp::test::changeElsewhere<data::EMPSERVER>(
            4, [dee](data::EMPSERVER& e) { e.NAME_ID(std::string(dee)); });
    };
    // Swapped before opening, the row under 1003 no longer matches the picked name Cal Plain, so
    // the name shows the error text. Swapped while open, the form already shows Cal.
    for (const bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "while the form is open" : "before it opens");
        if (!whileOpen) swap("1004", "1003");
        boxes.clear();
        QWidget owner;
        WindowRequest request;
        request.owner = &owner;
        request.employeeId = "1003";
        request.employeeName = QStringLiteral("Cal Plain");
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            if (whileOpen) {
                EXPECT_EQ(textOf(d, "MTO"), QStringLiteral("Cal Plain"));
                swap("1004", "1003");
            } else {
                EXPECT_EQ(textOf(d, "MTO"), QStringLiteral("Error!  Employee name not found!"));
            }
            typeText(d, "MFROM", QStringLiteral("Caller"));
            click(d, "BUTTON_OK");
            // Either way OK shows the someone-else box and keeps the form open, so Cancel is what
            // closes it.
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, pickedRowText(PickedRow::SomeoneElse));
            click(d, "BUTTON_CANCEL");
        });
        EXPECT_TRUE(runner.run([&] { EXPECT_EQ((*maker)(request), nullptr); }))
            << runner.error().toStdString();
        data::MESSAGESERVER m;
        // No row may be stored, since the only row under 1003 is now Dee's.
        EXPECT_EQ(m.LASTREC(), 0) << "a message was stored for Dee";
        EXPECT_TRUE(m.CLOSE());
        swap("1003", "1004");
    }
}

// A new message the table refuses (another workstation holding the whole table, every write
// failing as on a full disk, another program holding the index past the wait): nothing on file,
// one box naming the cause, and the form stays open with what was typed; once the table takes
// changes again, OK stores it.
TEST_F(MessageFormTest, ARefusedNewMessageKeepsTheFormOpenAndNamesTheCause) {
    using tp::test::WriteFault;
    // The table path, taken from a throwaway object, is where the fault is armed and what the box
    // must name.
    const std::string path = data::MESSAGESERVER().table().path();
    const auto onFile = [] {
        data::MESSAGESERVER m;
        const long n = m.LASTREC();
        EXPECT_TRUE(m.CLOSE());
        return n;
    };
    // Each case pairs how the table refuses with the cause the box must report. Both lock cases
    // report InUse, and the failing writes report DiskFull.
    const struct {
        const char* what;
        std::optional<WriteFault> fault; // none: another workstation locks the whole table
        data::WriteCause cause;
    } cases[] = {{"the table held by another workstation", std::nullopt, data::WriteCause::InUse},
                 {"every write failing", WriteFault::WritesFail, data::WriteCause::DiskFull},
                 {"the index lock held past its wait", WriteFault::LockHeld, data::WriteCause::InUse}};
    // Count of rows on file so far; each case adds exactly one, on its second OK.
    long messages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        data::MESSAGESERVER other;
        // Held in a unique_ptr so the fault can start in the first step and end in the second.
        std::unique_ptr<tp::test::WriteFaultOn> on;
        const QString from = QStringLiteral("Caller %1").arg(messages + 1);
        DialogRunner runner;
        runner
            .then([&](QDialog& d) {
                typeText(d, "MFROM", from);
                // The fault comes while the form is open, as at another workstation.
                if (c.fault)
                    on = std::make_unique<tp::test::WriteFaultOn>(*c.fault, path);
                else
                    EXPECT_TRUE(other.FLOCK());
                // This OK must fail, because the fault or the table lock starts only after typing.
                click(d, "BUTTON_OK");
            })
            .then([&](QDialog& d) {
                // After the refusal the form is still open, still adding, and keeps the typed
                // caller.
                EXPECT_FALSE(form(d).isClosed());
                EXPECT_TRUE(form(d).ISADDING());
                EXPECT_EQ(textOf(d, "MFROM"), from);
                // Ending the fault and the lock lets the next OK store. UNLOCK is also expected to
                // succeed in the fault cases, where this object never locked.
                on.reset();
                EXPECT_TRUE(other.UNLOCK());
                // Nothing reached the file during the refused OK.
                EXPECT_EQ(onFile(), messages);
                click(d, "BUTTON_OK");
            });
        EXPECT_TRUE(takeMessage("1003", runner));
        // Exactly one box for the whole run: the error naming the cause and the table path.
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, MessageKind::Error);
        EXPECT_EQ(boxes.last().text, notSavedText(MESSAGEFORM::notSavedWhat(), {c.cause, path, {}}));
        EXPECT_EQ(stored(++messages).from, from.toStdString());
        EXPECT_EQ(onFile(), messages);
        EXPECT_TRUE(other.CLOSE());
    }
}

TEST_F(MessageFormTest, TheMessageTextKeepsItsLimitAndEnterStartsANewLineThere) {
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        // With the message text focused, the form turns field navigation off, so Return inserts a
        // line break and does not close the form.
        auto* text = dynamic_cast<QPlainTextEdit*>(control(d, "MMESSAGE"));
        text->setFocus();
        QApplication::processEvents();
        EXPECT_FALSE(form(d).fieldNavigation());
        typeText(d, "MMESSAGE", QStringLiteral("one"));
        text->moveCursor(QTextCursor::End);
        pressKey(*text, Qt::Key_Return);
        EXPECT_FALSE(form(d).isClosed());
        EXPECT_EQ(text->toPlainText(), QStringLiteral("one\n"));

        // Elsewhere Enter moves on to the next field and stores nothing.
        auto* from = control(d, "MFROM");
        from->setFocus();
        QApplication::processEvents();
        // In other fields, Return moves focus on, here from MFROM to MOF, and does not press OK.
        EXPECT_TRUE(form(d).fieldNavigation());
        pressKey(*from, Qt::Key_Return);
        EXPECT_FALSE(form(d).isClosed());
        EXPECT_EQ(QApplication::focusWidget(), control(d, "MOF"));

        // 400 x, a line break and 400 y are 801 characters and 802 stored bytes. The editor keeps
        // 400 + 2 + 360 = 762, so the last 40 y's are cut.
        text->setPlainText(QString(400, QLatin1Char('x')) + QStringLiteral("\n") +
                           QString(400, QLatin1Char('y')));
        EXPECT_EQ(tp::messages::storedLength(text->toPlainText()), 762);
        EXPECT_TRUE(text->toPlainText().endsWith(QString(360, QLatin1Char('y'))));
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(takeMessage("1003", runner));
    const Stored row = stored(1);
    // The stored text fills all 762 bytes, with the CR LF at offset 400 and a y last.
    EXPECT_EQ(row.text.size(), 762u);
    EXPECT_EQ(row.text.substr(400, 2), "\r\n");
    EXPECT_EQ(row.text.back(), 'y');
}

TEST_F(MessageFormTest, TheCallersFieldsTakeNoMoreThanTheirTableFieldsStore) {
    // A 43-character caller: the 37th character on is refused as it is typed, so what the form
    // shows (and an alert mails) is what the table keeps.
    const QString caller = QStringLiteral("Maximilian Alexander Worthington-Smythe III");
    ASSERT_EQ(caller.size(), 43);
    const QString company = QString(40, QLatin1Char('c'));
    const QString phone = QStringLiteral("+44 (0)20 7946 0958-123");
    QString shownFrom, shownCompany, shownPhone;
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        typeText(d, "MFROM", caller);
        typeText(d, "MOF", company);
        typeText(d, "MPHONE", phone);
        shownFrom = textOf(d, "MFROM");
        shownCompany = textOf(d, "MOF");
        shownPhone = textOf(d, "MPHONE");
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(takeMessage("1003", runner));
    EXPECT_EQ(shownFrom, caller.left(36));
    EXPECT_EQ(shownCompany, company.left(36));
    EXPECT_EQ(shownPhone, phone.left(20));
    // Each stored field equals what the form showed, so nothing is cut a second time on saving.
    const Stored row = stored(1);
    EXPECT_EQ(QString::fromStdString(row.from), shownFrom);
    EXPECT_EQ(QString::fromStdString(row.company), shownCompany);
    EXPECT_EQ(QString::fromStdString(row.phone), shownPhone);
}

TEST_F(MessageFormTest, ReadingAnUnreadMessageMarksItReadAndDiscardsEdits) {
    // An unread message for Bob. Reading it and pressing OK marks it read without asking.
    const long recno = folder.addRow("MESSAGESERVER", message("1002", "Mr Jones", false));
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(textOf(d, "MTO"), QStringLiteral("Bob Recipient"));
        EXPECT_EQ(textOf(d, "MFROM"), QStringLiteral("Mr Jones"));
        EXPECT_EQ(textOf(d, "MTIME"), QStringLiteral("02:05 PM"));
        EXPECT_EQ(textOf(d, "MMESSAGE"), QStringLiteral("Please call back"));
        // Delete is offered only when reading.
        EXPECT_TRUE(control(d, "BUTTON_DELETE")->isVisibleTo(&d));
        typeText(d, "MFROM", QStringLiteral("Changed"));
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(readMessage(recno, runner));
    ASSERT_EQ(boxes.count(), 1u);
    // The notice about the Saved Messages folder is the only box shown.
    EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Phone Message has been moved to your \"Saved Messages\" folder."));
    EXPECT_TRUE(stored(recno).read);
    // The edit to the caller was dropped: marking read does not save changes.
    EXPECT_EQ(stored(recno).from, "Mr Jones");
}

TEST_F(MessageFormTest, SavingChangesAsksAndKeepsWhoWhenAndReadAsTheyWere) {
    // A message already read, so OK after an edit asks whether to save.
    const long recno = folder.addRow("MESSAGESERVER", message("1002", "Mr Jones", true));
    programOptions().TimeFormat = "24HOUR";
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        boxes.clear();
        // The first pass answers no to the question, and the second answers yes.
        boxes.script({yes});
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            EXPECT_EQ(textOf(d, "MTIME"), QStringLiteral("14:05"));
            typeText(d, "MFROM", QStringLiteral("Mrs Smith"));
            click(d, "CBURGENT");
            click(d, "BUTTON_OK");
        });
        EXPECT_TRUE(readMessage(recno, runner));
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().title, QStringLiteral("Save Message changes"));
        EXPECT_EQ(boxes.last().text, QStringLiteral("Save changes?"));
        // Only the edited caller and urgent flag follow the answer. Recipient, taker, date, time
        // and the read flag stay as stored.
        const Stored row = stored(recno);
        EXPECT_EQ(row.from, yes ? "Mrs Smith" : "Mr Jones");
        EXPECT_EQ(row.urgent, yes);
        EXPECT_EQ(row.idTo, "1002");
        EXPECT_EQ(row.idFrom, "1001");
        EXPECT_EQ(row.date, Date::fromYmd(2026, 3, 2));
        EXPECT_EQ(row.time, "14:05");
        EXPECT_TRUE(row.read);
    }
}

// Delete always asks. The form closes whatever the answer, and the deleted flag equals the answer.
TEST_F(MessageFormTest, DeleteAsksAndClosesEitherWay) {
    const long recno = folder.addRow("MESSAGESERVER", message("1002", "Mr Jones", true));
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        boxes.clear();
        boxes.script({yes});
        DialogRunner runner;
        runner.then([&](QDialog& d) { click(d, "BUTTON_DELETE"); });
        EXPECT_TRUE(readMessage(recno, runner));
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().title, QStringLiteral("Delete Message"));
        EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to delete message?"));
        EXPECT_EQ(stored(recno).deleted, yes);
    }
}

TEST_F(MessageFormTest, ARefreshOfTheCallersTableDuringTheFormDoesNotChangeTheMessage) {
    // Two messages for Bob and one for Cal. The form works on the test's own table object, which
    // the test moves to another row while the form or a question box is open.
    const auto recnos =
        folder.addRows("MESSAGESERVER", {message("1002", "First", false), message("1002", "Second", false),
                                         message("1003", "Other", true)});
    data::MESSAGESERVER callers;
    // Marking read, with the caller's table moved to another recipient's row meanwhile.
    {
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            // The table object is moved to message 0 before OK; the form must still mark message
            // 1.
            callers.GOTO(recnos[0]);
            click(d, "BUTTON_OK");
        });
        EXPECT_TRUE(readMessage(recnos[1], runner, callers));
        EXPECT_TRUE(stored(recnos[1]).read);
        EXPECT_FALSE(stored(recnos[0]).read);
    }
    // Deleting, with the table moved while the question is open.
    {
        boxes.script({true});
        // onShow moves the table object while the delete question is open.
        boxes.onShow([&](const RecordedBox&) { callers.GOTO(recnos[2]); });
        DialogRunner runner;
        runner.then([&](QDialog& d) { click(d, "BUTTON_DELETE"); });
        EXPECT_TRUE(readMessage(recnos[0], runner, callers));
        EXPECT_TRUE(stored(recnos[0]).deleted);
        // The deletion hits the opened message 0, not message 2, where the object now sits.
        EXPECT_FALSE(stored(recnos[2]).deleted);
    }
    // Saving, moved while the question is open.
    {
        boxes.script({true});
        boxes.onShow([&](const RecordedBox&) { callers.GOTO(recnos[2]); });
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            typeText(d, "MFROM", QStringLiteral("Edited"));
            click(d, "BUTTON_OK");
        });
        EXPECT_TRUE(readMessage(recnos[1], runner, callers));
        EXPECT_EQ(stored(recnos[1]).from, "Edited");
        // The save likewise lands on message 1, and message 2 keeps its caller.
        EXPECT_EQ(stored(recnos[2]).from, "Other");
    }
    EXPECT_TRUE(callers.CLOSE());
}

TEST_F(MessageFormTest, ARefusedLockSaysSoStoresNothingAndTheFormCloses) {
    // One unread and one read message, each locked in turn by another table object.
    const auto recnos =
        folder.addRows("MESSAGESERVER", {message("1002", "Unread", false), message("1002", "Read", true)});
    struct Case {
        long recno;
        const char* button;
        std::initializer_list<bool> answers;
    };
    // Three cases: OK on the unread one, which marks read without a question; OK on the read one,
    // answering yes to save; and Delete, answering yes.
    for (const Case& c : {Case{recnos[0], "BUTTON_OK", {}}, Case{recnos[1], "BUTTON_OK", {true}},
                          Case{recnos[1], "BUTTON_DELETE", {true}}}) {
        SCOPED_TRACE(c.button);
        data::MESSAGESERVER other; // another workstation holding the row
        other.GOTO(c.recno);
        ASSERT_TRUE(other.RLOCK());
        boxes.clear();
        boxes.script(c.answers);
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            typeText(d, "MFROM", QStringLiteral("Edited"));
            click(d, c.button);
        });
        EXPECT_TRUE(readMessage(c.recno, runner));
        // Every case ends with an error box that names the held lock's table.
        ASSERT_FALSE(boxes.boxes().empty());
        EXPECT_EQ(boxes.last().kind, MessageKind::Error);
        EXPECT_TRUE(namesHeldLock(boxes.last().text, LockRefused, other.table().path()));
        const Stored row = stored(c.recno);
        EXPECT_FALSE(row.deleted);
        EXPECT_NE(row.from, "Edited");
        // The read flag is unchanged: true only for the message that was read already.
        EXPECT_EQ(row.read, c.recno == recnos[1]);
        EXPECT_TRUE(other.CLOSE());
    }
}

// Another workstation deletes the message, or gives it another recipient id, while the form shows
// it: Ok (marking read, or saving an edit) and Delete change nothing of it, and say so.
TEST_F(MessageFormTest, AMessageDeletedOrReaddressedMeanwhileIsLeftAloneAndTheUserTold) {
    struct Case {
        const char* what;
        bool read; // the message was read already (Ok asks to save)
        const char* button;
        std::initializer_list<bool> answers;
        bool deleted; // else its recipient id changed
    };
    // Each button path is run twice: once after the other workstation deletes the row, and once
    // after it changes ID_TO to Cal's id.
    for (const Case& c : {Case{"Ok marks read", false, "BUTTON_OK", {}, true},
                          Case{"Ok marks read", false, "BUTTON_OK", {}, false},
                          Case{"Ok saves", true, "BUTTON_OK", {true}, true},
                          Case{"Ok saves", true, "BUTTON_OK", {true}, false},
                          Case{"Delete", true, "BUTTON_DELETE", {true}, true},
                          Case{"Delete", true, "BUTTON_DELETE", {true}, false}}) {
        SCOPED_TRACE(std::string(c.what) + (c.deleted ? ", deleted" : ", readdressed"));
        const long recno = folder.addRow("MESSAGESERVER", message("1002", "Mine", c.read));
        boxes.clear();
        boxes.script(c.answers);
        data::MESSAGESERVER callers;
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            // The change is made, committed and unlocked inside the step, after the form has
            // loaded the row and before the click.
            data::MESSAGESERVER other;
            other.GOTO(recno);
            ASSERT_TRUE(other.RLOCK());
            if (c.deleted)
                EXPECT_TRUE(other.DELETE());
            else
                other.ID_TO("1003");
            EXPECT_TRUE(other.COMMIT());
            EXPECT_TRUE(other.UNLOCK());
            EXPECT_TRUE(other.CLOSE());
            typeText(d, "MFROM", QStringLiteral("Edited"));
            click(d, c.button);
        });
        EXPECT_TRUE(readMessage(recno, runner, callers));
        ASSERT_FALSE(boxes.boxes().empty());
        // Whatever the path, the last box is the form's gone text.
        EXPECT_EQ(boxes.last().text, MESSAGEFORM::goneText());
        const Stored row = stored(recno);
        // The row keeps its read flag and caller; only the other workstation's change remains.
        EXPECT_EQ(row.read, c.read);
        EXPECT_EQ(row.from, "Mine");
        EXPECT_EQ(row.deleted, c.deleted);
        EXPECT_TRUE(callers.CLOSE());
    }
}

TEST_F(MessageFormTest, TheBoardOpensTheFormThroughItsMaker) {
    // registerWindows makes the MESSAGEFORM maker findable by name.
    messages::registerWindows();
    const WindowMaker* maker = findWindowMaker("MESSAGEFORM");
    ASSERT_NE(maker, nullptr);
    QWidget owner;
    WindowRequest request;
    request.owner = &owner;
    request.employeeId = "1003";
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Create Message for Cal Plain"));
        typeText(d, "MFROM", QStringLiteral("Caller"));
        click(d, "BUTTON_OK");
    });
    // Given an owner and an id without a name, the maker shows the form for Cal and returns
    // nullptr once it is done.
    EXPECT_TRUE(runner.run([&] { EXPECT_EQ((*maker)(request), nullptr); })) << runner.error().toStdString();
    EXPECT_EQ(stored(1).idTo, "1003");
    EXPECT_EQ(stored(1).from, "Caller");
}

namespace {

// Prints through the form with the print dialog answered as scripted, into a PDF.
class MessagePrintTest : public MessageFormTest {
protected:
    // Points the reports at the layouts in the source tree, and names a PDF file in the test
    // folder for the scripted print dialog to write.
    void SetUp() override {
        MessageFormTest::SetUp();
        report::setLayoutFolder(QString(TP_SOURCE_DIR) + "/resources/reports");
        pdf = QString::fromStdString(folder.file("print.pdf"));
    }
    // The layout folder is reset before the base teardown, so later tests do not inherit it.
    void TearDown() override {
        report::setLayoutFolder({});
        MessageFormTest::TearDown();
    }
    QString pdf;
};

} // namespace

TEST_F(MessagePrintTest, ThePrintListsEveryMessageOfTheRecipientAndNoOtherOnes) {
    folder.addRows("MESSAGESERVER",
                   {message("1002", "First Caller", true), message("1003", "Other Person", false),
                    message("1002", "Second Caller", false)});
    {
        // message.rpt must load from the layout folder set up above.
        report::RpReport report(nullptr, QStringLiteral("message.rpt"));
        ASSERT_TRUE(report.IsValid());
        // selectRecipient limits the report to id 1002 and puts the given name in it. Bob's two
        // messages appear, and Cal's does not.
        messages::selectRecipient(report, "1002", QStringLiteral("Bob Recipient"));
        const QString dump = report.TextDump(QStringLiteral("Phone Message"));
        EXPECT_TRUE(dump.contains(QStringLiteral("First Caller"))) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("Second Caller")));
        EXPECT_FALSE(dump.contains(QStringLiteral("Other Person")));
        EXPECT_TRUE(dump.contains(QStringLiteral("Bob Recipient")));
    }

    // Through the form: the dialog is asked once and the job reaches the PDF; a cancelled
    // dialog prints nothing and the form stays open.
    report::ScriptedPrintDialogs dialogs(pdf);
    // The first print dialog is cancelled and the second accepted.
    dialogs.script({false, true});
    DialogRunner runner;
    bool stillOpen = false;
    runner.then([&](QDialog& d) {
        form(d).BUTTON_PRINT();
        // After the cancelled dialog the form must still be visible.
        stillOpen = d.isVisible();
        form(d).BUTTON_PRINT();
        form(d).BUTTON_CANCEL();
    });
    EXPECT_TRUE(readMessage(1, runner));
    EXPECT_TRUE(stillOpen);
    // Both prints asked the dialog, and only the accepted one wrote the PDF.
    EXPECT_EQ(dialogs.count(), 2);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

// The recipient's first message given to someone else in the table file alone (its entry still
// under the recipient, as another program killed between the row and its keys leaves it): the
// recipient's other messages print all the same, and the changed one not as theirs.
TEST_F(MessagePrintTest, AMessageChangedInTheFileAloneHidesNoneOfTheRecipientsOthers) {
    // Writes ID_TO 1003 into record 1 of the table file only. Its index entry stays under 1002, so
    // the report must check each row's own id.
    folder.addRows("MESSAGESERVER",
                   {message("1002", "First Caller", true), message("1002", "Second Caller", false),
                    message("1003", "Other Person", false)});
    ASSERT_NO_FATAL_FAILURE(
        tp::test::writeInTableFileAlone(folder.tableFile("MESSAGESERVER"), 1, "ID_TO", "1003"));
    // For 1002, only Second Caller may print. For 1003, Other Person must print and Second Caller
    // must not; the changed First Caller row is not checked either way for 1003.
    const struct {
        const char* recipient;
        QStringList printed, notPrinted;
    } cases[] = {
        {"1002",
         {QStringLiteral("Second Caller")},
         {QStringLiteral("First Caller"), QStringLiteral("Other Person")}},
        {"1003", {QStringLiteral("Other Person")}, {QStringLiteral("Second Caller")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipient);
        report::RpReport report(nullptr, QStringLiteral("message.rpt"));
        ASSERT_TRUE(report.IsValid());
        messages::selectRecipient(report, c.recipient, QStringLiteral("Recipient"));
        const QString dump = report.TextDump(QStringLiteral("Phone Message"));
        for (const QString& from : c.printed)
            EXPECT_TRUE(dump.contains(from)) << dump.toStdString();
        for (const QString& from : c.notPrinted)
            EXPECT_FALSE(dump.contains(from)) << dump.toStdString();
    }
}
