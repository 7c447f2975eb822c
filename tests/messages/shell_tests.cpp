// The message windows opened from the main window's commands.
#include <gtest/gtest.h>

#include <QPointer>

#include "data/tables.h"
#include "messages/accesslist.h"
#include "messages/mexplorer.h"
#include "messages/windows.h"
#include "resources/menus/ids.h"
#include "shell/commands.h"
#include "tests/admin/wholelists.h"
#include "tests/app/shellfixture.h"
#include "tests/support/dialogrunner.h"

using namespace tp;
using namespace tp::test;
using tp::messages::MEXPLORER;

namespace {

// Adds a second employee, 1002, to the shell fixture so a test can ask for messages that belong to
// someone other than the user, then registers the message windows after the base set-up has run.
class MessagesShellTest : public ShellTest {
protected:
    // The explorer's tables and lists are read in steps; these tests want them whole at once.
    tp::test::WholeListsAtOnce wholeLists;

    void SetUp() override {
        ShellTest::SetUp();
        folder.addRows("EMPSERVER", {{{"NAME", "Bob Other"}, {"NAME_ID", "1002"}, {"PASSWORD", "BOB"}}});
        messages::registerWindows();
    }
    // Only visible explorers count, so the count taken after CloseWindow drops even while the
    // window still exists as a child of the main window.
    std::vector<MEXPLORER*> explorers() const {
        std::vector<MEXPLORER*> out;
        for (MEXPLORER* e : main->findChildren<MEXPLORER*>())
            if (e->isVisible()) out.push_back(e);
        return out;
    }
};

} // namespace

// Asking for 1002's messages opens no explorer and shows exactly one box; the two later requests
// each open an explorer and add no box.
TEST_F(MessagesShellTest, TheMainWindowOpensExplorersOnlyWhereTheUserMayRead) {
    logIn("3");
    build();
    main->STATUSBOARD_VIEWMESSAGES("1002");
    EXPECT_TRUE(explorers().empty());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("You don't have access to read this employee's phone messages."));

    main->STATUSBOARD_VIEWMESSAGES("1001");
    main->MESSAGES();
    ASSERT_EQ(explorers().size(), 2u);
    EXPECT_EQ(boxes.count(), 1u);
    // The user's own explorer finds their id in its first reading step.
    for (MEXPLORER* e : explorers()) {
        // Reading CURRENTEMPID before filling ends would race the explorer's reading steps; both
        // explorers settle on 1001.
        EXPECT_TRUE(tp::test::waitUntil([e] { return !e->filling(); }));
        EXPECT_EQ(e->CURRENTEMPID(), "1001");
    }

    // The toolbar's commands pass the main window and reach the explorer.
    MEXPLORER* e = explorers().front();
    // With no message selected, the edit command only shows a box.
    e->command(cmd::ExplorerEdit);
    EXPECT_EQ(boxes.last().text, QStringLiteral("You haven't selected a message to read!"));
    e->command(cmd::CloseWindow);
    EXPECT_EQ(explorers().size(), 1u);
    // Destroying the main window must close every table the explorers opened, leaving the open
    // count at zero.
    main.reset();
    EXPECT_EQ(tp::table::Table::openCount(), 0);
}

// Each setup command opens one dialog; the runner records its title and closes it with
// BUTTON_CLOSE, and run reports false with an error text if no dialog came.
TEST_F(MessagesShellTest, TheSetupMenuOpensBothAccessLists) {
    build();
    for (unsigned id : {cmd::MessageGrantAccess, cmd::MessageGrantedToYou, cmd::CalendarGrantAccess,
                        cmd::CalendarGrantedToYou}) {
        SCOPED_TRACE(id);
        QString caption;
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            caption = d.windowTitle();
            click(d, "BUTTON_CLOSE");
        });
        EXPECT_TRUE(runner.run([&] { main->MENUCOMMAND(id); })) << runner.error().toStdString();
        // Any id not matched earlier, here CalendarGrantedToYou, expects "Your Access List".
        const char* expected = id == cmd::MessageGrantAccess    ? "Message Access List"
                               : id == cmd::MessageGrantedToYou ? "Your Message Access List"
                               : id == cmd::CalendarGrantAccess ? "Calendar Access List"
                                                                : "Your Access List";
        EXPECT_EQ(caption, QString::fromLatin1(expected));
    }
    EXPECT_EQ(tp::table::Table::openCount(), 0);
}
