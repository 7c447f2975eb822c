#include "frame/rebar.h"

#include "frame/menus.h"

#include "platform/window/imagestrip.h"
#include "platform/window/menu.h"
#include "resources/menus/ids.h"
#include "resources/menus/menus.h"

#include <QActionGroup>
#include <QMainWindow>

#include <algorithm>
#include <functional>

namespace tp {

namespace {
using window::ButtonInfo;
namespace btns = window::btns;
namespace rbbs = window::rbbs;
namespace tbstate = window::tbstate;
namespace tbstyle = window::tbstyle;
namespace tbstyleex = window::tbstyleex;
} // namespace

// ---- NEWIMAGELIST -----------------------------------------------------------------------------

NEWIMAGELIST::NEWIMAGELIST(int, QSize imageSize) : ImageList(imageSize) {}

int NEWIMAGELIST::ADDMASK(const QPixmap& strip) {
    const std::vector<QIcon> cells = window::cutImageStrip(strip, size(), std::nullopt);
    int first = 0;
    for (const QIcon& icon : cells) {
        const int n = add(icon);
        if (!first) first = n;
    }
    return first;
}

int NEWIMAGELIST::ADDMASK(const QPixmap& strip, const QColor& mask) {
    if (!mask.isValid()) return 0;
    int first = 0;
    for (const QIcon& icon : window::cutImageStrip(strip, size(), mask)) {
        const int n = add(icon);
        if (!first) first = n;
    }
    return first;
}

// ---- REBAR ------------------------------------------------------------------------------------

REBAR::REBAR(QWidget* owner) : TOOLBAR(owner) {
    connect(this, &TOOLBAR::chevronPushed, this, &REBAR::chevronNotified);
}

REBAR::~REBAR() = default;

void REBAR::BANDITEMS(std::vector<BandItem> items) {
    AITEMS_ = std::move(items);
    ADISABLEDITEMS_.clear();
}

int REBAR::firstRow(const QString& band) const {
    for (size_t i = 0; i < AITEMS_.size(); ++i)
        if (AITEMS_[i].band == band) return static_cast<int>(i);
    return -1;
}

void REBAR::ADDBANDITEMS(const QString& band) {
    const int first = firstRow(band);
    if (first < 0) return;
    for (size_t r = static_cast<size_t>(first); r < AITEMS_.size() && AITEMS_[r].band == band; ++r) {
        BandItem& row = AITEMS_[r];
        if (row.image == 0) {
            APPENDSUBITEM(band, 0);
            continue;
        }
        APPENDSUBITEM(band, row.image, row.id, row.caption);
        if (!row.showText) row.showText = true;
        ENABLEBUTTONTEXT(row.id, row.band, *row.showText);
        if (!row.tooltip.isEmpty()) ADDTIPTEXT(row.image, row.id, row.tooltip);
        switch (row.kind) {
        case ButtonKind::DropDown:
            ENABLEBUTTONDROPDOWN(row.id, row.band);
            break;
        case ButtonKind::CheckGroup:
            ENABLEBUTTONCHECKGROUP(row.id, row.band);
            break;
        case ButtonKind::Check:
            ENABLEBUTTONCHECK(row.id, row.band);
            break;
        case ButtonKind::Push:
            break;
        }
    }
}

bool REBAR::ENABLESTYLE(const QString& band, unsigned bits) {
    BandToolBar* toolbar = FINDTOOLBARHANDLE_(band);
    if (!toolbar) return false;
    toolbar->setWindowStyle(toolbar->windowStyle() | bits);
    return true;
}

bool REBAR::SETMINWIDTH(const QString& band, std::optional<int> width) {
    int w = width.value_or(0);
    if (!width)
        if (BandToolBar* toolbar = FINDTOOLBARHANDLE_(band)) w = toolbar->itemRect(1).width() + 6;
    const int bandNo = FINDTOOLBARBANDNOFROMSYMNAME_(band);
    if (w <= 0 || bandNo < 1) return false;
    BandInfo info;
    if (!getBandInfo(bandNo - 1, &info)) return false;
    info.cxMinChild = w;
    return setBandInfo(bandNo - 1, info);
}

void REBAR::SETHOTBITMAP(const QPixmap& bitmap, QSize imageSize, const QColor& mask) {
    auto list = std::make_unique<NEWIMAGELIST>(0, imageSize);
    list->ADDMASK(bitmap, mask);
    // Only bands holding a toolbar take hot images; bands holding another control do not.
    for (const ChildBar& entry : CHILDBARS())
        if (auto* const* toolbar = std::get_if<BandToolBar*>(&entry.child))
            (*toolbar)->setHotImages(list.get());
    OHOTIMAGELIST_ = std::move(list); // the previous list is no toolbar's any more
}

void REBAR::SETBACKGROUNDBITMAP(const QPixmap& bitmap) {
    OBACKBMP_ = bitmap;
    for (int n = 1; n <= BANDCOUNT(); ++n) {
        BandInfo info;
        if (getBandInfo(n - 1, &info)) {
            info.background = bitmap;
            setBandInfo(n - 1, info);
        }
    }
}

bool REBAR::ADJUSTRB_(BandToolBar* toolbar, int bandNo) {
    BandInfo info;
    if (!toolbar || !getBandInfo(bandNo - 1, &info)) return false;
    info.cyMinChild = toolbar->buttonSize().height();
    return setBandInfo(bandNo - 1, info);
}

void REBAR::ADJUSTREBAR(const std::optional<QString>& band) {
    if (band) {
        BandToolBar* toolbar = FINDTOOLBARHANDLE_(*band);
        const int bandNo = FINDTOOLBARBANDNOFROMSYMNAME_(*band);
        if (toolbar && bandNo > 0) ADJUSTRB_(toolbar, bandNo);
        return;
    }
    for (int n = 1; n <= BANDCOUNT(); ++n) {
        const QString name = FINDTOOLBARSYMNAMEFROMBANDNO_(n);
        if (name.isEmpty()) continue;
        if (BandToolBar* toolbar = FINDTOOLBARHANDLE_(name)) ADJUSTRB_(toolbar, n);
    }
}

void REBAR::ENABLECHEVRON(const QString& band, std::optional<int> idealWidth, bool enable) {
    const int bandNo = FINDTOOLBARBANDNOFROMSYMNAME_(band);
    BandInfo info;
    if (bandNo < 1 || !getBandInfo(bandNo - 1, &info)) return;
    if (enable) {
        info.style |= rbbs::UseChevron;
        info.cxIdeal = idealWidth ? *idealWidth : GETBUTTONSWIDTH_(band);
    } else {
        info.style &= ~rbbs::UseChevron;
    }
    setBandInfo(bandNo - 1, info);
}

bool REBAR::ENABLEGRIPPER(const QString& band, bool enable) {
    const int bandNo = FINDTOOLBARBANDNOFROMSYMNAME_(band);
    BandInfo info;
    if (bandNo < 1 || !getBandInfo(bandNo - 1, &info)) return false;
    if (enable)
        info.style &= ~rbbs::NoGripper;
    else
        info.style |= rbbs::NoGripper;
    return setBandInfo(bandNo - 1, info);
}

void REBAR::MAXIMIZEBAND(const QString& band, bool useIdeal) {
    const int bandNo = FINDTOOLBARBANDNOFROMSYMNAME_(band);
    if (bandNo > 0) maximizeBand(bandNo - 1, useIdeal);
}

void REBAR::MINIMIZEBAND(const QString& band) {
    const int bandNo = FINDTOOLBARBANDNOFROMSYMNAME_(band);
    if (bandNo > 0) minimizeBand(bandNo - 1);
}

bool REBAR::MOVEBAND(const QString& band, int target) {
    const int bandNo = FINDTOOLBARBANDNOFROMSYMNAME_(band);
    if (bandNo < 1 || target > BANDCOUNT()) return false;
    return moveBand(bandNo - 1, target - 1);
}

bool REBAR::SIZETORECT(std::optional<QSize> size) {
    QSize wanted;
    if (size) {
        wanted = *size;
    } else {
        int height = 0;
        for (int n = 1; n <= BANDCOUNT(); ++n) {
            BandInfo info;
            if (getBandInfo(n - 1, &info)) height += info.cyMinChild + 2;
        }
        const QWidget* owner = OWNER();
        wanted = QSize(owner ? owner->contentsRect().width() : width(), height);
    }
    return sizeToRect(QRect(QPoint(0, 0), wanted));
}

bool REBAR::SHOWBAND(const QString& band, bool show) {
    return TOOLBAR::SHOWBAND(FINDTOOLBARBANDNOFROMSYMNAME_(band) - 1, show);
}

template <class F> void REBAR::editButton(unsigned id, const QString& band, F change, unsigned exStyle) {
    BandToolBar* toolbar = FINDTOOLBARHANDLE_(band);
    if (!toolbar) return;
    if (exStyle) toolbar->setExtendedStyle(exStyle); // replaces the whole extended style
    std::optional<ButtonInfo> info = toolbar->buttonInfo(id);
    if (!info) return;
    change(*info);
    toolbar->setButtonInfo(id, *info);
}

void REBAR::ENABLEBUTTONTEXT(unsigned id, const QString& band, bool show) {
    editButton(
        id, band,
        [show](ButtonInfo& info) {
            if (show)
                info.style |= btns::ShowText;
            else
                info.style &= static_cast<unsigned char>(~btns::ShowText);
        },
        tbstyleex::MixedButtons);
}

void REBAR::ENABLEBUTTONDROPDOWN(unsigned id, const QString& band) {
    editButton(
        id, band, [](ButtonInfo& info) { info.style |= btns::WholeDropDown; }, tbstyleex::DrawDropDownArrows);
}

void REBAR::ENABLEBUTTONCHECK(unsigned id, const QString& band) {
    editButton(
        id, band, [](ButtonInfo& info) { info.style |= btns::Check; }, 0);
}

void REBAR::ENABLEBUTTONCHECKGROUP(unsigned id, const QString& band) {
    editButton(
        id, band, [](ButtonInfo& info) { info.style |= btns::Check | btns::Group; }, 0);
}

bool REBAR::ISCHECKED(unsigned id, const QString& band) const {
    const BandToolBar* toolbar = FINDTOOLBARHANDLE_(band);
    if (!toolbar) return false;
    const std::optional<ButtonInfo> info = toolbar->buttonInfo(id);
    return info && (info->state & tbstate::Checked);
}

bool REBAR::DISABLEITEM(unsigned id) {
    if (std::find(ADISABLEDITEMS_.begin(), ADISABLEDITEMS_.end(), id) == ADISABLEDITEMS_.end())
        ADISABLEDITEMS_.push_back(id);
    return TOOLBAR::DISABLEITEM(id);
}

bool REBAR::ENABLEITEM(unsigned id) {
    const auto it = std::find(ADISABLEDITEMS_.begin(), ADISABLEDITEMS_.end(), id);
    if (it != ADISABLEDITEMS_.end()) ADISABLEDITEMS_.erase(it);
    return TOOLBAR::ENABLEITEM(id);
}

int REBAR::FINDTOOLBARBANDNOFROMSYMNAME_(const QString& band) const {
    for (int n = 1; n <= BANDCOUNT(); ++n)
        if (FINDTOOLBARSYMNAMEFROMBANDNO_(n) == band) return n;
    return -1;
}

QString REBAR::FINDTOOLBARSYMNAMEFROMBANDNO_(int bandNo) const {
    BandInfo info;
    if (!getBandInfo(bandNo - 1, &info)) return {};
    QString name;
    for (const ChildBar& entry : CHILDBARS()) {
        const QWidget* handle = std::visit([](auto* w) -> const QWidget* { return w; }, entry.child);
        if (handle == info.child) name = entry.name; // the last matching entry wins
    }
    return name;
}

QString REBAR::FINDTOOLBARSYMNAMEFROMCOMMANDID_(unsigned id) const {
    for (const BandItem& row : AITEMS_)
        if (row.image != 0 && row.id == id) return row.band;
    return {};
}

int REBAR::GETBUTTONSWIDTH_(const QString& band) const {
    const BandToolBar* toolbar = FINDTOOLBARHANDLE_(band);
    if (!toolbar) return 0;
    int width = 0;
    for (int i = 0; i < toolbar->buttonCount(); ++i)
        width += toolbar->itemRect(i).width();
    return width;
}

int REBAR::GETFIRSTHIDDENPOS_(int bandNo) const {
    const BandToolBar* toolbar = FINDTOOLBARHANDLE_(FINDTOOLBARSYMNAMEFROMBANDNO_(bandNo));
    if (!toolbar) return 0;
    const int count = toolbar->buttonCount();
    for (int pos = 2; pos <= count; ++pos)
        if (toolbar->isButtonHidden(pos - 1)) return pos;
    return count + 1;
}

std::unique_ptr<QMenu> REBAR::CREATECHEVRONMENU(const QString& band, int firstHidden) {
    if (firstRow(band) < 0) return nullptr;
    auto popup = std::make_unique<QMenu>();
    QMenu* entries = popup->addMenu(QStringLiteral("PopupChevron"));
    const std::vector<RadioEntry> radios = addHiddenButtons(entries, band, firstHidden);
    markRadioGroups(entries, radios);
    sendChosenEntries(entries);
    return popup;
}

const BandItem* REBAR::rowOf(const QString& band, unsigned id) const {
    const int first = firstRow(band);
    if (first < 0) return nullptr;
    for (size_t r = static_cast<size_t>(first); r < AITEMS_.size() && AITEMS_[r].band == band; ++r)
        if (AITEMS_[r].image != 0 && AITEMS_[r].id == id) return &AITEMS_[r];
    return nullptr;
}

std::vector<REBAR::RadioEntry> REBAR::addHiddenButtons(QMenu* entries, const QString& band, int firstHidden) {
    std::vector<RadioEntry> radios;
    bool nothingYet = true;
    // The entries come from the hidden buttons themselves, each described by its band row
    // found by command id: a button deleted from the toolbar shifts positions against rows.
    const BandToolBar* toolbar = FINDTOOLBARHANDLE_(band);
    const int count = toolbar ? toolbar->buttonCount() : 0;
    for (int pos = std::max(firstHidden, 1); pos <= count; ++pos) {
        const int index = pos - 1;
        if (!toolbar->isButtonHidden(index)) continue;
        if (toolbar->isSeparator(index)) {
            // A separator before the first entry would only open the popup with a line.
            if (!nothingYet) entries->addSeparator();
            continue;
        }
        const unsigned id = toolbar->commandAt(index);
        const BandItem* row = rowOf(band, id);
        const ButtonKind kind =
            row ? row->kind : kindOfButton(toolbar->buttonInfo(id).value_or(ButtonInfo{}));
        const QString caption = row ? row->caption : toolbar->captionAt(index);
        if (kind == ButtonKind::DropDown) {
            addOwnersSubmenu(entries, id, caption);
        } else {
            QAction* action = addCommandEntry(entries, band, id, caption, kind);
            if (kind == ButtonKind::CheckGroup) {
                // Group buttons with anything between them form groups of their own.
                if (!radios.empty() && pos > radios.back().position + 1 && radios.back().action)
                    radios.push_back({nullptr, false, -1});
                radios.push_back({action, ISCHECKED(id, band), pos});
            }
        }
        nothingYet = false;
    }
    return radios;
}

ButtonKind REBAR::kindOfButton(const ButtonInfo& info) {
    if (info.style & btns::WholeDropDown) return ButtonKind::DropDown;
    if (info.style & btns::Group) return ButtonKind::CheckGroup;
    if (info.style & btns::Check) return ButtonKind::Check;
    return ButtonKind::Push;
}

void REBAR::addOwnersSubmenu(QMenu* entries, unsigned id, const QString& caption) {
    auto* owner = dynamic_cast<ChevronSubmenuOwner*>(OWNER());
    if (!owner) return;
    std::unique_ptr<QMenu> sub = owner->ONCHEVRONMENUGETSUBMENU(id);
    if (!sub) return;
    QMenu* held = sub.release();
    held->setParent(entries, held->windowFlags());
    held->setTitle(caption);
    entries->addMenu(held);
}

QAction* REBAR::addCommandEntry(QMenu* entries, const QString& band, unsigned id, const QString& caption,
                                ButtonKind kind) {
    QAction* action = entries->addAction(caption);
    setCommandId(action, id);
    if (std::find(ADISABLEDITEMS_.begin(), ADISABLEDITEMS_.end(), id) != ADISABLEDITEMS_.end())
        action->setEnabled(false);
    if (kind == ButtonKind::Check && ISCHECKED(id, band)) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return action;
}

void REBAR::markRadioGroups(QMenu* entries, const std::vector<RadioEntry>& radios) {
    // Each run of group buttons is one exclusive group, marked with its checked one.
    QActionGroup* group = nullptr;
    for (const RadioEntry& radio : radios) {
        if (!radio.action) {
            group = nullptr;
            continue;
        }
        if (!group) {
            group = new QActionGroup(entries);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        radio.action->setCheckable(true);
        radio.action->setChecked(radio.checked);
        group->addAction(radio.action);
    }
}

void REBAR::sendChosenEntries(QMenu* menu) {
    // Every entry chosen reaches the owner as a command, also from the owner's submenus.
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            sendChosenEntries(sub);
            continue;
        }
        const unsigned id = commandIdOf(action);
        if (id != 0) connect(action, &QAction::triggered, this, [this, id] { sendCommand(id); });
    }
}

