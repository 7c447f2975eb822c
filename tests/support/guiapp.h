#pragma once
// The application object of GUI tests: a tp::window::Application on Qt's offscreen platform,
// created before the first test that asks for it and kept for the whole test program. It also
// installs the service guards of servicedoubles.h, so that no test waits for a person.
#include <gtest/gtest.h>

#include <functional>

class QApplication;

namespace tp::test {

QApplication& guiApp();

// Runs the event loop until the condition holds, checking every few milliseconds; false when
// it still does not hold after timeoutMs.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Base of GUI test fixtures: makes sure the application exists.
class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { guiApp(); }
};

} // namespace tp::test
