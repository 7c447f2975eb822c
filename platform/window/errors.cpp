/*
 * Shows an "Error!" box over the active window for errors that escape operations, and sends every
 * event through guarded() so that a throwing handler ends there instead of unwinding through Qt.
 */
#include "platform/window/errors.h"

#include "platform/window/services.h"

#include <QWidget>

#include <stdexcept>

namespace tp::window {

void reportUnhandledError(const QString& text) {
    messageBoxes().show(QApplication::activeWindow(), MessageKind::Error, QStringLiteral("Error!"), text);
}

QString currentExceptionText() {
    try {
        // Rethrows the exception being handled so the catch clauses below can read its text.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    // When the handler throws, result stays false and the event counts as not handled.
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

} // namespace tp::window
