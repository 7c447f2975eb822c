#include "platform/window/menu.h"

#include "platform/window/errors.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QWidget>

#include <stdexcept>

namespace tp::window {

MenuEntry menuItem(unsigned id, const QString& caption, const QString& label, const QString& description) {
    MenuEntry e;
    e.kind = MenuEntry::Item;
    e.id = id;
    e.caption = caption;
    e.label = label;
    e.description = description;
    return e;
}

MenuEntry menuPopup(unsigned id, const QString& caption, const QString& label, std::vector<MenuEntry> entries,
                    const QString& labelCaption) {
    MenuEntry e;
    e.kind = MenuEntry::Popup;
    e.id = id;
    e.caption = caption;
    e.label = label;
    e.labelCaption = labelCaption;
    e.entries = std::move(entries);
    return e;
}

MenuEntry menuSeparator() {
    MenuEntry e;
    e.kind = MenuEntry::Separator;
    return e;
}

QString plainCaption(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

namespace {

std::map<QString, const MenuData*>& menuRegistry() {
    static std::map<QString, const MenuData*> registry;
    return registry;
}

std::map<QString, const AcceleratorData*>& acceleratorRegistry() {
    static std::map<QString, const AcceleratorData*> registry;
    return registry;
}

} // namespace

void registerMenu(const MenuData* menu) {
    menuRegistry()[menu->name.toUpper()] = menu;
}

const MenuData* findMenu(const QString& name) {
    const auto it = menuRegistry().find(name.toUpper());
    return it == menuRegistry().end() ? nullptr : it->second;
}

void registerAccelerator(const AcceleratorData* table) {
    acceleratorRegistry()[table->name.toUpper()] = table;
}

const AcceleratorData* findAccelerator(const QString& name) {
    const auto it = acceleratorRegistry().find(name.toUpper());
    return it == acceleratorRegistry().end() ? nullptr : it->second;
}

bool invokeOperation(QObject* window, const QString& name) {
    if (!window || name.isEmpty()) return false;
    const QMetaObject* meta = window->metaObject();
    const QByteArray signature = QMetaObject::normalizedSignature((name + QStringLiteral("()")).toLatin1());
    const int index = meta->indexOfMethod(signature.constData());
    if (index < 0 || meta->method(index).methodType() == QMetaMethod::Signal) return false;
    // A direct call, so that an exception reaches the caller.
    meta->method(index).invoke(window, Qt::DirectConnection);
    return true;
}

// The routing rule and its reasons are written down in menu.h, above the declaration.
bool dispatchCommand(QObject* window, const MenuCommand& command) {
    bool ran = false;
    guarded([&] {
        if (auto* handler = dynamic_cast<MenuCommandHandler*>(window);
            handler && handler->menuCommand(command)) {
            ran = true;
            return;
        }
        ran = invokeOperation(window, command.label.name);
    });
    return ran;
}

Menu::Menu(const MenuData& data, QObject* parent) : QObject(parent), data_(&data) {
    for (const MenuEntry& e : data_->entries)
        addLabel(e);
}

Menu::Menu(const QString& resourceName, QObject* parent) : QObject(parent) {
    data_ = findMenu(resourceName);
    if (!data_) throw std::runtime_error("No menu resource " + resourceName.toStdString());
    for (const MenuEntry& e : data_->entries)
        addLabel(e);
}

Menu::~Menu() {
    for (const QPointer<QShortcut>& s : shortcuts_)
        delete s.data();
}

void Menu::addLabel(const MenuEntry& entry) {
    if (entry.kind == MenuEntry::Separator) return;
    labels_[entry.id] =
        MenuLabel{entry.label, entry.labelCaption.isEmpty() ? entry.caption : entry.labelCaption,
                  entry.description, QString()};
    for (const MenuEntry& child : entry.entries)
        addLabel(child);
}

void Menu::setTarget(QObject* window) {
    target_ = window;
}

void Menu::build(QMenu* into, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::Separator:
            into->addSeparator();
            break;
        case MenuEntry::Popup: {
            QMenu* sub = into->addMenu(e.caption);
            sub->menuAction()->setStatusTip(e.description);
            actions_[e.id].push_back(sub->menuAction());
            build(sub, e.entries);
            break;
        }
        case MenuEntry::Item: {
            QAction* a = into->addAction(e.caption);
            a->setStatusTip(e.description);
            if (e.checkable || e.checked) {
                a->setCheckable(true);
                a->setChecked(e.checked);
            }
            // The same id may appear in several built copies (menu bar and popup); state changes
            // go to all of them.
            actions_[e.id].push_back(a);
            const unsigned id = e.id;
            connect(a, &QAction::triggered, this, [this, id] { trigger(id); });
            break;
        }
        }
    }
}