void REBAR::OPENDROPDOWN(unsigned id) {
    const QString band = FINDTOOLBARSYMNAMEFROMCOMMANDID_(id);
    if (band.isEmpty()) return;
    BandToolBar* toolbar = FINDTOOLBARHANDLE_(band);
    auto* owner = dynamic_cast<ToolbarMenuOwner*>(OWNER());
    if (!toolbar || !owner) return;
    const int index = toolbar->commandToIndex(id);
    if (index < 0) return;
    const int bandNo = FINDTOOLBARBANDNOFROMSYMNAME_(band);
    const int firstHidden = GETFIRSTHIDDENPOS_(bandNo);
    if (index + 1 == firstHidden) {
        pushChevron(bandNo - 1);
        return;
    }
    const QRect r = toolbar->itemRect(index);
    QPoint point = toolbar->mapToGlobal(QPoint(r.left(), r.top() + r.height()));
    point.setX(std::max(0, point.x()));
    // The button stays pressed while the owner shows the menu, which may wait for the user.
    PRESSITEM(id);
    QPointer<REBAR> self = this;
    owner->ONTOOLBARMENU(id, point);
    if (self) UNPRESSITEM(id);
}

void REBAR::pressWhileOpen(unsigned id, QMenu* menu) {
    if (!menu) return;
    PRESSITEM(id);
    connect(
        menu, &QMenu::aboutToHide, this, [this, id] { UNPRESSITEM(id); }, Qt::SingleShotConnection);
}

