#pragma once
// The program's menus and accelerator tables: one class per menu resource and per accelerator
// resource, each loading its resource by name when constructed. Windows create them with no
// arguments and use them as menu bar, context menu or toolbar drop-down.
#include "platform/window/menu.h"

#include "platform/window/frame.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QToolBar>

#include <memory>
#include <vector>

class QAction;

namespace tp {

// The command id an action of a built or copied menu carries; 0 for separators and actions
// that carry none.
unsigned commandIdOf(const QAction* action);
void setCommandId(QAction* action, unsigned id);

// A deep copy of a menu into a new popup menu that the caller owns: every entry in its place
// with its command id, kind, texts (cut to 79 characters), enabled and checked state and item
// data; every submenu copied the same way, so the copy shares nothing with the source.
std::unique_ptr<QMenu> CLONEMENU(const QMenu* menu);

// A menu built from a registered resource, with every shown entry tagged with its id.
class MenuResource : public tp::window::Menu {
    Q_OBJECT
public:
    explicit MenuResource(const char* resourceName, QObject* parent = nullptr);

    // The content of the single top popup, as a context menu or drop-down shows it.
    QMenu* dropDown();
    // Makes the menu the window's menu bar (the window takes it over).
    void attachTo(tp::window::ShellWindow* window);
    tp::window::ShellWindow* window() const { return window_; }

    // Every shown action of an item or popup (in the drop-down and in the menu bar).
    std::vector<QAction*> entryActions(unsigned id) const;
    // Enables or disables an item or a popup entry wherever it is shown.
    void enableEntry(unsigned id, bool on = true);
    void disableEntry(unsigned id) { enableEntry(id, false); }
    bool isEntryEnabled(unsigned id) const;

    // Where a popup is registered: the popup that holds it (0 for the whole menu) and its
    // zero-based position there, separators counted. False for an id that is no popup.
    bool popupPlace(unsigned popupId, unsigned* containerId, int* position) const;

protected:
    virtual void attached(tp::window::ShellWindow* window);

private:
    QPointer<tp::window::ShellWindow> window_;
    std::vector<QPointer<QMenu>> roots_; // built menus whose actions follow the resource's entries
};

#define TP_MENU_CLASS(NAME)                                                                                  \
    class NAME : public MenuResource {                                                                       \
    public:                                                                                                  \
        explicit NAME(QObject* parent = nullptr) : MenuResource(#NAME, parent) {}                            \
    };

TP_MENU_CLASS(MENUFILE)
TP_MENU_CLASS(MENUPOPUPHELP)
TP_MENU_CLASS(MENUREPORTS)
TP_MENU_CLASS(EMPLISTVIEWMENU)
TP_MENU_CLASS(MULIPLESELECTIONMENU)
TP_MENU_CLASS(MENU_MYFOLDER)
TP_MENU_CLASS(MENUSTATUSBOARDREFRESH)
TP_MENU_CLASS(MENUSTATUSBOARDVIEWS)
TP_MENU_CLASS(MESSAGELISTVIEWMENU)
TP_MENU_CLASS(RESOURCELISTVIEWMENU)
TP_MENU_CLASS(MENUSCHEDULER)

#undef TP_MENU_CLASS

// The main window's menu bar. Its "Window" popup lists the open windows that the main window
// owns, directly or through its windows (frame windows and modeless dialogs), after its own
// entries, refreshed each time the popup opens; choosing one brings that window to the front.
class MAINMENU : public MenuResource {
    Q_OBJECT
public:
    explicit MAINMENU(QObject* parent = nullptr);
    QMenu* windowPopup() const { return windowPopup_; }
    void updateWindowList();

protected:
    void attached(tp::window::ShellWindow* window) override;

private:
    QPointer<QMenu> windowPopup_;
    std::vector<QAction*> windowEntries_;
};

// The menu bar of the report windows; a window that takes it as its menu bar also shows its
// two-button toolbar (Print and Preview: cmd::Print, cmd::PrintPreview).
class REPORT_MENU : public MenuResource {
    Q_OBJECT
public:
    explicit REPORT_MENU(QObject* parent = nullptr);
    QToolBar* toolbar() const { return toolbar_; }

protected:
    void attached(tp::window::ShellWindow* window) override;

private:
    QPointer<QToolBar> toolbar_;
};

// An accelerator table loaded from its resource.
class AcceleratorResource {
public:
    explicit AcceleratorResource(const char* resourceName);
    const tp::window::AcceleratorData& data() const { return *data_; }
    operator const tp::window::AcceleratorData*() const { return data_; }

private:
    const tp::window::AcceleratorData* data_;
};

#define TP_ACCELERATOR_CLASS(NAME, RESOURCE)                                                                 \
    class NAME : public AcceleratorResource {                                                                \
    public:                                                                                                  \
        NAME() : AcceleratorResource(RESOURCE) {}                                                            \
    };

TP_ACCELERATOR_CLASS(EMPTYSHELLMENU_ACCELERATOR, "EmptyShellMenu")
TP_ACCELERATOR_CLASS(MENUFILE_ACCELERATOR, "MenuFile")
TP_ACCELERATOR_CLASS(MENUREPORTS_ACCELERATOR, "MenuReports")

#undef TP_ACCELERATOR_CLASS

} // namespace tp
