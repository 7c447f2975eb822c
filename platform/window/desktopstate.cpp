#include "platform/window/desktopstate.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef TP_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace tp::window {

#ifdef TP_HAVE_XCB

namespace {

xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

} // namespace

bool desktopKeepsAboveState() {
    return connection() != nullptr;
}

void setDesktopAbove(QWidget* widget, bool on) {
    xcb_connection_t* c = connection();
    if (!c || !widget) return;
    const auto window = static_cast<xcb_window_t>(widget->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t above = atom(c, "_NET_WM_STATE_ABOVE");
    if (state == XCB_ATOM_NONE || above == XCB_ATOM_NONE) return;
    const QWindow* native = widget->windowHandle();
    if (native && native->isVisible()) {
        // A managed window: the state changes at the window manager's hands (EWMH).
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = state;
        event.data.data32[0] = on ? 1 : 0; // add or remove
        event.data.data32[1] = above;
        event.data.data32[3] = 1; // asked by an ordinary application
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        // Not mapped: the state it is mapped with, kept beside the states Qt adds.
        std::vector<xcb_atom_t> atoms;
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
                atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
        }
        std::erase(atoms, above);
        if (on) atoms.push_back(above);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
    }
    xcb_flush(c);
}

void ownByWholeProgram(QWidget* modal) {
    if (!connection() || !modal) return;
    // With no owning window Qt names the program's group (its client leader) as the owner.
    if (QWindow* native = modal->windowHandle()) native->setTransientParent(nullptr);
}

void nameDesktopOwner(QWidget* widget) {
    xcb_connection_t* c = connection();
    if (!c || !widget || !widget->isWindow() || widget->windowType() != Qt::Window) return;
    if (widget->windowModality() != Qt::NonModal) return;
    const QWindow* native = widget->windowHandle();
    if (!native || !native->isVisible()) return;
    const auto window = static_cast<xcb_window_t>(native->winId());
    const QWidget* owner = widget->parentWidget() ? widget->parentWidget()->window() : nullptr;
    const QWindow* ownerNative = owner ? owner->windowHandle() : nullptr;
    if (ownerNative && ownerNative->handle()) {
        const auto ownerWindow = static_cast<xcb_window_t>(ownerNative->winId());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                            1, &ownerWindow);
    } else {
        xcb_delete_property(c, window, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(c);
}

namespace {

// The window manager's stacking list, bottom first (the client windows it manages).
std::vector<xcb_window_t> stackingList(xcb_connection_t* c) {
    std::vector<xcb_window_t> order;
    const xcb_atom_t list = atom(c, "_NET_CLIENT_LIST_STACKING");
    if (list == XCB_ATOM_NONE) return order;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 65536);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_WINDOW) {
            const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            order.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return order;
}

// Where the list has the window; -1 when it does not list it.
long placeIn(const std::vector<xcb_window_t>& order, const QWidget* w) {
    const QWindow* native = w->windowHandle();
    if (!native || !native->handle()) return -1;
    const auto id = static_cast<xcb_window_t>(native->winId());
    const auto it = std::find(order.begin(), order.end(), id);
    return it == order.end() ? -1 : static_cast<long>(it - order.begin());
}

} // namespace

void sortByDesktopStacking(std::vector<QWidget*>& windows) {
    xcb_connection_t* c = connection();
    if (!c || windows.size() < 2) return;
    const std::vector<xcb_window_t> order = stackingList(c);
    if (order.empty()) return;
    // Unlisted windows (-1) first, in the order they came.
    std::stable_sort(windows.begin(), windows.end(), [&](const QWidget* a, const QWidget* b) {
        return placeIn(order, a) < placeIn(order, b);
    });
}

bool desktopStacksInOrder(const std::vector<QWidget*>& windows) {
    xcb_connection_t* c = connection();
    if (!c) return true;
    const std::vector<xcb_window_t> order = stackingList(c);
    long below = -1;
    for (const QWidget* w : windows) {
        const long place = placeIn(order, w);
        if (place <= below) return false;
        below = place;
    }
    return true;
}

#else

bool desktopKeepsAboveState() {
    return false;
}

void setDesktopAbove(QWidget*, bool) {}

void ownByWholeProgram(QWidget*) {}

void nameDesktopOwner(QWidget*) {}

void sortByDesktopStacking(std::vector<QWidget*>&) {}

bool desktopStacksInOrder(const std::vector<QWidget*>&) {
    return true;
}

#endif

} // namespace tp::window
