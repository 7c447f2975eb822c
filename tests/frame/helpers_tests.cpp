/*
 * Tests the frame helpers: message boxes, conversion between stored 24-hour times and 12-hour
 * text, sending mail from the session account, and the program folder. A RecordingBoxes service
 * installs itself for the length of each test, recording every box and answering Yes/No questions
 * with a scripted value, so the mail tests can also show that nothing was displayed. Mail goes to
 * a loopback SMTP server whose port is set as the CSMTP default; TearDown resets the session and
 * puts the default port back to 25.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "frame/helpers.h"
#include "frame/session.h"
#include "platform/mail/smtp.h"
#include "platform/window/services.h"
#include "tests/mail/loopback_smtp.h"
#include "tests/support/guiapp.h"

using namespace tp;
using tp::testing::LoopbackSmtpServer;

namespace {

// Records every box and answers Yes/No questions as scripted.
class RecordingBoxes : public window::MessageBoxService {
public:
    // One shown box, kept in call order.
    struct Box {
        QWidget* owner;
        window::MessageKind kind;
        QString title, text;
    };
    // Installs itself as the message box service on construction and removes itself on
    // destruction, so as a fixture member it covers exactly one test.
    RecordingBoxes() { window::setMessageBoxes(this); }
    ~RecordingBoxes() override { window::setMessageBoxes(nullptr); }
    bool show(QWidget* owner, window::MessageKind kind, const QString& title, const QString& text) override {
        boxes.push_back({owner, kind, title, text});
        // The scripted answer is returned for every box, whatever its kind.
        return answer;
    }
    std::vector<Box> boxes;
    bool answer = true;
};

class Helpers : public tp::test::GuiTest {
protected:
    void TearDown() override {
        loginSession() = LoginSession{};
        CSMTP::setDefaultPort(25);
    }
    RecordingBoxes boxes;
};

} // namespace

TEST_F(Helpers, MessageBoxesCarryTheirTitlesKindsAndOwner) {
    QWidget owner;
    NOTICE(&owner, "You have new messages.");
    ERROR(&owner, "Unable to update Employee, please try again...");
    // The answer is switched between calls to show YESORNO passes the service's answer back both
    // ways.
    boxes.answer = false;
    EXPECT_FALSE(YESORNO(&owner, "Delete Message", "Ok to delete?"));
    boxes.answer = true;
    EXPECT_TRUE(YESORNO(nullptr, "Exit", "Are you sure you want to exit?"));

    ASSERT_EQ(boxes.boxes.size(), 4u);
    struct Expected {
        window::MessageKind kind;
        QString title, text;
        QWidget* owner;
    } expected[] = {
        {window::MessageKind::Notice, "Notice!", "You have new messages.", &owner},
        {window::MessageKind::Error, "Error!", "Unable to update Employee, please try again...", &owner},
        {window::MessageKind::YesNo, "Delete Message", "Ok to delete?", &owner},
        {window::MessageKind::YesNo, "Exit", "Are you sure you want to exit?", nullptr},
    };
    // NOTICE and ERROR add the fixed titles 'Notice!' and 'Error!', YESORNO uses the title it is
    // given, and a null owner passes through unchanged.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes.boxes[i].kind, expected[i].kind) << i;
        EXPECT_EQ(boxes.boxes[i].title, expected[i].title) << i;
        EXPECT_EQ(boxes.boxes[i].text, expected[i].text) << i;
        EXPECT_EQ(boxes.boxes[i].owner, expected[i].owner) << i;
    }
}

TEST_F(Helpers, StoredTimeToTwelveHourText) {
    // Blank or empty input gives one space; hours 00 and 12 both show as 12, AM before noon and PM
    // from noon, and seconds are dropped. The last four rows match reading the hour from the first
    // two characters and the minutes from position 3: ' 9:30' reads hour ' 9', '9:30' gives '09:0
    // AM', 'ab:cd' gives hour 0, '14' has no minutes.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {" ", " "},
        {"", " "},
        {"     ", " "},
        {"00:00", "12:00 AM"},
        {"00:15", "12:15 AM"},
        {"09:30", "09:30 AM"},
        {"11:59", "11:59 AM"},
        {"12:00", "12:00 PM"},
        {"12:59", "12:59 PM"},
        {"13:00", "01:00 PM"},
        {"13:05", "01:05 PM"},
        {"23:59", "11:59 PM"},
        {"13:05:07", "01:05 PM"},
        {" 9:30", "09:30 AM"},
        {"9:30", "09:0 AM"},
        {"ab:cd", "12:cd AM"},
        {"14", "02: PM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CONVERTTIMETOAMPM(c.in), c.out) << '"' << c.in << '"';
}

TEST_F(Helpers, TwelveHourClockBothWays) {
    // The hour after midnight is 12 AM and noon is 12 PM; each shown text reads back as stored.
    const std::pair<const char*, const char*> clock[] = {
        {"00:00", "12:00 AM"}, {"00:15", "12:15 AM"}, {"11:59", "11:59 AM"}, {"12:00", "12:00 PM"},
        {"12:59", "12:59 PM"}, {"13:00", "01:00 PM"}, {"23:59", "11:59 PM"},
    };
    for (const auto& [stored, shown] : clock) {
        EXPECT_EQ(CONVERTTIMETOAMPM(stored), shown) << stored;
        EXPECT_EQ(CONVERTTIMETO24(shown), stored) << shown;
    }
    // Every stored time of the day comes back from its 12-hour text unchanged.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        // Six characters hold 'HH:MM' and its terminator; minute 785 gives '13:05', shown as
        // '01:05 PM' and read back as '13:05'.
        char stored[6];
        std::snprintf(stored, sizeof stored, "%02d:%02d", minute / 60, minute % 60);
        EXPECT_EQ(CONVERTTIMETO24(CONVERTTIMETOAMPM(stored)), stored);
    }
}

TEST_F(Helpers, TimeTextToStored24Hour) {
    // Seconds are dropped, am/pm is read in either case, 12 AM becomes hour 00 while 12 PM stays
    // 12, and text without a suffix is taken as 24-hour already: '12:05:07 AM' gives '00:05',
    // '5:07 pm' gives '17:07'.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1:05:07 PM", "13:05"}, {"12:05:07 PM", "12:05"}, {"12:05:07 AM", "00:05"}, {"12:30 am", "00:30"},
        {"00:30 AM", "00:30"},   {"09:05 am", "09:05"},    {"11:59 pm", "23:59"},    {"13:05:07", "13:05"},
        {"9:05:07 PM", "21:05"}, {"12:00 PM", "12:00"},    {"01:00 PM", "13:00"},    {"07:45", "07:45"},
        {"5:07 pm", "17:07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CONVERTTIMETO24(c.in), c.out) << '"' << c.in << '"';
}

TEST_F(Helpers, EveryHourOfTheDayRoundTrips) {
    for (int h = 0; h < 24; ++h) {
        for (const char* mm : {"00", "05", "59"}) {
            char stored[6];
            std::snprintf(stored, sizeof stored, "%02d:%s", h, mm);
            std::string shown = CONVERTTIMETOAMPM(stored);
            EXPECT_EQ(CONVERTTIMETO24(shown), stored) << stored << " shown as " << shown;
            // 'hh:mm ' is six characters, so substr(6) is the suffix: '13:05' shows as '01:05 PM'
            // and yields 'PM'.
            EXPECT_EQ(shown.substr(6), h < 12 ? "AM" : "PM") << stored;
        }
    }
}

TEST_F(Helpers, SendEmailDeliversFromTheSessionAccountThroughItsServer) {
    LoopbackSmtpServer server;
    // Points CSMTP at the loopback server; the session supplies the sender account and the server
    // host.
    CSMTP::setDefaultPort(server.port());
    loginSession().SmtpAccount = "reception@example.com";
    loginSession().SmtpServer = "127.0.0.1";

    EXPECT_TRUE(SENDEMAIL("Phone message from Mr Jones", "Please call Mr Jones.   Message: Urgent",
                          "bob@example.com"));
    auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    // The server's record keeps the envelope sender, the envelope recipients and the parsed
    // headers apart, so each is checked on its own.
    EXPECT_EQ(got[0]["mail_from"].toString(), "reception@example.com");
    EXPECT_EQ(got[0]["rcpt_tos"].toArray().size(), 1);
    EXPECT_EQ(got[0]["rcpt_tos"].toArray()[0].toString(), "bob@example.com");
    EXPECT_EQ(got[0]["to"].toString(), "bob@example.com");
    EXPECT_EQ(got[0]["subject"].toString(), "Phone message from Mr Jones");
    // Trimmed so only the body text, not whitespace around it, is compared.
    EXPECT_EQ(got[0]["body"].toString().trimmed(), "Please call Mr Jones.   Message: Urgent");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Helpers, SendEmailFailsQuietly) {
    loginSession().SmtpAccount = "reception@example.com";

    // No server set.
    EXPECT_FALSE(SENDEMAIL("Subject", "Body", "bob@example.com"));

    // Nothing listening.
    loginSession().SmtpServer = "127.0.0.1";
    // A loopback port with nothing listening, so the connection itself fails.
    CSMTP::setDefaultPort(tp::testing::unusedLoopbackPort());
    EXPECT_FALSE(SENDEMAIL("Subject", "Body", "bob@example.com"));

    // A server that refuses the recipient.
    {
        LoopbackSmtpServer refusing("refuse-rcpt");
        CSMTP::setDefaultPort(refusing.port());
        EXPECT_FALSE(SENDEMAIL("Subject", "Body", "bob@example.com"));
        // The refused message is not recorded as delivered.
        EXPECT_TRUE(refusing.messages().empty());
    }
    // None of the three failures showed a box.
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Helpers, SendEmailRefusesLineBreaksBeforeSending) {
    LoopbackSmtpServer server;
    CSMTP::setDefaultPort(server.port());
    loginSession().SmtpServer = "127.0.0.1";
    loginSession().SmtpAccount = "reception@example.com";
    // A CR or LF in the recipient, the subject or the session account makes SENDEMAIL fail.
    EXPECT_FALSE(SENDEMAIL("Subject", "Body", "bob@example.com\r\nRCPT TO:<eve@example.com>"));
    EXPECT_FALSE(SENDEMAIL("Subject\r\nBcc: eve@example.com", "Body", "bob@example.com"));
    loginSession().SmtpAccount = "reception@example.com\nBcc: eve@example.com";
    EXPECT_FALSE(SENDEMAIL("Subject", "Body", "bob@example.com"));
    // No SMTP command reached the server, so the line-break check happens before connecting.
    EXPECT_TRUE(server.commands().empty());
    EXPECT_TRUE(server.messages().empty());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Helpers, ExePathIsTheFolderOfThisProgram) {
    std::string folder = EXEPATH();
    EXPECT_FALSE(folder.empty());
    // EXEPATH has no trailing slash, so callers add their own separator.
    EXPECT_NE(folder.back(), '/');
    // The running test program lies in it, whatever its name.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + self)) << folder << " " << self;
    // Both sides are made canonical so symlinks and '..' do not affect the comparison;
    // /proc/self/exe ties this check to Linux.
    EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical("/proc/self/exe").parent_path());
}
