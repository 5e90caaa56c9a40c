// vextpanel's commands on the simulation (launcher_user_sim.cpp): each command line argument is
// read into a Command before the dialog opens.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/screen/fullscreen_window.h"

namespace vext::launcher {

// One command of the script.
struct Command {
    enum class Verb { Show, Click, Slide, Help, Ok, Cancel, Esc, Enter, Png, TestKeys };
    std::string text;  // as given
    Verb verb = Verb::Show;
    int id = 0;
    int position = 0;
    std::string file;
    std::vector<sim::TestEvent> events;
};

// Reads one command; false, with the reason, when it is not understood.
bool parseCommand(const std::string& text, Command* command, std::string* why);

}  // namespace vext::launcher
