#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "data/tables.h"
#include "frame/options.h"
#include "frame/preferences.h"
#include "frame/registry.h"
#include "frame/session.h"
#include "frame/startup.h"
#include "frame/windowmakers.h"
#include "frame/windows.h"
#include "platform/runtime/text.h"
#include "platform/system/registry.h"
#include "platform/table/table.h"
#include "tests/frame/startsandbox.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/writefaults.h"
#include "tests/table/table_test_util.h"

using namespace tp;
using tp::test::DataFolder;
using tp::test::DialogRunner;
using tp::test::Row;
using tp::window::MessageKind;

namespace {

struct StoredRow {
    std::string option1, password, email, pager, cell, server, account;
};

class PreferencesTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        folder.use();
        rows = folder.addRows(
            "EMPSERVER", {{{"NAME", "Ann"},
                           {"NAME_ID", "1001"},
                           {"PASSWORD", "SECRET"},
                           {"OPTION1", "5"},
                           {"NTFY_EMAIL", "ann@example.com"},
                           {"NTFY_PAGER", "pager@example.com"},
                           {"SMTP_SVR", "mail.example.com"},
                           {"SMTP_ACCT", "ann"}},
                          {{"NAME", "Bob"}, {"NAME_ID", "1002"}, {"PASSWORD", "TAKEN"}, {"OPTION1", "2"}}});
        loginSession() = LoginSession{};
        EXPECT_TRUE(tp::test::logInFromRow("1001", "SECRET"));
        loginSession().MessageCheckMinutes = 3; // differs from the stored "5" on purpose
        loginSession().SmtpServer = "old.server";
        loginSession().SmtpAccount = "old.account";
        programOptions() = ProgramOptions{};
    }

    static std::string registryValue(const char* name) {
        CLASS_HKCU registry;
        return registry.GETSTRING(UserKey, name);
    }
    static void setRegistryValue(const char* name, const std::string& value) {
        CLASS_HKCU registry;
        ASSERT_EQ(registry.WRITESTRING(UserKey, name, value), sys::regerr::Success);
    }

    static StoredRow stored(const std::string& id = "1001") {
        data::EMPSERVER e;
        StoredRow r;
        if (!e.SETORDER(std::string("NAME_ID")) || !e.SEEK(table::Value(id))) return r;
        return {trimRight(e.OPTION1()),    trimRight(e.PASSWORD()),  trimRight(e.NTFY_EMAIL()),
                trimRight(e.NTFY_PAGER()), trimRight(e.NTFY_CELL()), trimRight(e.SMTP_SVR()),
                trimRight(e.SMTP_ACCT())};
    }

    static USERSETTINGS& settings(QDialog& d) { return dynamic_cast<USERSETTINGS&>(d); }
    static void selectTab(QDialog& d, int tab) { settings(d).TABCONTROL1()->setCurrentIndex(tab); }
    static void typeMinutes(QDialog& d, const QString& text) {
        auto* combo = tp::test::control(d, QStringLiteral("CBMINUTES"))->findChild<QLineEdit*>();
        combo->clear();
        combo->insert(text);
    }
    static void typePasswords(QDialog& d, const QString& old, const QString& new1, const QString& new2) {
        tp::test::typeText(d, QStringLiteral("MOLD"), old);
        tp::test::typeText(d, QStringLiteral("MNEW1"), new1);
        tp::test::typeText(d, QStringLiteral("MNEW2"), new2);
    }

    // Opens the dialog over a main window stand-in and runs the steps; true when it closed by them.
    bool runDialog(DialogRunner& runner) {
        QWidget mainWindow;
        EXPECT_TRUE(runner.run([&] {
            USERSETTINGS dialog(&mainWindow);
            dialog.SHOW();
        })) << runner.error().toStdString();
        EXPECT_EQ(table::Table::openCount(), 0) << "the dialog left a table open";
        return runner.closedBySteps();
    }

    tp::test::StartSandbox sandbox;
    DataFolder folder;
    std::vector<long> rows;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST_F(PreferencesTest, OpensWithTheStoredSettingsAndTheMinutesInForce) {
    struct Case {
        std::string timeFormat, startup;
        bool military;
        QString pressedStart; // empty: none pressed
    };
    const std::vector<Case> cases = {
        {"", "", false, "RB_SIGNIN"},
        {"24HOUR", "3", true, "RB_SIGNINMESSAGES"},
        {"X24HOURX", " 2", true, "RB_SIGNINSTATUSBOARD"},
        {"AMPM", "4", false, "RB_NOTHING"},
        {"24hour", "7", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeFormat + " / " + c.startup);
        setRegistryValue("TIME_FORMAT", c.timeFormat);
        setRegistryValue("STARTUP", c.startup);
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            USERSETTINGS& s = settings(d);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("User Settings"));
            EXPECT_EQ(s.TABCONTROL1()->currentIndex(), USERSETTINGS::General);
            EXPECT_EQ(s.general()->RBMILITARY(), c.military);
            EXPECT_EQ(s.general()->RBAMPM(), !c.military);
            for (const char* name : {"RB_SIGNIN", "RB_SIGNINSTATUSBOARD", "RB_SIGNINMESSAGES", "RB_NOTHING"})
                EXPECT_EQ(tp::test::control(d, name)->property("checked").toBool(), c.pressedStart == name)
                    << name;
            EXPECT_EQ(s.general()->MYCBMINUTES(), QStringLiteral("3"));
            EXPECT_EQ(s.alerts()->MNTFY_EMAIL(), QStringLiteral("ann@example.com"));
            EXPECT_EQ(s.alerts()->MNTFY_PAGER(), QStringLiteral("pager@example.com"));
            EXPECT_EQ(s.alerts()->MNTFY_CELL(), QString());
            EXPECT_EQ(s.smtp()->MSMTP_SVR(), QStringLiteral("mail.example.com"));
            EXPECT_EQ(s.smtp()->MSMTP_ACCT(), QStringLiteral("ann"));
            for (const char* name : {"MOLD", "MNEW1", "MNEW2"}) {
                auto* edit = dynamic_cast<QLineEdit*>(tp::test::control(d, name));
                ASSERT_NE(edit, nullptr);
                EXPECT_TRUE(edit->text().isEmpty());
                EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name;
            }
        });
        runDialog(runner);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PreferencesTest, ThePreferencesCommandRunsTheDialogModallyOverTheMainWindow) {
    registerFrameWindows();
    const WindowMaker* maker = findWindowMaker("USERSETTINGS");
    ASSERT_NE(maker, nullptr);
    QWidget mainWindow;
    DialogRunner runner;
    bool modal = false, owned = false;
    runner.then([&](QDialog& d) {
        modal = d.isModal() && dynamic_cast<USERSETTINGS*>(&d) != nullptr;
        owned = d.parentWidget() == &mainWindow;
        tp::test::click(d, QStringLiteral("BUTTON_CANCEL"));
    });
    QWidget* left = &mainWindow;
    ASSERT_TRUE(runner.run([&] {
        WindowRequest request;
        request.owner = &mainWindow;
        request.showState = tp::window::ShowState::Centered;
        left = (*maker)(request);
    })) << runner.error().toStdString();
    EXPECT_TRUE(runner.closedBySteps());
    EXPECT_TRUE(modal);
    EXPECT_TRUE(owned);
    EXPECT_EQ(left, nullptr); // returned once closed
}

