/*
 * Builds the program's menus from registered menu resources and keeps every built QAction tagged
 * with its entry's command id, stored as a dynamic property, so entries can be found and enabled
 * by id wherever they are shown. MenuResource tags its drop-down when constructed and the menu
 * bar's actions in attachTo, recording each tagged menu in roots_; entryActions, enableEntry and
 * isEntryEnabled search only those roots. The virtual attached hook runs last in attachTo, which
 * lets MAINMENU build its live window list and REPORT_MENU add a Print/Preview toolbar. CLONEMENU
 * makes detached deep copies, and AcceleratorResource throws when its resource is absent.
 */
#include "frame/menus.h"

#include "platform/window/frame.h"
#include "platform/window/images.h"
#include "resources/menus/ids.h"
#include "resources/menus/menus.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace tp {

using tp::window::MenuData;
using tp::window::MenuEntry;

namespace {

// Dynamic property name on each QAction; an action without it reads back as id 0.
const char* const kCommandIdProperty = "tpCommandId";

// Menu texts are held to what a fixed 80-byte item buffer carries.
constexpr int kMaxItemText = 79;

// The resource name, after making sure the program's menu resources are registered.
QString loadedName(const char* resourceName) {
    // Registration comes before the name is returned, because the base Menu looks the resource up
    // by this name.
    tp::resources::registerMenuResources();
    return QString::fromLatin1(resourceName);
}

// Tags the actions of a built menu with the ids of the entries they were built from: the
// window library builds one action per entry, separators included, in entry order.
void tagActions(QMenu* menu, const std::vector<MenuEntry>& entries) {
    // Actions and entries are walked in step and the walk stops at the shorter list. Separators
    // keep no id, so commandIdOf gives 0 for them.
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size() && i < static_cast<qsizetype>(entries.size()); ++i) {
        const MenuEntry& entry = entries[static_cast<size_t>(i)];
        if (entry.kind == MenuEntry::Separator) continue;
        setCommandId(actions[i], entry.id);
        if (entry.kind == MenuEntry::Popup)
            if (QMenu* sub = actions[i]->menu()) tagActions(sub, entry.entries);
    }
}

// Depth-first collection of every matching action, including a submenu's own action, because that
// action sits in its parent's list.
void collect(const QMenu* menu, unsigned id, std::vector<QAction*>& out) {
    for (QAction* a : menu->actions()) {
        if (commandIdOf(a) == id) out.push_back(a);
        if (const QMenu* sub = a->menu()) collect(sub, id, out);
    }
}

// Only popup entries are matched or descended into, so an item id never matches. For [item 10,
// separator, popup 20 {popup 30}], id 30 gives container 20 at position 0, and id 20 gives
// container 0 at position 2.
bool findPopup(const std::vector<MenuEntry>& entries, unsigned container, unsigned id, unsigned* containerId,
               int* position) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        if (e.kind != MenuEntry::Popup) continue;
        if (e.id == id) {
            *containerId = container;
            *position = static_cast<int>(i);
            return true;
        }
        if (findPopup(e.entries, e.id, id, containerId, position)) return true;
    }
    return false;
}

void cloneInto(QMenu* into, const QMenu* from) {
    for (const QAction* a : from->actions()) {
        QAction* copy = nullptr;
        if (a->isSeparator()) {
            copy = into->addSeparator();
        } else if (const QMenu* sub = a->menu()) {
            QMenu* subCopy = into->addMenu(a->text().left(kMaxItemText));
            cloneInto(subCopy, sub);
            copy = subCopy->menuAction();
        } else {
            copy = into->addAction(a->text().left(kMaxItemText));
        }
        copy->setIcon(a->icon());
        copy->setStatusTip(a->statusTip());
        copy->setEnabled(a->isEnabled());
        copy->setVisible(a->isVisible());
        // Checkable is copied before checked, because QAction ignores setChecked on a
        // non-checkable action.
        copy->setCheckable(a->isCheckable());
        copy->setChecked(a->isChecked());
        copy->setData(a->data());
        setCommandId(copy, commandIdOf(a));
        // The first copied action that matches the source's default becomes the copy's default.
        if (into->defaultAction() == nullptr && from->defaultAction() == a) into->setDefaultAction(copy);
    }
}

} // namespace

