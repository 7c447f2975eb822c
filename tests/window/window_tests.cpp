// The window library's frames and dialogs offscreen: resources, operations, layout, menus, timers.
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/errors.h"
#include "platform/window/frame.h"
#include "platform/window/menu.h"
#include "platform/window/services.h"
#include "resources/dialogs/calendarform.h"
#include "resources/dialogs/login.h"
#include "resources/dialogs/usersettings.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/servicedoubles.h"
#include "tests/support/viewreaders.h"
#include "tests/window/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

using namespace tp::window;
using tp::test::DialogRunner;
using tp::test::ScriptedMessageBoxes;

namespace {

// A small dialog whose logic half counts its operations and can fail on purpose.
const DialogResource& probeResource() {
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("_Probe");
        d.width = 160;
        d.height = 80;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Probe");
        d.controls = {
            {.id = 100,
             .kind = ControlKind::Edit,
             .name = QStringLiteral("MFIRST"),
             .rect = {10, 10, 60, 12}},
            {.id = 101,
             .kind = ControlKind::Edit,
             .name = QStringLiteral("MSECOND"),
             .rect = {10, 26, 60, 12}},
            {.id = 102,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_OK"),
             .text = QStringLiteral("&Ok"),
             .rect = {100, 10, 50, 14},
             .style = style::Default},
            {.id = 103,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_FAIL"),
             .text = QStringLiteral("Fail"),
             .rect = {100, 28, 50, 14}},
            {.id = 104,
             .kind = ControlKind::PushButton,
             .name = QStringLiteral("BUTTON_NOTHING"),
             .text = QStringLiteral("Nothing"),
             .rect = {100, 46, 50, 14}},
        };
        return d;
    }();
    return r;
}

} // namespace

class ProbeDialog : public DataDialog {
    Q_OBJECT
public:
    explicit ProbeDialog(QWidget* owner = nullptr) : DataDialog(owner, probeResource()) {}
    int okCount = 0;
    int failCount = 0;
    int otherClicks = 0;

public slots:
    void BUTTON_OK() { ++okCount; }
    void BUTTON_FAIL() {
        ++failCount;
        throw std::runtime_error("Disk full on drive F:");
    }

protected:
    void buttonClick(QAbstractButton*) override { ++otherClicks; }
};

// A frame window with operations that menus reach by label, and a command handler by id.
class ProbeShell : public ShellWindow, public MenuCommandHandler {
    Q_OBJECT
public:
    int refreshCount = 0;
    int closeCount = 0;
    int ticks = 0;
    bool throwOnTick = false;
    std::vector<unsigned> handled; // ids the handler took
    std::vector<unsigned> seen;    // every id the handler was offered
    unsigned handles = 0;          // the one id the handler keeps for itself

    bool menuCommand(const MenuCommand& command) override {
        seen.push_back(command.id);
        if (command.id == handles) {
            handled.push_back(command.id);
            return true;
        }
        return false;
    }

public slots:
    void REFRESH() { ++refreshCount; }
    void X_CLOSE_WINDOW() { ++closeCount; }
    void FAILING() { throw std::runtime_error("Cannot open MESSAGES.DBF"); }

protected:
    void windowTimer(int id) override {
        if (id == 1) ++ticks;
        if (throwOnTick) {
            throwOnTick = false;
            throw std::runtime_error("Timer failed");
        }
    }
};

// ---- Dialog resources -------------------------------------------------------------------------

