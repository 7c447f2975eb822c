/*
 * Checks how window makers are looked up by class name: a scoped maker overrides registered ones
 * for its lifetime, registrations made meanwhile take effect when it ends, and an empty maker
 * leaves the class with none.
 */
#include <gtest/gtest.h>

#include "frame/windowmakers.h"

using namespace tp;

namespace {

// A maker that only notes who it is.
WindowMaker named(std::string& calledBy, const char* name) {
    // Records its name and returns no window, so which maker ran shows only in calledBy, which
    // must outlive it.
    return [&calledBy, name](const WindowRequest&) -> QWidget* {
        calledBy = name;
        return nullptr;
    };
}

std::string callMaker(const char* windowClass, std::string& calledBy) {
    // Cleared first so a name left by an earlier call cannot pass.
    calledBy.clear();
    const WindowMaker* maker = findWindowMaker(windowClass);
    if (!maker) return "none";
    (*maker)(WindowRequest{});
    return calledBy;
}

TEST(WindowMakersTest, AScopedMakerWinsOverRegistrationsMadeWhileItLives) {
    std::string calledBy;
    registerWindowMaker("TESTWINDOW", named(calledBy, "first"));
    {
        ScopedWindowMaker spy("TESTWINDOW", named(calledBy, "spy"));
        EXPECT_EQ(callMaker("TESTWINDOW", calledBy), "spy");
        // The program's start registers the real makers while a test's spy is in place.
        registerWindowMaker("TESTWINDOW", named(calledBy, "registered"));
        EXPECT_EQ(callMaker("TESTWINDOW", calledBy), "spy");
        {
            // An empty scoped maker hides the spy: lookup finds nothing.
            ScopedWindowMaker none("TESTWINDOW", {});
            EXPECT_EQ(callMaker("TESTWINDOW", calledBy), "none");
        }
        EXPECT_EQ(callMaker("TESTWINDOW", calledBy), "spy");
    }
    // With the spy gone, the registration made during its life replaces "first".
    EXPECT_EQ(callMaker("TESTWINDOW", calledBy), "registered");
    registerWindowMaker("TESTWINDOW", {});
    EXPECT_EQ(callMaker("TESTWINDOW", calledBy), "none");
}

} // namespace
