// What the controls of a dialog take from the keyboard and the clipboard: the text a field ends
// up with is the text it stores. Driven by key events, as a person types.
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "resources/dialogs/remarks.h"
#include "resources/dialogs/signinform.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace tp::window;
using tp::test::DialogRunner;
using tp::test::GuiTest;

namespace {

// Adds nothing to GuiTest; it groups the typing tests and is the base that DateTyping builds on.
class Typing : public GuiTest {};

// Types each character as a key press with its text, as a keyboard sends it (also characters
// that have no key of their own here, such as "€").
void typeKeys(QWidget* w, const QString& text) {
    // toUcs4 makes a character beyond the basic plane one key press instead of two surrogate
    // halves; with Qt::Key_unknown the control can act only on the event's text, as it must for
    // "€".
    for (char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

// A dialog built from a resource, shown, with the focus in `field`.
struct Shown {
    // The dialog has no parent; it is shown and made the active window before the field takes the
    // focus, so key events sent to the field reach a focused widget of the active window.
    Shown(const DialogResource& resource, const QString& field) : dialog(nullptr, resource) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.control(field)->setFocus();
    }
    // Hiding on scope exit lets each test case build a fresh dialog without the previous one still
    // on screen.
    ~Shown() { dialog.hide(); }
    DialogWindow dialog;
};

// MPASSWORD is upper-case with room for 12; MFROM is a plain edit; MMESSAGE keeps line breaks with
// a limit of 10; MCOMMENTS is a multi-line box without WantReturn, limit 20; DKEEPS is a date box
// that cannot be emptied and DEMPTIES one that can. The tests rely on Tab from DKEEPS reaching
// DEMPTIES.
DialogResource fieldsResource() {
    DialogResource d;
    d.name = QStringLiteral("_Fields");
    d.width = 200;
    d.height = 100;
    d.controls = {
        {.id = 100,
         .kind = ControlKind::Edit,
         .name = QStringLiteral("MPASSWORD"),
         .rect = {10, 10, 80, 12},
         .style = style::UpperCase,
         .limit = 12},
        {.id = 101, .kind = ControlKind::Edit, .name = QStringLiteral("MFROM"), .rect = {10, 26, 80, 12}},
        {.id = 102,
         .kind = ControlKind::MultiLineEdit,
         .name = QStringLiteral("MMESSAGE"),
         .rect = {10, 42, 120, 30},
         .style = style::WantReturn,
         .limit = 10},
        {.id = 103,
         .kind = ControlKind::MultiLineEdit,
         .name = QStringLiteral("MCOMMENTS"),
         .rect = {10, 76, 120, 14},
         .limit = 20},
        {.id = 104,
         .kind = ControlKind::DatePicker,
         .name = QStringLiteral("DKEEPS"),
         .rect = {140, 10, 55, 13}},
        {.id = 105,
         .kind = ControlKind::DatePicker,
         .name = QStringLiteral("DEMPTIES"),
         .rect = {140, 26, 55, 13},
         .style = style::AllowEmpty},
    };
    return d;
}

} // namespace

TEST_F(Typing, UpperCaseFieldsKeepTheCursorWhereTheUserTypes) {
    struct Case {
        const char* name;
        QString typed;     // key by key
        int cursorBack;    // then Left this many times
        QString thenTyped; // and these keys
        QString stored;
    };
    // "ß" upper-cases to "SS", so the text grows by one more than was typed. In the third case
    // "ßx" shows as "SSX", one Left puts the cursor between "SS" and "X", and "y" must land there
    // to give "SSYX".
    const Case cases[] = {
        {"a letter that turns into two", QStringLiteral("straße9"), 0, {}, QStringLiteral("STRASSE9")},
        {"typing inside the text", QStringLiteral("abd"), 1, QStringLiteral("c"), QStringLiteral("ABCD")},
        {"inside, after a letter that turned into two", QStringLiteral("ßx"), 1, QStringLiteral("y"),
         QStringLiteral("SSYX")},
    };
    const DialogResource resource = fieldsResource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog per case, so every case starts with an empty field and the cursor at 0.
        Shown shown(resource, QStringLiteral("MPASSWORD"));
        auto* edit = shown.dialog.control<QLineEdit>(QStringLiteral("MPASSWORD"));
        typeKeys(edit, c.typed);
        for (int i = 0; i < c.cursorBack; ++i)
            QTest::keyClick(edit, Qt::Key_Left);
        typeKeys(edit, c.thenTyped);
        EXPECT_EQ(edit->text(), c.stored);
    }
}

