// The tray icon object: what it tells the notification area, when, and what reaches its owner.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include "frame/tray.h"
#include "platform/window/services.h"
#include "tests/support/guiapp.h"

using namespace tp;
using tp::window::RecordingTray;
using tp::window::TrayAction;

namespace {

// One-colour 16×16 icons; tests tell them apart by cacheKey, both in the object and in what the
// recording tray was sent.
QIcon filledIcon(Qt::GlobalColor color) {
    QPixmap p(16, 16);
    p.fill(color);
    return QIcon(p);
}

// Stands in for the tray object's owner: its caption and icon are the object's defaults, and each
// (message, mouse code) pair forwarded to it is recorded in order.
class Owner : public QWidget, public TrayMessageReceiver {
public:
    void trayMessage(unsigned message, int mouseMessage) override {
        heard.push_back({message, mouseMessage});
    }
    std::vector<std::pair<unsigned, int>> heard;
};

// SetUp installs the recording tray before any tray object exists, so every call is recorded;
// TearDown removes it again.
class TrayTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        window::setTray(&tray);
        owner.setWindowTitle(QStringLiteral("Owner caption"));
        owner.setWindowIcon(red);
    }
    void TearDown() override { window::setTray(nullptr); }

    // Keeps only the actions of the recorded calls, so a test can compare their order alone.
    std::vector<TrayAction> actions() const {
        std::vector<TrayAction> a;
        for (const auto& c : tray.calls())
            a.push_back(c.action);
        return a;
    }

    RecordingTray tray;
    Owner owner;
    QIcon red = filledIcon(Qt::red);
    QIcon blue = filledIcon(Qt::blue);
};

} // namespace

// Given only an owner, the object takes the owner's icon, its caption and a default message;
// values that are passed in win over these. With no owner the object keeps none of what it was
// given. Constructing it sends nothing to the tray.
TEST_F(TrayTest, ConstructionTakesWhatTheOwnerOffersAndShowsNothing) {
    ZETTRAYOBJECT onlyOwner(&owner);
    EXPECT_EQ(onlyOwner.WINDOW(), &owner);
    ASSERT_TRUE(onlyOwner.ICON().has_value());
    EXPECT_EQ(onlyOwner.ICON()->cacheKey(), red.cacheKey());
    EXPECT_EQ(onlyOwner.TOOLTIP(), QStringLiteral("Owner caption"));
    EXPECT_EQ(onlyOwner.MESSAGE(), 32770u);
    EXPECT_EQ(onlyOwner.record().flags, 7u);

    ZETTRAYOBJECT given(&owner, blue, QStringLiteral("Tallyport"), 40000u);
    EXPECT_EQ(given.ICON()->cacheKey(), blue.cacheKey());
    EXPECT_EQ(given.TOOLTIP(), QStringLiteral("Tallyport"));
    EXPECT_EQ(given.MESSAGE(), 40000u);

    ZETTRAYOBJECT noOwner(nullptr, blue, QStringLiteral("ignored"));
    EXPECT_EQ(noOwner.WINDOW(), nullptr);
    EXPECT_FALSE(noOwner.ICON().has_value());
    EXPECT_EQ(noOwner.TOOLTIP(), QString());
    EXPECT_EQ(noOwner.MESSAGE(), 0u);

    EXPECT_FALSE(onlyOwner.ISVISIBLE());
    EXPECT_TRUE(tray.calls().empty());
}

