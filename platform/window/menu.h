#pragma once
// Menus and accelerator tables as data, and the menus built from them.
//
// A menu resource is a plain aggregate: popups, items and separators in order, each item with
// its command id, its caption ("&" before the mnemonic letter) and the label it is registered
// under. Resources define them as constants and register them by name; windows build a Menu
// from one and hand it out as menu bar, context menu or drop-down.
//
// A chosen item becomes a MenuCommand for the window that shows the menu; how it is routed
// is written down once, at dispatchCommand below.
#include <QKeyCombination>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QShortcut;
class QWidget;

namespace tp::window {

struct MenuEntry {
    enum Kind { Item, Popup, Separator };
    Kind kind = Item;
    unsigned id = 0;                  // command id of an item; the label id of a popup; 0 for a separator
    QString caption{};                // as shown, "&" before the mnemonic
    QString label{};                  // label name: an upper-case symbol, also the operation it may run
    QString labelCaption{};           // the label's caption when it differs from the shown caption
    QString description{};            // prompt text, mostly empty
    bool checked = false;             // shown with a check mark at start (the item becomes checkable)
    bool checkable = false;           // can carry a check mark
    std::vector<MenuEntry> entries{}; // a popup's content
};

// Shorthands for writing menu resources.
MenuEntry menuItem(unsigned id, const QString& caption, const QString& label,
                   const QString& description = {});
MenuEntry menuPopup(unsigned id, const QString& caption, const QString& label, std::vector<MenuEntry> entries,
                    const QString& labelCaption = {});
MenuEntry menuSeparator();
// A caption as the user reads it: without the "&" before its mnemonic ("&&" stays one "&").
QString plainCaption(const QString& caption);

struct AcceleratorEntry {
    QKeyCombination key{}; // e.g. Qt::ALT | Qt::Key_F
    unsigned id = 0;       // command id sent when the key is pressed
};

struct AcceleratorData {
    QString name{};
    std::vector<AcceleratorEntry> entries{};
};

struct MenuData {
    QString name{};                   // resource name; looked up without regard to case
    std::vector<MenuEntry> entries{}; // top level: the popups of a menu bar, or the single popup of a
                                      // context or drop-down menu
    const AcceleratorData* accelerator = nullptr; // carried by the menu when set
};

// Resource registry: names are matched without regard to case. The registry keeps the pointer.
void registerMenu(const MenuData* menu);
const MenuData* findMenu(const QString& name);
void registerAccelerator(const AcceleratorData* table);
const AcceleratorData* findAccelerator(const QString& name);

// The label of an item or popup as registered.
struct MenuLabel {
    QString name{};
    QString caption{};
    QString description{};
    QString helpContext{};
};

struct MenuCommand {
    unsigned id = 0;
    MenuLabel label{}; // empty name when the id has no label (e.g. a toolbar button's own id)
};

// Windows that handle commands by id. Return true when the command was handled; false lets the
// label's operation (a slot of that name) run.
class MenuCommandHandler {
public:
    virtual ~MenuCommandHandler() = default;
    virtual bool menuCommand(const MenuCommand& command) = 0;
};

// ---- Command routing ------------------------------------------------------------------------
//
// Every command (a menu item, an accelerator key, a toolbar button, an entry of a copied or
// chevron menu) reaches its window through dispatchCommand, and takes effect at most once:
//
//  1. The window's handler first. A window that implements MenuCommandHandler is offered every
//     command, by id, before anything else happens. When it returns true, the command is done:
//     nothing further runs, whatever the item's label says.
//  2. Then the label's operation. Only when the window has no handler, or its handler returned
//     false, and the item's label names an operation of the window (a Qt slot or a
//     Q_INVOKABLE method of that name taking no arguments), that operation runs.
//  3. Otherwise nothing happens (an id the window does not know is no error).
//
// Why in this order: a window's commands are told by id (a table of ids in the main window, a
// switch in an explorer), while labels are names given to menu items for the menu's sake, and
// several of them happen to equal an operation of the window or a window class ("Contents and
// Index" carries the label HELPMENU_ONLINEHELP, the name of the operation of "Tallyport Home
// Page"). Asking the handler first lets the id decide, and one answer stops the routing, so a
// command never runs twice and never runs the wrong operation because of its label.
//
// The case every window with a handler meets: its handler also claims a command whose item is
// labelled with one of its operations. The handler wins, and must then do all of the work
// itself (it returns true, so the label's operation does not run too). A handler that wants the
// label's operation to run instead returns false for that id; it must never both act and
// return false. An operation meant to be reached through labels is a public slot; one that must
// not be (it takes arguments, or only the handler may call it) is an ordinary member function,
// which the meta-object does not find.
//
// Errors escaping the handler or the operation are shown by the default error handler. True
// when something ran (the handler claimed the command, or an operation ran).
bool dispatchCommand(QObject* window, const MenuCommand& command);

// Runs the window's slot (or Q_INVOKABLE method) called `name`, with no arguments, through its
// meta-object. False when the window has none. Exceptions pass through to the caller.
bool invokeOperation(QObject* window, const QString& name);

// One built menu: the Qt menus and actions of a resource, with its labels by id.
class Menu : public QObject {
    Q_OBJECT
public:
    explicit Menu(const MenuData& data, QObject* parent = nullptr);
    // Builds the registered resource of that name; throws std::runtime_error when none exists.
    explicit Menu(const QString& resourceName, QObject* parent = nullptr);
    ~Menu() override;

    const MenuData& data() const { return *data_; }

    // The window that receives the commands of this menu (set by the places below too).
    void setTarget(QObject* window);
    QObject* target() const { return target_; }

    // Fills a menu bar with the top-level popups and binds the accelerator table to the window.
    void attachMenuBar(QMenuBar* bar, QWidget* window);
    // The content of the single top-level popup, as shown for a context or drop-down menu.
    QMenu* popupMenu();
    // Shows the popup at a screen point for an owner window, without waiting.
    void popup(QObject* owner, const QPoint& screenPoint);
    // Shows the popup at a screen point for an owner window and returns once it has closed (the
    // chosen item's command has reached the owner by then), as a toolbar's drop-down menu runs:
    // the caller keeps the button pressed meanwhile.
    void showAsPopup(QObject* owner, const QPoint& screenPoint);
    // Installs the accelerator table (if any) on a window: its keys send their ids to the target.
    void attachAccelerators(QWidget* window);

    QAction* action(unsigned id) const;               // the first built action of the item
    std::vector<QAction*> actions(unsigned id) const; // every built copy (menu bars and popup)
    const MenuLabel* label(unsigned id) const;
    std::vector<unsigned> ids() const; // every registered id, popups included

    void enable(unsigned id, bool on = true);
    void disable(unsigned id) { enable(id, false); }
    void check(unsigned id, bool on = true);
    void uncheck(unsigned id) { check(id, false); }
    bool isChecked(unsigned id) const;
    bool isEnabled(unsigned id) const;

    // Sends the command of an id to the target as if the item had been chosen.
    bool trigger(unsigned id);

private:
    void build(QMenu* into, const std::vector<MenuEntry>& entries);
    void addLabel(const MenuEntry& entry);

    const MenuData* data_;
    std::unique_ptr<MenuData> owned_;
    QObject* target_ = nullptr;
    std::unique_ptr<QMenu> popup_;
    std::map<unsigned, std::vector<QPointer<QAction>>> actions_;
    std::map<unsigned, MenuLabel> labels_;
    std::vector<QMenu*> built_; // top-level menus created for menu bars (owned by their bars)
    std::vector<QPointer<QShortcut>> shortcuts_;
};

} // namespace tp::window
