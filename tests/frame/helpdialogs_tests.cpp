/*
 * Checks the About and Online Help dialogs and the help-topic lookups against recording desktop
 * and help services, opening each dialog through its registered maker as the main window's
 * commands do. Each test gets a fresh temporary folder as its data path and ini file location, so
 * the help address written to the ini file and the folders shown in About come from that test
 * alone. The last tests check that every anchor link in the help page resolves, that a copy of the
 * page ships beside the program, and that both dialogs render to pictures.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <filesystem>

#include "frame/helpdialogs.h"
#include "frame/helpers.h"
#include "frame/inifile.h"
#include "frame/options.h"
#include "frame/startup.h"
#include "frame/windowmakers.h"
#include "frame/windows.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/servicedoubles.h"

using namespace tp;
using tp::test::DialogRunner;

namespace {

class HelpDialogsTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/tp-help-XXXXXX";
        folder = ::mkdtemp(tmpl);
        // Options are reset to defaults first so nothing from an earlier test survives; DataPath
        // keeps its trailing slash, which About shows.
        programOptions() = ProgramOptions{};
        programOptions().DataPath = folder + "/";
        programOptions().IniFilePath = folder + "/tallyport.ini";
        registerFrameWindows();
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(folder, ec);
    }
    // Writes the address through INIFILE into this test's own ini file, under the help address
    // key.
    void setHelpUrl(const std::string& value) {
        ASSERT_TRUE(
            INIFILE(programOptions().IniFilePath).SETSTRING(IniSection, std::string(HelpUrlKey), value));
    }
    // Opens a window through its registered maker, as the main window's command does.
    bool openByCommand(const char* windowClass, DialogRunner& runner) {
        // A bare widget serves as owner; it lives until the runner returns.
        QWidget mainWindow;
        const WindowMaker* maker = findWindowMaker(windowClass);
        EXPECT_NE(maker, nullptr) << windowClass;
        if (!maker) return false;
        const bool ran = runner.run([&] {
            WindowRequest request;
            request.owner = &mainWindow;
            (*maker)(request);
        });
        EXPECT_TRUE(ran) << runner.error().toStdString();
        // True only when the maker ran and the queued steps closed the dialog.
        return ran && runner.closedBySteps();
    }

    std::string folder;
    // desktop collects each address opened and help each help request; both are rebuilt for every
    // test.
    tp::test::RecordingDesktop desktop;
    tp::test::RecordingHelp help;
};

TEST_F(HelpDialogsTest, AboutShowsVersionProgramFolderAndDataFolder) {
    DialogRunner runner;
    QString version, exePath, workDir, title;
    runner.then([&](QDialog& d) {
        title = d.windowTitle();
        version = tp::test::textOf(d, "ODCTXTVERSION");
        exePath = tp::test::textOf(d, "ODCTXTEXEPATH");
        workDir = tp::test::textOf(d, "ODCTXTWORKDIR");
        tp::test::click(d, "PUSHBUTTON1");
    });
    EXPECT_TRUE(openByCommand("HELPABOUT", runner));
    EXPECT_EQ(title, QStringLiteral("About Tallyport"));
    EXPECT_EQ(version, QStringLiteral("Version: 9.1"));
    // The expected text is built from EXEPATH itself, and the next line makes sure that value is
    // not empty, which would make the match trivial.
    EXPECT_EQ(exePath, QStringLiteral("Exe Path: ") + QString::fromStdString(EXEPATH()));
    EXPECT_FALSE(EXEPATH().empty());
    // With DataPath '<folder>/' the label reads 'Working Dir: <folder>/ ', a line break, then
    // 'Path: <folder>/tallyport.ini'; the space before the break is part of the expected text.
    EXPECT_EQ(workDir,
              QString::fromStdString("Working Dir: " + folder + "/ \nPath: " + folder + "/tallyport.ini"));
    // Closing by PUSHBUTTON1 makes no help request.
    EXPECT_TRUE(help.requests().empty());
}

TEST_F(HelpDialogsTest, F1InTheAboutBoxShowsTheHelpContents) {
    DialogRunner runner;
    runner.then([](QDialog& d) {
        tp::test::pressKey(d, Qt::Key_F1);
        d.close();
    });
    EXPECT_TRUE(openByCommand("HELPABOUT", runner));
    // F1 sends exactly one request, for the Contents topic of TALLYPORT.HLP.
    ASSERT_EQ(help.requests().size(), 1u);
    EXPECT_EQ(help.requests()[0].helpFile, QStringLiteral("TALLYPORT.HLP"));
    EXPECT_EQ(help.requests()[0].topic, QStringLiteral("Contents"));
}

TEST_F(HelpDialogsTest, OnlineHelpShowsAndOpensTheConfiguredAddress) {
    const QString fallback = QString::fromLatin1(DefaultHelpUrl);
    struct Case {
        std::string configured;
        QString shown;
    };
    // Surrounding spaces are trimmed; an empty value, another scheme, a bare path or an address
    // with no host all give the fallback, which is both shown and opened.
    const std::vector<Case> cases = {
        {"https://help.example.org/tallyport", "https://help.example.org/tallyport"},
        {"  http://intranet.example.com/help  ", "http://intranet.example.com/help"},
        {"", fallback},
        {"file:///etc/passwd", fallback},      // not a web address
        {"javascript:alert(1)", fallback},     // not a web address
        {"/usr/bin/xterm", fallback},          // a program, not an address
        {"https://", fallback},                // no host
        {"mailto:help@example.com", fallback}, // another scheme's handler
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        setHelpUrl(c.configured);
        // The desktop record grows across rows, so each row checks only the entries past this
        // count; for the first row it is 0 and two entries must follow.
        const size_t before = desktop.opened().size();
        DialogRunner runner;
        QString shown, title;
        bool openAfterGo = false;
        runner.then([&](QDialog& d) {
            title = d.windowTitle();
            shown = tp::test::textOf(d, "ODCFIXEDTEXT3");
            // Go is clicked twice: each click opens the address again and the dialog stays up, so
            // a second Go still works.
            tp::test::click(d, "BUTTON_GO");
            tp::test::click(d, "BUTTON_GO");
            openAfterGo = d.isVisible();
            tp::test::click(d, "BUTTON_CANCEL");
        });
        EXPECT_TRUE(openByCommand("HELPONLINE", runner));
        EXPECT_EQ(title, QStringLiteral("Tallyport Online Help"));
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(openAfterGo);
        ASSERT_EQ(desktop.opened().size(), before + 2);
        EXPECT_EQ(desktop.opened()[before], c.shown);
        EXPECT_EQ(desktop.opened()[before + 1], c.shown);
    }
}

TEST_F(HelpDialogsTest, AFailedOpenIsNotReportedAndTheDialogStays) {
    // Makes every open report failure.
    desktop.setAnswer(false);
    DialogRunner runner;
    bool open = false;
    runner.then([&](QDialog& d) {
        tp::test::click(d, "BUTTON_GO");
        open = d.isVisible();
        d.close();
    });
    EXPECT_TRUE(openByCommand("HELPONLINE", runner));
    // The dialog stays open after the failed open, and exactly one open was tried.
    EXPECT_TRUE(open);
    EXPECT_EQ(desktop.opened().size(), 1u);
}

TEST_F(HelpDialogsTest, HelpTopicsGoToTheHelpServiceAndExistInTheHelpPage) {
    QFile page(QStringLiteral(TP_SOURCE_DIR "/resources/help/TALLYPORT.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    // Each topic must reach the help service for TALLYPORT.HLP and also appear as an id in the
    // help page.
    for (const char* topic : {HelpIndexTopic, HelpContentsTopic}) {
        SCOPED_TRACE(topic);
        EXPECT_TRUE(showHelpTopic(QString::fromLatin1(topic)));
        ASSERT_FALSE(help.requests().empty());
        EXPECT_EQ(help.requests().back().helpFile, QStringLiteral("TALLYPORT.HLP"));
        EXPECT_EQ(help.requests().back().topic, QString::fromLatin1(topic));
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(QString::fromLatin1(topic))));
    }
    // Every link inside the page leads to a place in it.
    const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    // links counts every match, because the increment runs after each body; more than ten makes
    // sure the pattern actually found the page's links.
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString target = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(target))) << target.toStdString();
    }
    EXPECT_GT(links, 10);
}

TEST_F(HelpDialogsTest, TheHelpPageShipsBesideTheProgram) {
    const std::string shipped = std::string(TP_BINARY_DIR) + "/app/TALLYPORT.html";
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
    QFile a(QString::fromStdString(shipped));
    QFile b(QStringLiteral(TP_SOURCE_DIR "/resources/help/TALLYPORT.html"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The shipped copy must equal the source copy byte for byte.
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(HelpDialogsTest, RenderToPictures) {
    const QString folderPath = QStringLiteral(TP_BINARY_DIR "/dialog-images");
    std::filesystem::create_directories(folderPath.toStdString());
    HELPONLINE online(nullptr);
    HELPABOUT about(nullptr);
    // Both dialogs are grabbed without being shown and written under the build tree as PNGs.
    for (auto [dialog, name] :
         {std::pair<QWidget*, const char*>{&online, "helponline"}, {&about, "helpabout"}}) {
        const QImage image = dialog->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(folderPath + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
    }
}

} // namespace