// The object keeps the whole tooltip but sends at most 63 UTF-16 units to the tray, and marks the
// tooltip valid even when it is empty.
TEST_F(TrayTest, TooltipReachesTheTrayCutTo63Characters) {
    struct Case {
        int length;
        int shown;
    };
    for (Case c : {Case{0, 0}, Case{62, 62}, Case{63, 63}, Case{64, 63}, Case{200, 63}}) {
        SCOPED_TRACE(c.length);
        tray.clear();
        ZETTRAYOBJECT icon(&owner, red, QString(c.length, QLatin1Char('x')));
        icon.SHOW();
        EXPECT_EQ(icon.TOOLTIP().size(), c.length);
        ASSERT_EQ(tray.calls().size(), 1u);
        EXPECT_EQ(tray.calls()[0].data.tooltip.size(), c.shown);
        EXPECT_TRUE(tray.calls()[0].data.tooltipValid);
    }
    // A shorter tooltip after a longer one keeps nothing of the old one.
    ZETTRAYOBJECT icon(&owner, red, QStringLiteral("A rather long first tooltip"));
    icon.SHOW();
    icon.TOOLTIP(QStringLiteral("Short"));
    EXPECT_EQ(tray.tooltip(), QStringLiteral("Short"));
    // Half a surrogate pair at the cut is left out rather than shown broken.
    icon.TOOLTIP(QString(62, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(tray.tooltip(), QString(62, QLatin1Char('y')));
}

// SHOW sends Add the first time and Modify while already shown, and HIDE sends Delete only while
// shown. So hide, show, show, hide, hide yields exactly Add, Modify, Delete.
TEST_F(TrayTest, ShowAddsThenModifiesHideDeletesOnce) {
    ZETTRAYOBJECT icon(&owner, red, QStringLiteral("Tallyport"));
    icon.HIDE();
    icon.SHOW();
    icon.SHOW();
    icon.HIDE();
    icon.HIDE();
    EXPECT_EQ(actions(), (std::vector<TrayAction>{TrayAction::Add, TrayAction::Modify, TrayAction::Delete}));
    EXPECT_FALSE(icon.ISVISIBLE());
    EXPECT_FALSE(tray.shown());
}

// Changes made while hidden are held and go out with the next Add; changes made while shown go out
// at once as Modify.
TEST_F(TrayTest, WritesReachAShownIconAtOnceAndAHiddenOneAtTheNextShow) {
    ZETTRAYOBJECT icon(&owner, red, QStringLiteral("Tallyport"));
    icon.ICON(blue); // hidden: nothing told yet
    EXPECT_TRUE(tray.calls().empty());
    icon.SHOW();
    ASSERT_EQ(tray.calls().size(), 1u);
    EXPECT_EQ(tray.calls()[0].data.icon.cacheKey(), blue.cacheKey());

    icon.ICON(red);
    ASSERT_EQ(tray.calls().size(), 2u);
    EXPECT_EQ(tray.calls()[1].action, TrayAction::Modify);
    EXPECT_EQ(tray.icon().cacheKey(), red.cacheKey());

    // Taking icon and tooltip away clears their flags: the tray keeps what it shows.
    icon.ICON(std::nullopt);
    icon.TOOLTIP(std::nullopt);
    EXPECT_FALSE(tray.calls().back().data.iconValid);
    EXPECT_FALSE(tray.calls().back().data.tooltipValid);
    EXPECT_EQ(icon.record().flags, ZETTRAYOBJECT::MessageValid);
    EXPECT_EQ(tray.icon().cacheKey(), red.cacheKey());
    EXPECT_EQ(tray.tooltip(), QStringLiteral("Tallyport"));
    EXPECT_TRUE(icon.TOOLTIP().isEmpty());

    // Clearing the message returns it to the default 32770 rather than 0.
    icon.MESSAGE(std::nullopt);
    EXPECT_EQ(icon.MESSAGE(), 32770u);
}

// click reports whether a receiver got the event. Setting the owner to nullptr deletes the shown
// icon, and later clicks reach nobody.
TEST_F(TrayTest, MouseActionsReachTheOwnerWithTheMessageUntilTheOwnerIsTakenAway) {
    ZETTRAYOBJECT icon(&owner, red, QStringLiteral("Tallyport"), 40001u);
    icon.SHOW();
    ASSERT_TRUE(tray.click(window::TrayLeftButtonDown));
    ASSERT_TRUE(tray.click(window::TrayRightButtonDown));
    EXPECT_EQ(owner.heard, (std::vector<std::pair<unsigned, int>>{{40001u, 513}, {40001u, 516}}));

    icon.OWNER(nullptr);
    EXPECT_EQ(icon.WINDOW(), nullptr);
    EXPECT_FALSE(icon.ISVISIBLE());
    EXPECT_EQ(actions().back(), TrayAction::Delete);
    EXPECT_FALSE(tray.click(window::TrayLeftButtonDown));
}

// After DESTROY, later SHOW and DESTROY calls send nothing, and neither does the destructor; an
// object still shown when it goes out of scope has its icon deleted by the destructor.
TEST_F(TrayTest, DestroyTakesTheIconAwayOnceAndEndsTheObjectsWork) {
    {
        ZETTRAYOBJECT icon(&owner, red, QStringLiteral("Tallyport"));
        icon.SHOW();
        icon.DESTROY();
        icon.SHOW();
        icon.DESTROY();
    } // the destructor does nothing more
    EXPECT_EQ(actions(), (std::vector<TrayAction>{TrayAction::Add, TrayAction::Delete}));
    {
        ZETTRAYOBJECT icon(&owner, red, QStringLiteral("Tallyport"));
        icon.SHOW();
    }
    EXPECT_EQ(actions().back(), TrayAction::Delete);
    EXPECT_FALSE(tray.shown());
}