void REBAR::chevronNotified(int bandIndex, const QRect& chevron) {
    const int bandNo = bandIndex + 1;
    const int firstHidden = GETFIRSTHIDDENPOS_(bandNo);
    if (firstHidden <= 0) return;
    const QString band = FINDTOOLBARSYMNAMEFROMBANDNO_(bandNo);
    QPoint point = mapToGlobal(QPoint(chevron.left(), chevron.top() + chevron.height()));
    point.setX(std::max(0, point.x()));
    if (auto* owner = dynamic_cast<ChevronMenuOwner*>(OWNER()))
        owner->ONCHEVRONMENU(band, firstHidden, point);
}

void REBAR::dropDownNotified(BandToolBar* toolbar, unsigned id) {
    const int index = toolbar->commandToIndex(id);
    if (index < 0) return;
    const QRect r = toolbar->itemRect(index);
    QPoint point = toolbar->mapToGlobal(QPoint(r.left(), r.top() + r.height()));
    point.setX(std::max(0, point.x()));
    if (auto* owner = dynamic_cast<ToolbarMenuOwner*>(OWNER())) owner->ONTOOLBARMENU(id, point);
}

// ---- The main window's toolbar ------------------------------------------------------------------

BandItem captionedButton(int image, unsigned id, const char* caption) {
    const QString text = QString::fromUtf8(caption);
    return BandItem{kMainToolbar, image, id, text, true, text};
}

