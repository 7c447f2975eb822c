#include "tests/support/guiapp.h"

#include "platform/window/errors.h"
#include "tests/support/servicedoubles.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QWidget>

// The caches that the font and GUI libraries keep for the life of the process are no leak of
// ours. Built into every GUI test, so that a test run by hand, without the suppression file
// that scripts/test.sh names (tests/lsan.supp, the same list), does not fail on them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Core\n"
           "leak:libQt6Widgets\n"
           "leak:libglib\n"
           "leak:libdbus\n";
}

namespace tp::test {

void showCentredOn(QWidget& window, const QPoint& centre) {
    window.resize(240, 160);
    QRect at(QPoint(), window.size());
    at.moveCenter(centre);
    window.move(at.topLeft());
    window.show();
}

QApplication& guiApp() {
    if (!qApp) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tallyport-tests";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends: Qt objects of finished tests may still refer to it.
        new tp::window::Application(argc, argv);
        installServiceGuards();
    }
    return *qApp;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    guiApp();
    QEventLoop loop;
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        waited += 5;
        if (condition() || waited >= timeoutMs) loop.quit();
    });
    if (condition()) return true;
    poll.start(5);
    loop.exec();
    return condition();
}

int execBounded(int timeoutMs) {
    guiApp();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(timeoutMs);
    const int status = QApplication::exec();
    guard.stop();
    return status;
}

void expectPassesUnderEachLocale(const QString& gtestFilter) {
    for (const char* locale : {"C.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LC_ALL", "LC_COLLATE"})
            env.insert(QString::fromLatin1(name), QString::fromLatin1(locale));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
        ASSERT_TRUE(run.waitForFinished(300000));
        const QString output = QString::fromUtf8(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        // A filter that selects nothing passes too: with no test run, nothing was checked.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ]"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("[  PASSED  ] 0 tests"))) << output.toStdString();
    }
}

} // namespace tp::test
