/*
 * Installs a key filter that hands a plain up or down arrow from a multi-line box to its dialog
 * when field navigation is on and the cursor is on an edge line.
 */
#include "frame/fieldarrows.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextCursor>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"

namespace tp {

namespace {

class EdgeArrows : public QObject {
public:
    explicit EdgeArrows(window::MultiLineEdit* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_ || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored, so keypad arrows count as plain.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!plain || (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)) return false;
        auto* dialog = qobject_cast<window::DialogWindow*>(box_->window());
        if (!dialog || !dialog->fieldNavigation()) return false;
        // Where the cursor can still move a line, the arrow is the box's own.
        QTextCursor probe = box_->textCursor();
        probe.clearSelection();
        // A copy of the cursor is tried, so the box's own cursor does not move; success means the
        // arrow stays with the box.
        if (probe.movePosition(key->key() == Qt::Key_Up ? QTextCursor::Up : QTextCursor::Down)) return false;
        QCoreApplication::sendEvent(dialog, key);
        return true;
    }

private:
    window::MultiLineEdit* box_;
};

} // namespace

void passEdgeArrowsToDialog(window::MultiLineEdit* box) {
    if (box) box->installEventFilter(new EdgeArrows(box));
}

} // namespace tp
