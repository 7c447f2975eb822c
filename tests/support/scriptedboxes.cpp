#include "tests/support/scriptedboxes.h"

namespace tp::test {

ScriptedMessageBoxes::ScriptedMessageBoxes() : previous_(&tp::window::messageBoxes()) {
    tp::window::setMessageBoxes(this);
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    tp::window::setMessageBoxes(previous_);
}

void ScriptedMessageBoxes::script(std::initializer_list<bool> answers) {
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

bool ScriptedMessageBoxes::show(QWidget*, tp::window::MessageKind kind, const QString& title,
                                const QString& text) {
    boxes_.push_back({kind, title, text});
    if (onShow_) onShow_(boxes_.back());
    if (kind != tp::window::MessageKind::YesNo && kind != tp::window::MessageKind::YesNoDefaultNo)
        return true;
    if (answers_.empty()) return defaultAnswer_;
    const bool answer = answers_.front();
    answers_.pop_front();
    return answer;
}

} // namespace tp::test
