#include "platform/window/dialog.h"

#include "platform/window/controls.h"
#include "platform/window/errors.h"
#include "platform/window/frame.h"
#include "platform/window/images.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/services.h"
#include "platform/window/treeview.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tp::window {

// ---- Fonts and dialog units ----

QString metricCompatibleFace(const QString& windowsFace) {
    const QString f = windowsFace.trimmed().toLower();
    if (f == QLatin1String("ms shell dlg") || f == QLatin1String("ms shell dlg 2") ||
        f == QLatin1String("ms sans serif") || f == QLatin1String("microsoft sans serif") ||
        f == QLatin1String("arial") || f == QLatin1String("helvetica"))
        return QStringLiteral("Liberation Sans");
    if (f == QLatin1String("times new roman") || f == QLatin1String("times") ||
        f == QLatin1String("ms serif"))
        return QStringLiteral("Liberation Serif");
    if (f == QLatin1String("courier new") || f == QLatin1String("courier"))
        return QStringLiteral("Liberation Mono");
    return windowsFace;
}

QFont resourceFont(const FontSpec& fontSpec, const QFont& fallback) {
    QFont font = fallback;
    if (!fontSpec.face.isEmpty()) {
        font.setFamily(metricCompatibleFace(fontSpec.face));
        font.setStyleHint(QFont::SansSerif);
    }
    if (fontSpec.pointSize > 0) font.setPointSize(fontSpec.pointSize);
    font.setBold(fontSpec.bold);
    font.setItalic(fontSpec.italic);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average width as Windows takes it: the extent of the 52 letters, halved and rounded.
    baseX_ = std::max(1, (fm.horizontalAdvance(alphabet) / 26 + 1) / 2);
    baseY_ = std::max(1, fm.height());
}

int DialogUnits::x(int dlu) const {
    return static_cast<int>(std::lround(dlu * double(baseX_) / 4.0));
}
int DialogUnits::y(int dlu) const {
    return static_cast<int>(std::lround(dlu * double(baseY_) / 8.0));
}

QRect DialogUnits::toPixels(const QRect& dlu) const {
    return QRect(x(dlu.x()), y(dlu.y()), x(dlu.width()), y(dlu.height()));
}

// ---- ControlSet ----

QWidget* ControlSet::find(const QString& name) const {
    const auto it = byName_.find(name.toUpper());
    return it == byName_.end() ? nullptr : it->second;
}

const ControlResource* ControlSet::resource(const QString& name) const {
    QWidget* w = find(name);
    if (!w) return nullptr;
    const auto it = resources_.find(w);
    return it == resources_.end() ? nullptr : it->second;
}

QWidget* ControlSet::controlOf(QWidget* w) const {
    for (; w; w = w->parentWidget())
        if (resources_.count(w)) return w;
    return nullptr;
}

