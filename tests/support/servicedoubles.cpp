#include "tests/support/servicedoubles.h"

#include <gtest/gtest.h>

namespace tp::test {

RecordingDesktop::RecordingDesktop() : previous_(&tp::window::desktop()) {
    tp::window::setDesktop(this);
}

RecordingDesktop::~RecordingDesktop() {
    tp::window::setDesktop(previous_);
}

bool RecordingDesktop::open(const QString& target) {
    opened_.push_back(target);
    return answer_;
}

RecordingHelp::RecordingHelp() : previous_(&tp::window::help()) {
    tp::window::setHelp(this);
}

RecordingHelp::~RecordingHelp() {
    tp::window::setHelp(previous_);
}

bool RecordingHelp::show(const QString& helpFile, const QString& topic) {
    requests_.push_back({helpFile, topic});
    return true;
}

namespace {

class UnexpectedBoxes : public tp::window::MessageBoxService {
public:
    bool show(QWidget*, tp::window::MessageKind, const QString& title, const QString& text) override {
        ADD_FAILURE() << "A message box that no test answers: \"" << title.toStdString()
                      << "\": " << text.toStdString();
        return false; // No: the answer that changes nothing
    }
};

class UnexpectedDesktop : public tp::window::DesktopService {
public:
    bool open(const QString& target) override {
        ADD_FAILURE() << "The desktop's \"open\" asked for without a double: " << target.toStdString();
        return false;
    }
};

class UnexpectedHelp : public tp::window::HelpService {
public:
    bool show(const QString& helpFile, const QString& topic) override {
        ADD_FAILURE() << "Help asked for without a double: " << helpFile.toStdString() << " "
                      << topic.toStdString();
        return false;
    }
};

} // namespace

void installServiceGuards() {
    static UnexpectedBoxes boxes;
    static UnexpectedDesktop desktop;
    static UnexpectedHelp help;
    tp::window::setMessageBoxes(&boxes);
    tp::window::setDesktop(&desktop);
    tp::window::setHelp(&help);
}

} // namespace tp::test