TEST_F(Typing, AOneLineFieldNeverHoldsALineBreak) {
    const DialogResource resource = fieldsResource();
    Shown shown(resource, QStringLiteral("MFROM"));
    QClipboard* clipboard = QApplication::clipboard();

    // Pasted into an edit: each line break (CR LF as one) becomes a blank.
    auto* from = shown.dialog.control<QLineEdit>(QStringLiteral("MFROM"));
    // CR LF counts as one break, so three lines give two blanks: "Ann Example Ltd", not "Ann
    // Example Ltd".
    clipboard->setText(QStringLiteral("Ann\r\nExample\nLtd"));
    QTest::keyClick(from, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(from->text(), QStringLiteral("Ann Example Ltd"));

    // A multi-line box of a one-line field: Enter does not reach the text, a paste's breaks
    // become blanks, and text set with a break shows it as a blank.
    auto* comments = shown.dialog.control<MultiLineEdit>(QStringLiteral("MCOMMENTS"));
    comments->setFocus();
    typeKeys(comments, QStringLiteral("out"));
    // MCOMMENTS has no WantReturn, so Return adds nothing; the paste's leading CR LF then becomes
    // the single blank between "out" and "at".
    QTest::keyClick(comments, Qt::Key_Return);
    clipboard->setText(QStringLiteral("\r\nat noon"));
    QTest::keyClick(comments, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(comments->text(), QStringLiteral("out at noon"));
    // setText follows the same rule as typing and pasting, so code cannot put a break into this
    // box either.
    comments->setText(QStringLiteral("back\nlater"));
    EXPECT_EQ(comments->text(), QStringLiteral("back later"));

    // A box that keeps line breaks takes Enter, and stores each break as CR LF.
    auto* message = shown.dialog.control<MultiLineEdit>(QStringLiteral("MMESSAGE"));
    message->setFocus();
    typeKeys(message, QStringLiteral("a"));
    QTest::keyClick(message, Qt::Key_Return);
    typeKeys(message, QStringLiteral("b"));
    // text() holds a break as one "\n" while storedText() gives the CR LF form; setText on the
    // next lines accepts CR LF and shows it as "\n".
    EXPECT_EQ(message->text(), QStringLiteral("a\nb"));
    EXPECT_EQ(message->storedText(), QStringLiteral("a\r\nb"));
    message->setText(QStringLiteral("c\r\nd"));
    EXPECT_EQ(message->text(), QStringLiteral("c\nd"));
}

TEST_F(Typing, TypingAtTheLimitDropsWhatIsTypedNeverWhatIsThere) {
    const DialogResource resource = fieldsResource();
    Shown shown(resource, QStringLiteral("MMESSAGE"));
    auto* message = shown.dialog.control<MultiLineEdit>(QStringLiteral("MMESSAGE"));
    // Ten characters fill MMESSAGE; with the cursor at the start, the "X" typed is dropped, and
    // the cursor stays at 0 rather than moving.
    message->setText(QStringLiteral("abcdefghij")); // the limit, 10
    message->moveCursor(QTextCursor::Start);
    typeKeys(message, QStringLiteral("X"));
    EXPECT_EQ(message->text(), QStringLiteral("abcdefghij"));
    EXPECT_EQ(message->textCursor().position(), 0);

    // A line break counts the two characters it is stored as: one character of room is not
    // enough for it, and a paste takes only what fits.
    message->setText(QStringLiteral("abcdefghi"));
    message->moveCursor(QTextCursor::Start);
    QTest::keyClick(message, Qt::Key_Return);
    EXPECT_EQ(message->text(), QStringLiteral("abcdefghi"));
    QApplication::clipboard()->setText(QStringLiteral("XYZ"));
    QTest::keyClick(message, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(message->text(), QStringLiteral("Xabcdefghi"));
    EXPECT_EQ(message->textCursor().position(), 1);

    // Typing over a selection frees its room first.
    message->selectAll();
    typeKeys(message, QStringLiteral("new"));
    EXPECT_EQ(message->text(), QStringLiteral("new"));
}

TEST_F(Typing, FieldsRefuseCharactersTheTablesCannotStore) {
    const DialogResource resource = fieldsResource();
    Shown shown(resource, QStringLiteral("MFROM"));
    auto* from = shown.dialog.control<QLineEdit>(QStringLiteral("MFROM"));
    // The "€" alone is refused; the blank before it, the comma and "é" stay, giving "5 , né".
    typeKeys(from, QStringLiteral("5 €, né"));
    EXPECT_EQ(from->text(), QStringLiteral("5 , né"));

    auto* message = shown.dialog.control<MultiLineEdit>(QStringLiteral("MMESSAGE"));
    message->setFocus();
    // Typing and pasting are filtered alike: "€1" leaves "1", and the pasted "ü€" adds only "ü".
    typeKeys(message, QStringLiteral("€1"));
    QApplication::clipboard()->setText(QStringLiteral("ü€"));
    QTest::keyClick(message, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(message->text(), QStringLiteral("1ü"));
    // storableInTable depends on the code page: "€" is refused for CP437 and accepted for CP1252,
    // while "?" passes for CP437.
    EXPECT_TRUE(storableInTable(U'?', tp::CodePage::CP437));
    EXPECT_FALSE(storableInTable(U'€', tp::CodePage::CP437));
    EXPECT_TRUE(storableInTable(U'€', tp::CodePage::CP1252));
}

// A date box in a date order, on a fixed today; both go back as they were.
class DateTyping : public Typing {
protected:
    // The clock is fixed at 14 December 2026, 09:00, so today() is that day; the calendar test
    // expects exactly this date when the text holds no date.
    void SetUp() override {
        tp::setClockOverride([] { return tp::DateTime{tp::Date::fromYmd(2026, 12, 14), 9, 0, 0}; });
    }
    // Date settings go back to their default values and the clock override is removed, so a
    // changed order cannot leak into later tests.
    void TearDown() override {
        tp::dateTimeSettings() = tp::DateTimeSettings{};
        tp::setClockOverride({});
    }
    // Changes the process-wide date order and separator; every DateTyping test that calls this
    // relies on TearDown to restore them.
    static void useOrder(tp::DateOrder order, char separator) {
        tp::dateTimeSettings().order = order;
        tp::dateTimeSettings().separator = separator;
    }
};

// Clicks into the box's text at a position between two of its characters.
void clickAt(DatePicker* box, int position) {
    const int y = box->height() / 2;
    for (int x = 0; x < box->width(); ++x)
        if (box->cursorPositionAt(QPoint(x, y)) == position) {
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            return;
        }
    ADD_FAILURE() << "no point of the box is at position " << position;
}

tp::Date ymd(int y, int m, int d) {
    return tp::Date::fromYmd(y, m, d);
}

TEST_F(DateTyping, ADateTypedOverTheWholeTextIsTheDateStored) {
    struct Case {
        tp::DateOrder order;
        char separator;
        QString typed;
        tp::Date stored;
        QString shownAfter; // once the focus has left the box
    };
    const tp::Date dec16 = ymd(2026, 12, 16);
    // shownAfter is the text once the box loses focus: the date in the current order and
    // separator, with two-digit parts and a four-digit year. For example "1-5-27" in
    // month/day/year becomes "01/05/2027", and "16/12/26" in day/month/year becomes "16.12.2026".
    const Case cases[] = {
        {tp::DateOrder::MDY, '/', QStringLiteral("12/16/2026"), dec16, QStringLiteral("12/16/2026")},
        {tp::DateOrder::MDY, '/', QStringLiteral("12/16/26"), dec16, QStringLiteral("12/16/2026")},
        {tp::DateOrder::MDY, '/', QStringLiteral("12162026"), dec16, QStringLiteral("12/16/2026")},
        {tp::DateOrder::MDY, '/', QStringLiteral("121626"), dec16, QStringLiteral("12/16/2026")},
        {tp::DateOrder::MDY, '/', QStringLiteral("1-5-27"), ymd(2027, 1, 5), QStringLiteral("01/05/2027")},
        {tp::DateOrder::DMY, '.', QStringLiteral("16.12.2026"), dec16, QStringLiteral("16.12.2026")},
        {tp::DateOrder::DMY, '.', QStringLiteral("16/12/26"), dec16, QStringLiteral("16.12.2026")},
        {tp::DateOrder::DMY, '.', QStringLiteral("16122026"), dec16, QStringLiteral("16.12.2026")},
        {tp::DateOrder::YMD, '-', QStringLiteral("2026-12-16"), dec16, QStringLiteral("2026-12-16")},
        {tp::DateOrder::YMD, '-', QStringLiteral("261216"), dec16, QStringLiteral("2026-12-16")},
    };
    const DialogResource resource = fieldsResource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        useOrder(c.order, c.separator);
        // Its whole text selected by Ctrl+A, or by Tab into the box.
        for (const bool byTab : {false, true}) {
            SCOPED_TRACE(byTab ? "Tab" : "Ctrl+A");
            Shown shown(resource, QStringLiteral("DKEEPS"));
            auto* keeps = shown.dialog.control<DatePicker>(QStringLiteral("DKEEPS"));
            auto* box = byTab ? shown.dialog.control<DatePicker>(QStringLiteral("DEMPTIES")) : keeps;
            box->setValue(ymd(2026, 3, 4));
            // Clears any selection DKEEPS holds after taking the focus, so in the Ctrl+A case only
            // the Ctrl+A itself can select the whole text.
            keeps->deselect();
            if (byTab)
                QTest::keyClick(keeps, Qt::Key_Tab);
            else
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            // Without this, the keys below would go to a different widget and the text checks
            // would say nothing about the box.
            ASSERT_EQ(QApplication::focusWidget(), box);
            typeKeys(box, c.typed);
            // While the box has the focus, the text stays exactly as typed, yet value() already
            // holds the parsed date.
            EXPECT_EQ(box->text(), c.typed);
            EXPECT_EQ(box->value(), c.stored);
            // Moving the focus away redraws the text in the standard form; the stored date must
            // not change when this happens.
            shown.dialog.control(QStringLiteral("MFROM"))->setFocus();
            EXPECT_EQ(box->text(), c.shownAfter);
            EXPECT_EQ(box->value(), c.stored);
            EXPECT_FALSE(box->showsNotADate());
        }
    }
}

TEST_F(DateTyping, AClickSelectsAPartAndTheDigitsTypedReplaceItPartByPart) {
    struct Case {
        const char* what;
        tp::DateOrder order;
        char separator;
        int clickAt; // a position inside the part clicked
        QString typed;
        tp::Date stored;
    };
    // The box shows 4 March 2026 in each order: "03/04/2026", "04.03.2026", "2026-03-04".
    const Case cases[] = {
        {"the month, then each part in turn", tp::DateOrder::MDY, '/', 1, QStringLiteral("12162027"),
         ymd(2027, 12, 16)},
        {"with separators, one-digit parts", tp::DateOrder::MDY, '/', 1, QStringLiteral("1/5/2027"),
         ymd(2027, 1, 5)},
        {"the month alone", tp::DateOrder::MDY, '/', 2, QStringLiteral("11"), ymd(2026, 11, 4)},
        {"a day that takes no second digit", tp::DateOrder::MDY, '/', 4, QStringLiteral("9"),
         ymd(2026, 3, 9)},
        {"a two-digit year", tp::DateOrder::MDY, '/', 8, QStringLiteral("27"), ymd(2027, 3, 4)},
        {"the month of day/month/year", tp::DateOrder::DMY, '.', 4, QStringLiteral("12"), ymd(2026, 12, 4)},
        {"the day, then month and year", tp::DateOrder::DMY, '.', 0, QStringLiteral("16.12.27"),
         ymd(2027, 12, 16)},
        {"the year of year-month-day, then on", tp::DateOrder::YMD, '-', 2, QStringLiteral("20271231"),
         ymd(2027, 12, 31)},
    };
    const DialogResource resource = fieldsResource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useOrder(c.order, c.separator);
        Shown shown(resource, QStringLiteral("MFROM"));
        auto* box = shown.dialog.control<DatePicker>(QStringLiteral("DKEEPS"));
        box->setValue(ymd(2026, 3, 4));
        clickAt(box, c.clickAt);
        typeKeys(box, c.typed);
        EXPECT_EQ(box->value(), c.stored) << box->text().toStdString();
        shown.dialog.control(QStringLiteral("MFROM"))->setFocus();
        // After the focus leaves, the box's text must equal dateText4 of the stored date under the
        // order and separator set for this case.
        EXPECT_EQ(box->text(), QString::fromStdString(tp::dateText4(c.stored)));
    }

    // Typed into the month, the box moves on to the day by itself: the day is selected, and the
    // separator typed after a full part does not skip the day.
    useOrder(tp::DateOrder::MDY, '/');
    Shown shown(resource, QStringLiteral("MFROM"));
    auto* box = shown.dialog.control<DatePicker>(QStringLiteral("DKEEPS"));
    box->setValue(ymd(2026, 3, 4));
    clickAt(box, 0);
    typeKeys(box, QStringLiteral("12"));
    EXPECT_EQ(box->text(), QStringLiteral("12/04/2026"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("04"));
    typeKeys(box, QStringLiteral("/"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("04"));
}

TEST_F(DateTyping, WhatIsNotADateStaysAsTypedAndShowsItIsNone) {
    useOrder(tp::DateOrder::MDY, '/');
    const DialogResource resource = fieldsResource();
    struct Case {
        QString typed;
        QString kept; // characters that no date holds are refused as they are typed
    };
    // Letters are refused as they are typed, so "Dec 16x" keeps only "16". In the last case the
    // second "/" and a fifth year digit are refused, which leaves a real date; the loop skips the
    // not-a-date checks for that case.
    const Case cases[] = {
        {QStringLiteral("13/45/2026"), QStringLiteral("13/45/2026")},
        {QStringLiteral("02/30/2026"), QStringLiteral("02/30/2026")},
        {QStringLiteral("12/16"), QStringLiteral("12/16")},
        {QStringLiteral("12/16/202"), QStringLiteral("12/16/202")},
        {QStringLiteral("1216202"), QStringLiteral("1216202")},
        {QStringLiteral("Dec 16x"), QStringLiteral("16")},
        {QStringLiteral("12//16/20261"), QStringLiteral("12/16/2026")}, // refused: "/", "1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Shown shown(resource, QStringLiteral("DKEEPS"));
        auto* box = shown.dialog.control<DatePicker>(QStringLiteral("DKEEPS"));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        typeKeys(box, c.typed);
        EXPECT_EQ(box->text(), c.kept);
        if (c.kept == QStringLiteral("12/16/2026")) continue;
        // While the focus is in the box, an invalid text holds no date and an empty value, but it
        // is not yet marked as not a date.
        EXPECT_FALSE(box->holdsDate());
        EXPECT_TRUE(box->value().isEmpty());
        EXPECT_FALSE(box->showsNotADate()) << "while the user is typing";
        // Once the focus leaves, the mark shows: the tooltip is notADateText of the text, and the
        // text colour differs from that of the MFROM field.
        shown.dialog.control(QStringLiteral("MFROM"))->setFocus();
        EXPECT_EQ(box->text(), c.kept);
        EXPECT_TRUE(box->showsNotADate());
        EXPECT_EQ(box->toolTip(), notADateText(c.kept));
        EXPECT_NE(box->palette().color(QPalette::Text),
                  shown.dialog.control(QStringLiteral("MFROM"))->palette().color(QPalette::Text));

        // Put right, it is a date again and shows as one.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        typeKeys(box, QStringLiteral("12/16/2026"));
        EXPECT_FALSE(box->showsNotADate());
        EXPECT_EQ(box->value(), ymd(2026, 12, 16));
        EXPECT_TRUE(box->toolTip().isEmpty());
    }
}

TEST_F(DateTyping, PastedTextIsReadAsTypedTextIsAndNeverLeavesTheOldDate) {
    useOrder(tp::DateOrder::MDY, '/');
    const DialogResource resource = fieldsResource();
    // Whole selects all the text with Ctrl+A, ClickedDay clicks into the day, Empty clears the
    // date, and End puts the cursor after the last character with nothing selected. DEMPTIES is
    // used because only an AllowEmpty box can be cleared for the Empty case.
    enum class Over { Whole, ClickedDay, Empty, End };
    struct Case {
        const char* what;
        Over over;
        QString pasted;
        QString shown;   // the box's text right after the paste
        tp::Date stored; // the empty date for a text kept as not a date
    };
    const tp::Date dec = ymd(2026, 12, 26);
    // The box shows "03/04/2026" before each paste.
    const Case cases[] = {
        {"a trailing blank", Over::Whole, QStringLiteral("12/26/2026 "), QStringLiteral("12/26/2026"), dec},
        {"a spreadsheet cell's line end", Over::Whole, QStringLiteral("12/24/2026\r\n"),
         QStringLiteral("12/24/2026"), ymd(2026, 12, 24)},
        {"tabs and a line end", Over::Whole, QStringLiteral("\t12/23/2026\t\n"), QStringLiteral("12/23/2026"),
         ymd(2026, 12, 23)},
        {"a whole date over the part a click selected", Over::ClickedDay, QStringLiteral("12/28/2026"),
         QStringLiteral("12/28/2026"), ymd(2026, 12, 28)},
        {"a day over the part a click selected", Over::ClickedDay, QStringLiteral("28\n"),
         QStringLiteral("03/28/2026"), ymd(2026, 3, 28)},
        {"a short date into an empty box", Over::Empty, QStringLiteral(" 1/5/27\n"), QStringLiteral("1/5/27"),
         ymd(2027, 1, 5)},
        {"a month's name", Over::Whole, QStringLiteral("Dec 20 2026"), QStringLiteral("Dec 20 2026"), {}},
        {"a letter after a date",
         Over::Whole,
         QStringLiteral("12/22/2026x"),
         QStringLiteral("12/22/2026x"),
         {}},
        {"a month's name over a clicked part",
         Over::ClickedDay,
         QStringLiteral("Dec 20 2026"),
         QStringLiteral("Dec 20 2026"),
         {}},
        {"no date at the end of one", Over::End, QStringLiteral("x"), QStringLiteral("03/04/2026x"), {}},
        {"a date beside one", Over::End, QStringLiteral("12/28/2026"), QStringLiteral("12/28/2026"),
         ymd(2026, 12, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown shown(resource, QStringLiteral("MFROM"));
        auto* box = shown.dialog.control<DatePicker>(QStringLiteral("DEMPTIES"));
        box->setValue(ymd(2026, 3, 4));
        switch (c.over) {
        case Over::Whole:
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            break;
        case Over::ClickedDay:
            clickAt(box, 4);
            ASSERT_EQ(box->selectedText(), QStringLiteral("04"));
            break;
        case Over::Empty:
            box->clearDate();
            box->setFocus();
            break;
        case Over::End:
            box->setFocus();
            box->deselect();
            // end(false) moves the cursor to the end without extending a selection, so the paste
            // goes in after "03/04/2026".
            box->end(false);
            break;
        }
        QApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(box->value(), c.stored);
        // What is not a date shows so at once, and is refused on Apply; never the old date.
        EXPECT_EQ(box->showsNotADate(), c.stored.isEmpty());
        // The tooltip names the text as shown after the paste, with the blanks and line ends
        // already removed.
        if (c.stored.isEmpty()) {
            EXPECT_EQ(box->toolTip(), notADateText(c.shown));
        }
        // After the focus leaves, the value still equals what the paste gave, so 4 March 2026
        // never comes back for a failed paste.
        shown.dialog.control(QStringLiteral("MFROM"))->setFocus();
        EXPECT_EQ(box->value(), c.stored);
        EXPECT_EQ(box->holdsDate(), !c.stored.isEmpty());
    }
}

TEST_F(DateTyping, TheContextMenusPasteAndADropAreReadAsAPasteIs) {
    useOrder(tp::DateOrder::MDY, '/');
    const DialogResource resource = fieldsResource();
    Shown shown(resource, QStringLiteral("DKEEPS"));
    auto* box = shown.dialog.control<DatePicker>(QStringLiteral("DKEEPS"));
    box->setValue(ymd(2026, 3, 4));
    box->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("12/26/2026\n"));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &menuEvent);
    // QLineEdit builds its standard context menu as a child of the box, which findChild can reach
    // here; its Paste entry is found by the "&Paste" prefix of its text.
    QMenu* menu = box->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QStringLiteral("&Paste"))) paste = action;
    ASSERT_NE(paste, nullptr);
    // The clipboard text ends in a line end, so the menu's paste must trim it as Ctrl+V does
    // before the date can be 26 December.
    paste->trigger();
    menu->close();
    EXPECT_EQ(box->value(), ymd(2026, 12, 26));

    QMimeData dropped;
    dropped.setText(QStringLiteral("\t12/20/2026\n"));
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // Straight to the box: the application passes on no drop without a drag under way.
    static_cast<QObject*>(box)->event(&drop);
    EXPECT_EQ(box->value(), ymd(2026, 12, 20));
    EXPECT_FALSE(box->showsNotADate());
}

TEST_F(DateTyping, OnlyADatePickerWhoseResourceAllowsItCanBeEmptied) {
    const DialogResource resource = fieldsResource();
    Shown shown(resource, QStringLiteral("DKEEPS"));
    auto* keeps = shown.dialog.control<DatePicker>(QStringLiteral("DKEEPS"));
    auto* empties = shown.dialog.control<DatePicker>(QStringLiteral("DEMPTIES"));
    EXPECT_FALSE(keeps->allowEmpty());
    // DKEEPS cannot be emptied, so clearDate leaves it holding today, the fixed 14 December 2026.
    keeps->clearDate();
    EXPECT_FALSE(keeps->isEmpty());
    EXPECT_EQ(keeps->value(), tp::today());
    // Emptied by hand, it holds no date, and says so.
    QTest::keyClick(keeps, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keeps, Qt::Key_Delete);
    EXPECT_FALSE(keeps->isEmpty());
    EXPECT_FALSE(keeps->holdsDate());

    empties->setFocus();
    EXPECT_TRUE(keeps->showsNotADate());
    // In DEMPTIES, removing the text leaves the box empty. An empty AllowEmpty box counts as
    // holding a date and is not marked as not a date, even after the focus has left.
    QTest::keyClick(empties, Qt::Key_Delete);
    EXPECT_TRUE(empties->isEmpty());
    empties->setValue(tp::today());
    QTest::keyClick(empties, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(empties, Qt::Key_Backspace);
    keeps->setFocus();
    EXPECT_TRUE(empties->isEmpty());
    EXPECT_TRUE(empties->holdsDate());
    EXPECT_FALSE(empties->showsNotADate());
}

TEST_F(DateTyping, TheArrowKeysStepThePartUnderTheCursor) {
    useOrder(tp::DateOrder::MDY, '/');
    const DialogResource resource = fieldsResource();
    Shown shown(resource, QStringLiteral("DKEEPS"));
    auto* box = shown.dialog.control<DatePicker>(QStringLiteral("DKEEPS"));
    struct Case {
        tp::Date from;
        int cursor;
        Qt::Key key;
        tp::Date to;
    } cases[] = {
        {ymd(2026, 1, 31), 1, Qt::Key_Up, ymd(2026, 2, 28)},    // the month; its last day
        {ymd(2026, 12, 31), 4, Qt::Key_Up, ymd(2027, 1, 1)},    // the day, into the next year
        {ymd(2024, 2, 29), 8, Qt::Key_Down, ymd(2023, 2, 28)},  // the year
        {ymd(2026, 1, 15), 0, Qt::Key_Down, ymd(2025, 12, 15)}, // the month, into the year before
    };
    for (const auto& c : cases) {
        box->setValue(c.from);
        box->setCursorPosition(c.cursor);
        QTest::keyClick(box, c.key);
        EXPECT_EQ(box->value(), c.to) << box->text().toStdString();
    }
    // The arrows stay in the box also where they move between fields.
    shown.dialog.setFieldNavigation(true);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), box);
    // A box only shown changes with no key.
    box->setReadOnly(true);
    const QString shownText = box->text();
    QTest::keyClick(box, Qt::Key_Up);
    box->selectAll();
    typeKeys(box, QStringLiteral("1"));
    EXPECT_EQ(box->text(), shownText);
}

TEST_F(DateTyping, TheDropDownCalendarPutsTheDayChosenInTheBox) {
    useOrder(tp::DateOrder::MDY, '/');
    const DialogResource resource = fieldsResource();
    Shown shown(resource, QStringLiteral("DKEEPS"));
    auto* box = shown.dialog.control<DatePicker>(QStringLiteral("DKEEPS"));
    // Opened on a text that is no date, it shows today; Escape leaves the text as it was.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // "13/13" is not a date, so F4 opens the calendar on today, the fixed 14 December 2026; Escape
    // goes to the focus widget inside the popup and must leave "13/13" untouched.
    typeKeys(box, QStringLiteral("13/13"));
    QTest::keyClick(box, Qt::Key_F4);
    ASSERT_NE(box->calendarPopup(), nullptr);
    auto* calendar = box->calendarPopup()->findChild<QCalendarWidget*>();
    ASSERT_TRUE(calendar && calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 14));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("13/13"));

    // Alt+Down opens it on the box's date; a day chosen with Enter goes into the box.
    box->setValue(ymd(2026, 3, 4));
    // Alt+Down opens the same popup on the box's date; the day selected and confirmed with Return
    // goes into the box in the current order, giving "03/20/2026".
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 4));
    calendar->setSelectedDate(QDate(2026, 3, 20));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(box->value(), ymd(2026, 3, 20));
    EXPECT_EQ(box->text(), QStringLiteral("03/20/2026"));
}

