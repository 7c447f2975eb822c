#include "platform/window/toolbar.h"

#include "platform/window/frame.h"
#include "platform/window/imagestrip.h"
#include "platform/window/menu.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolBar>

#include <algorithm>

namespace tp::window {

namespace {

constexpr int kImageSize = 16;
constexpr int kSeparatorWidth = 8;
constexpr int kButtonPadding = 7; // around the image of a button
constexpr int kTextGap = 4;       // between image and caption, and after the caption
constexpr int kArrowWidth = 12;   // the drop-down arrow
constexpr int kChevronWidth = 14;
constexpr int kGripperWidth = 8;
constexpr int kBandGap = 2; // between the rows of bands

} // namespace

// ---- BandButton -------------------------------------------------------------------------------

void BandButton::setDropDownArrow(bool on) {
    dropDown_ = on;
    update();
}

void BandButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    if (!dropDown_) {
        p.drawComplexControl(QStyle::CC_ToolButton, opt);
        return;
    }
    // The face and the label leave room for the arrow at the right.
    QStyleOptionToolButton face = opt;
    face.rect = opt.rect.adjusted(0, 0, -kArrowWidth, 0);
    QStyleOptionToolButton panel = opt;
    panel.icon = QIcon();
    panel.text.clear();
    p.drawComplexControl(QStyle::CC_ToolButton, panel);
    face.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On | QStyle::State_Raised);
    face.subControls = QStyle::SC_ToolButton;
    face.activeSubControls = QStyle::SC_None;
    p.drawControl(QStyle::CE_ToolButtonLabel, face);
    QStyleOption arrow = opt;
    arrow.rect =
        QRect(opt.rect.right() - kArrowWidth + 2, opt.rect.top(), kArrowWidth - 4, opt.rect.height());
    p.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
}

void BandButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}

// ---- BandToolBar ------------------------------------------------------------------------------

BandToolBar::BandToolBar(QWidget* parent) : QWidget(parent) {}

void BandToolBar::setImages(const ImageList* normal) {
    images_ = normal;
    for (Item& item : items_)
        refresh(item);
}

void BandToolBar::setHotImages(const ImageList* hot) {
    hotImages_ = hot;
    for (Item& item : items_)
        refresh(item);
}

void BandToolBar::setFlat(bool on) {
    flat_ = on;
    for (Item& item : items_)
        refresh(item);
}

void BandToolBar::setButtonsFocusable(bool on) {
    focusable_ = on;
    for (Item& item : items_)
        if (!item.separator) item.widget->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
}

void BandToolBar::appendButton(int image, unsigned id, const QString& caption) {
    Item item;
    item.id = id;
    item.image = image;
    item.caption = caption;
    item.info.state = tbstate::Enabled;
    auto* button = new BandButton(this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setFocusPolicy(focusable_ ? Qt::TabFocus : Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, button] { clicked(button); });
    item.widget = button;
    items_.push_back(item);
    refresh(items_.back());
    relayout();
    updateGeometry();
}

void BandToolBar::appendSeparator() {
    Item item;
    item.separator = true;
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setObjectName(QStringLiteral("separator"));
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    item.widget = line;
    items_.push_back(item);
    relayout();
    updateGeometry();
}

bool BandToolBar::deleteButton(int index) {
    if (index < 0 || index >= buttonCount()) return false;
    delete items_[static_cast<size_t>(index)].widget;
    items_.erase(items_.begin() + index);
    relayout();
    updateGeometry();
    return true;
}

