#include "frame/helpers.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

#include <gtest/gtest.h>

using tp::test::ScriptedMessageBoxes;
using tp::window::MessageKind;

class MessageBoxHelpers : public tp::test::GuiTest {};

TEST_F(MessageBoxHelpers, EachHelperReachesTheDoubleWithItsKindAndTitle) {
    ScriptedMessageBoxes boxes;
    boxes.script({false, true});
    tp::NOTICE(nullptr, "Password invalid.");
    tp::ERROR(nullptr, "Unable to update Employee, please try again...");
    const bool first = tp::YESORNO(nullptr, "Purge History", "Ok to remove?");
    const bool second = tp::YESORNO(nullptr, "Exit", "Are you sure?");

    EXPECT_FALSE(first) << "a scripted No must come back as false";
    EXPECT_TRUE(second);
    ASSERT_EQ(boxes.count(), 4u);
    struct Expected {
        MessageKind kind;
        const char* title;
        const char* text;
    };
    const Expected expected[] = {
        {MessageKind::Notice, "Notice!", "Password invalid."},
        {MessageKind::Error, "Error!", "Unable to update Employee, please try again..."},
        {MessageKind::YesNo, "Purge History", "Ok to remove?"},
        {MessageKind::YesNo, "Exit", "Are you sure?"},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes.boxes()[i].kind, expected[i].kind);
        EXPECT_EQ(boxes.boxes()[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(boxes.boxes()[i].text, QString::fromUtf8(expected[i].text));
    }
}
