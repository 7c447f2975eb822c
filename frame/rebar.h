#pragma once
// The toolbar class of every window with a toolbar: a rebar of named bands, each holding a row
// of tool buttons (or some other control), filled from a declarative list of band items, with
// hot-tracking images, a chevron that offers the buttons a narrow band hides as a popup menu,
// and buttons whose whole face opens a drop-down menu.
//
// The band toolbar lays its buttons out left to right and wraps a button that does not fit onto
// a further row; the band shows the first row only, so a button is hidden exactly when it sits on
// a further row.
#include "platform/window/images.h"

#include <QColor>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QMainWindow;
class QToolBar;

namespace tp {

inline const QString kMainToolbar = QStringLiteral("MAINTOOLBAR");

// Window style bits of a band toolbar.
namespace tbstyle {
inline constexpr unsigned List = 0x1000;        // caption beside the image
inline constexpr unsigned Transparent = 0x8000; // the band's background shows through
} // namespace tbstyle

// Extended style of a band toolbar: one value, replaced as a whole.
namespace tbstyleex {
inline constexpr unsigned DrawDropDownArrows = 0x1;
inline constexpr unsigned MixedButtons = 0x8; // only buttons with ShowText show their caption
} // namespace tbstyleex

// Button style byte.
namespace btns {
inline constexpr unsigned char Check = 0x02;
inline constexpr unsigned char Group = 0x04;
inline constexpr unsigned char ShowText = 0x40;
inline constexpr unsigned char WholeDropDown = 0x80;
} // namespace btns

// Button state byte.
namespace tbstate {
inline constexpr unsigned char Checked = 0x01;
inline constexpr unsigned char Pressed = 0x02;
inline constexpr unsigned char Enabled = 0x04;
} // namespace tbstate

// Band style bits.
namespace rbbs {
inline constexpr unsigned NoGripper = 0x100;
inline constexpr unsigned UseChevron = 0x200;
} // namespace rbbs

struct ButtonInfo {
    unsigned char style = 0;
    unsigned char state = 0;
};

// A picture list whose pictures are cut from a strip of square cells.
class NEWIMAGELIST : public tp::window::ImageList {
public:
    NEWIMAGELIST(int initialCount, QSize imageSize);
    // Adds every cell of the strip as it is; the number of the first one added, 0 when none.
    int ADDMASK(const QPixmap& strip);
    // Adds every cell with the pixels of the mask colour made transparent; the number of the
    // first one added, 0 when none was (no strip, or an invalid colour).
    int ADDMASK(const QPixmap& strip, const QColor& mask);
};

// One tool button of a band toolbar, drawing a drop-down arrow when its whole face opens a menu.
class BandButton : public QToolButton {
    Q_OBJECT
public:
    explicit BandButton(QWidget* parent = nullptr) : QToolButton(parent) {}
    void setDropDownArrow(bool on);
    bool dropDownArrow() const { return dropDown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dropDown_ = false;
};

// The toolbar control of a band.
class BandToolBar : public QWidget {
    Q_OBJECT
public:
    explicit BandToolBar(QWidget* parent = nullptr);

    void setImages(const tp::window::ImageList* normal);
    void setHotImages(const tp::window::ImageList* hot);
    const tp::window::ImageList* hotImages() const { return hotImages_; }
    void setFlat(bool on);

    void appendButton(int image, unsigned id, const QString& caption);
    void appendSeparator();
    bool deleteButton(int index);

    int buttonCount() const { return static_cast<int>(items_.size()); }
    int commandToIndex(unsigned id) const; // -1 when no button has the id
    unsigned commandAt(int index) const;   // 0 for a separator or an index out of range
    bool isSeparator(int index) const;
    QString captionAt(int index) const;
    QString toolTipAt(int index) const;
    // Where the button sits in the wrapped layout, in toolbar coordinates; null when out of range.
    QRect itemRect(int index) const;
    // True when the button sits on a further row, which the band does not show.
    bool isButtonHidden(int index) const;
    BandButton* buttonWidget(int index) const; // nullptr for separators
    QSize buttonSize() const;                  // height of a row, width of an image-only button

    std::optional<ButtonInfo> buttonInfo(unsigned id) const;
    bool setButtonInfo(unsigned id, const ButtonInfo& info);
    bool setButtonToolTip(unsigned id, const QString& text);

    unsigned windowStyle() const { return style_; }
    unsigned setWindowStyle(unsigned style); // returns the previous style
    unsigned extendedStyle() const { return exStyle_; }
    void setExtendedStyle(unsigned style);

    // Places the buttons for the current width (also done on every resize).
    void relayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void buttonCommand(unsigned id);
    void dropDownPushed(unsigned id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        unsigned id = 0;
        int image = 0;
        QString caption;
        ButtonInfo info;
        QWidget* widget = nullptr;
        bool separator = false;
        QRect rect;
    };
    int itemWidth(const Item& item) const;
    bool captionShown(const Item& item) const;
    void refresh(Item& item);
    void clicked(BandButton* button);
    Item* find(unsigned id);
    const Item* find(unsigned id) const;