namespace {

// Resource captions of texts use "&" for a mnemonic, which a plain-text label would show.
QString labelText(const QString& text, bool noPrefix) {
    if (noPrefix) return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

void applyColors(QWidget* w, const ControlResource& c) {
    if (!c.textColor.isValid() && !c.backColor.isValid()) return;
    QPalette p = w->palette();
    if (c.textColor.isValid()) {
        p.setColor(QPalette::WindowText, c.textColor);
        p.setColor(QPalette::Text, c.textColor);
        p.setColor(QPalette::ButtonText, c.textColor);
    }
    if (c.backColor.isValid()) {
        p.setColor(QPalette::Window, c.backColor);
        p.setColor(QPalette::Base, c.backColor);
        p.setColor(QPalette::Button, c.backColor);
        w->setAutoFillBackground(true);
    }
    w->setPalette(p);
}

QWidget* createControl(QWidget* parent, const ControlResource& c, const QRect& px) {
    const unsigned s = c.style;
    auto has = [s](unsigned flag) { return (s & flag) != 0; };
    Qt::Alignment textAlign = has(style::Centre)  ? Qt::AlignHCenter
                              : has(style::Right) ? Qt::AlignRight
                                                  : Qt::AlignLeft;
    switch (c.kind) {
    case ControlKind::Text: {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        l->setText(labelText(c.text, has(style::NoPrefix)));
        l->setWordWrap(true);
        l->setAlignment(textAlign | Qt::AlignTop);
        if (has(style::StaticEdge)) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return l;
    }
    case ControlKind::Picture: {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        QPixmap pm = loadBitmap(c.image);
        if (pm.isNull()) pm = loadIcon(c.image).pixmap(px.size());
        if (!pm.isNull()) {
            l->setPixmap(pm);
            l->setScaledContents(true);
        }
        return l;
    }
    case ControlKind::GroupBox: {
        auto* g = new QGroupBox(c.text, parent);
        return g;
    }
    case ControlKind::RadioGroup:
        return [&] {
            auto* g = new RadioGroup(parent);
            g->setTitle(c.text);
            return g;
        }();
    case ControlKind::PushButton: {
        auto* b = new PushButton(c.text, parent);
        // Only the button the resource marks answers Enter (see DialogWindow::keyPressEvent).
        b->setAutoDefault(false);
        if (has(style::Default)) b->setDefault(true);
        b->setFlat(has(style::Flat));
        if (!c.image.isEmpty()) {
            QIcon icon = loadIcon(c.image);
            if (icon.isNull()) icon = QIcon(loadBitmap(c.image));
            b->setIcon(icon);
            const int side = std::max(8, std::min(px.width(), px.height()) - 6);
            b->setIconSize(QSize(side, side));
        }
        return b;
    }
    case ControlKind::CheckBox: {
        auto* b = new QCheckBox(c.text, parent);
        b->setChecked(has(style::Checked));
        return b;
    }
    case ControlKind::RadioButton: {
        auto* b = new QRadioButton(c.text, parent);
        b->setChecked(has(style::Checked));
        b->setProperty("tpRadioValue", c.value.isEmpty() ? c.name : c.value);
        return b;
    }
    case ControlKind::Edit: {
        auto* e = new Edit(parent);
        e->setText(c.text);
        e->setAlignment(textAlign | Qt::AlignVCenter);
        if (has(style::Password)) e->setEchoMode(QLineEdit::Password);
        e->setReadOnly(has(style::ReadOnly));
        e->setLimit(c.limit);
        if (!c.picture.isEmpty())
            e->setPicture(c.picture);
        else if (has(style::Number))
            e->setPicture(QString(c.limit > 0 ? c.limit : 18, QLatin1Char('9')));
        if (has(style::UpperCase)) e->setUpperCase(true);
        if (!c.hint.isEmpty()) e->setPlaceholderText(c.hint);
        e->setTableText(true);
        return e;
    }
    case ControlKind::MultiLineEdit: {
        auto* e = new MultiLineEdit(parent);
        e->setWantReturn(has(style::WantReturn));
        e->setTableText(true);
        e->setText(c.text);
        e->setLimit(c.limit);
        e->setReadOnly(has(style::ReadOnly));
        if (!c.hint.isEmpty()) e->setPlaceholderText(c.hint);
        return e;
    }
    case ControlKind::ListBox: {
        auto* l = new ListBox(parent);
        l->setSortedByText(has(style::Sorted));
        if (has(style::MultiSelect)) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return l;
    }
    case ControlKind::ComboBox: {
        auto* b = new ComboBox(parent);
        b->setEditable(has(style::Editable));
        b->setSortedByText(has(style::Sorted));
        b->setCurrentIndex(-1);
        return b;
    }
    case ControlKind::DatePicker: {
        auto* p = new DatePicker(parent);
        p->setAllowEmpty(has(style::AllowEmpty));
        return p;
    }
    case ControlKind::MonthCalendar: {
        // Day names as a month calendar control shows them: whole short names where they fit
        // their column, else one letter, never cut to "..."; no week numbers.
        auto* calendar = new QCalendarWidget(parent);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        const QFontMetrics fm(calendar->font());
        const bool shortFit = fm.horizontalAdvance(QStringLiteral("Wed")) + 6 <= px.width() / 7;
        calendar->setHorizontalHeaderFormat(shortFit ? QCalendarWidget::ShortDayNames
                                                     : QCalendarWidget::SingleLetterDayNames);
        return calendar;
    }
    case ControlKind::ListView: {
        auto* l = new ListView(parent);
        l->setMultiSelect(has(style::MultiSelect));
        l->setFullRowSelect(true);
        if (has(style::IconView)) l->setView(ListView::View::Icon);
        return l;
    }
    case ControlKind::TreeView:
        return new TreeView(parent);
    }
    return new QWidget(parent);
}

bool isGroupFrame(const ControlResource& c) {
    return c.kind == ControlKind::GroupBox || c.kind == ControlKind::RadioGroup;
}

bool takesFocus(const ControlResource& c) {
    switch (c.kind) {
    case ControlKind::Text:
    case ControlKind::Picture:
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup:
        return false;
    default:
        return !(c.style & style::NoTabStop);
    }
}

// Whether a text's caption marks a letter ("&Old password"; "&&" is a plain "&").
bool hasMnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] != QLatin1Char('&')) return true;
        ++i;
    }
    return false;
}

