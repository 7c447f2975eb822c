// A date box under a real window manager, typed into with keys and clicks that come through the
// X server (xdotool), as a person's do: the date typed is the date the box holds.
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "tests/support/windowmanager.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>

using namespace tp::window;
using namespace tp::test;

namespace {

const DialogResource& dateDialog() {
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("_DateBoxProbe");
        d.width = 160;
        d.height = 60;
        d.caption = QStringLiteral("Date box");
        d.controls = {
            {.id = 100,
             .kind = ControlKind::DatePicker,
             .name = QStringLiteral("MDATE"),
             .rect = {10, 10, 80, 13}},
            {.id = 101,
             .kind = ControlKind::Edit,
             .name = QStringLiteral("MOTHER"),
             .rect = {10, 30, 80, 12}},
        };
        return d;
    }();
    return r;
}

class DateBoxTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        if (IsSkipped()) return;
        tp::setClockOverride([] { return tp::DateTime{tp::Date::fromYmd(2026, 12, 14), 9, 0, 0}; });
        dialog = std::make_unique<DialogWindow>(nullptr, dateDialog());
        box = dialog->control<DatePicker>(QStringLiteral("MDATE"));
        dialog->show();
        ASSERT_TRUE(waitUntilManaged(dialog.get()));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == dialog->winId() && dialog->isActiveWindow(); }));
    }
    void TearDown() override {
        dialog.reset();
        tp::dateTimeSettings() = tp::DateTimeSettings{};
        tp::setClockOverride({});
    }

    // Runs xdotool with the arguments, the program's events handled meanwhile.
    static void xdotool(const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(p.waitForStarted()) << "xdotool did not start";
        ASSERT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    static void type(const QString& text) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    // A click into the box's text at a position between two of its characters.
    void clickAt(int position) {
        const int y = box->height() / 2;
        int x = 0;
        while (x < box->width() && box->cursorPositionAt(QPoint(x, y)) != position)
            ++x;
        ASSERT_LT(x, box->width());
        const QPoint at = box->mapToGlobal(QPoint(x, y));
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    std::unique_ptr<DialogWindow> dialog;
    DatePicker* box = nullptr;
};

} // namespace

TEST_F(DateBoxTest, KeysAndClicksThroughTheXServerTypeTheDateStored) {
    const tp::Date dec16 = tp::Date::fromYmd(2026, 12, 16);
    box->setValue(tp::Date::fromYmd(2026, 3, 4));
    box->setFocus();

    // The whole text selected, then a date typed over it: with separators, and without.
    for (const QString& typed : {QStringLiteral("12/16/2026"), QStringLiteral("121626")}) {
        SCOPED_TRACE(typed.toStdString());
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        type(typed);
        EXPECT_TRUE(waitUntil([&] { return box->text() == typed; })) << box->text().toStdString();
        EXPECT_EQ(box->value(), dec16);
    }

    // A click into the month of day/month/year, and the month typed.
    tp::dateTimeSettings().order = tp::DateOrder::DMY;
    tp::dateTimeSettings().separator = '.';
    box->setValue(tp::Date::fromYmd(2026, 3, 4));
    dialog->control(QStringLiteral("MOTHER"))->setFocus();
    clickAt(4);
    EXPECT_TRUE(waitUntil([&] { return box->hasFocus() && box->selectedText() == QStringLiteral("03"); }));
    type(QStringLiteral("11"));
    EXPECT_TRUE(waitUntil([&] { return box->value() == tp::Date::fromYmd(2026, 11, 4); }))
        << box->text().toStdString();

    // What is not a date stays as typed, and shows it once the focus has gone.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    type(QStringLiteral("31.02.2026"));
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    EXPECT_TRUE(waitUntil([&] { return !box->hasFocus(); }));
    EXPECT_EQ(box->text(), QStringLiteral("31.02.2026"));
    EXPECT_TRUE(box->showsNotADate());
    EXPECT_TRUE(box->value().isEmpty());
}

// Ctrl+V as real key presses, the X clipboard holding text copied elsewhere: blanks, a line end
// or a tab around a date do not keep it out, over the whole text or the part a click selected,
// and what is not a date shows so at once.
TEST_F(DateBoxTest, CtrlVThroughTheXServerPastesWhatTheClipboardHolds) {
    struct Case {
        const char* what;
        bool clickIntoDay;
        QString copied;
        QString shown;
        tp::Date stored;
    };
    const Case cases[] = {
        {"a trailing blank", false, QStringLiteral("12/26/2026 "), QStringLiteral("12/26/2026"),
         tp::Date::fromYmd(2026, 12, 26)},
        {"a spreadsheet cell", false, QStringLiteral("12/24/2026\n"), QStringLiteral("12/24/2026"),
         tp::Date::fromYmd(2026, 12, 24)},
        {"over the day a click selected", true, QStringLiteral("12/28/2026"), QStringLiteral("12/28/2026"),
         tp::Date::fromYmd(2026, 12, 28)},
        {"not a date", false, QStringLiteral("Dec 20 2026\t"), QStringLiteral("Dec 20 2026"), tp::Date()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->setValue(tp::Date::fromYmd(2026, 3, 4));
        QApplication::clipboard()->setText(c.copied);
        if (c.clickIntoDay) {
            dialog->control(QStringLiteral("MOTHER"))->setFocus();
            clickAt(4);
            EXPECT_TRUE(
                waitUntil([&] { return box->hasFocus() && box->selectedText() == QStringLiteral("04"); }));
        } else {
            box->setFocus();
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        }
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")});
        EXPECT_TRUE(waitUntil([&] { return box->text() == c.shown; })) << box->text().toStdString();
        EXPECT_EQ(box->value(), c.stored);
        EXPECT_EQ(box->showsNotADate(), c.stored.isEmpty());
    }
}
