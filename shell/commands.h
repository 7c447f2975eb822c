#pragma once
// The main window's commands: every id the main window handles, with what it does, which
// window it opens, the window's owner and show state, and whether only administrators reach it.
#include <optional>
#include <vector>

#include "frame/windowmakers.h"

namespace tp {

enum class CommandKind {
    OpenWindow,  // creates the named window through its registered maker
    SignIn,      // the sign in/out dialog, then the board's refresh
    StatusBoard, // the one status board
    DropDown,    // the toolbar opens the button's drop-down menu
    HelpIndex,   // the help file's index
    FileExit,    // close request of the main window
    Nothing,     // known, and does nothing
};

struct CommandRow {
    unsigned id = 0;
    CommandKind kind = CommandKind::Nothing;
    const char* operation = ""; // the main window operation it stands for, "" when none
    const char* window = "";    // the window class a maker is registered under (OpenWindow)
    WindowOwner owner = WindowOwner::MainWindow;
    std::optional<window::ShowState> showState{};
    bool administration = false; // refused below security level "1"
};

// Every command of the main window, each id once.
const std::vector<CommandRow>& commandTable();
// The row of an id; null for an id the main window does not handle.
const CommandRow* findCommand(unsigned id);

// Registers the window makers of every subsystem. Each subsystem folder gives a header
// "windows.h" declaring `void registerWindows()` in its namespace (tp::board, tp::messages,
// ...); the frame's own dialogs (exit question, help, About) come from "frame/windows.h" with
// `void registerFrameWindows()` in namespace tp.
void registerSubsystemWindows();

} // namespace tp
