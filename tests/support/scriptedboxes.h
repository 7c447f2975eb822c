#pragma once
// Message boxes for tests: every box is recorded (kind, title, text) and answered as scripted,
// so that no test waits for a person. Installed while the object lives.
#include "platform/window/services.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

namespace tp::test {

struct RecordedBox {
    tp::window::MessageKind kind;
    QString title;
    QString text;
};

class ScriptedMessageBoxes : public tp::window::MessageBoxService {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    // Answers for the next Yes/No boxes, in order (true = Yes); then the default answer.
    void script(std::initializer_list<bool> answers);
    void setDefaultAnswer(bool yes) { defaultAnswer_ = yes; }
    // Called for each box as it is shown, after it is recorded.
    void onShow(std::function<void(const RecordedBox&)> fn) { onShow_ = std::move(fn); }

    const std::vector<RecordedBox>& boxes() const { return boxes_; }
    size_t count() const { return boxes_.size(); }
    const RecordedBox& last() const { return boxes_.back(); }
    void clear() { boxes_.clear(); }

    bool show(QWidget* owner, tp::window::MessageKind kind, const QString& title,
              const QString& text) override;

private:
    tp::window::MessageBoxService* previous_;
    std::vector<RecordedBox> boxes_;
    std::deque<bool> answers_;
    bool defaultAnswer_ = true;
    std::function<void(const RecordedBox&)> onShow_;
};

} // namespace tp::test