unsigned commandIdOf(const QAction* action) {
    // Null actions and actions without the property both give 0.
    return action ? action->property(kCommandIdProperty).toUInt() : 0;
}

void setCommandId(QAction* action, unsigned id) {
    action->setProperty(kCommandIdProperty, id);
}

std::unique_ptr<QMenu> CLONEMENU(const QMenu* menu) {
    auto copy = std::make_unique<QMenu>();
    // A null source gives an empty, untitled menu.
    if (menu) {
        copy->setTitle(menu->title().left(kMaxItemText));
        cloneInto(copy.get(), menu);
    }
    return copy;
}

// ---- MenuResource -----------------------------------------------------------------------------

MenuResource::MenuResource(const char* resourceName, QObject* parent)
    : tp::window::Menu(loadedName(resourceName), parent) {
    // Builds and tags the drop-down at construction, so entryActions finds its actions before any
    // window attaches.
    dropDown();
}

QMenu* MenuResource::dropDown() {
    QMenu* menu = popupMenu();
    // roots_ already holding this menu means it was tagged once, so repeated calls don't tag it
    // again.
    const bool tagged = std::any_of(roots_.begin(), roots_.end(), [&](const auto& m) { return m == menu; });
    if (!tagged) {
        // Only the first top-level popup's entries are applied. With no popup entry, the menu is
        // recorded but left untagged.
        for (const MenuEntry& e : data().entries) {
            if (e.kind == MenuEntry::Popup) {
                tagActions(menu, e.entries);
                break;
            }
        }
        roots_.emplace_back(menu);
    }
    return menu;
}

void MenuResource::attachTo(tp::window::ShellWindow* window) {
    // setMenu has to run first, so that menuBar() holds the actions built from this resource.
    window->setMenu(this);
    window_ = window;
    if (QMenuBar* bar = window->menuBar()) {
        const QList<QAction*> actions = bar->actions();
        const auto& entries = data().entries;
        for (qsizetype i = 0; i < actions.size() && i < static_cast<qsizetype>(entries.size()); ++i) {
            const MenuEntry& e = entries[static_cast<size_t>(i)];
            if (e.kind == MenuEntry::Separator) continue;
            setCommandId(actions[i], e.id);
            // Each top popup becomes a root, and its bar action, tagged just above, is the popup's
            // menuAction that entryActions checks.
            if (QMenu* top = actions[i]->menu()) {
                tagActions(top, e.entries);
                roots_.emplace_back(top);
            }
        }
    }
    // Subclass hook, called after tagging so overrides can rely on ids and on the bar's actions.
    attached(window);
}

void MenuResource::attached(tp::window::ShellWindow*) {}

std::vector<QAction*> MenuResource::entryActions(unsigned id) const {
    std::vector<QAction*> out;
    for (const auto& root : roots_) {
        // QPointer roots become null once their menu is destroyed, and those are skipped.
        if (!root) continue;
        if (commandIdOf(root->menuAction()) == id) out.push_back(root->menuAction());
        collect(root, id, out);
    }
    return out;
}

void MenuResource::enableEntry(unsigned id, bool on) {
    // Updates the base Menu's own state as well as every built action, keeping the two in step.
    enable(id, on);
    for (QAction* a : entryActions(id))
        a->setEnabled(on);
}

bool MenuResource::isEntryEnabled(unsigned id) const {
    const std::vector<QAction*> actions = entryActions(id);
    // The first shown action decides. An id with no shown action reads as disabled.
    return !actions.empty() && actions.front()->isEnabled();
}

bool MenuResource::popupPlace(unsigned popupId, unsigned* containerId, int* position) const {
    return findPopup(data().entries, 0, popupId, containerId, position);
}

// ---- MAINMENU ---------------------------------------------------------------------------------