// An Alt chord is a key for the dialog, never text: one that no button marks leaves the field as
// it was ("Acme Widgets Ltd" and Alt+A once stored "Acme Widgets Ltda"), and a button's letter
// still presses the button.
class ChordProbe : public DialogWindow {
    Q_OBJECT
public:
    // The test expects a press of the button named BUTTON_CLEAR to reach this slot, where
    // `cleared` counts the presses.
    explicit ChordProbe(const DialogResource& resource) : DialogWindow(nullptr, resource) {}
    int cleared = 0;
public slots:
    void BUTTON_CLEAR() { ++cleared; }
};

TEST_F(Typing, AnAltChordNeverTypesIntoAField) {
    DialogResource resource = fieldsResource();
    resource.name = QStringLiteral("_Chords");
    // An editable combo box is added as a fifth kind of text field, and a button with "C&lear"
    // makes Alt+L a mnemonic, while A stays unmarked.
    resource.controls.push_back({.id = 106,
                                 .kind = ControlKind::ComboBox,
                                 .name = QStringLiteral("CCOMPANY"),
                                 .rect = {140, 42, 55, 40},
                                 .style = style::Editable});
    resource.controls.push_back({.id = 107,
                                 .kind = ControlKind::PushButton,
                                 .name = QStringLiteral("BUTTON_CLEAR"),
                                 .text = QStringLiteral("C&lear"),
                                 .rect = {140, 80, 50, 14}});
    ChordProbe dialog(resource);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Reads the text of whichever field kind has the focus; anything other than a line edit or
    // MultiLineEdit is taken to be the combo box.
    auto textOf = [](QWidget* w) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
        if (auto* box = qobject_cast<MultiLineEdit*>(w)) return box->text();
        return qobject_cast<QComboBox*>(w)->currentText();
    };
    // Alt, Alt+Shift and Meta with A must all be ignored by every field; none of them matches a
    // button's letter.
    const Qt::KeyboardModifiers chords[] = {Qt::AltModifier, Qt::AltModifier | Qt::ShiftModifier,
                                            Qt::MetaModifier};
    for (const char* name : {"MFROM", "MPASSWORD", "MMESSAGE", "MCOMMENTS", "CCOMPANY"}) {
        SCOPED_TRACE(name);
        QWidget* field = dialog.control(QString::fromLatin1(name));
        field->setFocus();
        // Keys go to the focus widget rather than to `field`, since a combo box that has the focus
        // passes it on to its own line edit.
        typeKeys(QApplication::focusWidget(), QStringLiteral("ACME"));
        ASSERT_EQ(textOf(field), QStringLiteral("ACME"));
        for (const Qt::KeyboardModifiers chord : chords)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, chord);
        EXPECT_EQ(textOf(field), QStringLiteral("ACME"));
        // The count before the Alt+L press, so exactly one press is required whichever field is
        // focused.
        const int cleared = dialog.cleared;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
        // A mnemonic presses its button as a click would: after the button has shown itself down.
        EXPECT_TRUE(tp::test::waitUntil([&] { return dialog.cleared == cleared + 1; }))
            << "the button's letter did not press it";
        EXPECT_EQ(textOf(field), QStringLiteral("ACME"));
    }
    dialog.hide();
}

