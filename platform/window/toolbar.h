#pragma once
// The base toolbar: a rebar control of named bands, each holding a band toolbar (a row of tool
// buttons with images from a strip, captions, tooltips, check and drop-down styles) or some other
// control, with a chevron for a band too narrow for its buttons.
//
// The band toolbar lays its buttons out left to right and wraps a button that does not fit onto
// a further row; the band shows the first row only, so a button is hidden exactly when it sits on
// a further row.
#include "platform/window/images.h"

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

namespace tp::window {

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

// One tool button of a band toolbar, drawing a drop-down arrow when its whole face opens a menu.
class BandButton : public QToolButton {
    Q_OBJECT
public:
    explicit BandButton(QWidget* parent = nullptr) : QToolButton(parent) {}
    void setDropDownArrow(bool on);
    bool dropDownArrow() const { return dropDown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Enter presses a button that has the focus, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool dropDown_ = false;
};

// The toolbar control of a band.
class BandToolBar : public QWidget {
    Q_OBJECT
public:
    explicit BandToolBar(QWidget* parent = nullptr);

    void setImages(const ImageList* normal);
    void setHotImages(const ImageList* hot);
    const ImageList* hotImages() const { return hotImages_; }
    void setFlat(bool on);
    // Whether Tab reaches the buttons (off: the mouse alone presses them).
    void setButtonsFocusable(bool on);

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
    const ImageList* images_ = nullptr;
    const ImageList* hotImages_ = nullptr;
    unsigned style_ = 0;
    unsigned exStyle_ = 0;
    bool flat_ = true;
    bool focusable_ = false;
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
    // Tab reaches the shown buttons of its toolbars and the chevrons, and Space or Enter presses
    // the one with the focus (off, as made: the mouse alone).
    void setKeyboardReachable(bool on);
    bool keyboardReachable() const { return keyboard_; }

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
    std::unique_ptr<ImageList> images_;
    int buttonStyle_ = 0;
    bool flat_ = false;
    bool keyboard_ = false;
};

} // namespace tp::window