void Menu::attachMenuBar(QMenuBar* bar, QWidget* window) {
    setTarget(window);
    for (const MenuEntry& e : data_->entries) {
        if (e.kind == MenuEntry::Popup) {
            QMenu* top = bar->addMenu(e.caption);
            actions_[e.id].push_back(top->menuAction());
            build(top, e.entries);
        } else if (e.kind == MenuEntry::Item) {
            QAction* a = bar->addAction(e.caption);
            actions_[e.id].push_back(a);
            const unsigned id = e.id;
            connect(a, &QAction::triggered, this, [this, id] { trigger(id); });
        }
    }
    attachAccelerators(window);
}

namespace {

void showStatusTip(QObject* window, const QString& tip) {
    if (auto* w = qobject_cast<QWidget*>(window)) {
        QStatusTipEvent event(tip);
        QCoreApplication::sendEvent(w->window(), &event);
    }
}

} // namespace

QMenu* Menu::popupMenu() {
    if (!popup_) {
        popup_ = std::make_unique<QMenu>();
        for (const MenuEntry& e : data_->entries) {
            if (e.kind == MenuEntry::Popup) {
                build(popup_.get(), e.entries);
                break; // a context or drop-down menu shows its single top popup's content
            }
        }
        // A popup menu is a window of its own, where a highlighted item's description would
        // stop unseen: it goes to the status bar of the window whose menu it is, and goes away
        // with the menu.
        QList<QMenu*> menus = popup_->findChildren<QMenu*>();
        menus.prepend(popup_.get());
        for (QMenu* m : menus)
            connect(m, &QMenu::hovered, this, [this](QAction* a) { showStatusTip(target_, a->statusTip()); });
        connect(popup_.get(), &QMenu::aboutToHide, this, [this] { showStatusTip(target_, QString()); });
    }
    return popup_.get();
}

void Menu::popup(QObject* owner, const QPoint& screenPoint) {
    if (owner) setTarget(owner);
    popupMenu()->popup(screenPoint);
}

void Menu::showAsPopup(QObject* owner, const QPoint& screenPoint) {
    if (owner) setTarget(owner);
    popupMenu()->exec(screenPoint);
}

void Menu::attachAccelerators(QWidget* window) {
    if (!data_->accelerator || !window) return;
    if (!target_) setTarget(window);
    for (const AcceleratorEntry& entry : data_->accelerator->entries) {
        auto* shortcut = new QShortcut(QKeySequence(entry.key), window);
        shortcut->setContext(Qt::WindowShortcut);
        const unsigned id = entry.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { trigger(id); });
        shortcuts_.push_back(shortcut);
    }
}

std::vector<QAction*> Menu::actions(unsigned id) const {
    std::vector<QAction*> out;
    const auto it = actions_.find(id);
    if (it != actions_.end())
        for (const QPointer<QAction>& a : it->second)
            if (a) out.push_back(a.data());
    return out;
}

QAction* Menu::action(unsigned id) const {
    const std::vector<QAction*> all = actions(id);
    return all.empty() ? nullptr : all.front();
}

const MenuLabel* Menu::label(unsigned id) const {
    const auto it = labels_.find(id);
    return it == labels_.end() ? nullptr : &it->second;
}

std::vector<unsigned> Menu::ids() const {
    std::vector<unsigned> out;
    for (const auto& [id, label] : labels_)
        out.push_back(id);
    return out;
}

void Menu::enable(unsigned id, bool on) {
    if (QAction* a = action(id)) a->setEnabled(on);
}

void Menu::check(unsigned id, bool on) {
    if (QAction* a = action(id)) {
        a->setCheckable(true);
        a->setChecked(on);
    }
}

bool Menu::isChecked(unsigned id) const {
    const QAction* a = action(id);
    return a && a->isChecked();
}

bool Menu::isEnabled(unsigned id) const {
    const QAction* a = action(id);
    return a && a->isEnabled();
}

bool Menu::trigger(unsigned id) {
    MenuCommand command;
    command.id = id;
    if (const MenuLabel* l = label(id)) command.label = *l;
    return dispatchCommand(target_, command);
}

} // namespace tp::window
