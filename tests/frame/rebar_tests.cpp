// The toolbar class: band items, button kinds and states, sizes, the chevron popup and the
// drop-down menus, on the main window's band and on small bands made for a case.
#include "frame/menus.h"
#include "frame/rebar.h"
#include "platform/window/frame.h"
#include "platform/window/toolbar.h"
#include "resources/icons/icons.h"
#include "resources/menus/ids.h"
#include "tests/support/guiapp.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <memory>

using namespace tp;
using namespace tp::window;

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// A window that owns a toolbar the way the main window does: the three drop-down menus, the
// chevron popup, and a record of what reached it.
class Owner : public tp::window::ShellWindow,
              public tp::window::MenuCommandHandler,
              public ChevronMenuOwner,
              public ToolbarMenuOwner,
              public ChevronSubmenuOwner {
    Q_OBJECT
public:
    struct MenuRequest {
        unsigned id;
        QPoint point;
        bool pressed;
    };
    struct ChevronRequest {
        QString band;
        int firstHidden;
        QPoint point;
    };

    Owner() {
        for (MenuResource* m : std::initializer_list<MenuResource*>{&file, &help, &reports})
            m->setTarget(this);
    }

    MenuResource* dropDownOf(unsigned id) {
        switch (id) {
        case cmd::SetupDropDown:
            return &file;
        case cmd::HelpDropDown:
            return &help;
        case cmd::ReportsDropDown:
            return &reports;
        default:
            return nullptr;
        }
    }

    bool menuCommand(const tp::window::MenuCommand& command) override {
        commands.push_back(command.id);
        return true;
    }
    void ONTOOLBARMENU(unsigned id, const QPoint& point) override {
        BandToolBar* toolbar = rebar ? rebar->FINDTOOLBARHANDLE_(kMainToolbar) : nullptr;
        const auto info = toolbar ? toolbar->buttonInfo(id) : std::nullopt;
        menuRequests.push_back({id, point, info && (info->state & tbstate::Pressed)});
        if (MenuResource* menu = dropDownOf(id)) menu->popup(this, point);
    }
    void ONCHEVRONMENU(const QString& band, int firstHidden, const QPoint& point) override {
        chevronRequests.push_back({band, firstHidden, point});
        chevronMenu = rebar->CREATECHEVRONMENU(band, firstHidden);
        if (chevronMenu) chevronMenu->actions().front()->menu()->popup(point);
    }
    std::unique_ptr<QMenu> ONCHEVRONMENUGETSUBMENU(unsigned id) override {
        MenuResource* menu = dropDownOf(id);
        return menu ? CLONEMENU(menu->dropDown()) : nullptr;
    }

    MENUFILE file;
    MENUPOPUPHELP help;
    MENUREPORTS reports;
    REBAR* rebar = nullptr;
    std::vector<unsigned> commands;
    std::vector<MenuRequest> menuRequests;
    std::vector<ChevronRequest> chevronRequests;
    std::unique_ptr<QMenu> chevronMenu;
};

class Rebar : public tp::test::GuiTest {
protected:
    static void SetUpTestSuite() {
        tp::test::GuiTest::SetUpTestSuite();
        tp::registerImageResources();
    }

    // The main window's toolbar on an owner of the given width, shown.
    void buildMain(int width = 900) {
        owner.move(0, 0);
        owner.resize(width, 300);
        owner.show();
        owner.rebar = createRebar(&owner, mainToolbarItems());
        settle();
        toolbar = owner.rebar->FINDTOOLBARHANDLE_(kMainToolbar);
        ASSERT_NE(toolbar, nullptr);
    }

    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Narrows the owner until the band toolbar is `width` wide.
    void narrowToolbarTo(int width) {
        for (int i = 0; i < 4 && toolbar->width() != width; ++i) {
            owner.resize(owner.width() - (toolbar->width() - width), owner.height());
            settle();
        }
        ASSERT_EQ(toolbar->width(), width);
    }

    // The buttons the band does not show, told by the buttons' own widgets.
    std::vector<int> hiddenIndexes() const {
        std::vector<int> out;
        for (int i = 0; i < toolbar->buttonCount(); ++i) {
            const QRect g = toolbar->itemRect(i);
            const bool shown = toolbar->rect().contains(g) &&
                               (toolbar->buttonWidget(i) == nullptr || toolbar->buttonWidget(i)->isVisible());
            if (!shown) out.push_back(i);
        }
        return out;
    }