namespace {

// The windows `owner` owns, directly or through the windows it owns, that a user switches to:
// frame windows and modeless dialogs (a modal one keeps the menu out of reach while it is
// open) on screen, each owner's in the order they opened.
void collectOwnedWindows(const QObject* owner, std::vector<QWidget*>& out) {
    // Recurses into every child widget, windows or not, so windows owned through inner widgets are
    // found too.
    for (QObject* child : owner->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        const bool kind = w->windowType() == Qt::Window || w->windowType() == Qt::Dialog;
        // Modal windows are left out because the menu can't be reached while one is open.
        if (w->isWindow() && kind && w->isVisible() && w->windowModality() == Qt::NonModal) out.push_back(w);
        collectOwnedWindows(w, out);
    }
}

} // namespace

MAINMENU::MAINMENU(QObject* parent) : MenuResource("MAINMENU", parent) {}

void MAINMENU::attached(tp::window::ShellWindow* window) {
    // The "Window" popup is the second top-level popup of the bar.
    const QList<QAction*> top = window->menuBar()->actions();
    // A bar with fewer than two top entries leaves windowPopup_ null, and updateWindowList then
    // does nothing.
    windowPopup_ = top.size() > 1 ? top[1]->menu() : nullptr;
    if (windowPopup_) connect(windowPopup_, &QMenu::aboutToShow, this, &MAINMENU::updateWindowList);
}

void MAINMENU::updateWindowList() {
    // Deleting the previous list's actions removes them from the popup before the list is rebuilt.
    for (QAction* a : windowEntries_)
        delete a;
    windowEntries_.clear();
    tp::window::ShellWindow* owner = window();
    if (!windowPopup_ || !owner) return;
    std::vector<QWidget*> open;
    collectOwnedWindows(owner, open);
    if (open.empty()) return;
    windowEntries_.push_back(windowPopup_->addSeparator());
    int n = 0;
    for (QWidget* w : open) {
        ++n;
        QString title = w->windowTitle();
        // Doubled ampersands show literally; only the leading "&n" acts as a mnemonic. A window
        // titled "R&D" in second place reads "&2 R&&D".
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* a = windowPopup_->addAction(QStringLiteral("&%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(QApplication::activeWindow() == w);
        QPointer<QWidget> target = w;
        // The QPointer guards against a window that closed after the list was built.
        connect(a, &QAction::triggered, this, [target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            target->raise();
            target->activateWindow();
        });
        windowEntries_.push_back(a);
    }
}

// ---- REPORT_MENU ------------------------------------------------------------------------------

REPORT_MENU::REPORT_MENU(QObject* parent) : MenuResource("REPORT_MENU", parent) {}

void REPORT_MENU::attached(tp::window::ShellWindow* window) {
    // The toolbar is parented to the window, which owns it and deletes it.
    toolbar_ = new QToolBar(QStringLiteral("Print"), window);
    toolbar_->setObjectName(QStringLiteral("REPORT_MENU_TOOLBAR"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    struct Button {
        unsigned id;
        const char* title;
        const char* bitmap;
    };
    for (const Button& b :
         {Button{cmd::Print, "Print", "PRINTBMP"}, Button{cmd::PrintPreview, "Preview", "MAGNIFY"}}) {
        QAction* a = toolbar_->addAction(QString::fromLatin1(b.title));
        a->setToolTip(QString::fromLatin1(b.title));
        // Without the bitmap the button shows its text alone.
        if (tp::window::hasBitmap(QString::fromLatin1(b.bitmap)))
            a->setIcon(QIcon(tp::window::loadBitmap(QString::fromLatin1(b.bitmap))));
        setCommandId(a, b.id);
        QPointer<tp::window::ShellWindow> target = window;
        const unsigned id = b.id;
        // Triggers go through the window's command path with the same id the menu entry uses, and
        // stop once the window is gone.
        connect(a, &QAction::triggered, this, [target, id] {
            if (target) target->command(id);
        });
    }
    window->addToolBar(Qt::TopToolBarArea, toolbar_);
}

// ---- Accelerators -----------------------------------------------------------------------------

AcceleratorResource::AcceleratorResource(const char* resourceName)
    : data_(tp::window::findAccelerator(loadedName(resourceName))) {
    // Throwing here means a constructed object always has non-null data_, so data() can
    // dereference it.
    if (!data_) throw std::runtime_error(std::string("No accelerator resource ") + resourceName);
}

} // namespace tp