TEST_F(PreferencesTest, TabsComeInTheirOrder) {
    DialogRunner runner;
    QStringList titles;
    runner.then([&](QDialog& d) {
        for (int i = 0; i < settings(d).TABCONTROL1()->count(); ++i)
            titles << settings(d).TABCONTROL1()->tabText(i);
    });
    runDialog(runner);
    EXPECT_EQ(titles,
              (QStringList{"General", "Start-up", "Password", "Message Alerts", "Email Account Info"}));
}

TEST_F(PreferencesTest, OkOnGeneralStoresMinutesTimeFormatAndEveryOtherPage) {
    setRegistryValue("STARTUP", "");
    DialogRunner runner;
    runner.then([](QDialog& d) {
        tp::test::choose(d, QStringLiteral("CBMINUTES"), QStringLiteral("7"));
        tp::test::click(d, QStringLiteral("RBMILITARY"));
        tp::test::typeText(d, QStringLiteral("MNTFY_CELL"), QStringLiteral("  5555550123@msg.example.com "));
        tp::test::typeText(d, QStringLiteral("MSMTP_SVR"), QStringLiteral(" smtp.example.org "));
        tp::test::typeText(d, QStringLiteral("MSMTP_ACCT"), QStringLiteral("ann@example.org"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(runner));
    const StoredRow r = stored();
    EXPECT_EQ(r.option1, "7");
    EXPECT_EQ(r.cell, "5555550123@msg.example.com");
    EXPECT_EQ(r.email, "ann@example.com");
    EXPECT_EQ(r.server, "smtp.example.org");
    EXPECT_EQ(r.account, "ann@example.org");
    EXPECT_EQ(r.password, "SECRET");
    EXPECT_EQ(loginSession().MessageCheckMinutes, 7);
    EXPECT_EQ(loginSession().SmtpServer, "smtp.example.org");
    EXPECT_EQ(loginSession().SmtpAccount, "ann@example.org");
    EXPECT_EQ(registryValue("TIME_FORMAT"), "24HOUR");
    EXPECT_EQ(programOptions().TimeFormat, "24HOUR");
    EXPECT_EQ(registryValue("STARTUP"), "1"); // the empty value selected the default
    EXPECT_EQ(tp::test::SessionAccess::key(), "SECRET");
    EXPECT_EQ(boxes.count(), 0u);
}

// A settings file that cannot be written (here its folder cannot be made: a file stands where
// it would be): the row's changes are stored, the time format holds for this session, and one
// box names the file and why it was not kept.
TEST_F(PreferencesTest, ASettingsFileThatCannotBeWrittenIsNamedWithItsCause) {
    const std::string blocker = sandbox.root + "/blocker";
    { std::ofstream(blocker) << "not a folder"; }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(blocker + "/config"));
    const std::string path = sys::registryStorePath(sys::RegistryRoot::CurrentUser);
    ASSERT_EQ(path.rfind(blocker + "/config/", 0), 0u) << path;
    DialogRunner runner;
    runner.then([](QDialog& d) {
        tp::test::choose(d, QStringLiteral("CBMINUTES"), QStringLiteral("7"));
        tp::test::click(d, QStringLiteral("RBMILITARY"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(runner));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    EXPECT_EQ(boxes.last().text,
              USERSETTINGS::notKeptText(path, {sys::ProfileFailure::Step::WorkFile, ENOTDIR}));
    EXPECT_EQ(stored().option1, "7");
    EXPECT_EQ(programOptions().TimeFormat, "24HOUR");
    EXPECT_EQ(registryValue("TIME_FORMAT"), "");
}

TEST_F(PreferencesTest, WhateverTheMinutesBoxHoldsItsFirstCharacterIsStored) {
    struct Case {
        QString typed;
        std::string option1;
        int minutes;
    };
    const std::vector<Case> cases = {{"9", "9", 9}, {"x", "x", 0}, {"42", "4", 4}, {"", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        loginSession().MessageCheckMinutes = 3;
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            typeMinutes(d, c.typed);
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
        });
        EXPECT_TRUE(runDialog(runner));
        EXPECT_EQ(stored().option1, c.option1);
        EXPECT_EQ(loginSession().MessageCheckMinutes, c.minutes);
    }
}

TEST_F(PreferencesTest, OkOnAnotherTabLeavesMinutesAndTimeFormatAlone) {
    setRegistryValue("TIME_FORMAT", "AMPM");
    programOptions().TimeFormat = "AMPM";
    for (int tab : {USERSETTINGS::Startup, USERSETTINGS::Alerts, USERSETTINGS::Smtp}) {
        SCOPED_TRACE(tab);
        DialogRunner runner;
        runner.then([tab](QDialog& d) {
            tp::test::choose(d, QStringLiteral("CBMINUTES"), QStringLiteral("8"));
            tp::test::click(d, QStringLiteral("RBMILITARY"));
            tp::test::click(d, QStringLiteral("RB_SIGNINMESSAGES"));
            tp::test::typeText(d, QStringLiteral("MNTFY_PAGER"), QStringLiteral("p@example.net"));
            tp::test::typeText(d, QStringLiteral("MSMTP_SVR"), QStringLiteral("relay.example.net"));
            selectTab(d, tab);
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
        });
        EXPECT_TRUE(runDialog(runner));
        EXPECT_EQ(stored().option1, "5");
        EXPECT_EQ(loginSession().MessageCheckMinutes, 3);
        EXPECT_EQ(registryValue("TIME_FORMAT"), "AMPM");
        EXPECT_EQ(programOptions().TimeFormat, "AMPM");
        EXPECT_EQ(registryValue("STARTUP"), "3");
        EXPECT_EQ(stored().pager, "p@example.net");
        EXPECT_EQ(stored().server, "relay.example.net");
        EXPECT_EQ(loginSession().SmtpServer, "relay.example.net");
    }
}

TEST_F(PreferencesTest, CancelStoresNothing) {
    setRegistryValue("STARTUP", "2");
    DialogRunner runner;
    runner.then([](QDialog& d) {
        tp::test::choose(d, QStringLiteral("CBMINUTES"), QStringLiteral("0"));
        tp::test::click(d, QStringLiteral("RBMILITARY"));
        tp::test::click(d, QStringLiteral("RB_NOTHING"));
        tp::test::typeText(d, QStringLiteral("MNTFY_EMAIL"), QStringLiteral("changed@example.com"));
        tp::test::click(d, QStringLiteral("BUTTON_CANCEL"));
    });
    EXPECT_TRUE(runDialog(runner));
    EXPECT_EQ(stored().option1, "5");
    EXPECT_EQ(stored().email, "ann@example.com");
    EXPECT_EQ(loginSession().MessageCheckMinutes, 3);
    EXPECT_EQ(loginSession().SmtpServer, "old.server");
    EXPECT_EQ(registryValue("STARTUP"), "2");
    EXPECT_EQ(registryValue("TIME_FORMAT"), "");
}

TEST_F(PreferencesTest, PasswordRefusalsComeInOrderAndKeepTheDialogOpen) {
    struct Case {
        const char* what;
        QString old, new1, new2;
        MessageKind kind;
        QString text;
    };
    const QString thirteen = QStringLiteral("ABCDEFGHIJKLM");
    const std::vector<Case> cases = {
        {"nothing typed", "", "", "", MessageKind::Notice, USERSETTINGS::oldPasswordMismatchText()},
        {"wrong old before a bad confirmation", "SECRE", "A", "B", MessageKind::Notice,
         USERSETTINGS::oldPasswordMismatchText()},
        {"confirmation one character off", "secret", "NEWPASS", "NEWPASX", MessageKind::Notice,
         USERSETTINGS::confirmationMismatchText()},
        {"confirmation one missing", "secret", "NEWPASS", "NEWPAS", MessageKind::Notice,
         USERSETTINGS::confirmationMismatchText()},
        {"confirmation one extra", "secret", "NEWPASS", "NEWPASSS", MessageKind::Notice,
         USERSETTINGS::confirmationMismatchText()},
        {"thirteen characters", "secret", thirteen, thirteen, MessageKind::Notice,
         USERSETTINGS::passwordTooLongText()},
        {"blanks only", "secret", "   ", "   ", MessageKind::Error, USERSETTINGS::passwordMissingText()},
        {"another user's", "secret", " taken", " taken", MessageKind::Error,
         USERSETTINGS::passwordInUseText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        DialogRunner runner;
        QString oldAfter;
        runner.then([&](QDialog& d) {
            selectTab(d, USERSETTINGS::Password);
            typePasswords(d, c.old, c.new1, c.new2);
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
            oldAfter = settings(d).password()->MOLD();
        });
        EXPECT_FALSE(runDialog(runner)) << "the dialog closed";
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, c.kind);
        EXPECT_EQ(boxes.last().text, c.text);
        EXPECT_EQ(oldAfter, c.old.toUpper()); // fields stay as the user left them
        EXPECT_EQ(stored().password, "SECRET");
        EXPECT_EQ(stored("1002").password, "TAKEN");
        EXPECT_EQ(tp::test::SessionAccess::key(), "SECRET");
        EXPECT_EQ(loginSession().SmtpServer, "old.server"); // nothing of the other pages either
    }
}

TEST_F(PreferencesTest, PasswordChangeStoresTheTrimmedPasswordAndTheLoginKey) {
    struct Case {
        QString old, typed;
        std::string stored;
    };
    // Lower case old password; blanks around the new one; the user's own password again.
    const std::vector<Case> cases = {
        {"secret", "  newpass ", "NEWPASS"},
        {"NEWPASS", "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"abcdefghijkl", "abcdefghijkl", "ABCDEFGHIJKL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        boxes.clear();
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            selectTab(d, USERSETTINGS::Password);
            typePasswords(d, c.old, c.typed, c.typed);
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
        });
        EXPECT_TRUE(runDialog(runner));
        EXPECT_EQ(stored().password, c.stored);
        EXPECT_EQ(tp::test::SessionAccess::key(), c.stored);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
        EXPECT_EQ(boxes.last().text, USERSETTINGS::passwordChangedText());
        EXPECT_EQ(stored().option1, "5"); // not the General tab
    }
    // The new key finds the user's row in the login order.
    data::EMPSERVER e;
    ASSERT_TRUE(e.SETORDER(std::string("PASSWORD")));
    ASSERT_TRUE(e.SEEK(table::Value(padRight(tp::test::SessionAccess::key(), 12))));
    EXPECT_EQ(e.NAME_ID(), "1001");
}

TEST_F(PreferencesTest, RowLockedElsewhereGivesTheLockNoticeAndKeepsTheDialogOpen) {
    tp::table::testing::Session other(folder.tableFile("EMPSERVER"));
    ASSERT_TRUE(other.opened());
    ASSERT_TRUE(other.yes("rlock " + std::to_string(rows[0])));

    for (int tab : {USERSETTINGS::General, USERSETTINGS::Password, USERSETTINGS::Smtp}) {
        SCOPED_TRACE(tab);
        boxes.clear();
        DialogRunner runner;
        runner.then([tab](QDialog& d) {
            tp::test::choose(d, QStringLiteral("CBMINUTES"), QStringLiteral("1"));
            typePasswords(d, "secret", "NEWPASS", "NEWPASS");
            tp::test::typeText(d, QStringLiteral("MSMTP_SVR"), QStringLiteral("relay.example.net"));
            selectTab(d, tab);
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
        });
        EXPECT_FALSE(runDialog(runner)) << "the dialog closed";
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text,
                  USERSETTINGS::rowLockedText({data::WriteCause::InUse, folder.tableFile("EMPSERVER"), {}}));
        EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text, folder.tableFile("EMPSERVER")));
        EXPECT_EQ(stored().option1, "5");
        EXPECT_EQ(stored().password, "SECRET");
        EXPECT_EQ(stored().server, "mail.example.com");
        EXPECT_EQ(loginSession().MessageCheckMinutes, 3);
        EXPECT_EQ(tp::test::SessionAccess::key(), "SECRET");
        EXPECT_EQ(loginSession().SmtpServer, "old.server");
        EXPECT_EQ(registryValue("TIME_FORMAT"), "");
        EXPECT_EQ(registryValue("STARTUP"), "");
    }

    // Once the other workstation lets go, the same OK goes through.
    ASSERT_TRUE(other.yes("unlock"));
    boxes.clear();
    DialogRunner runner;
    runner.then([](QDialog& d) {
        tp::test::typeText(d, QStringLiteral("MSMTP_SVR"), QStringLiteral("relay.example.net"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(runner));
    EXPECT_EQ(stored().server, "relay.example.net");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PreferencesTest, AChangeMadeElsewhereWhileTheDialogIsOpenIsKept) {
    tp::table::testing::Session other(folder.tableFile("EMPSERVER"));
    ASSERT_TRUE(other.opened());
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        // Another workstation writes the user's comment while the dialog is open.
        ASSERT_TRUE(other.yes("rlock " + std::to_string(rows[0])));
        ASSERT_TRUE(other.yes("put COMMENTS Back at three"));
        ASSERT_TRUE(other.yes("commit"));
        ASSERT_TRUE(other.yes("unlock"));
        tp::test::typeText(d, QStringLiteral("MNTFY_EMAIL"), QStringLiteral("new@example.com"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(runner));
    data::EMPSERVER e;
    ASSERT_TRUE(e.SETORDER(std::string("NAME_ID")) && e.SEEK(table::Value("1001")));
    EXPECT_EQ(trimRight(e.COMMENTS()), "Back at three");
    EXPECT_EQ(trimRight(e.NTFY_EMAIL()), "new@example.com");
}

// The same user at two workstations (two openings of the employee table): OK writes only the
// alert and mail settings changed in its own dialog, so a change made elsewhere stays; when both
// changed one setting, OK writes nothing, shows the settings as stored and says so; a row deleted
// meanwhile is not written.
TEST_F(PreferencesTest, OkKeepsWhatWasChangedElsewhereOrIsRefusedWhenBothChangedOneSetting) {
    const auto elsewhere = [&](const std::function<void(data::EMPSERVER&)>& change) {
        tp::test::changeElsewhere<data::EMPSERVER>(rows[0], change);
    };
    DialogRunner first;
    first.then([&](QDialog& d) {
        elsewhere([](data::EMPSERVER& e) { e.NTFY_PAGER(std::string("new-pager@example.com")); });
        tp::test::typeText(d, QStringLiteral("MNTFY_EMAIL"), QStringLiteral("ann@home.example"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(first));
    EXPECT_EQ(stored().pager, "new-pager@example.com") << "OK put back the pager stored elsewhere";
    EXPECT_EQ(stored().email, "ann@home.example");
    EXPECT_EQ(boxes.count(), 0u);

    DialogRunner second;
    QString serverAtBox;
    second.then([&](QDialog& d) {
        elsewhere([](data::EMPSERVER& e) { e.SMTP_SVR(std::string("relay.example.org")); });
        tp::test::typeText(d, QStringLiteral("MSMTP_SVR"), QStringLiteral("smtp.example.net"));
        tp::test::typeText(d, QStringLiteral("MNTFY_CELL"), QStringLiteral("555"));
        boxes.onShow([&](const tp::test::RecordedBox&) {
            serverAtBox = tp::test::textOf(d, QStringLiteral("MSMTP_SVR"));
        });
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_FALSE(runDialog(second)) << "the dialog closed";
    boxes.onShow({});
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, USERSETTINGS::changedElsewhereText());
    EXPECT_EQ(serverAtBox, QStringLiteral("relay.example.org"))
        << "the box spoke of values no longer on view";
    EXPECT_EQ(stored().server, "relay.example.org");
    EXPECT_EQ(stored().cell, "") << "part of a refused OK was written";
    EXPECT_EQ(loginSession().SmtpServer, "mail.example.com") << "as the first OK left it";

    boxes.clear();
    DialogRunner third;
    third.then([&](QDialog& d) {
        elsewhere([](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
        tp::test::typeText(d, QStringLiteral("MNTFY_CELL"), QStringLiteral("555"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(third));
    data::EMPSERVER check;
    check.GOTO(rows[0]);
    EXPECT_EQ(trimRight(check.NTFY_CELL()), "") << "written into the deleted row";
    EXPECT_EQ(registryValue("TIME_FORMAT"), "AMPM");
}

// The interval, as the addresses: another workstation's new interval stays when it was not
// changed here, and refuses the OK (shown as stored) when it was.
TEST_F(PreferencesTest, OkOnGeneralKeepsAnIntervalChangedElsewhereOrIsRefusedWhenBothChangedIt) {
    const auto elsewhere = [&](const std::string& option1) {
        tp::test::changeElsewhere<data::EMPSERVER>(rows[0], [&](data::EMPSERVER& e) { e.OPTION1(option1); });
    };
    DialogRunner untouched;
    untouched.then([&](QDialog& d) {
        elsewhere("0");
        tp::test::typeText(d, QStringLiteral("MNTFY_CELL"), QStringLiteral("555"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(untouched));
    EXPECT_EQ(stored().option1, "0") << "the interval on view went back over the one stored elsewhere";
    EXPECT_EQ(stored().cell, "555");
    EXPECT_EQ(loginSession().MessageCheckMinutes, 3);
    EXPECT_EQ(boxes.count(), 0u);

    DialogRunner both;
    QString minutesAtBox;
    both.then([&](QDialog& d) {
        elsewhere("5");
        tp::test::choose(d, QStringLiteral("CBMINUTES"), QStringLiteral("8"));
        tp::test::typeText(d, QStringLiteral("MNTFY_CELL"), QStringLiteral("777"));
        boxes.onShow(
            [&](const tp::test::RecordedBox&) { minutesAtBox = settings(d).general()->MYCBMINUTES(); });
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_FALSE(runDialog(both)) << "the dialog closed";
    boxes.onShow({});
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, USERSETTINGS::changedElsewhereText());
    EXPECT_EQ(minutesAtBox, QStringLiteral("5"));
    EXPECT_EQ(stored().option1, "5");
    EXPECT_EQ(stored().cell, "555") << "part of a refused OK was written";
    EXPECT_EQ(loginSession().MessageCheckMinutes, 3);
}

TEST_F(PreferencesTest, AddressEditsStopAtTheFieldWidth) {
    const QString seventy(70, QLatin1Char('a'));
    const std::string sixty(60, 'a');
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        for (const char* name : {"MNTFY_EMAIL", "MNTFY_PAGER", "MNTFY_CELL", "MSMTP_SVR", "MSMTP_ACCT"})
            tp::test::typeText(d, name, seventy);
        EXPECT_EQ(settings(d).smtp()->MSMTP_SVR().size(), 60);
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(runner));
    const StoredRow r = stored();
    for (const std::string& v : {r.email, r.pager, r.cell, r.server, r.account})
        EXPECT_EQ(v, sixty);
    // The session holds what the table holds, so the next start sends through the same server.
    EXPECT_EQ(loginSession().SmtpServer, sixty);
    EXPECT_EQ(loginSession().SmtpAccount, sixty);
}

TEST_F(PreferencesTest, UnknownUserStoresOnlyTheRegistryValuesAndTheTimeFormat) {
    // A user whose row has gone since the login.
    tp::test::SessionAccess::holdOnly("9999", "Zed", tp::test::SessionAccess::key());
    DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(settings(d).alerts()->MNTFY_EMAIL(), QString());
        tp::test::choose(d, QStringLiteral("CBMINUTES"), QStringLiteral("6"));
        tp::test::click(d, QStringLiteral("RBMILITARY"));
        tp::test::click(d, QStringLiteral("RB_NOTHING"));
        tp::test::typeText(d, QStringLiteral("MSMTP_SVR"), QStringLiteral("relay.example.net"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    EXPECT_TRUE(runDialog(runner));
    EXPECT_EQ(registryValue("TIME_FORMAT"), "24HOUR");
    EXPECT_EQ(programOptions().TimeFormat, "24HOUR");
    EXPECT_EQ(registryValue("STARTUP"), "4");
    EXPECT_EQ(loginSession().MessageCheckMinutes, 3);
    EXPECT_EQ(loginSession().SmtpServer, "old.server");
    EXPECT_EQ(stored().option1, "5");
    EXPECT_EQ(stored().server, "mail.example.com");
}

// Another program gives the user's id to Bob (Ann becomes 1101). When Ann alone still carries her
// name and password, the dialog is hers at her new id; when she was renamed too, it shows nobody's
// settings, says so at the opening and at OK, and writes no row.
TEST_F(PreferencesTest, TheUsersIdGivenToSomeoneElseNeverShowsOrChangesTheirSettings) {
    struct Case {
        const char* what;
        const char* annsName; // as stored when the dialog opens
        bool foundAgain;
    };
    for (const Case& c : {Case{"she alone has her name and password", "Ann", true},
                          Case{"renamed as well", "Ann Able", false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(tp::test::logInFromRow("1001", "SECRET"));
        tp::test::changeElsewhere<data::EMPSERVER>(rows[0], [&](data::EMPSERVER& e) {
            e.NAME_ID(std::string("1101"));
            e.NAME(std::string(c.annsName));
        });
        tp::test::changeElsewhere<data::EMPSERVER>(
            rows[1], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1001")); });
        boxes.clear();
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            EXPECT_EQ(settings(d).alerts()->MNTFY_EMAIL(),
                      c.foundAgain ? QStringLiteral("ann@example.com") : QString());
            selectTab(d, USERSETTINGS::Password);
            typePasswords(d, QStringLiteral("secret"), QStringLiteral("mine"), QStringLiteral("mine"));
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
            if (!c.foundAgain) tp::test::click(d, QStringLiteral("BUTTON_CANCEL")); // still open
        });
        runDialog(runner);
        EXPECT_EQ(stored("1001").password, "TAKEN") << "Bob's password changed";
        EXPECT_EQ(stored("1101").password, c.foundAgain ? "MINE" : "SECRET");
        if (c.foundAgain) {
            EXPECT_EQ(tp::test::SessionAccess::nameId(), "1101");
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, USERSETTINGS::passwordChangedText());
        } else {
            ASSERT_EQ(boxes.count(), 2u);
            for (const auto& box : boxes.boxes())
                EXPECT_EQ(box.text, ownRowLostText());
        }
        tp::test::changeElsewhere<data::EMPSERVER>(rows[0], [](data::EMPSERVER& e) {
            e.NAME_ID(std::string("1001"));
            e.NAME(std::string("Ann"));
            e.PASSWORD(std::string("SECRET"));
        });
        tp::test::changeElsewhere<data::EMPSERVER>(
            rows[1], [](data::EMPSERVER& e) { e.NAME_ID(std::string("1002")); });
    }
}

TEST_F(PreferencesTest, AStoredStartViewOfNoButtonIsKept) {
    setRegistryValue("STARTUP", "9");
    DialogRunner runner;
    runner.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_OK")); });
    EXPECT_TRUE(runDialog(runner));
    EXPECT_EQ(registryValue("STARTUP"), "9");
}

} // namespace

namespace {

// Each page of the dialog as a picture in the build folder, for looking at the layout.
TEST_F(PreferencesTest, EveryPageRendersToAPicture) {
    const QString folderPath = QStringLiteral(TP_BINARY_DIR "/dialog-images");
    std::filesystem::create_directories(folderPath.toStdString());
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        for (int tab = USERSETTINGS::General; tab <= USERSETTINGS::Smtp; ++tab) {
            selectTab(d, tab);
            const QImage image = d.grab().toImage();
            EXPECT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(folderPath + QStringLiteral("/usersettings-%1.png").arg(tab))) << tab;
        }
    });
    runDialog(runner);
}

} // namespace
