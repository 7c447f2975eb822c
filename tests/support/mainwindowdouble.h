#pragma once
// The main window as the windows it owns see it: it records what they ask of it and does
// nothing itself. A test that needs more (a command it carries out, a close that asks the exit
// question) derives from it.
#include <QPointer>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

#include "frame/windowmakers.h"
#include "platform/window/frame.h"

namespace tp::test {

class MainWindowDouble : public tp::window::ShellWindow, public tp::MainWindowCalls {
public:
    // Records the command; true (carried out) only for the ids in `handled`.
    bool MENUCOMMAND(unsigned id) override {
        commands.push_back(id);
        return handled.count(id) > 0;
    }
    void SIGNIN() override { events.push_back("SIGNIN"); }
    void STATUSBOARD_VIEWMESSAGES(const std::string& nameId) override { messagesOf.push_back(nameId); }
    void STATUSBOARD_VIEWEMPLOYEECALENDAR(const std::string& nameId) override {
        calendarOf.push_back(nameId);
    }
    QWidget* OWIN() const override { return owin; }
    void OWIN(QWidget* board) override { owin = board; }
    void OKTOEXIT(bool ok) override {
        events.push_back(ok ? "OKTOEXIT true" : "OKTOEXIT false");
        okToExit = ok;
    }
    void FILEEXIT() override { ++fileExits; }

    std::set<unsigned> handled;
    std::vector<unsigned> commands;      // MENUCOMMAND, in order
    std::vector<std::string> messagesOf; // STATUSBOARD_VIEWMESSAGES, in order
    std::vector<std::string> calendarOf; // STATUSBOARD_VIEWEMPLOYEECALENDAR, in order
    std::vector<std::string> events;     // SIGNIN and OKTOEXIT, in order
    QPointer<QWidget> owin;
    bool okToExit = true;
    int fileExits = 0;
};

} // namespace tp::test