// The control that a text's mnemonic moves the focus to: the next control after the text in the
// resource's own order that takes the focus, going round to the start, as the keyboard
// interface of a dialog has it. Labels stand before their field in the resource even where the
// field has the lower id.
const ControlResource* mnemonicTarget(const DialogResource& resource, const ControlResource& text) {
    const auto& all = resource.controls;
    const auto at =
        std::find_if(all.begin(), all.end(), [&](const ControlResource& c) { return &c == &text; });
    if (at == all.end()) return nullptr;
    const size_t start = static_cast<size_t>(at - all.begin());
    for (size_t step = 1; step < all.size(); ++step) {
        const ControlResource& c = all[(start + step) % all.size()];
        if (takesFocus(c)) return &c;
    }
    return nullptr;
}

} // namespace

namespace {

// A text whose wrapped lines need more height than its rectangle gives (our fonts are taller
// than the ones the layouts were drawn for) grows downwards, as far as the next control below
// it or the foot of the window, so that its last line is not cut off.
void showWrappedTextsWhole(const ControlSet& set, int windowHeight) {
    for (QWidget* w : set.inOrder()) {
        auto* text = qobject_cast<QLabel*>(w);
        if (!text || !text->wordWrap() || text->text().isEmpty()) continue;
        const QRect r = text->geometry();
        const int needed = text->heightForWidth(r.width());
        if (needed <= r.height()) continue;
        int foot = windowHeight;
        for (QWidget* other : set.inOrder()) {
            const QRect o = other->geometry();
            if (other == w || qobject_cast<QGroupBox*>(other) || o.top() <= r.top()) continue;
            if (o.left() < r.right() && r.left() < o.right()) foot = std::min(foot, o.top());
        }
        text->resize(r.width(), std::max(r.height(), std::min(needed, foot - r.top())));
    }
}

} // namespace