    std::vector<Item> items_;
    const tp::window::ImageList* images_ = nullptr;
    const tp::window::ImageList* hotImages_ = nullptr;
    unsigned style_ = 0;
    unsigned exStyle_ = 0;
    bool flat_ = true;
};

// The windows that own a toolbar take part in its menus through these operations, each only
// when the window has it.
class ChevronMenuOwner {
public:
    virtual ~ChevronMenuOwner() = default;
    // Shows the chevron popup of the band (CREATECHEVRONMENU) at a screen point.
    virtual void ONCHEVRONMENU(const QString& band, int firstHidden, const QPoint& point) = 0;
};

class ToolbarMenuOwner {
public:
    virtual ~ToolbarMenuOwner() = default;
    // Shows the drop-down menu of a button at a screen point.
    virtual void ONTOOLBARMENU(unsigned id, const QPoint& point) = 0;
};

class ChevronSubmenuOwner {
public:
    virtual ~ChevronSubmenuOwner() = default;
    // A menu to offer as the chevron popup's submenu of a drop-down button, or none.
    virtual std::unique_ptr<QMenu> ONCHEVRONMENUGETSUBMENU(unsigned id) = 0;
};

// Shows a popup menu the way the window library shows one built with a single entry: the
// entries of that entry's submenu, at a screen point, without waiting. The menu is released
// once it has closed.
QMenu* showPopupMenu(std::unique_ptr<QMenu> menu, const QPoint& point);

// The rebar control with its bands. A new one has the band MAINTOOLBAR with a toolbar.
class TOOLBAR : public QWidget {
    Q_OBJECT
public:
    explicit TOOLBAR(QWidget* owner = nullptr);
    ~TOOLBAR() override;

    // One entry of the band list: its name and its child, a band toolbar or another control.
    struct ChildBar {
        QString name;
        std::variant<BandToolBar*, QWidget*> child;
    };
    struct BandInfo {
        unsigned style = 0;
        QWidget* child = nullptr;
        int cxMinChild = 0;
        int cyMinChild = 0;
        int cxIdeal = 0;
        QPixmap background;
    };

    QWidget* OWNER() const { return owner_; }
    bool ISREBAR_() const { return true; }
    int BANDCOUNT() const { return static_cast<int>(bands_.size()); }
    const std::vector<ChildBar>& CHILDBARS() const { return childBars_; }
    // The toolbar of a band; nullptr when no band has the name or its child is no toolbar.
    BandToolBar* FINDTOOLBARHANDLE_(const QString& band) const;

    // Adds a band at the end, holding a new toolbar or the given control. Its band number.
    int addToolbarBand(const QString& name);
    int addControlBand(const QString& name, QWidget* control);

    // Band index (band number minus 1) based access, as the rebar control has it.
    bool getBandInfo(int index, BandInfo* info) const;
    bool setBandInfo(int index, const BandInfo& info);
    bool maximizeBand(int index, bool ideal);
    bool minimizeBand(int index);
    bool moveBand(int from, int to);
    bool sizeToRect(const QRect& rect);
    bool pushChevron(int index);
    bool isChevronShown(int index) const;
    QRect chevronRect(int index) const; // rebar coordinates; null when not shown
    bool isBandMaximized(int index) const;

    void setBitmap(const QPixmap& strip);
    const QPixmap& bitmap() const { return bitmap_; }
    void setButtonStyle(int style) { buttonStyle_ = style; }
    int buttonStyle() const { return buttonStyle_; }
    void setFlat(bool on);
    bool flat() const { return flat_; }

    void APPENDSUBITEM(const QString& band, int image, unsigned id = 0, const QString& caption = {});
    void ADDTIPTEXT(int image, unsigned id, const QString& text);
    bool PRESSITEM(unsigned id);
    bool UNPRESSITEM(unsigned id);
    bool DISABLEITEM(unsigned id);
    bool ENABLEITEM(unsigned id);
    bool DELETEITEM(unsigned id);
    bool SHOWBAND(int index, bool show);

    // Places the rebar at the top of a main window, across its whole width.
    void attachTo(QMainWindow* window);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The chevron of a band was pushed (band index, chevron rectangle in rebar coordinates).
    void chevronPushed(int index, const QRect& rect);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A button's command for the owner window.
    void sendCommand(unsigned id);
    // A band toolbar's button whose whole face opens a menu was pushed.
    virtual void dropDownRequested(BandToolBar* toolbar, unsigned id);

private:
    struct Band;
    void relayout();
    bool setItemState(unsigned id, unsigned char bits, bool on);
    int addBand(const QString& name, QWidget* child, BandToolBar* toolbar);

