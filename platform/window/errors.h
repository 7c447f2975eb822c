#pragma once
// The default error handler: an error that no code handles shows one "Error!" box with its
// text, and the event loop goes on. The library runs every operation it invokes by name (button
// operations, menu commands, timers) through guarded().
#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

namespace tp::window {

// Shows the "Error!" box for an error that escaped an operation.
void reportUnhandledError(const QString& text);
// The text of the exception being handled (call inside a catch block).
QString currentExceptionText();

// Runs fn; an exception escaping it is reported and swallowed. False when one escaped.
template <class Fn> bool guarded(Fn&& fn) noexcept {
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (...) {
        try {
            reportUnhandledError(currentExceptionText());
        } catch (...) {
        }
        return false;
    }
}

// The application object: events whose handlers throw end in the default error handler instead
// of unwinding through Qt's event loop.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tp::window
