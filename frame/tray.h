#pragma once
// The program's icon in the notification area: shown on behalf of an owner window, which
// hears about mouse actions on it as a window message of the object's choosing.
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tp {

// The window message that tells the owner of a mouse action on the icon, unless another is set.
inline constexpr unsigned TrayCallbackMessage = 32770;

// A window that handles the callback message of its tray icon.
class TrayMessageReceiver {
public:
    virtual ~TrayMessageReceiver() = default;
    virtual void trayMessage(unsigned message, int mouseMessage) = 0;
};

class ZETTRAYOBJECT {
public:
    // Validity flags of the notification record.
    static constexpr unsigned MessageValid = 1;
    static constexpr unsigned IconValid = 2;
    static constexpr unsigned TooltipValid = 4;
    // Characters of the tooltip that reach the notification area.
    static constexpr int TooltipLimit = 63;

    // What the notification area is told at the next add or modify.
    struct NotifyRecord {
        QPointer<QWidget> window;
        unsigned flags = 0;
        unsigned message = 0;
        QIcon icon;      // kept when the icon is taken away (the flag then says "not valid")
        QString tooltip; // at most TooltipLimit characters
    };

    // Every argument is optional. With an owner, a missing icon takes the owner's icon, a
    // missing tooltip the owner's caption, a missing message TrayCallbackMessage. Without an
    // owner nothing is set (message 0). Nothing is shown yet.
    explicit ZETTRAYOBJECT(QWidget* owner = nullptr, std::optional<QIcon> icon = std::nullopt,
                           std::optional<QString> tooltip = std::nullopt,
                           std::optional<unsigned> message = std::nullopt);
    ~ZETTRAYOBJECT(); // DESTROY, unless it ran already
    ZETTRAYOBJECT(const ZETTRAYOBJECT&) = delete;
    ZETTRAYOBJECT& operator=(const ZETTRAYOBJECT&) = delete;

    // Adds the icon, or modifies it when it is shown already.
    void SHOW();
    // Takes the icon away when it is shown.
    void HIDE();
    // Modifies the shown icon from the record; nothing while hidden.
    void REFRESH();
    // Takes the icon away and ends the object's work; it does nothing after this.
    void DESTROY();

    QWidget* WINDOW() const { return window_; }
    QWidget* OWNER() const { return window_; }
    // A null window hides the icon first and clears the owner.
    void WINDOW(QWidget* window);
    void OWNER(QWidget* window) { WINDOW(window); }
    const std::optional<QIcon>& ICON() const { return icon_; }
    void ICON(std::optional<QIcon> icon);
    // The tooltip as assigned, not shortened.
    const QString& TOOLTIP() const { return text_; }
    void TOOLTIP(std::optional<QString> text);
    unsigned MESSAGE() const { return message_; }
    void MESSAGE(std::optional<unsigned> message);
    bool ISVISIBLE() const { return visible_; }

    const NotifyRecord& record() const { return record_; }

private:
    void notify(int action);

    QPointer<QWidget> window_;
    std::optional<QIcon> icon_;
    QString text_;
    NotifyRecord record_;
    bool visible_ = false;
    bool destroyed_ = false;
    unsigned message_ = 0;
};

// The program's one tray icon while the main window lives (the main window owns it).
extern ZETTRAYOBJECT* TrayIcon;

} // namespace tp
