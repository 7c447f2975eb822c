#pragma once
// Tests that need a real window manager (stacking order, the active window): they run on Qt's
// xcb platform on the X display that scripts/test.sh starts with a window manager on it, named
// by TP_WM_DISPLAY, and skip where there is none. The desktop's view is read from the root
// window's properties, as a pager would read it.
#include "tests/support/guiapp.h"

#include <QString>

#include <vector>

class QWidget;

namespace tp::test {

// The display that scripts/test.sh started for these tests; empty when there is none.
QString windowManagerDisplay();

// The desktop's client windows from the bottom of the stacking order to the top.
std::vector<unsigned long> stackingOrder();
// The window the desktop has made active; 0 when none.
unsigned long activeWindow();

// Where a window stands in the stacking order (higher is above); -1 when the desktop does not
// list it (not mapped yet, or not managed).
int stackingIndex(const QWidget* window);
// True when `upper` is listed above `lower`.
bool stackedAbove(const QWidget* upper, const QWidget* lower);
// Waits until the desktop lists the window (it has mapped and managed it) and the events that
// follow have been handled.
bool waitUntilManaged(const QWidget* window);

class WindowManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override {
        if (windowManagerDisplay().isEmpty())
            GTEST_SKIP() << "no X display with a window manager (TP_WM_DISPLAY)";
    }
};

} // namespace tp::test
