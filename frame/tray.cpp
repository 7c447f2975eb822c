/*
 * Keeps a notification record that mirrors the icon, tooltip, owner and message settings. Each
 * setter updates both its own field and record_, then calls REFRESH, which sends the record again
 * only while the icon is shown. SHOW and HIDE track visible_, so the tray service sees an Add
 * before any Modify or Delete. DESTROY hides the icon and stops SHOW from showing it again. Mouse
 * actions come back through a callback that reaches the owner only when it is a
 * TrayMessageReceiver.
 */
#include "frame/tray.h"

#include "platform/window/services.h"

namespace tp {

ZETTRAYOBJECT* TrayIcon = nullptr;

ZETTRAYOBJECT::ZETTRAYOBJECT(QWidget* owner, std::optional<QIcon> icon, std::optional<QString> tooltip,
                             std::optional<unsigned> message) {
    // All three flags start set. ICON and TOOLTIP clear their flag when given nullopt, and the
    // message flag is never cleared.
    record_.flags = MessageValid | IconValid | TooltipValid;
    // Without an owner no setter runs: the record stays empty with message 0.
    if (!owner) return;
    WINDOW(owner);
    ICON(icon ? std::move(icon) : std::optional<QIcon>(owner->windowIcon()));
    TOOLTIP(tooltip ? std::move(tooltip) : std::optional<QString>(owner->windowTitle()));
    // A nullopt message becomes TrayCallbackMessage inside MESSAGE.
    MESSAGE(message);
}

ZETTRAYOBJECT::~ZETTRAYOBJECT() {
    DESTROY();
}

void ZETTRAYOBJECT::notify(int action) {
    window::TrayIconData data;
    data.icon = record_.icon;
    data.iconValid = (record_.flags & IconValid) != 0;
    data.tooltip = record_.tooltip;
    data.tooltipValid = (record_.flags & TooltipValid) != 0;
    if (record_.window) {
        // The owner is captured as a QPointer: once it is destroyed, data() is null, dynamic_cast
        // returns null, and nothing is called.
        data.callback = [window = record_.window, message = record_.message](int mouseMessage) {
            if (auto* receiver = dynamic_cast<TrayMessageReceiver*>(window.data()))
                receiver->trayMessage(message, mouseMessage);
        };
    }
    // The answer is not examined: the visible state follows the calls made.
    window::tray().notify(static_cast<window::TrayAction>(action), data);
}

void ZETTRAYOBJECT::SHOW() {
    // After DESTROY the object stays hidden for good, because HIDE already cleared visible_.
    if (destroyed_) return;
    if (visible_) {
        notify(static_cast<int>(window::TrayAction::Modify));
    } else {
        notify(static_cast<int>(window::TrayAction::Add));
        visible_ = true;
    }
}

void ZETTRAYOBJECT::HIDE() {
    // Nothing is sent while hidden, so a Delete only ever follows an Add.
    if (!visible_) return;
    notify(static_cast<int>(window::TrayAction::Delete));
    visible_ = false;
}

void ZETTRAYOBJECT::REFRESH() {
    if (visible_) SHOW();
}

void ZETTRAYOBJECT::DESTROY() {
    if (destroyed_) return;
    HIDE();
    // Set after HIDE, because HIDE does not check destroyed_ and must still send the Delete.
    destroyed_ = true;
}

void ZETTRAYOBJECT::WINDOW(QWidget* window) {
    if (window) {
        window_ = window;
        record_.window = window;
    } else {
        // Hides while the record still names the old owner, before that owner is cleared.
        HIDE();
        window_ = nullptr;
        record_.window = nullptr;
    }
    REFRESH();
}

void ZETTRAYOBJECT::ICON(std::optional<QIcon> icon) {
    if (icon) {
        icon_ = *icon;
        record_.flags |= IconValid;
        record_.icon = *icon;
    } else {
        icon_.reset();
        record_.flags &= ~IconValid;
    }
    REFRESH();
}

void ZETTRAYOBJECT::TOOLTIP(std::optional<QString> text) {
    if (text) {
        text_ = *text;
        record_.flags |= TooltipValid;
        // Cut to 63 UTF-16 units, because QString::left counts QChar units.
        QString shown = text->left(TooltipLimit);
        // Half a character would show as garbage.
        if (!shown.isEmpty() && shown.back().isHighSurrogate()) shown.chop(1);
        record_.tooltip = shown;
    } else {
        text_.clear();
        record_.tooltip.clear();
        record_.flags &= ~TooltipValid;
    }
    REFRESH();
}

void ZETTRAYOBJECT::MESSAGE(std::optional<unsigned> message) {
    // A nullopt message resets to TrayCallbackMessage rather than to 0.
    message_ = message.value_or(TrayCallbackMessage);
    record_.message = message_;
    REFRESH();
}

} // namespace tp