    QPointer<QWidget> owner_;
    std::vector<std::unique_ptr<Band>> bands_; // in rebar order
    std::vector<ChildBar> childBars_;          // in creation order
    QPixmap bitmap_;
    std::unique_ptr<tp::window::ImageList> images_;
    int buttonStyle_ = 0;
    bool flat_ = false;
};

// What a toolbar button does when pressed.
enum class ButtonKind {
    Push,       // sends its command
    DropDown,   // its whole face opens a menu
    CheckGroup, // a check button of a group in which one is checked
    Check,      // a check button on its own
};

// One row of a window's toolbar description.
struct BandItem {
    QString band;
    int image = 0; // 1-based number in the toolbar strip; 0 for a separator
    unsigned id = 0;
    QString caption{};
    std::optional<bool> showText{}; // omitted: becomes true when the buttons are appended
    QString tooltip{};
    ButtonKind kind = ButtonKind::Push;
};

class REBAR : public TOOLBAR {
    Q_OBJECT
public:
    explicit REBAR(QWidget* owner = nullptr);
    ~REBAR() override;

    void BANDITEMS(std::vector<BandItem> items);
    const std::vector<BandItem>& BANDITEMS() const { return AITEMS_; }
    const std::vector<unsigned>& disabledItems() const { return ADISABLEDITEMS_; }
    const NEWIMAGELIST* hotImageList() const { return OHOTIMAGELIST_.get(); }
    const QPixmap& backgroundBitmap() const { return OBACKBMP_; }

    void ADDBANDITEMS(const QString& band);
    bool ENABLESTYLE(const QString& band, unsigned bits);
    bool SETMINWIDTH(const QString& band, std::optional<int> width = std::nullopt);
    void SETHOTBITMAP(const QPixmap& bitmap, QSize imageSize, const QColor& mask);
    void SETBACKGROUNDBITMAP(const QPixmap& bitmap);
    void ADJUSTREBAR(const std::optional<QString>& band = std::nullopt);
    void ENABLECHEVRON(const QString& band, std::optional<int> idealWidth = std::nullopt, bool enable = true);
    bool ENABLEGRIPPER(const QString& band, bool enable = true);
    void MAXIMIZEBAND(const QString& band = kMainToolbar, bool useIdeal = true);
    void MINIMIZEBAND(const QString& band = kMainToolbar);
    bool MOVEBAND(const QString& band, int target);
    bool SIZETORECT(std::optional<QSize> size = std::nullopt);
    bool SHOWBAND(const QString& band, bool show);
    bool SHOWBAND(int index, bool show) { return TOOLBAR::SHOWBAND(index, show); }
    void ENABLEBUTTONTEXT(unsigned id, const QString& band = kMainToolbar, bool show = true);
    void ENABLEBUTTONDROPDOWN(unsigned id, const QString& band = kMainToolbar);
    void ENABLEBUTTONCHECK(unsigned id, const QString& band = kMainToolbar);
    void ENABLEBUTTONCHECKGROUP(unsigned id, const QString& band = kMainToolbar);
    bool ISCHECKED(unsigned id, const QString& band = kMainToolbar) const;
    bool DISABLEITEM(unsigned id);
    bool ENABLEITEM(unsigned id);

    int FINDTOOLBARBANDNOFROMSYMNAME_(const QString& band) const;
    QString FINDTOOLBARSYMNAMEFROMBANDNO_(int bandNo) const;
    QString FINDTOOLBARSYMNAMEFROMCOMMANDID_(unsigned id) const;
    int GETBUTTONSWIDTH_(const QString& band = kMainToolbar) const;
    bool ADJUSTRB_(BandToolBar* toolbar, int bandNo);
    int GETFIRSTHIDDENPOS_(int bandNo) const;

    // The popup of a band's chevron: one entry "PopupChevron" whose submenu lists the hidden
    // buttons from the first hidden position on; none when the band has no rows.
    std::unique_ptr<QMenu> CREATECHEVRONMENU(const QString& band, int firstHidden);
    // Opens the drop-down menu of a button as a menu command asks for it.
    void OPENDROPDOWN(unsigned id);

    // What the owner does with the rebar's chevron and a band toolbar's drop-down request: finds
    // the hidden buttons or the button's lower left corner, and asks the owner to show the menu.
    void chevronNotified(int bandIndex, const QRect& chevron);
    void dropDownNotified(BandToolBar* toolbar, unsigned id);

protected:
    void dropDownRequested(BandToolBar* toolbar, unsigned id) override { dropDownNotified(toolbar, id); }

private:
    template <class F> void editButton(unsigned id, const QString& band, F change, unsigned exStyle);
    int firstRow(const QString& band) const;

    std::vector<BandItem> AITEMS_;
    QPixmap OBACKBMP_;
    std::unique_ptr<NEWIMAGELIST> OHOTIMAGELIST_;
    std::vector<unsigned> ADISABLEDITEMS_;
};

// A push button of band MAINTOOLBAR whose caption is also its tooltip.
BandItem captionedButton(int image, unsigned id, const char* caption);

// The main window's toolbar rows, all for band MAINTOOLBAR.
std::vector<BandItem> mainToolbarItems();

// Builds a window's toolbar from its rows in the usual order: strip TBCOLOR, flat buttons,
// caption beside the image, hot images, sizes, chevron and band maximised. The rebar becomes
// the owner's toolbar when the owner is a main window.
REBAR* createRebar(QWidget* owner, std::vector<BandItem> items);

} // namespace tp