    Owner owner;
    BandToolBar* toolbar = nullptr;
};

// What a menu shows: one text per entry, "-" for separators, "*" after checked entries, "~"
// after disabled ones, and a submenu's entries indented below its entry.
std::vector<QString> shown(const QMenu* menu, int depth = 0) {
    std::vector<QString> out;
    for (const QAction* a : menu->actions()) {
        QString text =
            QString(depth * 2, QLatin1Char(' ')) + (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->isChecked()) text += QLatin1Char('*');
        if (!a->isEnabled()) text += QLatin1Char('~');
        if (a->menu()) text += QLatin1Char('>');
        out.push_back(text);
        if (a->menu() && depth == 0) {
            auto sub = shown(a->menu(), depth + 1);
            out.insert(out.end(), sub.begin(), sub.end());
        }
    }
    return out;
}

std::vector<QString> list(std::initializer_list<const char*> texts) {
    std::vector<QString> out;
    for (const char* t : texts)
        out.push_back(q(t));
    return out;
}

const std::vector<QString> kReportsEntries =
    list({"  Employee List ...", "  Employee List by Department...", "  -", "  Status Reports>",
          "  History Report...", "  Future Status Report..."});
const std::vector<QString> kSetupEntries =
    list({"  Administration>", "  Preferences...", "  Future Calendar Set-up>", "  Phone Message Set-up>"});
const std::vector<QString> kHelpEntries =
    list({"  Contents and Index", "  -", "  Tallyport Home Page", "  -", "  About..."});

std::vector<QString> join(std::vector<std::vector<QString>> parts) {
    std::vector<QString> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(Rebar, MainBandShowsItsButtonsSeparatorsCaptionsTipsAndArrows) {
    buildMain();
    struct Expected {
        unsigned id; // 0: separator
        const char* caption;
        const char* tip;
        bool arrow;
    };
    const std::vector<Expected> expected = {
        {0, "", "", false},
        {cmd::SignIn, "Sign In/Out", "Change your In/Out Status", false},
        {0, "", "", false},
        {cmd::StatusBoard, "Status Board", "View the Status Board", false},
        {cmd::Resources, "Resources", "Reources and Bookings", false},
        {cmd::Messages, "Messages", "Check your messages", false},
        {cmd::Scheduler, "Scheduler", "Manage your schedule", false},
        {0, "", "", false},
        {cmd::ReportsDropDown, "Reports", "Reports", true},
        {0, "", "", false},
        {cmd::SetupDropDown, "&Set-up", "", true},
        {cmd::HelpDropDown, "&Help", "", true},
    };
    ASSERT_EQ(toolbar->buttonCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < toolbar->buttonCount(); ++i) {
        const Expected& e = expected[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(toolbar->isSeparator(i), e.id == 0);
        EXPECT_EQ(toolbar->commandAt(i), e.id);
        BandButton* button = toolbar->buttonWidget(i);
        if (e.id == 0) {
            EXPECT_EQ(button, nullptr);
            continue;
        }
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), q(e.caption));
        EXPECT_EQ(button->toolTip(), q(e.tip));
        EXPECT_EQ(button->dropDownArrow(), e.arrow);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->shortcut(), QKeySequence()); // "&S" is the owner's accelerator, not the button's
        EXPECT_TRUE(toolbar->buttonInfo(e.id)->style & btns::ShowText);
        EXPECT_TRUE(button->autoRaise());
    }
    // The last row is a drop-down button, whose style edit replaced the extended style last.
    EXPECT_EQ(toolbar->extendedStyle(), tbstyleex::DrawDropDownArrows);
    EXPECT_EQ(toolbar->windowStyle(), tbstyle::List | tbstyle::Transparent);
    EXPECT_EQ(owner.rebar->hotImageList()->count(), 22);
    EXPECT_EQ(toolbar->hotImages(), owner.rebar->hotImageList());
    EXPECT_FALSE(owner.rebar->isChevronShown(0));

    // A push button sends its id to the owner; a drop-down button opens its menu instead.
    toolbar->buttonWidget(1)->click();
    EXPECT_EQ(owner.commands, std::vector<unsigned>{cmd::SignIn});
}

