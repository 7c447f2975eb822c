// Counting a user's unread phone messages for the new-message check.
#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

#include "frame/messagecount.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

using namespace tp;
using tp::test::DataFolder;
using tp::test::Row;

namespace {

Row message(const std::string& to, bool read) {
    return {{"ID_TO", to},
            {"ID_FROM", "1009"},
            {"FROM", "Caller"},
            {"MSG_READ", read},
            {"CALL_DATE", Date::fromYmd(2026, 3, 1)}};
}

// Counts are not cut to 16 bits.
static_assert(sizeof(decltype(COUNTMESSAGES(std::string()))) > 2);

class MessageCountTest : public tp::test::GuiTest {
protected:
    void SetUp() override { folder.use(); }
    DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
};

} // namespace

TEST_F(MessageCountTest, CountsTheUnreadMessagesOfOneRecipient) {
    folder.addRows("MESSAGESERVER", {message("1002", false), message("1001", false), message("1001", true),
                                     message("1003", false), message("1001", false), message("1002", true)});
    folder.addRow("MESSAGESERVER", message("1001", false), /*deleted=*/true);
    struct Case {
        const char* who;
        size_t unread;
    };
    for (Case c : {Case{"1001", 2}, Case{"1002", 1}, Case{"1003", 1}, Case{"1004", 0}, Case{"100", 0}}) {
        SCOPED_TRACE(c.who);
        EXPECT_EQ(COUNTMESSAGES(c.who), c.unread);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MessageCountTest, ATableThatCannotBeOpenedCountsNoneAndSaysNothing) {
    folder.addRow("MESSAGESERVER", message("1001", false));
    std::filesystem::remove(folder.tableFile("MESSAGESERVER"));
    EXPECT_EQ(COUNTMESSAGES("1001"), 0u);
    EXPECT_EQ(boxes.count(), 0u);
}
