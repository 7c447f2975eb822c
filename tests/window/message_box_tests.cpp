/*
 * Checks the message-box helpers two ways. First, a ScriptedMessageBoxes object records each box
 * the helpers ask for and answers the questions from a script, so the test can compare kind, title
 * and text call by call. Second, the real service is put in place and a polling timer presses
 * Return on whatever QMessageBox appears, so the answer comes from the box's default button. A
 * five-second timer rejects any box still open, and the service that was in use beforehand is
 * restored at the end.
 */
#include "frame/helpers.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

using tp::test::ScriptedMessageBoxes;
using tp::window::MessageKind;

class MessageBoxHelpers : public tp::test::GuiTest {};

TEST_F(MessageBoxHelpers, EachHelperReachesTheDoubleWithItsKindAndTitle) {
    ScriptedMessageBoxes boxes;
    // The test expects the two answers to be used by the two YESORNO calls in order, first No and
    // then Yes; NOTICE and ERROR are recorded but take no answer.
    boxes.script({false, true});
    tp::NOTICE(nullptr, "Password invalid.");
    tp::ERROR(nullptr, "Unable to update Employee, please try again...");
    const bool first = tp::YESORNO(nullptr, "Purge History", "Ok to remove?");
    const bool second = tp::YESORNO(nullptr, "Exit", "Are you sure?");

    EXPECT_FALSE(first) << "a scripted No must come back as false";
    EXPECT_TRUE(second);
    // All four calls are recorded, the notices included, so index i of boxes() lines up with row i
    // of `expected`; the ASSERT stops the loop from indexing past a shorter record.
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

// The real boxes: Enter answers with the default button, Yes for an ordinary question and No
// for one that must not be answered Yes by a hurried Enter.
TEST_F(MessageBoxHelpers, EnterAnswersTheQuestionsDefaultButton) {
    const struct {
        bool defaultNo;
        bool answer;
    } cases[] = {{false, true}, {true, false}};
    // Keeps the service in use so the last line can put it back; passing nullptr selects the real
    // boxes for both cases.
    tp::window::MessageBoxService* guard = &tp::window::messageBoxes();
    tp::window::setMessageBoxes(nullptr); // the real service
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultNo);
        bool pressed = false;
        QTimer poll;
        // Every 10 ms the first visible QMessageBox among the top-level widgets gets one Return
        // press; `pressed` keeps a box that is still visible on the next tick from being pressed
        // again, and the EXPECT below fails if no box ever appeared.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || pressed) continue;
                pressed = true;
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(box, &enter);
            }
        });
        poll.start(10);
        // Rejecting makes a box that Enter did not close return, so a wrong default fails the
        // EXPECTs instead of leaving the test blocked.
        QTimer::singleShot(5000, [] { // never wait for a person
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w)) box->reject();
        });
        // defaultNo true calls the helper whose default button is No, so Enter must give false;
        // the ordinary YESORNO must give true.
        const bool answer = c.defaultNo
                                ? tp::yesOrNoDefaultNo(nullptr, "Delete Employee", "Delete it anyway?")
                                : tp::YESORNO(nullptr, "Delete Employee", "Ok to delete?");
        EXPECT_TRUE(pressed);
        EXPECT_EQ(answer, c.answer);
    }
    // Restored after both cases so later tests see the same service they had before this one.
    tp::window::setMessageBoxes(guard);
}