TEST_F(WindowLibrary, LoginResourceBuildsEachControlAtItsConvertedRectangle) {
    // Found by name without regard to case, as the layout classes ask for it.
    ASSERT_EQ(findDialog(QStringLiteral("_loginscreen")), &tp::resources::LoginScreenDialog());
    DialogWindow dialog(nullptr, QStringLiteral("_LoginScreen"));

    // "MS Shell Dlg" stands for a metric-compatible face; the dialog units follow its metrics,
    // computed here independently of the library: the 52 letters' extent halved and rounded.
    EXPECT_EQ(QFontInfo(dialog.font()).family(), QStringLiteral("Liberation Sans"));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    const QFontMetrics fm(font);
    const int baseX =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
        2;
    const int baseY = fm.height();
    auto px = [&](int x, int y, int w, int h) {
        auto cx = [&](int v) { return static_cast<int>(std::lround(v * baseX / 4.0)); };
        auto cy = [&](int v) { return static_cast<int>(std::lround(v * baseY / 8.0)); };
        return QRect(cx(x), cy(y), cx(w), cy(h));
    };

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Login into Tallyport"));
    EXPECT_EQ(dialog.size(), px(0, 0, 213, 99).size());

    struct Case {
        const char* name;
        int x, y, w, h;
        const char* metaClass;
    };
    const Case cases[] = {
        {"FIXEDBITMAP1", 0, 0, 213, 27, "QLabel"},
        {"FIXEDTEXT1", 19, 51, 74, 12, "QLabel"},
        {"MPASSWORD", 99, 50, 67, 12, "tp::window::Edit"},
        {"BUTTON_OK", 67, 70, 46, 14, "tp::window::PushButton"},
        {"BUTTON_CANCEL", 125, 70, 46, 14, "tp::window::PushButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = dialog.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), c.metaClass);
        EXPECT_EQ(w->geometry(), px(c.x, c.y, c.w, c.h));
    }

    auto* password = dialog.control<QLineEdit>(QStringLiteral("mpassword"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.control<QPushButton>(QStringLiteral("BUTTON_OK"))->isDefault());
    EXPECT_FALSE(dialog.control<QPushButton>(QStringLiteral("BUTTON_CANCEL"))->isDefault());
    // The mnemonic marker of a static text is not shown as text.
    EXPECT_EQ(tp::test::textOf(dialog, QStringLiteral("FIXEDTEXT1")), QStringLiteral("Enter your password:"));
}

// ---- Operations by name ----------------------------------------------------------------------

TEST_F(WindowLibrary, PressingAButtonRunsTheOperationOfItsNameOnce) {
    ProbeDialog dialog;
    DialogRunner runner;
    runner
        .then([&](QDialog& d) {
            tp::test::click(d, QStringLiteral("BUTTON_OK"));
            EXPECT_EQ(dialog.okCount, 1);
            // A button without an operation runs nothing, and the others stay alone.
            tp::test::click(d, QStringLiteral("BUTTON_NOTHING"));
            EXPECT_EQ(dialog.okCount, 1);
            EXPECT_EQ(dialog.otherClicks, 2);
        })
        .then([&](QDialog& d) {
            // Enter in a field presses the default button once...
            d.findChild<QWidget*>(QStringLiteral("MFIRST"))->setFocus();
            tp::test::pressKey(*QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(dialog.okCount, 2);
            // ...but in field-navigation mode it moves on to the next field instead.
            dialog.setFieldNavigation(true);
            d.findChild<QWidget*>(QStringLiteral("MFIRST"))->setFocus();
            tp::test::pressKey(*QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(dialog.okCount, 2);
            EXPECT_EQ(QApplication::focusWidget(), d.findChild<QWidget*>(QStringLiteral("MSECOND")));
        });
    ASSERT_TRUE(runner.run([&] { dialog.SHOW(); })) << runner.error().toStdString();
    EXPECT_EQ(dialog.okCount, 2);
}

// A dialog whose Cancel ends it, with OK marked as default or not: the shape of "User Settings"
// (no default) and of most set-up dialogs (OK the default).
DialogResource enterResource(bool okIsDefault) {
    DialogResource d;
    d.name = QStringLiteral("_Enter");
    d.width = 160;
    d.height = 60;
    d.font = {QStringLiteral("MS Shell Dlg"), 8};
    d.controls = {
        {.id = 100,
         .kind = ControlKind::PushButton,
         .name = QStringLiteral("BUTTON_GO"),
         .text = QStringLiteral("Go"),
         .rect = {10, 40, 40, 14}},
        {.id = 101, .kind = ControlKind::Edit, .name = QStringLiteral("MFIRST"), .rect = {10, 10, 60, 12}},
        {.id = 102,
         .kind = ControlKind::PushButton,
         .name = QStringLiteral("BUTTON_OK"),
         .text = QStringLiteral("OK"),
         .rect = {60, 40, 40, 14},
         .style = okIsDefault ? style::Default : 0u},
        {.id = 103,
         .kind = ControlKind::PushButton,
         .name = QStringLiteral("BUTTON_CANCEL"),
         .text = QStringLiteral("Cancel"),
         .rect = {110, 40, 40, 14}},
    };
    return d;
}

class EnterDialog : public DialogWindow {
    Q_OBJECT
public:
    explicit EnterDialog(const DialogResource& r) : DialogWindow(nullptr, r) {}
    QStringList pressed;

public slots:
    void BUTTON_GO() { pressed << QStringLiteral("GO"); }
    void BUTTON_OK() { pressed << QStringLiteral("OK"); }
    void BUTTON_CANCEL() {
        pressed << QStringLiteral("CANCEL");
        endDialog(0);
    }
};

TEST_F(WindowLibrary, EnterPressesOnlyTheButtonTheResourceMarksAsDefault) {
    struct Case {
        const char* name;
        bool okIsDefault;
        const char* focus; // empty: the focus the dialog opens with (the first button)
        QStringList pressed;
    };
    const Case cases[] = {
        {"default, in a field", true, "MFIRST", {"OK"}},
        {"default, as opened", true, "", {"OK"}},
        {"default, on the default button", true, "BUTTON_OK", {"OK"}},
        {"default, on another button", true, "BUTTON_CANCEL", {}},
        {"no default, in a field", false, "MFIRST", {}},
        {"no default, as opened", false, "", {}},
        {"no default, on a button", false, "BUTTON_GO", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogResource resource = enterResource(c.okIsDefault);
        EnterDialog dialog(resource);
        // A button the logic half adds is no more "auto default" than the resource's.
        auto* extra = new QPushButton(QStringLiteral("Extra"), &dialog);
        bool openAfterEnter = false;
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            if (*c.focus) d.findChild<QWidget*>(QString::fromLatin1(c.focus))->setFocus();
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            tp::test::pressKey(*QApplication::focusWidget(), Qt::Key_Return);
            openAfterEnter = d.isVisible();
        });
        ASSERT_TRUE(runner.run([&] { dialog.SHOW(); })) << runner.error().toStdString();
        EXPECT_EQ(dialog.pressed, c.pressed);
        EXPECT_TRUE(openAfterEnter) << "Enter must never end the dialog through Cancel";
        EXPECT_EQ(dialog.defaultButton() != nullptr, c.okIsDefault);
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
        EXPECT_FALSE(extra->isDefault());
    }
}

TEST_F(WindowLibrary, ALabelsMnemonicMovesTheFocusToTheFieldAfterIt) {
    // The password page of "User Settings": each label stands before its field in the resource,
    // though the fields have the lower ids.
    QDialog dialog;
    auto* tabs = new QTabWidget(&dialog);
    tabs->resize(400, 300);
    TabPage* page = addTabPage(tabs, tp::resources::UserSettingsPasswordPage());
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(tp::test::waitUntil([&] { return QApplication::activeWindow() == &dialog; }));
    auto* oldPassword = page->control(QStringLiteral("MOLD"));
    struct Case {
        Qt::Key key;
        const char* focus;
    };
    for (const Case c : {Case{Qt::Key_N, "MNEW1"}, Case{Qt::Key_F, "MNEW2"}, Case{Qt::Key_O, "MOLD"},
                         // "Change password for Tallyport" marks no letter: the focus stays.
                         Case{Qt::Key_C, "MOLD"}}) {
        SCOPED_TRACE(c.focus);
        QTest::keyClick(&dialog, c.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), page->control(QString::fromLatin1(c.focus)));
    }
    EXPECT_EQ(QApplication::focusWidget(), oldPassword);
    // The label keeps its marker for the keyboard and shows no "&" (a text without a field to
    // go to shows it plain).
    auto* label = page->control<QLabel>(QStringLiteral("FIXEDTEXT2"));
    EXPECT_EQ(label->buddy(), oldPassword);
    EXPECT_EQ(page->control<QLabel>(QStringLiteral("FIXEDTEXT1"))->buddy(), nullptr);
}

TEST_F(WindowLibrary, DialogsOpenWhereTheirResourcesPlaceThem) {
    ShellWindow owner;
    owner.menuBar()->addMenu(QStringLiteral("File"));
    QToolBar* bar = owner.addToolBar(QStringLiteral("Tools"));
    bar->addAction(QStringLiteral("Go"));
    owner.setGeometry(100, 80, 500, 300);
    owner.show();
    QApplication::processEvents();
    const QRect screen = owner.screen()->availableGeometry();

    DialogResource at = probeResource();
    at.placement = DialogPlacement::AtPosition;
    at.position = {10, 25};
    {
        // Below the menu bar and the toolbar, where the owner's own windows show.
        DialogWindow dialog(&owner, at);
        dialog.show();
        const QPoint clientTopLeft = owner.mapToGlobal(QPoint(0, bar->geometry().bottom() + 1));
        EXPECT_EQ(dialog.pos(), clientTopLeft + QPoint(dialog.units().x(10), dialog.units().y(25)));
    }
    {
        // An owner at the screen's edge: the dialog still opens wholly on the screen.
        owner.move(screen.right() - 60, screen.bottom() - 40);
        QApplication::processEvents();
        DialogWindow dialog(&owner, at);
        dialog.show();
        EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
    }
    {
        DialogResource centred = probeResource();
        centred.placement = DialogPlacement::CentredOnScreen;
        DialogWindow dialog(&owner, centred);
        dialog.show();
        EXPECT_LE((dialog.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    }
    {
        // A logic half that places the dialog itself keeps its place.
        DialogWindow dialog(&owner, at);
        dialog.move(screen.topLeft() + QPoint(7, 9));
        dialog.show();
        EXPECT_EQ(dialog.pos(), screen.topLeft() + QPoint(7, 9));
    }
}

// A frame window with an owner (the status board, an explorer) opens over the middle of its
// owner, no larger than the screen and wholly on it, wherever the owner stands.
TEST_F(WindowLibrary, OwnedFrameWindowsOpenOverTheirOwnerWhollyOnScreen) {
    ShellWindow owner;
    owner.show();
    const QRect screen = owner.screen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint ownerAt;
        QSize size;
        bool overTheMiddle; // room enough on every side
    };
    for (const Case& c :
         {Case{"owner in the middle", screen.center() - QPoint(250, 150), {300, 200}, true},
          Case{"owner at the foot", {screen.left() + 20, screen.bottom() - 40}, {300, 200}, false},
          Case{"owner at the right", {screen.right() - 60, screen.top() + 10}, {300, 200}, false},
          Case{"larger than the screen", screen.topLeft(), screen.size() + QSize(200, 100), false}}) {
        SCOPED_TRACE(c.name);
        owner.setGeometry(QRect(c.ownerAt, QSize(500, 300)));
        QApplication::processEvents();
        ShellWindow owned(&owner);
        owned.resize(c.size);
        owned.show();
        QApplication::processEvents();
        EXPECT_TRUE(screen.contains(owned.frameGeometry()));
        if (c.overTheMiddle) {
            EXPECT_LE((owned.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
        }
    }
    // Placed by its maker before it is shown, it keeps that place.
    ShellWindow placed(&owner);
    placed.resize(200, 100);
    placed.move(screen.topLeft() + QPoint(7, 9));
    placed.show();
    EXPECT_EQ(placed.pos(), screen.topLeft() + QPoint(7, 9));
}

// Shown "centred", a window that has an owner opens over its owner's middle (not the screen's),
// at the size it shows with: a frame window sized by its contents too.
TEST_F(WindowLibrary, CentredMeansOverTheOwnerWhenThereIsOne) {
    ShellWindow owner;
    const QRect screen = owner.screen()->availableGeometry();
    owner.setGeometry(QRect(screen.topLeft() + QPoint(20, 30), QSize(500, 300)));
    owner.show();
    QApplication::processEvents();
    auto offCentre = [](const QWidget& w, const QPoint& centre) {
        return (w.frameGeometry().center() - centre).manhattanLength();
    };

    ShellWindow report(&owner);
    auto* form = new QWidget;
    form->setFixedSize(260, 150);
    report.setCentralWidget(form);
    report.SHOW(ShowState::Centered);
    QApplication::processEvents();
    EXPECT_LE(offCentre(report, owner.frameGeometry().center()), 2);

    DialogWindow dialog(&owner, probeResource());
    dialog.SHOW(ShowState::Centered);
    EXPECT_LE(offCentre(dialog, owner.frameGeometry().center()), 2);
    dialog.hide();
}

// A dialog resource of that size in the usual dialog font, for the layout cases below.
DialogResource sizedDialog(const char* name, int width, int height, std::vector<ControlResource> controls) {
    DialogResource r;
    r.name = QString::fromLatin1(name);
    r.width = width;
    r.height = height;
    r.font = {QStringLiteral("MS Shell Dlg"), 8};
    r.controls = std::move(controls);
    return r;
}

// How many pixels high the caption's ink stands on a button, as it is drawn.
int captionInkHeight(QPushButton& button) {
    const QImage image = button.grab().toImage();
    int top = image.height(), bottom = -1;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < 0 ? 0 : bottom - top + 1;
}

TEST_F(WindowLibrary, APushButtonWrapsACaptionThatDoesNotFitOnOneLine) {
    const DialogResource r = sizedDialog(
        "_WrapProbe", 266, 40,
        {control(100, ControlKind::PushButton, "BUTTON_ADD", QStringLiteral("Add Employee to MyFolder"),
                 {150, 10, 80, 16}),
         control(101, ControlKind::PushButton, "BUTTON_CANCEL", QStringLiteral("Cancel"), {94, 10, 50, 16})});
    DialogWindow dialog(nullptr, r);
    dialog.show();
    QApplication::processEvents();
    auto* add = dialog.control<PushButton>(QStringLiteral("BUTTON_ADD"));
    auto* cancel = dialog.control<PushButton>(QStringLiteral("BUTTON_CANCEL"));
    const int line = add->fontMetrics().height();
    EXPECT_TRUE(add->wrapsCaption());
    // Two lines in a button two lines high: more than a line's ink with its descenders.
    EXPECT_GE(captionInkHeight(*add), line * 4 / 3) << "the caption stands on one line";
    EXPECT_FALSE(cancel->wrapsCaption());
    const int cancelInk = captionInkHeight(*cancel);
    EXPECT_GT(cancelInk, 0);
    EXPECT_LT(cancelInk, line);
}

// A dialog too narrow for its title widens, its controls kept in the middle; one wide enough
// keeps its size. A message box with a short text is as wide as its title needs.
TEST_F(WindowLibrary, TitlesOfDialogsAndMessageBoxesAreNotCut) {
    DialogResource narrow = sizedDialog(
        "_NarrowTitle", 135, 60,
        {control(100, ControlKind::PushButton, "BUTTON_CLOSE", QStringLiteral("Close"), {68, 40, 54, 12})});
    narrow.caption = QStringLiteral("Your Message Access List");
    DialogWindow dialog(nullptr, narrow);
    const int resourceWidth = dialog.units().x(narrow.width);
    ASSERT_GT(titleBarWidth(narrow.caption), resourceWidth) << "the case no longer needs widening";
    EXPECT_GE(dialog.width(), titleBarWidth(narrow.caption));
    auto* close = dialog.control<QPushButton>(QStringLiteral("BUTTON_CLOSE"));
    EXPECT_EQ(close->x(), dialog.units().x(68) + (dialog.width() - resourceWidth) / 2);
    dialog.setWindowTitle(QStringLiteral("Your Calendar and Message Access List"));
    EXPECT_GE(dialog.width(), titleBarWidth(dialog.windowTitle()));

    DialogResource wide = narrow;
    wide.name = QStringLiteral("_WideTitle");
    wide.width = 300;
    DialogWindow wideDialog(nullptr, wide);
    EXPECT_EQ(wideDialog.width(), wideDialog.units().x(300));

    // The real message box, looked at while it waits for its answer.
    setMessageBoxes(nullptr);
    const QString title = QStringLiteral("Save Changes to the Employee Record");
    int boxWidth = 0;
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        for (int i = 0; i < 200 && !(box = QApplication::activeModalWidget()); ++i)
            QTest::qWait(5);
        ASSERT_NE(box, nullptr);
        boxWidth = box->width();
        box->close();
    });
    messageBoxes().show(nullptr, MessageKind::Notice, title, QStringLiteral("Saved."));
    EXPECT_GE(boxWidth, titleBarWidth(title));
}

// A text whose wrapped lines are more than its rectangle holds grows to show its last line,
// but never over the control below it.
TEST_F(WindowLibrary, AWrappedTextGrowsToShowItsLastLine) {
    const QString words = QStringLiteral("If this event occurs more than once, select the event type here:");
    const DialogResource r =
        sizedDialog("_WrappedText", 200, 90,
                    {control(100, ControlKind::Text, "FREE", words, {10, 5, 60, 16}),
                     control(101, ControlKind::Text, "HELD", words, {110, 5, 60, 16}),
                     control(102, ControlKind::Edit, "BELOW", QString(), {100, 26, 80, 12}),
                     control(103, ControlKind::Text, "SHORT", QStringLiteral("Date:"), {10, 70, 40, 12})});
    DialogWindow dialog(nullptr, r);
    auto* free = dialog.control<QLabel>(QStringLiteral("FREE"));
    auto* held = dialog.control<QLabel>(QStringLiteral("HELD"));
    auto* below = dialog.control<QWidget>(QStringLiteral("BELOW"));
    ASSERT_GT(free->heightForWidth(free->width()), dialog.units().y(16)) << "the text fits; no case";
    EXPECT_GE(free->height(), free->heightForWidth(free->width()));
    EXPECT_EQ(held->y() + held->height(), below->y());
    EXPECT_EQ(dialog.control<QLabel>(QStringLiteral("SHORT"))->height(), dialog.units().y(12));

    // The calendar entry's third line about recurring events.
    DialogWindow entry(nullptr, tp::resources::CalendarFormDialog());
    auto* recurring = entry.control<QLabel>(QStringLiteral("FIXEDTEXT8"));
    EXPECT_GE(recurring->height(), recurring->heightForWidth(recurring->width()));
}

// Day names stand whole in their columns (short names, or one letter where those do not fit),
// never cut to "...".
TEST_F(WindowLibrary, MonthCalendarDayNamesAreNotCut) {
    for (const int width : {90, 134, 240}) {
        SCOPED_TRACE(width);
        const DialogResource r =
            sizedDialog("_Month", 260, 120,
                        {control(100, ControlKind::MonthCalendar, "MONTH", QString(), {2, 2, width, 97})});
        DialogWindow dialog(nullptr, r);
        dialog.show();
        QApplication::processEvents();
        auto* view = dialog.findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        const QFontMetrics fm(view->font());
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QString name = view->model()->index(0, c).data().toString();
            EXPECT_FALSE(name.isEmpty());
            EXPECT_LE(fm.horizontalAdvance(name), view->columnWidth(c)) << name.toStdString();
        }
    }
}

TEST_F(WindowLibrary, MenuCommandsReachTheHandlerFirstThenTheOperationNamedByTheLabel) {
    static const MenuData menuData{
        QStringLiteral("TESTMENU"),
        {menuPopup(28671, QStringLiteral("X"), QStringLiteral("_X"),
                   {menuItem(28685, QStringLiteral("Refresh Now..."), QStringLiteral("REFRESH")),
                    menuSeparator(),
                    menuItem(28687, QStringLiteral("Close Window"), QStringLiteral("X_CLOSE_WINDOW")),
                    menuItem(28690, QStringLiteral("Find..."), QStringLiteral("MENU_FINDEMPLOYEE"))})},
        nullptr};
    struct Case {
        unsigned id;
        unsigned handlerKeeps;
        int refreshes;
        int closes;
        bool handled;
    };
    const Case cases[] = {
        {28685, 0, 1, 0, false},    // label names an operation: it runs
        {28687, 0, 0, 1, false},    // another label, another operation
        {28687, 28687, 0, 0, true}, // the handler takes it by id: the operation does not run too
        {28690, 0, 0, 0, false},    // the label names no operation: only the handler saw it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ProbeShell shell;
        shell.handles = c.handlerKeeps;
        Menu menu(menuData);
        menu.popup(&shell, QPoint(10, 10));
        QAction* action = menu.action(c.id);
        ASSERT_NE(action, nullptr);
        action->trigger();
        menu.popupMenu()->close();
        EXPECT_EQ(shell.refreshCount, c.refreshes);
        EXPECT_EQ(shell.closeCount, c.closes);
        EXPECT_EQ(shell.seen, std::vector<unsigned>{c.id});
        EXPECT_EQ(!shell.handled.empty(), c.handled);
    }

    // A context menu shows the content of its single top popup, never the popup's caption.
    Menu menu(menuData);
    QStringList shown;
    for (QAction* a : menu.popupMenu()->actions())
        shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(shown, (QStringList{"Refresh Now...", "-", "Close Window", "Find..."}));
    EXPECT_EQ(menu.label(28671)->name, QStringLiteral("_X"));
    EXPECT_EQ(menu.label(28686), nullptr) << "a separator has no label";
}

// ---- Timers and the default error handler ---------------------------------------------------

TEST_F(WindowLibrary, WindowTimerKeepsFiringWhileAModalDialogIsOpen) {
    ProbeShell shell;
    shell.SHOW();
    shell.setWindowTimer(1, 5);
    ProbeDialog dialog(&shell);
    int ticksWhenOpened = -1;
    int ticksBeforeClose = -1;
    DialogRunner runner;
    runner
        .then([&](QDialog&) { ticksWhenOpened = shell.ticks; })
        // Only the dialog's own loop runs meanwhile.
        .waitUntil([&] { return shell.ticks >= ticksWhenOpened + 3; })
        .then([&](QDialog& d) {
            ticksBeforeClose = shell.ticks;
            EXPECT_TRUE(d.isVisible());
        });
    ASSERT_TRUE(runner.run([&] { dialog.SHOW(); })) << runner.error().toStdString();
    EXPECT_GE(ticksBeforeClose, ticksWhenOpened + 3);
    shell.killWindowTimer(1);
    EXPECT_FALSE(shell.windowTimerActive(1));
}

TEST_F(WindowLibrary, AnErrorEscapingAnOperationShowsOneErrorBoxAndTheProgramGoesOn) {
    ScriptedMessageBoxes boxes;

    // From a button operation, inside a modal dialog that stays usable afterwards.
    ProbeDialog dialog;
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        tp::test::click(d, QStringLiteral("BUTTON_FAIL"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    ASSERT_TRUE(runner.run([&] { dialog.SHOW(); })) << runner.error().toStdString();
    EXPECT_EQ(dialog.failCount, 1);
    EXPECT_EQ(dialog.okCount, 1) << "the dialog went on after the error";

    // From a menu command and from a timer tick.
    ProbeShell shell;
    static const MenuData failing{
        QStringLiteral("FAILMENU"),
        {menuPopup(1, QStringLiteral("X"), QStringLiteral("_X"),
                   {menuItem(2, QStringLiteral("Fail"), QStringLiteral("FAILING"))})},
        nullptr};
    Menu menu(failing);
    menu.setTarget(&shell);
    EXPECT_FALSE(menu.trigger(2)) << "a failed command reports that it did not complete";
    shell.throwOnTick = true;
    shell.setWindowTimer(1, 1);
    tp::test::waitUntil([&] { return boxes.count() >= 3; });
    shell.killWindowTimer(1);

    ASSERT_EQ(boxes.count(), 3u);
    const char* texts[] = {"Disk full on drive F:", "Cannot open MESSAGES.DBF", "Timer failed"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes.boxes()[i].kind, MessageKind::Error);
        EXPECT_EQ(boxes.boxes()[i].title, QStringLiteral("Error!"));
        EXPECT_EQ(boxes.boxes()[i].text, QString::fromUtf8(texts[i]));
    }
}

TEST_F(WindowLibrary, StatusBarShowsMenuDescriptionsAndTheRefreshTextLeftOfTheClock) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    ShellWindow shell;
    shell.resize(500, 300);
    shell.setPermanentText(QStringLiteral("Last Refresh was at 10:15 AM"));
    shell.show();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter(QStringLiteral("out of range")).isEmpty())
        << warnings.join('\n').toStdString();
    QLabel* refresh = nullptr;
    QLabel* clock = nullptr;
    for (QLabel* l : shell.statusBar()->findChildren<QLabel*>()) {
        if (l->text() == shell.permanentText()) refresh = l;
        if (l->text() == shell.clockText()) clock = l;
    }
    ASSERT_TRUE(refresh && clock);
    EXPECT_LT(refresh->geometry().right(), clock->geometry().left());

    // A highlighted entry of a popup menu describes itself in the status bar of the window whose
    // menu it is, and the description goes with the menu.
    static const MenuData data{QStringLiteral("_DescribedMenu"),
                               {menuPopup(1, QStringLiteral("Popup"), QStringLiteral("_POPUP"),
                                          {menuItem(11, QStringLiteral("Refresh"), QStringLiteral("REFRESH"),
                                                    QStringLiteral("Shows the tables anew"))})}};
    Menu menu(data);
    menu.popup(&shell, shell.mapToGlobal(QPoint(20, 20)));
    QMenu* popup = menu.popupMenu();
    ASSERT_TRUE(tp::test::waitUntil([&] { return popup->isVisible(); }));
    QAction* entry = popup->actions().front();
    QTest::mouseMove(popup, popup->actionGeometry(entry).center());
    EXPECT_EQ(shell.statusBar()->currentMessage(), QStringLiteral("Shows the tables anew"));
    popup->hide();
    EXPECT_TRUE(shell.statusBar()->currentMessage().isEmpty());
}

#include "window_tests.moc"

// The help beside the program, opened by the real help service: where the desktop opens no
// browser, a box names the page, so that the user can open it; where it does, no box.
TEST_F(WindowLibrary, AHelpPageNoBrowserOpensIsNamedInABox) {
    const QString page =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tp-probe-help.html"));
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    tp::test::ScriptedMessageBoxes boxes;
    tp::test::RecordingDesktop desktop;
    HelpService& guard = help();
    setHelp(nullptr); // the real one
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "a browser opens" : "none opens");
        boxes.clear();
        desktop.setAnswer(taken);
        EXPECT_EQ(help().show(QStringLiteral("tp-probe-help.hlp"), QStringLiteral("HelpIndex")), taken);
        ASSERT_FALSE(desktop.opened().empty());
        EXPECT_TRUE(desktop.opened().back().endsWith(QStringLiteral("tp-probe-help.html#HelpIndex")));
        ASSERT_EQ(boxes.count(), taken ? 0u : 1u);
        if (!taken) {
            EXPECT_EQ(boxes.last().text, noBrowserText(page));
        }
    }
    setHelp(&guard);
    QFile::remove(page);
}