std::vector<BandItem> mainToolbarItems() {
    const QString b = kMainToolbar;
    auto button = [&](int image, unsigned id, const char* caption, const char* tip,
                      ButtonKind kind = ButtonKind::Push) {
        return BandItem{b, image, id, QString::fromUtf8(caption), true, QString::fromUtf8(tip), kind};
    };
    auto separator = [&] { return BandItem{b, 0, 0}; };
    return {separator(),
            button(2, cmd::SignIn, "Sign In/Out", "Change your In/Out Status"),
            separator(),
            button(3, cmd::StatusBoard, "Status Board", "View the Status Board"),
            button(19, cmd::Resources, "Resources", "Reources and Bookings"),
            button(9, cmd::Messages, "Messages", "Check your messages"),
            button(6, cmd::Scheduler, "Scheduler", "Manage your schedule"),
            separator(),
            button(5, cmd::ReportsDropDown, "Reports", "Reports", ButtonKind::DropDown),
            separator(),
            button(1, cmd::SetupDropDown, "&Set-up", "", ButtonKind::DropDown),
            button(7, cmd::HelpDropDown, "&Help", "", ButtonKind::DropDown)};
}

namespace {

// The menu resource each drop-down button of the main toolbar shows.
QString dropDownMenuName(unsigned buttonId) {
    switch (buttonId) {
    case cmd::SetupDropDown:
        return QStringLiteral("MENUFILE");
    case cmd::HelpDropDown:
        return QStringLiteral("MENUPOPUPHELP");
    case cmd::ReportsDropDown:
        return QStringLiteral("MENUREPORTS");
    default:
        return {};
    }
}

// The captions from `entries` down to the item `id`, the item's in double quotes.
bool pathTo(const std::vector<window::MenuEntry>& entries, unsigned id, QStringList& path) {
    for (const window::MenuEntry& e : entries) {
        if (e.kind == window::MenuEntry::Item && e.id == id) {
            path << QStringLiteral("\"") + window::plainCaption(e.caption) + QStringLiteral("\"");
            return true;
        }
        if (e.kind != window::MenuEntry::Popup) continue;
        path << window::plainCaption(e.caption);
        if (pathTo(e.entries, id, path)) return true;
        path.removeLast();
    }
    return false;
}

} // namespace

