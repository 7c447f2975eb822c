#pragma once
// The toolbar class of every window with a toolbar: the base toolbar's bands filled from a
// declarative list of band items, with hot-tracking images, a chevron that offers the buttons a
// narrow band hides as a popup menu, and buttons whose whole face opens a drop-down menu; and the
// toolbars of the program's windows.
#include "platform/window/images.h"
#include "platform/window/toolbar.h"

#include <QAction>
#include <QColor>
#include <QMenu>
#include <QPixmap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tp {

// The base toolbar's names that REBAR's operations speak of.
using window::BandToolBar;
using window::kMainToolbar;
using window::showPopupMenu;
using window::TOOLBAR;

// A picture list whose pictures are cut from a strip of square cells.
class NEWIMAGELIST : public window::ImageList {
public:
    NEWIMAGELIST(int initialCount, QSize imageSize);
    // Adds every cell of the strip as it is; the number of the first one added, 0 when none.
    int ADDMASK(const QPixmap& strip);
    // Adds every cell with the pixels of the mask colour made transparent; the number of the
    // first one added, 0 when none was (no strip, or an invalid colour).
    int ADDMASK(const QPixmap& strip, const QColor& mask);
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
    // The button `id` looks pressed while its drop-down `menu` is open, and no longer once the
    // chosen entry's command runs (which may open a modal dialog before the menu's loop returns).
    void pressWhileOpen(unsigned id, QMenu* menu);

    // What the owner does with the rebar's chevron and a band toolbar's drop-down request: finds
    // the hidden buttons or the button's lower left corner, and asks the owner to show the menu.
    void chevronNotified(int bandIndex, const QRect& chevron);
    void dropDownNotified(BandToolBar* toolbar, unsigned id);

protected:
    void dropDownRequested(BandToolBar* toolbar, unsigned id) override { dropDownNotified(toolbar, id); }

private:
    template <class F> void editButton(unsigned id, const QString& band, F change, unsigned exStyle);
    int firstRow(const QString& band) const;
    // The band's row of a command id; null when the band has none.
    const BandItem* rowOf(const QString& band, unsigned id) const;

    // The steps of CREATECHEVRONMENU. A check-group button's entry, or a marker (no action)
    // where one group ends and the next begins.
    struct RadioEntry {
        QAction* action;
        bool checked;
        int position;
    };
    // An entry for every hidden button from the first hidden position on; the check-group ones.
    std::vector<RadioEntry> addHiddenButtons(QMenu* entries, const QString& band, int firstHidden);
    // What a button without a row does, by its style.
    static ButtonKind kindOfButton(const window::ButtonInfo& info);
    // A drop-down button's entry: the submenu the owner gives for it, if any.
    void addOwnersSubmenu(QMenu* entries, unsigned id, const QString& caption);
    // Any other button's entry, disabled and checked as the button is.
    QAction* addCommandEntry(QMenu* entries, const QString& band, unsigned id, const QString& caption,
                             ButtonKind kind);
    static void markRadioGroups(QMenu* entries, const std::vector<RadioEntry>& radios);
    void sendChosenEntries(QMenu* menu);

    std::vector<BandItem> AITEMS_;
    QPixmap OBACKBMP_;
    std::unique_ptr<NEWIMAGELIST> OHOTIMAGELIST_;
    std::vector<unsigned> ADISABLEDITEMS_;
};

// A push button of band MAINTOOLBAR whose caption is also its tooltip.
BandItem captionedButton(int image, unsigned id, const char* caption);

// The main window's toolbar rows, all for band MAINTOOLBAR.
std::vector<BandItem> mainToolbarItems();

// The way to a command through the main toolbar's drop-down menus, as the user reads it: the
// drop-down button's caption, each submenu's, then the item's in double quotes
// (Set-up, Administration, "Reindex Files..."). Empty when no drop-down offers it.
QString toolbarCommandPath(unsigned commandId);

// Builds a window's toolbar from its rows in the usual order: strip TBCOLOR, flat buttons,
// caption beside the image, hot images, sizes, chevron and band maximised. The rebar becomes
// the owner's toolbar when the owner is a main window.
REBAR* createRebar(QWidget* owner, std::vector<BandItem> items);

} // namespace tp