ControlSet buildControls(QWidget* parent, const DialogResource& resource, const DialogUnits& units,
                         const QFont& dialogFont) {
    ControlSet set;
    std::vector<const ControlResource*> ordered;
    for (const ControlResource& c : resource.controls)
        ordered.push_back(&c);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ControlResource* a, const ControlResource* b) { return a->id < b->id; });

    for (const ControlResource* c : ordered) {
        const QRect px = units.toPixels(c->rect);
        QWidget* w = createControl(parent, *c, px);
        w->setObjectName(c->name);
        if (!c->font.face.isEmpty() || c->font.pointSize > 0 || c->font.bold || c->font.italic)
            w->setFont(resourceFont(c->font, dialogFont));
        QRect geometry = px;
        if (c->kind == ControlKind::ComboBox) // the rectangle's height is that of the dropped list
            geometry.setHeight(std::min(px.height(), w->sizeHint().height()));
        w->setGeometry(geometry);
        applyColors(w, *c);
        if (!c->hint.isEmpty()) w->setToolTip(c->hint);
        if (c->style & style::Disabled) w->setEnabled(false);
        if (c->style & style::Hidden) w->setHidden(true);
        if ((c->style & style::NoTabStop) && w->focusPolicy() != Qt::NoFocus)
            w->setFocusPolicy(Qt::ClickFocus);
        set.byName_[c->name.toUpper()] = w;
        set.resources_[w] = c;
        set.order_.push_back(w);
    }

    showWrappedTextsWhole(set, units.y(resource.height));

    // Radio buttons inside a radio group's rectangle join it; the others form groups of
    // neighbours in id order, so that no two separate sets of buttons exclude each other.
    std::vector<QRadioButton*> loose;
    QButtonGroup* current = nullptr;
    for (const ControlResource* c : ordered) {
        if (c->kind != ControlKind::RadioButton) {
            current = nullptr;
            continue;
        }
        auto* button = static_cast<QRadioButton*>(set.find(c->name));
        RadioGroup* owner = nullptr;
        for (const ControlResource* g : ordered)
            if (g->kind == ControlKind::RadioGroup && g->rect.contains(c->rect))
                owner = static_cast<RadioGroup*>(set.find(g->name));
        if (owner) {
            owner->addButton(button, button->property("tpRadioValue").toString());
            continue;
        }
        if (!current) current = new QButtonGroup(parent);
        current->addButton(button);
    }
    for (const ControlResource* c : ordered)
        if (isGroupFrame(*c)) set.find(c->name)->lower();

    // A text's mnemonic letter (Alt and the letter) moves the focus to its field.
    auto widgetOf = [&set](const ControlResource* r) -> QWidget* {
        for (const auto& [w, res] : set.resources_)
            if (res == r) return w;
        return nullptr;
    };
    for (const ControlResource& c : resource.controls) {
        if (c.kind != ControlKind::Text || (c.style & style::NoPrefix) || !hasMnemonic(c.text)) continue;
        auto* label = qobject_cast<QLabel*>(widgetOf(&c));
        const ControlResource* target = mnemonicTarget(resource, c);
        QWidget* buddy = target ? widgetOf(target) : nullptr;
        if (!label || !buddy) continue;
        label->setText(c.text); // shown with the letter underlined and without the "&"
        label->setBuddy(buddy);
    }
    return set;
}

// ---- WindowTimers ----

WindowTimers::WindowTimers(QObject* parent, std::function<void(int)> tick)
    : QObject(parent), tick_(std::move(tick)) {}

WindowTimers::~WindowTimers() = default;

int WindowTimers::start(int id, int milliseconds) {
    stop(id);
    auto* timer = new QTimer(this);
    timer->setInterval(std::max(1, milliseconds));
    connect(timer, &QTimer::timeout, this, [this, id] { guarded([&] { tick_(id); }); });
    timers_[id] = timer;
    timer->start();
    return id;
}

void WindowTimers::stop(int id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->deleteLater();
    static_cast<QTimer*>(it->second)->stop();
    timers_.erase(it);
}

void WindowTimers::stopAll() {
    while (!timers_.empty())
        stop(timers_.begin()->first);
}

bool WindowTimers::isActive(int id) const {
    return timers_.count(id) > 0;
}

// ---- DialogWindow ----

namespace {
const DialogResource& registeredDialog(const QString& name) {
    const DialogResource* r = findDialog(name);
    if (!r) throw std::runtime_error("No dialog resource " + name.toStdString());
    return *r;
}
} // namespace

