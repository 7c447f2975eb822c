#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/login.h"
#include "frame/options.h"
#include "frame/session.h"
#include "platform/mail/smtp.h"
#include "platform/runtime/codepage.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "platform/window/dialog.h"
#include "resources/dialogs/adminsetup.h"
#include "tests/mail/loopback_smtp.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/writefaults.h"

using namespace tp;
using tp::test::DataFolder;
using tp::test::DialogRunner;
using tp::test::Row;
using tp::testing::LoopbackSmtpServer;
using tp::window::MessageKind;

namespace {

const QString kInvalid = LOGINSCREEN::invalidPasswordText();
const QString kNotFound = QStringLiteral("The command line password was not found!");

Row employee(const std::string& id, const std::string& password, const std::string& option1,
             const std::string& option2, const std::string& acct = "", const std::string& svr = "") {
    return {{"NAME", "Employee " + id}, {"NAME_ID", id},     {"PASSWORD", password}, {"OPTION1", option1},
            {"OPTION2", option2},       {"SMTP_ACCT", acct}, {"SMTP_SVR", svr}};
}

class LoginTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        folder.use();
        folder.addRows("EMPSERVER",
                       {employee("1001", "SECRET", "5", "", "  ann@example.com ", " mail.example.com  "),
                        employee("1002", "SECRETS", "x", "3"), employee("1003", "ABCDEFGHIJKL", "9", "2")});
        loginSession() = LoginSession{};
        programOptions() = ProgramOptions{};
    }

    static LoginInputs inputs(const std::string& password = "", const std::string& user = "",
                              const std::string& dbuser = "") {
        LoginInputs in;
        in.commandLine.password = password;
        in.userVariable = user;
        in.dbuserVariable = dbuser;
        return in;
    }

    // Runs a login that must finish without showing the dialog.
    LoginOutcome runWithoutDialog(const LoginInputs& in) {
        LoginOutcome outcome{};
        DialogRunner runner;
        EXPECT_FALSE(runner.run([&] { outcome = runLogin(nullptr, in); }, 50)) << "the dialog was shown";
        return outcome;
    }

    // Runs a login whose dialog gets the typed passwords, each followed by Ok.
    LoginOutcome runTyping(const LoginInputs& in, const std::vector<QString>& typed,
                           bool expectClosed = true) {
        LoginOutcome outcome{};
        DialogRunner runner;
        for (const QString& text : typed) {
            runner.then([text](QDialog& d) {
                tp::test::typeText(d, QStringLiteral("MPASSWORD"), text);
                tp::test::click(d, QStringLiteral("BUTTON_OK"));
            });
        }
        EXPECT_TRUE(runner.run([&] { outcome = runLogin(nullptr, in); })) << runner.error().toStdString();
        EXPECT_EQ(runner.closedBySteps(), expectClosed);
        return outcome;
    }

    DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
};

} // namespace