QString toolbarCommandPath(unsigned commandId) {
    resources::registerMenuResources();
    for (const BandItem& button : mainToolbarItems()) {
        if (button.kind != ButtonKind::DropDown) continue;
        const window::MenuData* menu = window::findMenu(dropDownMenuName(button.id));
        if (!menu) continue;
        // A drop-down shows the content of the menu's single popup.
        for (const window::MenuEntry& top : menu->entries) {
            QStringList path{window::plainCaption(button.caption)};
            if (top.kind == window::MenuEntry::Popup && pathTo(top.entries, commandId, path))
                return path.join(QStringLiteral(", "));
        }
    }
    return {};
}

REBAR* createRebar(QWidget* owner, std::vector<BandItem> items) {
    const QPixmap strip = window::loadBitmap(QStringLiteral("TBCOLOR"));
    auto* rebar = new REBAR(owner);
    rebar->setBitmap(strip);
    rebar->setButtonStyle(2);
    rebar->setFlat(true);
    if (auto* window = qobject_cast<QMainWindow*>(owner)) rebar->attachTo(window);
    rebar->BANDITEMS(std::move(items));
    rebar->ENABLESTYLE(kMainToolbar, tbstyle::List | tbstyle::Transparent);
    rebar->ADDBANDITEMS(kMainToolbar);
    rebar->SETMINWIDTH(kMainToolbar);
    rebar->SETHOTBITMAP(strip, QSize(16, 16), window::StripMaskColor);
    rebar->ADJUSTREBAR();
    rebar->ENABLECHEVRON(kMainToolbar);
    rebar->MAXIMIZEBAND(kMainToolbar);
    rebar->SIZETORECT();
    return rebar;
}

} // namespace tp
