#include "tests/support/guiapp.h"

#include "platform/window/errors.h"
#include "tests/support/servicedoubles.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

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

} // namespace tp::test