int BandToolBar::commandToIndex(unsigned id) const {
    for (int i = 0; i < buttonCount(); ++i)
        if (!items_[static_cast<size_t>(i)].separator && items_[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

unsigned BandToolBar::commandAt(int index) const {
    if (index < 0 || index >= buttonCount() || items_[static_cast<size_t>(index)].separator) return 0;
    return items_[static_cast<size_t>(index)].id;
}

bool BandToolBar::isSeparator(int index) const {
    return index >= 0 && index < buttonCount() && items_[static_cast<size_t>(index)].separator;
}

QString BandToolBar::captionAt(int index) const {
    return index >= 0 && index < buttonCount() ? items_[static_cast<size_t>(index)].caption : QString();
}

QString BandToolBar::toolTipAt(int index) const {
    const BandButton* b = buttonWidget(index);
    return b ? b->toolTip() : QString();
}

QRect BandToolBar::itemRect(int index) const {
    return index >= 0 && index < buttonCount() ? items_[static_cast<size_t>(index)].rect : QRect();
}

bool BandToolBar::isButtonHidden(int index) const {
    const QRect r = itemRect(index);
    return !r.isNull() && r.top() >= buttonSize().height();
}

BandButton* BandToolBar::buttonWidget(int index) const {
    if (index < 0 || index >= buttonCount()) return nullptr;
    return qobject_cast<BandButton*>(items_[static_cast<size_t>(index)].widget);
}

QSize BandToolBar::buttonSize() const {
    const int height = std::max(22, fontMetrics().height() + 6);
    return {kImageSize + kButtonPadding, height};
}

BandToolBar::Item* BandToolBar::find(unsigned id) {
    const int i = commandToIndex(id);
    return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

const BandToolBar::Item* BandToolBar::find(unsigned id) const {
    const int i = commandToIndex(id);
    return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

std::optional<ButtonInfo> BandToolBar::buttonInfo(unsigned id) const {
    const Item* item = find(id);
    if (!item) return std::nullopt;
    return item->info;
}

bool BandToolBar::setButtonInfo(unsigned id, const ButtonInfo& info) {
    Item* item = find(id);
    if (!item) return false;
    const bool resized = (item->info.style ^ info.style) & (btns::ShowText | btns::WholeDropDown);
    item->info = info;
    refresh(*item);
    if (resized) {
        relayout();
        updateGeometry();
    }
    return true;
}

bool BandToolBar::setButtonToolTip(unsigned id, const QString& text) {
    Item* item = find(id);
    if (!item) return false;
    item->widget->setToolTip(text);
    return true;
}

unsigned BandToolBar::setWindowStyle(unsigned style) {
    const unsigned previous = style_;
    style_ = style;
    for (Item& item : items_)
        refresh(item);
    relayout();
    updateGeometry();
    return previous;
}

void BandToolBar::setExtendedStyle(unsigned style) {
    exStyle_ = style;
    for (Item& item : items_)
        refresh(item);
    relayout();
    updateGeometry();
}

bool BandToolBar::captionShown(const Item& item) const {
    if (item.caption.isEmpty()) return false;
    return !(exStyle_ & tbstyleex::MixedButtons) || (item.info.style & btns::ShowText);
}

int BandToolBar::itemWidth(const Item& item) const {
    if (item.separator) return kSeparatorWidth;
    int width = kImageSize + kButtonPadding;
    if (captionShown(item))
        width += kTextGap + fontMetrics().horizontalAdvance(plainCaption(item.caption)) + kTextGap;
    if (item.info.style & btns::WholeDropDown) width += kArrowWidth;
    return width;
}

void BandToolBar::refresh(Item& item) {
    auto* button = qobject_cast<BandButton*>(item.widget);
    if (!button) return;
    QIcon icon;
    if (images_)
        icon.addPixmap(images_->icon(item.image).pixmap(QSize(kImageSize, kImageSize)), QIcon::Normal);
    if (hotImages_)
        icon.addPixmap(hotImages_->icon(item.image).pixmap(QSize(kImageSize, kImageSize)), QIcon::Active);
    button->setIcon(icon);
    button->setIconSize(QSize(kImageSize, kImageSize));
    button->setText(item.caption);
    // A caption's "&" marks its letter; the keys are the owner's accelerators, not the button's.
    button->setShortcut(QKeySequence());
    button->setToolButtonStyle(captionShown(item) ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    button->setAutoRaise(flat_);
    button->setDropDownArrow(item.info.style & btns::WholeDropDown);
    const bool checkable = item.info.style & btns::Check;
    button->setCheckable(checkable);
    if (checkable) button->setChecked(item.info.state & tbstate::Checked);
    button->setDown(item.info.state & tbstate::Pressed);
    button->setEnabled(item.info.state & tbstate::Enabled);
}

void BandToolBar::relayout() {
    const int rowHeight = buttonSize().height();
    const int available = width() > 0 ? width() : sizeHint().width();
    int x = 0;
    int row = 0;
    for (Item& item : items_) {
        const int w = itemWidth(item);
        if (x > 0 && x + w > available) {
            ++row;
            x = 0;
        }
        item.rect = QRect(x, row * rowHeight, w, rowHeight);
        x += w;
        item.widget->setGeometry(item.rect);
        item.widget->setVisible(row == 0);
    }
    update();
}

void BandToolBar::clicked(BandButton* button) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.widget == button; });
    if (it == items_.end()) return;
    const unsigned id = it->id;
    if (it->info.style & btns::WholeDropDown) {
        refresh(*it);
        emit dropDownPushed(id);
        return;
    }
    if (it->info.style & btns::Check) {
        if (it->info.style & btns::Group) {
            // The members of a group are the adjacent group buttons; one of them is checked.
            auto first = it;
            while (first != items_.begin() && !(first - 1)->separator &&
                   ((first - 1)->info.style & btns::Group))
                --first;
            auto last = it;
            while (last + 1 != items_.end() && !(last + 1)->separator &&
                   ((last + 1)->info.style & btns::Group))
                ++last;
            for (auto member = first; member <= last; ++member) {
                if (member == it)
                    member->info.state |= tbstate::Checked;
                else
                    member->info.state &= static_cast<unsigned char>(~tbstate::Checked);
                refresh(*member);
            }
        } else {
            it->info.state ^= tbstate::Checked;
            refresh(*it);
        }
    }
    emit buttonCommand(id);
}

QSize BandToolBar::sizeHint() const {
    int width = 0;
    for (const Item& item : items_)
        width += itemWidth(item);
    return {width, buttonSize().height()};
}

QSize BandToolBar::minimumSizeHint() const {
    return {0, buttonSize().height()};
}

void BandToolBar::resizeEvent(QResizeEvent*) {
    relayout();
}

// ---- TOOLBAR ----------------------------------------------------------------------------------

struct TOOLBAR::Band {
    QString name;
    QWidget* child = nullptr;
    BandToolBar* toolbar = nullptr;
    BandInfo info;
    bool visible = true;
    bool maximized = false;
    QToolButton* chevron = nullptr;
    QRect rect;
};

TOOLBAR::TOOLBAR(QWidget* owner) : QWidget(owner), owner_(owner) {
    setObjectName(QStringLiteral("rebar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addToolbarBand(kMainToolbar);
}

TOOLBAR::~TOOLBAR() = default;

int TOOLBAR::addBand(const QString& name, QWidget* child, BandToolBar* toolbar) {
    auto band = std::make_unique<Band>();
    band->name = name;
    band->child = child;
    band->toolbar = toolbar;
    band->info.child = child;
    band->info.style = rbbs::NoGripper;
    band->chevron = new QToolButton(this);
    band->chevron->setObjectName(QStringLiteral("chevron"));
    band->chevron->setText(QStringLiteral("\u00BB"));
    band->chevron->setAutoRaise(true);
    band->chevron->setFocusPolicy(keyboard_ ? Qt::TabFocus : Qt::NoFocus);
    band->chevron->hide();
    Band* raw = band.get();
    connect(band->chevron, &QToolButton::clicked, this, [this, raw] {
        for (size_t i = 0; i < bands_.size(); ++i)
            if (bands_[i].get() == raw) pushChevron(static_cast<int>(i));
    });
    child->setParent(this);
    child->show();
    bands_.push_back(std::move(band));
    if (toolbar)
        childBars_.push_back({name, toolbar});
    else
        childBars_.push_back({name, child});
    relayout();
    updateGeometry();
    return BANDCOUNT();
}

int TOOLBAR::addToolbarBand(const QString& name) {
    auto* toolbar = new BandToolBar(this);
    toolbar->setObjectName(name);
    toolbar->setImages(images_.get());
    toolbar->setFlat(flat_);
    toolbar->setButtonsFocusable(keyboard_);
    connect(toolbar, &BandToolBar::buttonCommand, this, &TOOLBAR::sendCommand);
    connect(toolbar, &BandToolBar::dropDownPushed, this,
            [this, toolbar](unsigned id) { dropDownRequested(toolbar, id); });
    return addBand(name, toolbar, toolbar);
}

void TOOLBAR::setKeyboardReachable(bool on) {
    keyboard_ = on;
    for (const std::unique_ptr<Band>& band : bands_) {
        if (band->toolbar) band->toolbar->setButtonsFocusable(on);
        band->chevron->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    }
}

int TOOLBAR::addControlBand(const QString& name, QWidget* control) {
    return addBand(name, control, nullptr);
}

BandToolBar* TOOLBAR::FINDTOOLBARHANDLE_(const QString& band) const {
    for (const ChildBar& entry : childBars_)
        if (entry.name == band)
            if (auto* const* toolbar = std::get_if<BandToolBar*>(&entry.child)) return *toolbar;
    return nullptr;
}

bool TOOLBAR::getBandInfo(int index, BandInfo* info) const {
    if (index < 0 || index >= BANDCOUNT()) return false;
    *info = bands_[static_cast<size_t>(index)]->info;
    return true;
}

bool TOOLBAR::setBandInfo(int index, const BandInfo& info) {
    if (index < 0 || index >= BANDCOUNT()) return false;
    Band& band = *bands_[static_cast<size_t>(index)];
    band.info = info;
    band.info.child = band.child; // the child stays the band's own
    relayout();
    updateGeometry();
    update();
    return true;
}

bool TOOLBAR::maximizeBand(int index, bool) {
    if (index < 0 || index >= BANDCOUNT()) return false;
    // Each band has a row of its own, so its widest is the whole row.
    bands_[static_cast<size_t>(index)]->maximized = true;
    relayout();
    return true;
}

bool TOOLBAR::minimizeBand(int index) {
    if (index < 0 || index >= BANDCOUNT()) return false;
    bands_[static_cast<size_t>(index)]->maximized = false;
    relayout();
    return true;
}

bool TOOLBAR::isBandMaximized(int index) const {
    return index >= 0 && index < BANDCOUNT() && bands_[static_cast<size_t>(index)]->maximized;
}

bool TOOLBAR::moveBand(int from, int to) {
    if (from < 0 || from >= BANDCOUNT() || to < 0 || to >= BANDCOUNT()) return false;
    auto band = std::move(bands_[static_cast<size_t>(from)]);
    bands_.erase(bands_.begin() + from);
    bands_.insert(bands_.begin() + to, std::move(band));
    relayout();
    return true;
}

bool TOOLBAR::sizeToRect(const QRect& rect) {
    setFixedHeight(std::max(0, rect.height()));
    resize(rect.width(), rect.height());
    relayout();
    return true;
}

bool TOOLBAR::pushChevron(int index) {
    if (!isChevronShown(index)) return false;
    emit chevronPushed(index, chevronRect(index));
    return true;
}

bool TOOLBAR::isChevronShown(int index) const {
    return index >= 0 && index < BANDCOUNT() &&
           bands_[static_cast<size_t>(index)]->chevron->isVisibleTo(this);
}

QRect TOOLBAR::chevronRect(int index) const {
    return isChevronShown(index) ? bands_[static_cast<size_t>(index)]->chevron->geometry() : QRect();
}

void TOOLBAR::setBitmap(const QPixmap& strip) {
    bitmap_ = strip;
    images_ = std::make_unique<ImageList>(QSize(kImageSize, kImageSize));
    for (const QIcon& icon : cutImageStrip(strip, QSize(kImageSize, kImageSize), StripMaskColor))
        images_->add(icon);
    for (const auto& band : bands_)
        if (band->toolbar) band->toolbar->setImages(images_.get());
}

void TOOLBAR::setFlat(bool on) {
    flat_ = on;
    for (const auto& band : bands_)
        if (band->toolbar) band->toolbar->setFlat(on);
}

void TOOLBAR::APPENDSUBITEM(const QString& band, int image, unsigned id, const QString& caption) {
    BandToolBar* toolbar = FINDTOOLBARHANDLE_(band);
    if (!toolbar) return;
    if (image == 0)
        toolbar->appendSeparator();
    else
        toolbar->appendButton(image, id, caption);
    relayout();
}

void TOOLBAR::ADDTIPTEXT(int, unsigned id, const QString& text) {
    for (const auto& band : bands_)
        if (band->toolbar) band->toolbar->setButtonToolTip(id, text);
}

bool TOOLBAR::setItemState(unsigned id, unsigned char bits, bool on) {
    bool found = false;
    for (const auto& band : bands_) {
        if (!band->toolbar) continue;
        if (auto info = band->toolbar->buttonInfo(id)) {
            info->state = on ? (info->state | bits) : (info->state & static_cast<unsigned char>(~bits));
            band->toolbar->setButtonInfo(id, *info);
            found = true;
        }
    }
    return found;
}

bool TOOLBAR::PRESSITEM(unsigned id) {
    return setItemState(id, tbstate::Pressed, true);
}
bool TOOLBAR::UNPRESSITEM(unsigned id) {
    return setItemState(id, tbstate::Pressed, false);
}
bool TOOLBAR::DISABLEITEM(unsigned id) {
    return setItemState(id, tbstate::Enabled, false);
}
bool TOOLBAR::ENABLEITEM(unsigned id) {
    return setItemState(id, tbstate::Enabled, true);
}

bool TOOLBAR::DELETEITEM(unsigned id) {
    bool found = false;
    for (const auto& band : bands_) {
        if (!band->toolbar) continue;
        const int index = band->toolbar->commandToIndex(id);
        if (index >= 0) found = band->toolbar->deleteButton(index) || found;
    }
    relayout();
    return found;
}

bool TOOLBAR::SHOWBAND(int index, bool show) {
    if (index < 0 || index >= BANDCOUNT()) return false;
    bands_[static_cast<size_t>(index)]->visible = show;
    relayout();
    updateGeometry();
    return true;
}

void TOOLBAR::attachTo(QMainWindow* window) {
    auto* holder = new QToolBar(window);
    holder->setObjectName(QStringLiteral("rebarHolder"));
    holder->setMovable(false);
    holder->setFloatable(false);
    holder->setContextMenuPolicy(Qt::PreventContextMenu);
    holder->toggleViewAction()->setVisible(false);
    holder->addWidget(this);
    window->addToolBar(Qt::TopToolBarArea, holder);
    holder->show();
    show();
}

QSize TOOLBAR::sizeHint() const {
    int height = 0;
    int width = 0;
    for (const auto& band : bands_) {
        if (!band->visible) continue;
        const int childHeight =
            band->info.cyMinChild > 0 ? band->info.cyMinChild : band->child->sizeHint().height();
        height += childHeight + kBandGap;
        width = std::max(width, band->info.cxMinChild + kGripperWidth + kChevronWidth);
    }
    return {width, height};
}

// A narrow window clips the bands rather than pushing the rebar out of the window's toolbar area.
QSize TOOLBAR::minimumSizeHint() const {
    return {kGripperWidth + kChevronWidth, sizeHint().height()};
}

void TOOLBAR::resizeEvent(QResizeEvent*) {
    relayout();
}

void TOOLBAR::relayout() {
    int y = 0;
    const bool several = BANDCOUNT() > 1;
    for (const auto& band : bands_) {
        if (!band->visible) {
            band->child->hide();
            band->chevron->hide();
            band->rect = QRect();
            continue;
        }
        const BandInfo& info = band->info;
        const int height = info.cyMinChild > 0 ? info.cyMinChild : band->child->sizeHint().height();
        const int gripper = (!(info.style & rbbs::NoGripper) && several) ? kGripperWidth : 0;
        const int available = std::max(0, width() - gripper);
        const bool chevron = (info.style & rbbs::UseChevron) && available < info.cxIdeal;
        const int childWidth = std::max(0, chevron ? available - kChevronWidth : available);
        band->rect = QRect(0, y, width(), height + kBandGap);
        band->child->setGeometry(gripper, y + kBandGap / 2, childWidth, height);
        band->child->show();
        if (band->toolbar) band->toolbar->relayout(); // at once, also while the rebar is not on screen
        band->chevron->setGeometry(gripper + childWidth, y + kBandGap / 2, kChevronWidth, height);
        band->chevron->setVisible(chevron);
        y += height + kBandGap;
    }
    update();
}

void TOOLBAR::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool several = BANDCOUNT() > 1;
    for (const auto& band : bands_) {
        if (!band->visible) continue;
        if (!band->info.background.isNull()) p.drawTiledPixmap(band->rect, band->info.background);
        if (!(band->info.style & rbbs::NoGripper) && several) {
            p.setPen(palette().color(QPalette::Mid));
            for (int x = 2; x < kGripperWidth - 2; x += 3)
                p.drawLine(x, band->rect.top() + 3, x, band->rect.bottom() - 3);
        }
    }
}

void TOOLBAR::sendCommand(unsigned id) {
    QWidget* owner = owner_;
    if (!owner) return;
    if (auto* shell = qobject_cast<ShellWindow*>(owner)) {
        shell->command(id);
        return;
    }
    MenuCommand command;
    command.id = id;
    dispatchCommand(owner, command);
}

void TOOLBAR::dropDownRequested(BandToolBar*, unsigned) {}

QMenu* showPopupMenu(std::unique_ptr<QMenu> menu, const QPoint& point) {
    if (!menu || menu->actions().isEmpty()) return nullptr;
    QMenu* entries = menu->actions().front()->menu();
    if (!entries) return nullptr;
    QMenu* owner = menu.release();
    QObject::connect(entries, &QMenu::aboutToHide, owner, &QObject::deleteLater);
    entries->popup(point);
    return entries;
}

} // namespace tp::window
