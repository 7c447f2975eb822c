#pragma once
// The one place where the window library talks to the desktop's window manager directly: the
// "above other windows" state of a top-level window on an X11 desktop. Qt changes that state
// only by changing the window's flags, which on X11 re-creates the native window the next time
// it is shown (a new id, and the windows it owns lose their owner); here it is asked of the
// window manager, and the native window stays.
#include <vector>

class QWidget;

namespace tp::window {

// True when this desktop's state is set here (an X11 desktop); elsewhere the window's flags
// carry it.
bool desktopKeepsAboveState();
// Asks the window manager to keep the window above others or not: a mapped window by a request
// to the manager, one not yet mapped (or withdrawn) by the state it is mapped with.
void setDesktopAbove(QWidget* window, bool on);
// Makes a modal window, as it is about to be shown, the whole program's rather than its owner's
// alone: the window manager then keeps it above every window of the program and raises it
// alone. Owned by one window (the X11 "transient for" that window), it is raised together with
// its owner, which comes up over the program's other windows (the status board and the message
// explorer behind the main window while its dialog is up, and after). Elsewhere nothing changes.
void ownByWholeProgram(QWidget* modal);
// Names to the window manager, for a shown top-level window of the ordinary kind, the window
// that owns it (the X11 "transient for" its owner's native window), or no owner when it has
// none. Qt names the owner of dialogs alone and takes it off the others at every show; without
// it the manager raises an owner that is clicked over the windows it owns (the main window over
// the message explorer and the status board). Dialogs and modal windows, whose owner is set
// elsewhere, and other desktops are left alone.
void nameDesktopOwner(QWidget* window);
// Puts top-level windows of the program in the order the desktop stacks them, bottom first (the
// X11 window manager's stacking list, minimised windows included). Windows the desktop does not
// list, and every window on other desktops, keep their order, below those it lists.
void sortByDesktopStacking(std::vector<QWidget*>& windows);
// Whether the desktop lists every one of the windows (it has mapped them) and stacks them in the
// order given, bottom first. Where the desktop's order cannot be read, true.
bool desktopStacksInOrder(const std::vector<QWidget*>& windows);

} // namespace tp::window
