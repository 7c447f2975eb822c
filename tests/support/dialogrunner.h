#pragma once
// Drives a modal dialog from a test: `open` shows the dialog and returns when it has closed;
// once the dialog is up, the steps run one by one from its event loop, acting on controls by
// name. A dialog still open after the last step is closed (rejected), so no test hangs.
#include <QString>

#include <functional>
#include <vector>

class QWidget;
class QDialog;

namespace tp::test {

class DialogRunner {
public:
    using Step = std::function<void(QDialog& dialog)>;

    DialogRunner& then(Step step);
    // A step that lets the dialog's own event loop run until the condition holds (checked every
    // few milliseconds); after timeoutMs the run goes on and error() says so.
    DialogRunner& waitUntil(std::function<bool()> condition, int timeoutMs = 5000);
    // True when a modal dialog appeared and the steps ran; `error()` says why not.
    bool run(const std::function<void()>& open, int timeoutMs = 5000);
    const QString& error() const { return error_; }
    // Whether the dialog had closed by itself when the steps were done.
    bool closedBySteps() const { return closedBySteps_; }

private:
    struct Entry {
        Step step;
        std::function<bool()> condition;
        int timeoutMs = 0;
    };
    std::vector<Entry> steps_;
    QString error_;
    bool closedBySteps_ = false;
};

// Acting on controls by their names (objectName), as a user would. Each throws
// std::runtime_error when the dialog has no control of that name and kind.
QWidget* control(QWidget& window, const QString& name);
void click(QWidget& window, const QString& name); // push button, check box, radio button
void typeText(QWidget& window, const QString& name, const QString& text);    // edit, multi-line edit
QString textOf(QWidget& window, const QString& name);                        // label, edit, button, combo box
void choose(QWidget& window, const QString& name, const QString& entryText); // list or combo box
void pressKey(QWidget& target, int key);

} // namespace tp::test