// The real desktop on a page, with a stand-in xdg-open on the search path: its failure (no
// browser set up), seen once it has ended, is told; the page reaches it as its one argument.
TEST_F(WindowLibrary, TheRealDesktopTellsWhenItsOpenerFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("report with blanks.htm"));
    const QString given = dir.filePath(QStringLiteral("given"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    DesktopService& guard = desktop();
    setDesktop(nullptr); // the real one
    for (const int exitCode : {3, 0}) {
        SCOPED_TRACE(exitCode);
        QFile::remove(given);
        QFile opener(dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
        opener.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(given) + "'\nexit " +
                     QByteArray::number(exitCode) + "\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        bool failed = false;
        EXPECT_TRUE(desktop().openWatched(page, [&] { failed = true; }));
        // Long enough for the stand-in to end and its end to be seen.
        QElapsedTimer clock;
        clock.start();
        while (!failed && clock.elapsed() < (exitCode == 0 ? 1500 : 10000))
            QTest::qWait(50);
        EXPECT_EQ(failed, exitCode != 0);
        QFile received(given);
        ASSERT_TRUE(received.open(QIODevice::ReadOnly));
        EXPECT_EQ(QUrl::fromEncoded(received.readAll()).toLocalFile(), page);
    }
    setDesktop(&guard);
    qputenv("PATH", path);
}