TEST_F(Rebar, OmittedShowTextBecomesTrueInTheRowAndMixedButtonsStaysLast) {
    QWidget host;
    REBAR rebar(&host);
    rebar.BANDITEMS({{kMainToolbar, 2, 1, q("One")},
                     {kMainToolbar, 0, 0},
                     {kMainToolbar, 3, 2, q("Two"), false, q("second")},
                     {q("OTHER"), 4, 3, q("Elsewhere")},
                     {kMainToolbar, 5, 4, q("Not consecutive")}});
    rebar.ADDBANDITEMS(kMainToolbar);
    BandToolBar* tb = rebar.FINDTOOLBARHANDLE_(kMainToolbar);
    ASSERT_EQ(tb->buttonCount(), 3); // only the run that starts at the band's first row
    EXPECT_EQ(rebar.BANDITEMS()[0].showText, std::optional<bool>(true));
    EXPECT_EQ(rebar.BANDITEMS()[2].showText, std::optional<bool>(false));
    EXPECT_FALSE(rebar.BANDITEMS()[4].showText.has_value());
    EXPECT_EQ(tb->extendedStyle(), tbstyleex::MixedButtons);
    EXPECT_EQ(tb->buttonWidget(0)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(tb->buttonWidget(2)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(tb->buttonWidget(2)->toolTip(), q("second"));
    EXPECT_TRUE(tb->buttonWidget(0)->toolTip().isEmpty());
    // Appending the band again appends its buttons again.
    rebar.ADDBANDITEMS(kMainToolbar);
    EXPECT_EQ(tb->buttonCount(), 6);
    rebar.ADDBANDITEMS(q("NOBAND"));
    EXPECT_EQ(tb->buttonCount(), 6);
}

TEST_F(Rebar, DisabledIdsAreRememberedOnce) {
    buildMain();
    EXPECT_TRUE(owner.rebar->DISABLEITEM(cmd::Scheduler));
    EXPECT_TRUE(owner.rebar->DISABLEITEM(cmd::Scheduler));
    EXPECT_EQ(owner.rebar->disabledItems(), std::vector<unsigned>{cmd::Scheduler});
    EXPECT_FALSE(toolbar->buttonWidget(toolbar->commandToIndex(cmd::Scheduler))->isEnabled());

    // Enabling an id never disabled changes no memory and still enables the button.
    owner.rebar->TOOLBAR::DISABLEITEM(cmd::StatusBoard);
    EXPECT_TRUE(owner.rebar->ENABLEITEM(cmd::StatusBoard));
    EXPECT_EQ(owner.rebar->disabledItems(), std::vector<unsigned>{cmd::Scheduler});
    EXPECT_TRUE(toolbar->buttonWidget(toolbar->commandToIndex(cmd::StatusBoard))->isEnabled());

    // New rows forget the memory; the button stays disabled.
    owner.rebar->BANDITEMS(mainToolbarItems());
    EXPECT_TRUE(owner.rebar->disabledItems().empty());
    EXPECT_FALSE(toolbar->buttonWidget(toolbar->commandToIndex(cmd::Scheduler))->isEnabled());

    owner.rebar->DISABLEITEM(cmd::Scheduler);
    owner.rebar->ENABLEITEM(cmd::Scheduler);
    EXPECT_TRUE(owner.rebar->disabledItems().empty());
    EXPECT_TRUE(toolbar->buttonWidget(toolbar->commandToIndex(cmd::Scheduler))->isEnabled());
}

TEST_F(Rebar, DeletingAButtonShiftsTheLaterOnes) {
    buildMain();
    const QRect resourcesPlace = toolbar->itemRect(4);
    const int messagesWidth = toolbar->itemRect(5).width();
    EXPECT_TRUE(owner.rebar->DELETEITEM(cmd::Resources));
    EXPECT_EQ(toolbar->buttonCount(), 11);
    EXPECT_EQ(toolbar->commandToIndex(cmd::Resources), -1);
    EXPECT_EQ(toolbar->commandToIndex(cmd::Messages), 4);
    EXPECT_EQ(toolbar->commandToIndex(cmd::HelpDropDown), 10);
    EXPECT_EQ(toolbar->itemRect(4),
              QRect(resourcesPlace.topLeft(), QSize(messagesWidth, resourcesPlace.height())));
    EXPECT_EQ(toolbar->buttonWidget(4)->geometry().left(), resourcesPlace.left());
    EXPECT_EQ(owner.rebar->BANDITEMS().size(), 12u); // the rows stay
    EXPECT_FALSE(owner.rebar->DELETEITEM(cmd::Resources));
}

std::vector<BandItem> checkRows() {
    const QString b = kMainToolbar;
    constexpr ButtonKind push = ButtonKind::Push, check = ButtonKind::Check, group = ButtonKind::CheckGroup;
    return {{b, 2, 100, q("Alpha"), true, {}, push},
            {b, 3, 101, q("Bold"), true, {}, check},
            {b, 4, 102, q("Left"), true, {}, group},
            {b, 5, 103, q("Centre"), true, {}, group},
            {b, 6, 104, q("Right"), true, {}, group},
            {b, 0, 0},
            {b, 7, 105, q("Day"), true, {}, group},
            {b, 8, 106, q("Week"), true, {}, group},
            {b, 9, 107, q("Gamma"), true, {}, push},
            {b, 0, 0},
            {b, 10, 108, q("Drop"), true, {}, ButtonKind::DropDown},
            {b, 0, 0}};
}

TEST_F(Rebar, IsCheckedFollowsCheckAndGroupButtons) {
    owner.show();
    owner.rebar = new REBAR(&owner);
    owner.rebar->show();
    REBAR& rebar = *owner.rebar;
    rebar.BANDITEMS(checkRows());
    rebar.ADDBANDITEMS(kMainToolbar);
    rebar.SIZETORECT(QSize(2000, 30));
    BandToolBar* tb = rebar.FINDTOOLBARHANDLE_(kMainToolbar);
    struct Step {
        unsigned click;
        std::vector<unsigned> checked;
    };
    const std::vector<Step> steps = {
        {101, {101}},                              // a check button turns on
        {103, {101, 103}},                         // a group member turns on
        {104, {101, 104}},                         // another member of the same group turns it off
        {104, {101, 104}},                         // a checked member stays checked
        {106, {101, 104, 106}},                    // a separator parts two groups
        {105, {101, 104, 105}}, {101, {104, 105}}, // the check button turns off again
        {100, {104, 105}},                         // a push button checks nothing
    };
    const std::vector<unsigned> ids = {100, 101, 102, 103, 104, 105, 106, 107};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        tb->buttonWidget(tb->commandToIndex(step.click))->click();
        std::vector<unsigned> checked;
        for (unsigned id : ids)
            if (rebar.ISCHECKED(id)) checked.push_back(id);
        EXPECT_EQ(checked, step.checked);
        EXPECT_EQ(owner.commands.back(), step.click);
    }
    EXPECT_FALSE(rebar.ISCHECKED(4711));
    EXPECT_FALSE(rebar.ISCHECKED(104, q("NOBAND")));
    EXPECT_TRUE(tb->buttonWidget(tb->commandToIndex(104))->isChecked());
}

TEST_F(Rebar, BandSizesComeFromTheButtons) {
    buildMain();
    REBAR& rebar = *owner.rebar;
    TOOLBAR::BandInfo info;
    ASSERT_TRUE(rebar.getBandInfo(0, &info));
    // The main band's first row is a separator: the minimum width is the first real button's.
    EXPECT_EQ(info.cxMinChild, toolbar->itemRect(1).width() + 6);
    EXPECT_GT(toolbar->itemRect(1).width(), toolbar->itemRect(0).width());
    int total = 0;
    for (int i = 0; i < toolbar->buttonCount(); ++i)
        total += toolbar->itemRect(i).width();
    EXPECT_EQ(info.cxIdeal, total);
    EXPECT_TRUE(info.style & rbbs::UseChevron);
    EXPECT_EQ(info.cyMinChild, toolbar->buttonSize().height());
    EXPECT_GE(info.cyMinChild, 22);
    // The rebar is as wide as the owner and one band row high.
    EXPECT_TRUE(rebar.SIZETORECT());
    EXPECT_EQ(rebar.height(), info.cyMinChild + 2);
    EXPECT_TRUE(rebar.isBandMaximized(0));

    EXPECT_FALSE(rebar.SETMINWIDTH(kMainToolbar, 0));
    EXPECT_FALSE(rebar.SETMINWIDTH(q("NOBAND"), 40));
    EXPECT_TRUE(rebar.SETMINWIDTH(kMainToolbar, 40));
    rebar.ENABLECHEVRON(kMainToolbar, std::nullopt, false);
    ASSERT_TRUE(rebar.getBandInfo(0, &info));
    EXPECT_EQ(info.cxMinChild, 40);
    EXPECT_FALSE(info.style & rbbs::UseChevron);
    EXPECT_EQ(info.cxIdeal, total); // switching the chevron off keeps the ideal width
    rebar.ENABLECHEVRON(kMainToolbar, 500);
    ASSERT_TRUE(rebar.getBandInfo(0, &info));
    EXPECT_EQ(info.cxIdeal, 500);
}

TEST_F(Rebar, SeveralBandsAreFoundByNameNumberAndKind) {
    owner.show();
    REBAR rebar(&owner);
    rebar.show();
    auto* edit = new QLineEdit;
    EXPECT_EQ(rebar.addControlBand(q("EDIT"), edit), 2);
    EXPECT_EQ(rebar.addToolbarBand(q("SECOND")), 3);
    EXPECT_EQ(rebar.FINDTOOLBARHANDLE_(q("EDIT")), nullptr);
    EXPECT_EQ(rebar.GETBUTTONSWIDTH_(q("EDIT")), 0);
    EXPECT_EQ(rebar.GETFIRSTHIDDENPOS_(2), 0);
    EXPECT_FALSE(rebar.ENABLESTYLE(q("EDIT"), tbstyle::List));
    EXPECT_TRUE(rebar.ENABLESTYLE(q("SECOND"), tbstyle::List));

    EXPECT_EQ(rebar.FINDTOOLBARSYMNAMEFROMBANDNO_(2), q("EDIT"));
    EXPECT_EQ(rebar.FINDTOOLBARSYMNAMEFROMBANDNO_(4), QString());
    EXPECT_EQ(rebar.FINDTOOLBARBANDNOFROMSYMNAME_(q("NOBAND")), -1);
    EXPECT_FALSE(rebar.MOVEBAND(q("EDIT"), 4));
    EXPECT_TRUE(rebar.MOVEBAND(q("EDIT"), 1));
    EXPECT_EQ(rebar.FINDTOOLBARSYMNAMEFROMBANDNO_(1), q("EDIT"));
    EXPECT_EQ(rebar.FINDTOOLBARBANDNOFROMSYMNAME_(kMainToolbar), 2);
    EXPECT_EQ(rebar.FINDTOOLBARBANDNOFROMSYMNAME_(q("SECOND")), 3);

    // Hot images go to the bands that hold a toolbar.
    rebar.SETHOTBITMAP(TBCOLOR().pixmap(), QSize(16, 16), QColor(192, 192, 192));
    EXPECT_EQ(rebar.FINDTOOLBARHANDLE_(q("SECOND"))->hotImages(), rebar.hotImageList());
    EXPECT_EQ(rebar.FINDTOOLBARHANDLE_(kMainToolbar)->hotImages(), rebar.hotImageList());

    // A band index is the band number minus 1.
    EXPECT_TRUE(rebar.SHOWBAND(2, false));
    QApplication::processEvents();
    EXPECT_FALSE(rebar.FINDTOOLBARHANDLE_(q("SECOND"))->isVisible());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(rebar.SHOWBAND(q("NOBAND"), true));
    EXPECT_TRUE(rebar.SHOWBAND(q("SECOND"), true));
    EXPECT_TRUE(rebar.FINDTOOLBARHANDLE_(q("SECOND"))->isVisible());

    EXPECT_FALSE(rebar.ENABLEGRIPPER(q("NOBAND")));
    EXPECT_TRUE(rebar.ENABLEGRIPPER(q("EDIT")));
    TOOLBAR::BandInfo info;
    rebar.getBandInfo(0, &info);
    EXPECT_FALSE(info.style & rbbs::NoGripper);
}

TEST_F(Rebar, ImageListAddsStripCellsWithTheMaskMadeTransparent) {
    const QPixmap strip = TBCOLOR().pixmap();
    NEWIMAGELIST masked(0, QSize(16, 16));
    EXPECT_EQ(masked.ADDMASK(strip, QColor(192, 192, 192)), 1);
    EXPECT_EQ(masked.ADDMASK(strip, QColor(192, 192, 192)), 23);
    EXPECT_EQ(masked.count(), 44);
    NEWIMAGELIST plain(0, QSize(16, 16));
    EXPECT_EQ(plain.ADDMASK(strip, QColor()), 0);
    EXPECT_EQ(plain.count(), 0);
    EXPECT_EQ(plain.ADDMASK(strip), 1);
    EXPECT_EQ(plain.ADDMASK(QPixmap()), 0);
    // A cell's mask-coloured pixels are transparent in the masked list only.
    const QImage cell = masked.icon(1).pixmap(16, 16).toImage();
    const QImage original = strip.toImage().copy(0, 0, 16, 16);
    const QImage unmasked = plain.icon(1).pixmap(16, 16).toImage();
    int maskPixels = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (original.pixelColor(x, y) == QColor(192, 192, 192)) {
                ++maskPixels;
                EXPECT_EQ(qAlpha(cell.pixel(x, y)), 0);
                EXPECT_EQ(qAlpha(unmasked.pixel(x, y)), 255);
            }
    EXPECT_GT(maskPixels, 0);
}

TEST_F(Rebar, ChevronPopupListsExactlyTheHiddenButtonsWithTheirMenus) {
    buildMain();
    owner.rebar->DISABLEITEM(cmd::Scheduler);       // "Scheduler": hidden, shown disabled
    owner.rebar->DISABLEITEM(cmd::ReportsDropDown); // "Reports": a drop-down keeps its submenu entry enabled
    owner.file.disableEntry(cmd::AdministrationMenu); // the greyed Administration submenu is copied greyed
    // Narrow the band so that "Status Board" is the last button shown.
    narrowToolbarTo(toolbar->itemRect(3).right() + 10);
    ASSERT_TRUE(owner.rebar->isChevronShown(0));
    EXPECT_EQ(hiddenIndexes(), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(owner.rebar->GETFIRSTHIDDENPOS_(1), 5);

    QToolButton* chevron = owner.rebar->findChild<QToolButton*>(q("chevron"));
    ASSERT_NE(chevron, nullptr);
    chevron->click();
    ASSERT_EQ(owner.chevronRequests.size(), 1u);
    EXPECT_EQ(owner.chevronRequests[0].band, kMainToolbar);
    EXPECT_EQ(owner.chevronRequests[0].firstHidden, 5);
    EXPECT_EQ(owner.chevronRequests[0].point, chevron->mapToGlobal(QPoint(0, chevron->height())));
    ASSERT_NE(owner.chevronMenu, nullptr);
    ASSERT_EQ(owner.chevronMenu->actions().size(), 1);
    EXPECT_EQ(owner.chevronMenu->actions()[0]->text(), q("PopupChevron"));
    QMenu* entries = owner.chevronMenu->actions()[0]->menu();
    EXPECT_TRUE(entries->isVisible());
    EXPECT_EQ(shown(entries),
              join({list({"Resources", "Messages", "Scheduler~", "-", "Reports>"}), kReportsEntries,
                    list({"-", "&Set-up>", "  Administration~>", "  Preferences...",
                          "  Future Calendar Set-up>", "  Phone Message Set-up>", "&Help>"}),
                    kHelpEntries}));

    // Entries reach the owner as commands, those of the copied menus too.
    entries->actions()[1]->trigger();
    entries->actions()[4]->menu()->actions()[0]->trigger();
    EXPECT_EQ(owner.commands, (std::vector<unsigned>{cmd::Messages, cmd::ReportEmployeeList}));

    // Pictures of the band, wide and narrowed with the chevron popup open.
    QImage narrow = owner.grab().toImage();
    QImage popup = entries->grab().toImage();
    EXPECT_FALSE(narrow.isNull());
    EXPECT_TRUE(narrow.save(q(TP_BINARY_DIR "/rebar-narrow.png")));
    QImage both(narrow.width() + popup.width(), std::max(narrow.height(), popup.height()),
                QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, narrow);
    painter.drawImage(chevron->mapTo(&owner, QPoint(0, chevron->height())), popup);
    painter.end();
    EXPECT_TRUE(both.save(q(TP_BINARY_DIR "/rebar-chevron-popup.png")));
    owner.resize(900, 300);
    settle();
    EXPECT_TRUE(owner.grab().toImage().save(q(TP_BINARY_DIR "/rebar-wide.png")));
    EXPECT_FALSE(owner.rebar->isChevronShown(0));
}

TEST_F(Rebar, AVeryNarrowWindowKeepsOurChevronAndNoOtherOverflow) {
    buildMain();
    owner.resize(90, 300);
    settle();
    ASSERT_TRUE(owner.rebar->isChevronShown(0));
    EXPECT_TRUE(owner.rebar->isVisible());
    EXPECT_LE(owner.rebar->width(), 90);
    // The window's own toolbar area offers no overflow button of its own.
    for (const QToolButton* b : owner.findChildren<QToolButton*>(q("qt_toolbar_ext_button")))
        EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(owner.rebar->GETFIRSTHIDDENPOS_(1), 2);
}

TEST_F(Rebar, ChevronAfterADeletedButtonStillListsExactlyTheHiddenOnes) {
    buildMain();
    owner.rebar->DELETEITEM(cmd::Resources); // as without the resources feature
    // "Messages" (now index 4) is the last button shown.
    narrowToolbarTo(toolbar->itemRect(4).right() + 10);
    EXPECT_EQ(hiddenIndexes(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(owner.rebar->pushChevron(0));
    ASSERT_NE(owner.chevronMenu, nullptr);
    const QMenu* entries = owner.chevronMenu->actions()[0]->menu();
    EXPECT_EQ(shown(entries), join({list({"Scheduler", "-", "Reports>"}), kReportsEntries,
                                    list({"-", "&Set-up>"}), kSetupEntries, list({"&Help>"}), kHelpEntries}));
}

TEST_F(Rebar, ChevronPopupKeepsSeparatorsChecksAndRadioGroups) {
    owner.show();
    owner.rebar = new REBAR(&owner);
    owner.rebar->show();
    REBAR& rebar = *owner.rebar;
    rebar.BANDITEMS(checkRows());
    rebar.ADDBANDITEMS(kMainToolbar);
    BandToolBar* tb = rebar.FINDTOOLBARHANDLE_(kMainToolbar);
    rebar.SIZETORECT(QSize(2000, 30));
    for (unsigned id : {101u, 103u, 106u})
        tb->buttonWidget(tb->commandToIndex(id))->click();
    rebar.DISABLEITEM(107);
    rebar.ENABLECHEVRON(kMainToolbar);
    // Only "Alpha" fits.
    rebar.SIZETORECT(QSize(tb->itemRect(0).width() + 20, 30));
    QApplication::processEvents();
    ASSERT_EQ(rebar.GETFIRSTHIDDENPOS_(1), 2);

    struct Case {
        int firstHidden;
        std::vector<QString> entries;
    };
    const std::vector<Case> cases = {
        // The drop-down's owner gives no menu: no entry, but the separator after it stays.
        {2, list({"Bold*", "Left", "Centre*", "Right", "-", "Day", "Week*", "Gamma~", "-", "-"})},
        {6, list({"Day", "Week*", "Gamma~", "-", "-"})}, // a leading separator is left out
        {10, list({"-"})},
        {13, {}}, // nothing hidden from there on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstHidden);
        std::unique_ptr<QMenu> popup = rebar.CREATECHEVRONMENU(kMainToolbar, c.firstHidden);
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->actions().size(), 1);
        EXPECT_EQ(popup->actions()[0]->text(), q("PopupChevron"));
        EXPECT_EQ(shown(popup->actions()[0]->menu()), c.entries);
    }
    // Consecutive group buttons form one exclusive group; a separator starts another.
    std::unique_ptr<QMenu> popup = rebar.CREATECHEVRONMENU(kMainToolbar, 2);
    const QList<QAction*> a = popup->actions()[0]->menu()->actions();
    ASSERT_NE(a[1]->actionGroup(), nullptr);
    EXPECT_EQ(a[1]->actionGroup(), a[3]->actionGroup());
    EXPECT_TRUE(a[1]->actionGroup()->isExclusive());
    ASSERT_NE(a[5]->actionGroup(), nullptr);
    EXPECT_NE(a[5]->actionGroup(), a[1]->actionGroup());
    EXPECT_EQ(a[0]->actionGroup(), nullptr);

    EXPECT_EQ(rebar.CREATECHEVRONMENU(q("NOBAND"), 2), nullptr);
}

TEST_F(Rebar, APopupIsShownAsItsFirstEntrysSubmenuAndReleasedWhenClosed) {
    owner.show();
    owner.rebar = new REBAR(&owner);
    owner.rebar->show();
    owner.rebar->BANDITEMS(checkRows());
    owner.rebar->ADDBANDITEMS(kMainToolbar);
    owner.rebar->SIZETORECT(QSize(40, 30));
    std::unique_ptr<QMenu> popup = owner.rebar->CREATECHEVRONMENU(kMainToolbar, 2);
    QPointer<QMenu> held = popup.get();
    QMenu* entries = showPopupMenu(std::move(popup), QPoint(30, 40));
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(entries->isVisible());
    EXPECT_FALSE(held->isVisible());
    EXPECT_EQ(entries->pos(), QPoint(30, 40));
    EXPECT_EQ(entries->actions().front()->text(), q("Bold"));
    entries->actions()[7]->trigger(); // "Gamma"
    EXPECT_EQ(owner.commands, std::vector<unsigned>{107});
    entries->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(showPopupMenu(nullptr, QPoint()), nullptr);
}

TEST_F(Rebar, DropDownButtonOpensItsMenuAtItsLowerLeft) {
    buildMain();
    BandButton* reports = toolbar->buttonWidget(toolbar->commandToIndex(cmd::ReportsDropDown));
    reports->click();
    ASSERT_EQ(owner.menuRequests.size(), 1u);
    const QPoint lowerLeft = reports->mapToGlobal(QPoint(0, reports->height()));
    EXPECT_EQ(owner.menuRequests[0].id, cmd::ReportsDropDown);
    EXPECT_EQ(owner.menuRequests[0].point, lowerLeft);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_TRUE(owner.reports.dropDown()->isVisible());
    EXPECT_EQ(owner.reports.dropDown()->pos(), lowerLeft);
    owner.reports.dropDown()->hide();
}

TEST_F(Rebar, OpenDropDownPressesTheButtonOrPushesTheChevron) {
    buildMain();
    owner.rebar->OPENDROPDOWN(cmd::SetupDropDown);
    ASSERT_EQ(owner.menuRequests.size(), 1u);
    BandButton* setup = toolbar->buttonWidget(toolbar->commandToIndex(cmd::SetupDropDown));
    EXPECT_EQ(owner.menuRequests[0].point, setup->mapToGlobal(QPoint(0, setup->height())));
    EXPECT_TRUE(owner.menuRequests[0].pressed); // pressed while the menu is up
    EXPECT_FALSE(toolbar->buttonInfo(cmd::SetupDropDown)->state & tbstate::Pressed);
    owner.file.dropDown()->hide();

    owner.rebar->OPENDROPDOWN(4711);        // no band item has it
    owner.rebar->OPENDROPDOWN(cmd::SignIn); // a push button: its menu is the owner's business
    EXPECT_EQ(owner.menuRequests.size(), 2u);
    EXPECT_EQ(owner.menuRequests[1].id, cmd::SignIn);
    owner.menuRequests.clear();

    // "Reports" is the first hidden button: the chevron opens instead.
    narrowToolbarTo(toolbar->itemRect(7).right() + 2);
    ASSERT_EQ(owner.rebar->GETFIRSTHIDDENPOS_(1), 9);
    owner.rebar->OPENDROPDOWN(cmd::ReportsDropDown);
    EXPECT_TRUE(owner.menuRequests.empty());
    ASSERT_EQ(owner.chevronRequests.size(), 1u);
    EXPECT_EQ(owner.chevronRequests[0].firstHidden, 9);
    owner.chevronMenu.reset();

    // "&Help" is hidden behind "Reports": its menu opens at its place on the further row.
    owner.rebar->OPENDROPDOWN(cmd::HelpDropDown);
    ASSERT_EQ(owner.menuRequests.size(), 1u);
    const QRect help = toolbar->itemRect(toolbar->commandToIndex(cmd::HelpDropDown));
    EXPECT_GT(help.top(), 0);
    EXPECT_EQ(owner.menuRequests[0].point, toolbar->mapToGlobal(QPoint(help.left(), help.bottom() + 1)));
    owner.help.dropDown()->hide();
}

// A text that sends the user to a command names it the way the toolbar's drop-downs offer it.
TEST(ToolbarCommandPath, NamesTheDropDownTheSubmenusAndTheItem) {
    const struct {
        unsigned id;
        const char* path;
    } cases[] = {
        {cmd::ReindexFiles, "Set-up, Administration, \"Reindex Files...\""},
        {cmd::PurgeHistory, "Set-up, Administration, \"Purge History...\""},
        {cmd::Preferences, "Set-up, \"Preferences...\""},
        {cmd::FileExit, ""}, // the menu bar's File holds it, no drop-down
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolbarCommandPath(c.id), QString::fromUtf8(c.path)) << c.id;
}

} // namespace

#include "rebar_tests.moc"
