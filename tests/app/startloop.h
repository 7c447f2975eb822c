#pragma once
// Steps that run once START's own event loop runs. Start-up shows its windows painted before
// the login (and the login dialog runs a loop of its own), so a queued call can come before
// then: it looks again a little later until the program is in its loop.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "shell/application.h"

namespace tp::test {

// `context` drops a look still queued when the test ends (START ended without its loop).
inline void whenStartLoops(const TallyportApp& app, QObject& context, std::function<void()> step) {
    auto look = std::make_shared<std::function<void()>>();
    *look = [&app, &context, step = std::move(step), weak = std::weak_ptr(look)] {
        if (app.startView() && app.mainWindow()) {
            step();
        } else if (auto again = weak.lock()) {
            QTimer::singleShot(5, &context, [again] { (*again)(); });
        }
    };
    QTimer::singleShot(0, &context, [look] { (*look)(); });
}

} // namespace tp::test