// The comment boxes of the program's own dialogs: Enter moves on in the sign in/out dialog's
// field-navigation mode and presses Ok in the remark editor; neither box takes a line break.
class RemarkProbe : public DialogWindow {
    Q_OBJECT
public:
    RemarkProbe() : DialogWindow(nullptr, tp::resources::EditRemarksDialog()) {}
    int okCount = 0;
public slots:
    void BUTTON_OK() { ++okCount; }
};

TEST_F(Typing, EnterInACommentBoxMovesOnOrPressesOkAndStoresNoLineBreak) {
    // Field navigation is on, so in the sign-in form Return moves the focus out of the comments
    // box; the callback passed to then() runs while the dialog is up, and the dialog must stay
    // visible.
    DialogWindow signIn(nullptr, tp::resources::SignInFormDialog());
    signIn.setFieldNavigation(true);
    DialogRunner signInRunner;
    signInRunner.then([&](QDialog& d) {
        auto* comments = signIn.control<MultiLineEdit>(QStringLiteral("MCOMMENTS"));
        comments->setFocus();
        typeKeys(comments, QStringLiteral("dentist"));
        QTest::keyClick(comments, Qt::Key_Return);
        EXPECT_EQ(comments->text(), QStringLiteral("dentist"));
        EXPECT_NE(QApplication::focusWidget(), comments);
        EXPECT_TRUE(d.isVisible());
    });
    // The ASSERT stops the test if the runner reports a failure, printing the runner's error text.
    ASSERT_TRUE(signInRunner.run([&] { signIn.SHOW(); })) << signInRunner.error().toStdString();

    RemarkProbe remark;
    DialogRunner remarkRunner;
    remarkRunner.then([&](QDialog&) {
        auto* text = remark.control<MultiLineEdit>(QStringLiteral("MREMARKS"));
        text->setFocus();
        typeKeys(text, QStringLiteral("At lunch"));
        QTest::keyClick(text, Qt::Key_Return);
        EXPECT_EQ(text->text(), QStringLiteral("At lunch"));
        // In the remark editor, Return presses Ok once, and the text keeps no line break.
        EXPECT_EQ(remark.okCount, 1);
    });
    ASSERT_TRUE(remarkRunner.run([&] { remark.SHOW(); })) << remarkRunner.error().toStdString();
}

TEST_F(Typing, ArrowsMoveBetweenFieldsInFieldNavigationMode) {
    const DialogResource resource = fieldsResource();
    Shown shown(resource, QStringLiteral("MPASSWORD"));
    QWidget* first = shown.dialog.control(QStringLiteral("MPASSWORD"));
    QWidget* second = shown.dialog.control(QStringLiteral("MFROM"));
    // Off: the arrows stay in the field.
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), first);
    shown.dialog.setFieldNavigation(true);
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

#include "typing_tests.moc"
