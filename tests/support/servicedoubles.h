#pragma once
// Test doubles of the desktop's "open" and of the help display: each records every request and
// answers as the test says; installed while the object lives. (The notification-area icon has
// tp::window::RecordingTray, the message boxes ScriptedMessageBoxes.)
//
// guiApp() installs guards in their place: a message box, an "open" or a help request that no
// double expects fails the running test instead of waiting for a person or starting a program.
#include "platform/window/services.h"

#include <vector>

namespace tp::test {

class RecordingDesktop : public tp::window::DesktopService {
public:
    RecordingDesktop();
    ~RecordingDesktop() override;
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;

    bool open(const QString& target) override;
    void setAnswer(bool taken) { answer_ = taken; }
    const std::vector<QString>& opened() const { return opened_; }

private:
    tp::window::DesktopService* previous_;
    std::vector<QString> opened_;
    bool answer_ = true;
};

class RecordingHelp : public tp::window::HelpService {
public:
    struct Request {
        QString helpFile;
        QString topic;
    };
    RecordingHelp();
    ~RecordingHelp() override;
    RecordingHelp(const RecordingHelp&) = delete;
    RecordingHelp& operator=(const RecordingHelp&) = delete;

    bool show(const QString& helpFile, const QString& topic) override;
    const std::vector<Request>& requests() const { return requests_; }

private:
    tp::window::HelpService* previous_;
    std::vector<Request> requests_;
};

// Installs the guards (done by guiApp()).
void installServiceGuards();

} // namespace tp::test
