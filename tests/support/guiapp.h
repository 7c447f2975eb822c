#pragma once
// The application object of GUI tests: a tp::window::Application on Qt's offscreen platform,
// created before the first test that asks for it and kept for the whole test program. It also
// installs the service guards of servicedoubles.h, so that no test waits for a person.
#include <gtest/gtest.h>

#include <functional>

class QApplication;
class QPoint;
class QWidget;
class QString;

namespace tp::test {

QApplication& guiApp();

// Runs the event loop until the condition holds, checking every few milliseconds; false when
// it still does not hold after timeoutMs.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the application's event loop until something quits it, and returns its exit status;
// should nothing quit it within timeoutMs, the loop ends with status 99, so that a test fails
// instead of hanging.
int execBounded(int timeoutMs = 60000);

// Runs the tests that `gtestFilter` names again, in a process of this test program of its own
// under each of the locales C.UTF-8 and en_US.UTF-8 (LANG, LC_ALL and LC_COLLATE), and
// expects each run to pass: for an order that must not follow the process locale.
void expectPassesUnderEachLocale(const QString& gtestFilter);

// Shows a top-level window, 240 by 160 pixels, centred on `centre` (partly off the screen near
// its edge, as a user may leave a window): the owner a test opens another window over.
void showCentredOn(QWidget& window, const QPoint& centre);

// Base of GUI test fixtures: makes sure the application exists.
class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { guiApp(); }
};

} // namespace tp::test