TEST_F(LoginTest, TypedPasswordLogsInItsEmployee) {
    struct Case {
        QString typed;
        std::string key, id, level;
        int minutes;
        std::string acct, svr;
    };
    const std::vector<Case> cases = {
        {"secret", "SECRET", "1001", "1", 5, "ann@example.com", "mail.example.com"}, // blank OPTION2: level 1
        {"  Secrets ", "SECRETS", "1002", "3", 0, "", ""},                           // no digits: 0 minutes
        {"abcdefghijkl", "ABCDEFGHIJKL", "1003", "2", 9, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        loginSession() = LoginSession{};
        EXPECT_EQ(runTyping(inputs(), {c.typed}), LoginOutcome::LoggedIn);
        const LoginSession& s = loginSession();
        EXPECT_EQ(tp::test::SessionAccess::key(), c.key);
        EXPECT_EQ(tp::test::SessionAccess::nameId(), c.id);
        EXPECT_EQ(s.SecurityLevel, c.level);
        // The one level gate reads the level as the login stored it.
        EXPECT_EQ(isSuperUser(), c.level == "1");
        EXPECT_EQ(s.MessageCheckMinutes, c.minutes);
        EXPECT_EQ(s.SmtpAccount, c.acct);
        EXPECT_EQ(s.SmtpServer, c.svr);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(LoginTest, EnterInThePasswordEditPressesOk) {
    DialogRunner runner;
    runner.then([](QDialog& d) {
        tp::test::typeText(d, QStringLiteral("MPASSWORD"), QStringLiteral("secrets"));
        tp::test::pressKey(*tp::test::control(d, QStringLiteral("MPASSWORD")), Qt::Key_Return);
    });
    LoginOutcome outcome{};
    ASSERT_TRUE(runner.run([&] { outcome = runLogin(nullptr, inputs()); })) << runner.error().toStdString();
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(outcome, LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1002");
}

TEST_F(LoginTest, DialogShowsTheVersionCaptionAndHidesThePassword) {
    DialogRunner runner;
    QString caption;
    bool hidden = false;
    runner.then([&](QDialog& d) {
        caption = d.windowTitle();
        hidden = tp::test::control(d, "MPASSWORD")->property("echoMode").toInt() == QLineEdit::Password;
        tp::test::click(d, QStringLiteral("BUTTON_CANCEL"));
    });
    ASSERT_TRUE(runner.run([&] { runLogin(nullptr, inputs()); })) << runner.error().toStdString();
    EXPECT_EQ(caption, QStringLiteral("Tallyport 9.1 Login"));
    EXPECT_TRUE(hidden);
}

TEST_F(LoginTest, WrongPasswordsGiveTheNoticeAndTheFourthEndsTheLogin) {
    // A beginning of a stored password, an empty one and an unknown one all count.
    LoginOutcome outcome = runTyping(inputs(), {"SECR", "", "nobody"}, /*expectClosed=*/false);
    EXPECT_EQ(outcome, LoginOutcome::NobodyLoggedIn); // the runner closed the still-open dialog
    for (const auto& box : boxes.boxes())
        SCOPED_TRACE(box.text.toStdString());
    ASSERT_EQ(boxes.count(), 3u) << boxes.last().text.toStdString();
    for (const auto& box : boxes.boxes()) {
        EXPECT_EQ(box.kind, MessageKind::Notice);
        EXPECT_EQ(box.text, kInvalid);
    }

    boxes.clear();
    int failuresSeen = -1;
    QString textAfterFailure, selectedAfterFailure;
    DialogRunner runner;
    for (int i = 0; i < 3; ++i) {
        runner.then([](QDialog& d) {
            tp::test::typeText(d, QStringLiteral("MPASSWORD"), QStringLiteral("wrong"));
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
        });
    }
    runner.then([&](QDialog& d) {
        auto* login = dynamic_cast<LOGINSCREEN*>(&d);
        failuresSeen = login ? login->failedAttempts() : -2;
        auto* edit = dynamic_cast<QLineEdit*>(tp::test::control(d, QStringLiteral("MPASSWORD")));
        textAfterFailure = edit ? edit->text() : QString();
        selectedAfterFailure = edit ? edit->selectedText() : QString();
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    ASSERT_TRUE(runner.run([&] { outcome = runLogin(nullptr, inputs()); })) << runner.error().toStdString();
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(failuresSeen, 3);
    // The text stays after a failure, selected, so that the next typing replaces it.
    EXPECT_EQ(textAfterFailure, QStringLiteral("wrong"));
    EXPECT_EQ(selectedAfterFailure, QStringLiteral("wrong"));
    EXPECT_EQ(outcome, LoginOutcome::NobodyLoggedIn);
    // One box for each failure; the fourth says that the program ends, and no other follows it.
    ASSERT_EQ(boxes.count(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(boxes.boxes()[i].text, kInvalid);
    EXPECT_EQ(boxes.last().text, LOGINSCREEN::lastAttemptText());
    EXPECT_EQ(tp::test::SessionAccess::key(), "");
    EXPECT_EQ(tp::table::Table::openCount(), 0); // all tables closed
}

// A password the file server would not let the login read is not a wrong one: the box says the
// file could not be read (never the password), no attempt is counted (four such tries do not
// end the program), and once the reads come back the same password logs in.
TEST_F(LoginTest, APasswordWhoseReadIsRefusedIsNoWrongAttempt) {
    DialogRunner runner;
    for (int i = 0; i < 4; ++i) {
        runner.then([i, this](QDialog& d) {
            tp::table::File::failReadsAfter(1);
            tp::test::typeText(d, QStringLiteral("MPASSWORD"), QStringLiteral("secret"));
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
            tp::table::File::failReadsAfter(0);
            ASSERT_EQ(boxes.count(), static_cast<size_t>(i + 1));
            const QString text = boxes.last().text;
            EXPECT_TRUE(text.startsWith(LOGINSCREEN::passwordUnreadText({}))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Input/output error"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("SECRET"), Qt::CaseInsensitive)) << text.toStdString();
            EXPECT_EQ(dynamic_cast<LOGINSCREEN&>(d).failedAttempts(), 0);
        });
    }
    runner.then([](QDialog& d) {
        tp::test::typeText(d, QStringLiteral("MPASSWORD"), QStringLiteral("secret"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    LoginOutcome outcome{};
    ASSERT_TRUE(runner.run([&] { outcome = runLogin(nullptr, inputs()); })) << runner.error().toStdString();
    tp::table::File::failReadsAfter(0);
    EXPECT_EQ(outcome, LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1001");
    EXPECT_EQ(boxes.count(), 4u);
}

// Typing goes into the edit as keys do, replacing what is selected: the right password typed
// after a wrong one logs in, not the two run together.
TEST_F(LoginTest, ThePasswordTypedAfterAWrongOneReplacesIt) {
    DialogRunner runner;
    auto typeKeys = [](QDialog& d, const QString& text) {
        QWidget* edit = tp::test::control(d, QStringLiteral("MPASSWORD"));
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    };
    runner.then([&](QDialog& d) { typeKeys(d, QStringLiteral("secrit")); });
    runner.then([&](QDialog& d) { typeKeys(d, QStringLiteral("secret")); });
    LoginOutcome outcome{};
    ASSERT_TRUE(runner.run([&] { outcome = runLogin(nullptr, inputs()); })) << runner.error().toStdString();
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(outcome, LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1001");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, kInvalid);
}

TEST_F(LoginTest, ExitEndsTheLoginAtOnce) {
    DialogRunner runner;
    runner.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_CANCEL")); });
    LoginOutcome outcome{};
    ASSERT_TRUE(runner.run([&] { outcome = runLogin(nullptr, inputs()); }));
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_EQ(outcome, LoginOutcome::NobodyLoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::key(), "");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(LoginTest, AutomaticLoginFromTheArgumentsAndTheEnvironment) {
    struct Case {
        const char* name;
        LoginInputs in;
        std::string id;
        std::string key;
        size_t notices;
    };
    const std::vector<Case> cases = {
        {"argument, any case", inputs("secret"), "1001", "SECRET", 0},
        {"argument before the environment", inputs("SECRETS", "secret"), "1002", "SECRETS", 0},
        {"USER padded to 12", inputs("", "secret"), "1001", "SECRET      ", 0},
        {"USER cut to 12", inputs("", "abcdefghijklmnop"), "1003", "ABCDEFGHIJKL", 0},
        {"USER before DBUSER", inputs("", "secrets", "secret"), "1002", "SECRETS     ", 0},
        {"DBUSER when USER fails", inputs("", "secre", "secret"), "1001", "SECRET      ", 0},
        {"DBUSER after a wrong argument", inputs("SECR", "", "Secrets"), "1002", "SECRETS     ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loginSession() = LoginSession{};
        boxes.clear();
        EXPECT_EQ(runWithoutDialog(c.in), LoginOutcome::LoggedIn);
        EXPECT_EQ(tp::test::SessionAccess::nameId(), c.id);
        EXPECT_EQ(tp::test::SessionAccess::key(), c.key);
        ASSERT_EQ(boxes.count(), c.notices);
        if (c.notices) {
            EXPECT_EQ(boxes.last().text, kNotFound); // the candidate is never shown
        }
    }
    // The automatic login fills the same session as a typed one.
    loginSession() = LoginSession{};
    runWithoutDialog(inputs("", "", "secret"));
    EXPECT_EQ(loginSession().SmtpAccount, "ann@example.com");
    EXPECT_EQ(loginSession().SmtpServer, "mail.example.com");
    EXPECT_EQ(loginSession().MessageCheckMinutes, 5);
    EXPECT_EQ(loginSession().SecurityLevel, "1");
}

// The mail account and server are the employee table's text, in that table's code page.
TEST_F(LoginTest, MailGoesFromTheAccountAsTheEmployeeTableSpellsIt) {
    LoopbackSmtpServer server("utf8");
    CSMTP::setDefaultPort(server.port());
    folder.setCodePage("EMPSERVER", 0x03); // Windows 1252: 0xE9 "é", 0xF4 "ô" (437: "Θ", "⌠")
    folder.addRow("EMPSERVER", employee("1004", "MAIL", "0", "", "j\xE9r\xF4me@example.com", "127.0.0.1"));
    ASSERT_EQ(runWithoutDialog(inputs("mail")), LoginOutcome::LoggedIn);

    const bool sent = SENDEMAIL(QStringLiteral("Phone message"), QStringLiteral("Please call."),
                                QStringLiteral("bob@example.com"));
    CSMTP::setDefaultPort(25);
    ASSERT_TRUE(sent);
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["mail_from"].toString().toStdString(), "jérôme@example.com");
}

TEST_F(LoginTest, UnknownAutomaticPasswordsLeadToTheDialog) {
    DialogRunner runner;
    runner.then([](QDialog& d) {
        tp::test::typeText(d, QStringLiteral("MPASSWORD"), QStringLiteral("secrets"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    LoginOutcome outcome{};
    ASSERT_TRUE(runner.run([&] { outcome = runLogin(nullptr, inputs("secretsx", "secr", "ecret")); }));
    EXPECT_EQ(outcome, LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1002");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, kNotFound);
}

TEST_F(LoginTest, EnvironmentVariablesAreReadUserFirst) {
    ::setenv("USER", "someone", 1);
    ::setenv("DBUSER", "other", 1);
    LoginInputs in = LoginInputs::fromEnvironment(CommandLine{});
    EXPECT_EQ(in.userVariable, "someone");
    EXPECT_EQ(in.dbuserVariable, "other");
    ::unsetenv("DBUSER");
}

TEST_F(LoginTest, IndexModeLogsNobodyIn) {
    programOptions().IndexMode = true;
    tp::test::SessionAccess::holdOnly("", "", "UNTOUCHED");
    EXPECT_EQ(runWithoutDialog(inputs("secret")), LoginOutcome::IndexMode);
    EXPECT_EQ(tp::test::SessionAccess::key(), "UNTOUCHED");
    EXPECT_EQ(boxes.count(), 0u);

    programOptions().IndexMode = false;
    EXPECT_EQ(runWithoutDialog(inputs("secret")), LoginOutcome::LoggedIn);
}

TEST_F(LoginTest, AnEmployeeTableThatCannotBeHadIsNamedWithWhatIsWrong) {
    struct Case {
        const char* name;
        bool removeTable; // else only its index goes
        const char* detail;
        bool folderAdvice; // else the re-index's
    };
    for (const Case& c : {Case{"no table", true, "Emp.dbf not found", true},
                          Case{"no index", false, "has no tag PASSWORD", false}}) {
        SCOPED_TRACE(c.name);
        DataFolder f;
        f.use();
        std::filesystem::remove(c.removeTable ? f.tableFile("EMPSERVER") : f.indexFile("EMPSERVER"));
        boxes.clear();
        programOptions().IndexMode = false;
        EXPECT_EQ(runWithoutDialog(inputs("secret")), LoginOutcome::NoEmployeeTable);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, MessageKind::Error);
        EXPECT_EQ(boxes.last().title, QStringLiteral("Error!"));
        const QString text = boxes.last().text;
        // The cause first, on the heading's line; then the advice that fits it.
        const QString firstLine = text.section(QStringLiteral("\r\n"), 0, 0);
        EXPECT_TRUE(firstLine.startsWith(employeeTableErrorText() + QStringLiteral(": ")))
            << text.toStdString();
        EXPECT_TRUE(firstLine.contains(QString::fromLatin1(c.detail))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Data folder tried: ") + QString::fromStdString(f.path())))
            << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Most likely Tallyport was not started on its data folder")),
                  c.folderAdvice)
            << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("tallyport -D ") + QString::fromStdString(f.path()) +
                                QStringLiteral(" INDEX")),
                  !c.folderAdvice)
            << text.toStdString();
        EXPECT_FALSE(programOptions().IndexMode);
        EXPECT_EQ(tp::test::SessionAccess::key(), "");

        // Index mode needs nothing of the employee table: it is what rebuilds the index.
        boxes.clear();
        programOptions().IndexMode = true;
        EXPECT_EQ(runWithoutDialog(inputs("secret")), LoginOutcome::IndexMode);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_TRUE(programOptions().IndexMode);
    }
}

TEST_F(LoginTest, EveryLetterIsUpperCasedByOneRuleTypedOrAutomatic) {
    const std::string stored = tp::fromUtf8("MÜLLER", tp::CodePage::CP437);
    folder.addRow("EMPSERVER", employee("1004", stored, "0", ""));
    EXPECT_EQ(runWithoutDialog(inputs("müller")), LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1004");
    loginSession() = LoginSession{};
    EXPECT_EQ(runWithoutDialog(inputs("", "müller")), LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1004");
    EXPECT_EQ(tp::test::SessionAccess::key(), stored + "      ");
    loginSession() = LoginSession{};
    EXPECT_EQ(runTyping(inputs(), {QStringLiteral("müller")}), LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1004");
    EXPECT_EQ(boxes.count(), 0u);
}

namespace {

// Each character as a key press with its text, as a keyboard sends it.
void typeKeys(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        // Latin-1 keys carry the code of their upper-case letter, as the keyboard sends them.
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

TEST_F(LoginTest, APasswordTypedKeyByKeyInTheEmployeeSetUpLogsInTypedTheSameWay) {
    // The employee set-up's password field, typed key by key: a letter that upper-cases into
    // two must leave the cursor after what was typed.
    tp::window::DialogWindow setup(nullptr, tp::resources::EmpFormDialog());
    auto* field = setup.control<QLineEdit>(QStringLiteral("MPASSWORD"));
    // As the set-up shows it while an employee is edited.
    field->setEnabled(true);
    field->show();
    setup.show();
    field->setFocus();
    typeKeys(field, QStringLiteral("straße9"));
    EXPECT_EQ(field->text(), QStringLiteral("STRASSE9"));
    folder.addRow("EMPSERVER",
                  employee("1004", tp::fromUtf8(field->text().toStdString(), tp::CodePage::CP437), "0", ""));
    setup.hide();

    // The login dialog, typed key by key, then Enter.
    LoginOutcome outcome{};
    DialogRunner runner;
    runner.then([](QDialog& d) {
        auto* password = d.findChild<QLineEdit*>(QStringLiteral("MPASSWORD"));
        password->setFocus();
        typeKeys(password, QStringLiteral("straße9"));
        tp::test::pressKey(*password, Qt::Key_Return);
    });
    ASSERT_TRUE(runner.run([&] { outcome = runLogin(nullptr, inputs()); })) << runner.error().toStdString();
    EXPECT_EQ(outcome, LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1004");

    // And on the command line.
    loginSession() = LoginSession{};
    EXPECT_EQ(runWithoutDialog(inputs("straße9")), LoginOutcome::LoggedIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1004");
    EXPECT_EQ(boxes.count(), 0u);
}

// The signed-in user is the one row that holds their id, found again by name and password after a
// renumbering, and nobody when another row holds the id too: Lost, and nothing of anyone handed
// out under it. A read the table refuses is no answer at all (Refused): neither the old id handed
// out unchecked as though nobody held it, nor the row the login noted taken on trust.
TEST_F(LoginTest, TheSignedInUserIsTheOneRowOfTheirIdOrNobodyAndARefusedReadIsNoAnswer) {
    using tp::test::changeFieldElsewhere;
    const std::string empFile = folder.tableFile("EMPSERVER");
    struct Case {
        const char* what;
        std::function<void()> change; // made after Ann (1001, row 1) logged in
        bool loginRowKnown;           // the session knows the row the login found her on
        OwnRow row;
        std::string nameId;
        std::function<void()> undo;
    };
    // Another workstation's change moves the index on, then its writer holds the index past the
    // wait: a reader must take the index's lock to read it afresh, and cannot.
    std::unique_ptr<tp::test::WriteFaultOn> fault;
    const auto heldMidChange = [&] {
        changeFieldElsewhere<data::EMPSERVER>(3, "NAME_ID", "1033");
        fault = std::make_unique<tp::test::WriteFaultOn>(tp::test::WriteFault::LockHeld, empFile);
    };
    const auto letGo = [&] {
        fault.reset();
        changeFieldElsewhere<data::EMPSERVER>(3, "NAME_ID", "1003");
    };
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, true, OwnRow::Same, "1001", [] {}},
        {"another row given her id", [] { changeFieldElsewhere<data::EMPSERVER>(2, "NAME_ID", "1001"); },
         true, OwnRow::Lost, "", [] { changeFieldElsewhere<data::EMPSERVER>(2, "NAME_ID", "1002"); }},
        {"she is renumbered onto a free id",
         [] { changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1101"); }, true, OwnRow::FoundAgain,
         "1101", [] { changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1001"); }},
        {"she is moved onto an id another row holds",
         [] { changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1003"); }, true, OwnRow::Lost, "",
         [] { changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1001"); }},
        {"the index held past the wait", heldMidChange, true, OwnRow::Refused, "", letGo},
        {"the index held past the wait, her row not noted", heldMidChange, false, OwnRow::Refused, "", letGo},
        {"every read refused, as a file server that drops them", [] { tp::table::File::failReadsAfter(1); },
         true, OwnRow::Refused, "", [] { tp::table::File::failReadsAfter(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tp::test::logInFromRow("1001", "SECRET"));
        if (!c.loginRowKnown)
            tp::test::SessionAccess::holdOnly("1001", tp::test::SessionAccess::name(), "SECRET");
        data::EMPSERVER employees; // open before the change, as a window's is
        c.change();
        boxes.clear();
        // As a step in the user's name asks: what it may not do is said.
        const SignedInUser me = signedInUser(nullptr, &employees);
        c.undo();
        EXPECT_EQ(me.row, c.row);
        EXPECT_EQ(me.nameId, c.nameId);
        EXPECT_EQ(static_cast<bool>(me), !c.nameId.empty());
        std::vector<QString> told;
        for (const auto& box : boxes.boxes())
            told.push_back(box.text);
        if (c.row == OwnRow::Refused) {
            EXPECT_FALSE(me.refusal.empty()) << "the driver's words for the refused read";
            EXPECT_EQ(told, std::vector<QString>{ownRowRefusedText(me.refusal)});
        } else if (c.row == OwnRow::Lost) {
            EXPECT_EQ(told, std::vector<QString>{ownRowLostText()});
        } else {
            EXPECT_TRUE(told.empty());
        }
        EXPECT_TRUE(employees.CLOSE());
    }
}