DialogWindow::DialogWindow(QWidget* owner, const DialogResource& resource)
    : QDialog(owner), owner_(owner), resource_(&resource),
      font_(resourceFont(resource.font, QApplication::font())), units_(font_),
      timers_(new WindowTimers(this, [this](int id) { windowTimer(id); })) {
    construct();
}

DialogWindow::DialogWindow(QWidget* owner, const QString& resourceName)
    : DialogWindow(owner, registeredDialog(resourceName)) {}

DialogWindow::~DialogWindow() {
    // Children go after our members; no focus change may reach this half-destroyed window.
    disconnect(qApp, nullptr, this, nullptr);
}

void DialogWindow::construct() {
    keepAltChordsOutOfFields();
    // A dialog's size is its resource's: its title bar offers the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(font_);
    setWindowTitle(resource_->caption);
    if (!resource_->icon.isEmpty()) setWindowIcon(loadIcon(resource_->icon));
    if (resource_->backColor.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, resource_->backColor);
        setPalette(p);
        setAutoFillBackground(true);
    }
    setFixedSize(units_.x(resource_->width), units_.y(resource_->height));
    controls_ = buildControls(this, *resource_, units_, font_);
    widenForTitle();

    for (QWidget* w : controls_.inOrder()) {
        if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                if (dynamic_cast<QPushButton*>(button))
                    guarded([&] { invokeOperation(this, button->objectName()); });
                guarded([&] { buttonClick(button); });
            });
        } else if (auto* combo = dynamic_cast<QComboBox*>(w)) {
            connect(combo, &QComboBox::activated, this,
                    [this, combo] { guarded([&] { listBoxSelect(combo); }); });
        } else if (auto* list = dynamic_cast<ListBox*>(w)) {
            connect(list, &ListBox::userSelected, this,
                    [this, list] { guarded([&] { listBoxSelect(list); }); });
        }
    }
    connect(qApp, &QApplication::focusChanged, this, &DialogWindow::onFocusChanged);
}

int DialogWindow::SHOW() {
    if (closed_) return result();
    setResult(0);
    return exec();
}

void DialogWindow::SHOW(ShowState state) {
    switch (state) {
    case ShowState::Minimized:
        showMinimized();
        break;
    case ShowState::Centered:
        // Over the middle of its owner when it has one, where the user looks; else of the screen.
        if (owner_)
            placeOverOwner(*this, owner_);
        else
            centerOnScreen();
        show();
        break;
    case ShowState::Normal:
        show();
        break;
    }
}

void DialogWindow::endDialog(int result) {
    done(result);
}

void DialogWindow::setIcons(const QIcon& large, const QIcon& small) {
    QIcon icon = large;
    for (const QSize& size : small.availableSizes())
        icon.addPixmap(small.pixmap(size));
    setWindowIcon(icon);
}

QSize framedSize(const QWidget& window, const QWidget* like) {
    QSize frame = window.frameGeometry().size() - window.size();
    if (frame.isEmpty() && like && like->isVisible())
        frame = like->window()->frameGeometry().size() - like->window()->size();
    return window.size() + frame.expandedTo(QSize(0, 0));
}

QPoint whollyInside(const QPoint& at, const QSize& framed, const QRect& area) {
    return {std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - framed.width())),
            std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - framed.height()))};
}

void placeOverOwner(QWidget& window, const QWidget* owner) {
    const QWidget* over = owner ? owner->window() : nullptr;
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize frame = framedSize(window, over) - window.size();
    window.resize(window.size().boundedTo(area.size() - frame));
    const QSize framed = window.size() + frame;
    const QPoint centre = over ? over->frameGeometry().center() : area.center();
    window.move(whollyInside(centre - QPoint(framed.width() / 2, framed.height() / 2), framed, area));
}

int titleBarWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics fm(font);
    // The icon and up to three buttons, each somewhat wider than a line is high, and margins:
    // openbox's default theme needs about 7.7 line heights of them (it cut "Your Message Access
    // List" at 7); a window manager's own title font may be a little wider than ours.
    return fm.horizontalAdvance(title) * 21 / 20 + 9 * fm.height();
}

void DialogWindow::widenForTitle() {
    const QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().width() : std::numeric_limits<int>::max();
    const int needed = std::min(titleBarWidth(windowTitle()), limit);
    if (needed <= width()) return;
    const int shift = (needed - width()) / 2;
    for (QWidget* w : controls_.inOrder())
        w->move(w->x() + shift, w->y());
    setFixedSize(needed, height());
    if (toolBar_) toolBar_->setGeometry(0, 0, width(), toolBarHeight_);
}

void DialogWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange) widenForTitle();
}

void DialogWindow::centerOnScreen() {
    const QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize framed = framedSize(*this, owner_);
    move(area.x() + (area.width() - framed.width()) / 2, area.y() + (area.height() - framed.height()) / 2);
}

namespace {

// The part of a window that its dialogs are placed in: a frame window's area below its menu
// bar and toolbars (where its own windows show), any other window's inside.
QRect clientArea(const QWidget& owner) {
    QRect area = owner.rect();
    const auto* frame = qobject_cast<const QMainWindow*>(&owner);
    if (!frame) return area;
    if (const QWidget* central = frame->centralWidget(); central && central->isVisible())
        return central->geometry();
    if (const QWidget* bar = frame->menuWidget(); bar && bar->isVisible())
        area.setTop(std::max(area.top(), bar->geometry().bottom() + 1));
    for (const QToolBar* bar : frame->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (bar->isVisible() && frame->toolBarArea(const_cast<QToolBar*>(bar)) == Qt::TopToolBarArea)
            area.setTop(std::max(area.top(), bar->geometry().bottom() + 1));
    return area;
}

} // namespace

void DialogWindow::moveToOwnerPoint(const QPoint& dialogUnits) {
    QWidget* owner = owner_ ? owner_->window() : nullptr;
    if (!owner) {
        centerOnScreen();
        return;
    }
    QPoint at = owner->mapToGlobal(clientArea(*owner).topLeft() +
                                   QPoint(units_.x(dialogUnits.x()), units_.y(dialogUnits.y())));
    // Wholly on the owner's screen, however near its edge the owner stands.
    if (const QScreen* screen = owner->screen())
        at = whollyInside(at, framedSize(*this, owner), screen->availableGeometry());
    move(at);
}

void DialogWindow::placeAsResourceSays() {
    switch (resource_->placement) {
    case DialogPlacement::OverOwner:
        break; // the dialog's own placement: centred over the owner
    case DialogPlacement::CentredOnScreen:
        centerOnScreen();
        break;
    case DialogPlacement::AtPosition:
        moveToOwnerPoint(resource_->position);
        break;
    }
}

void DialogWindow::attachToolBar(QWidget* bar) {
    if (bar == toolBar_) return;
    const int shift = (bar ? bar->sizeHint().height() : 0) - toolBarHeight_;
    delete toolBar_.data();
    toolBar_ = bar;
    toolBarHeight_ = bar ? bar->sizeHint().height() : 0;
    for (QWidget* w : controls_.inOrder())
        w->move(w->x(), w->y() + shift);
    setFixedSize(width(), height() + shift);
    if (bar) {
        bar->setParent(this);
        bar->setGeometry(0, 0, width(), toolBarHeight_);
        bar->show();
    }
}

void DialogWindow::buttonClick(QAbstractButton*) {}
void DialogWindow::listBoxSelect(QWidget*) {}
void DialogWindow::editFocusChange(QWidget*, bool) {}
void DialogWindow::windowTimer(int) {}
void DialogWindow::closing() {}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && !helpFile_.isEmpty()) {
        guarded([&] { help().show(helpFile_, resource_->helpContext); });
        event->accept();
        return;
    }
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (fieldNavigation_ && plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        if (event->key() == Qt::Key_Down)
            focusNextChild();
        else
            focusPreviousChild();
        event->accept();
        return;
    }
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain;
    if (enter) {
        // Only the default button reaches us with Enter by itself, which presses itself.
        QWidget* focus = focusWidget();
        const bool onButton = qobject_cast<QPushButton*>(focus) != nullptr;
        if (fieldNavigation_ && !onButton) {
            focusNextChild();
        } else if (!onButton) {
            // A push button with the focus is pressed by Space; Enter there presses nothing, so
            // that it never runs a button other than the one the user is looking at.
            if (QPushButton* button = defaultButton(); button && button->isVisible() && button->isEnabled())
                button->click();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QPushButton* DialogWindow::defaultButton() const {
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->isDefault() && button->window() == this) return button;
    return nullptr;
}

void DialogWindow::setVisible(bool visible) {
    if (visible) {
        // Buttons that the logic half added itself follow the same rule as the resource's: Qt
        // would make them "auto default", so that Enter pressed whichever one had been focused
        // last, or the first one in the tab order when the dialog opens.
        for (QPushButton* button : findChildren<QPushButton*>())
            if (button->window() == this) button->setAutoDefault(false);
        // Placed when first shown, once the owner stands where it will (unless the logic half
        // has placed the dialog itself).
        if (!placed_ && !testAttribute(Qt::WA_Moved)) placeAsResourceSays();
        placed_ = true;
    }
    QDialog::setVisible(visible);
}

void DialogWindow::done(int result) {
    if (!closed_) {
        closed_ = true;
        timers_->stopAll();
        guarded([&] { closing(); });
    }
    QDialog::done(result);
}

void DialogWindow::onFocusChanged(QWidget* old, QWidget* now) {
    QWidget* lost = controls_.controlOf(old);
    QWidget* gained = controls_.controlOf(now);
    if (lost == gained) return;
    if (lost) guarded([&] { editFocusChange(lost, false); });
    if (gained) guarded([&] { editFocusChange(gained, true); });
}

// ---- Tab pages ----

TabPage::TabPage(QWidget* parent, const DialogResource& resource) : QWidget(parent), resource_(&resource) {
    const QFont font = resourceFont(resource.font, parent ? parent->font() : QApplication::font());
    setFont(font);
    const DialogUnits units(font);
    setMinimumSize(units.x(resource.width), units.y(resource.height));
    controls_ = buildControls(this, resource, units, font);
    for (QWidget* w : controls_.inOrder()) {
        if (auto* button = dynamic_cast<QPushButton*>(w)) {
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                // The page's own operation, else the operation of the window holding the page.
                guarded([&] {
                    if (!invokeOperation(this, button->objectName()))
                        invokeOperation(window(), button->objectName());
                });
            });
        }
    }
}

TabPage* addTabPage(QTabWidget* tabs, const DialogResource& resource) {
    auto* page = new TabPage(tabs, resource);
    tabs->addTab(page, resource.caption);
    return page;
}

// ---- Registry ----

namespace {
std::map<QString, const DialogResource*>& dialogRegistry() {
    static std::map<QString, const DialogResource*> registry;
    return registry;
}
} // namespace

ControlResource control(int id, ControlKind kind, const char* name, const QString& text, QRect rect,
                        unsigned styles) {
    ControlResource c;
    c.id = id;
    c.kind = kind;
    c.name = QString::fromLatin1(name);
    c.text = text;
    c.rect = rect;
    c.style = styles;
    return c;
}

void registerDialog(const DialogResource* dialog) {
    dialogRegistry()[dialog->name.toUpper()] = dialog;
}

const DialogResource* findDialog(const QString& name) {
    const auto it = dialogRegistry().find(name.toUpper());
    return it == dialogRegistry().end() ? nullptr : it->second;
}

} // namespace tp::window
