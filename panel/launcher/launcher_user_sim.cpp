// On the simulation the dialog is headless: vextpanel acts on it with the commands given as
// arguments, in order, and prints what the dialog shows and what it asks of the help viewer.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "panel/launcher/launcher_commands.h"
#include "panel/launcher/launcher_user.h"
#include "panel/launcher/store_watch.h"
#include "panel/tvout_dialog.h"
#include "platform/sim/screen/dialog.h"
#include "platform/sim/screen/display_device.h"
#include "platform/sim/screen/fullscreen_window.h"
#include "platform/sim/screen/help.h"
#include "platform/sim/screen/ui_script.h"
#include "platform/sim/windows/root.h"

namespace vext::launcher {

namespace {

// These are the names a CONTROL word may take. They are matched exactly and tried before any
// number. Each gives one of the dialog's control ids; "reso" gives -1, which perform then looks up
// like any other id.
const struct {
    const char* name;
    int id;
} kControlNames[] = {
    {"ok", ctl::kOk},
    {"cancel", ctl::kCancel},
    {"test", ctl::kTest},
    {"svideo", ctl::kSVideo},
    {"composite", ctl::kComposite},
    {"both", ctl::kBoth},
    {"dotcrawl", ctl::kDotCrawl},
    {"filter", ctl::kFlickerFilter},
    {"tvonly", ctl::kTvOnly},
    {"contrast", ctl::kContrast},
    {"brightness", ctl::kBrightness},
    {"overscan", ctl::kOverscan},
    {"underscan", ctl::kUnderscan},
    {"resolution", ctl::kResolution},
    {"default", ctl::kDefault},
    {"vertical", ctl::kVertical},
    {"horizontal", ctl::kHorizontal},
    {"preview", ctl::kPreviewFrame},
    {"reso", -1},
};

// PrepareUser fills this, and the callback it gives to sim::setDialogUser runs it later. failed is
// set when a command fails or comes after the dialog has closed, and FinishUser reads it.
std::vector<Command> commands;
bool failed = false;

bool controlId(const std::string& word, int* id) {
    for (const auto& c : kControlNames) {
        if (word == c.name) {
            *id = c.id;
            return true;
        }
    }
    // A word that is not a name must be a whole decimal number from -32768 to 65535. "12" gives
    // 12, "12x" and "70000" are refused, and strtol accepts a sign, as in "+5".
    char* end = nullptr;
    long value = std::strtol(word.c_str(), &end, 10);
    // The whole word: a NUL inside it is no end.
    if (word.empty() || end != word.c_str() + word.size() || value < -32768 || value > 65535) {
        return false;
    }
    *id = static_cast<int>(value);
    return true;
}

// The verbs listed here are those of kVerbs in parseCommand and the names are those of
// kControlNames, so a verb or name added there also belongs in this text.
void usage(FILE* to) {
    std::fprintf(to,
                 "usage: vextpanel [COMMAND]...\n"
                 "Opens the TV-out settings dialog on the simulation and acts on it:\n"
                 "  show                 print every control's state, hidden ones included\n"
                 "  click CONTROL        click a button, radio button or check box\n"
                 "  slide CONTROL VALUE  drag a slider to VALUE\n"
                 "  help CONTROL         ask for help on a control\n"
                 "  ok | cancel          click OK or Cancel\n"
                 "  esc | enter          press the key\n"
                 "  png FILE             write a picture of the dialog as a PNG file\n"
                 "  testkeys SCRIPT      the keys of the next test (click test), for example\n"
                 "                       \"testkeys down right frames 30 png f.png enter\"\n"
                 "                       (README.md: the test mode on the simulation)\n"
                 "CONTROL is an id or one of: ok cancel test svideo composite both filter\n"
                 "tvonly contrast brightness overscan underscan resolution default vertical\n"
                 "horizontal preview reso. Without OK, Cancel or Esc the dialog is closed\n"
                 "at the end, which cancels it.\n"
                 "A command that is not understood ends vextpanel before the dialog opens; one\n"
                 "that fails (a picture that cannot be written, a control that the dialog does\n"
                 "not have, a command after the dialog has closed) ends the script there and\n"
                 "closes the dialog, which cancels it. Either way the exit status is not 0.\n");
}

}  // namespace

bool parseCommand(const std::string& text, Command* command, std::string* why) {
    using Verb = Command::Verb;
    // The verb is the first word and is compared exactly, so "OK" or "Click" is not understood.
    std::istringstream in(text);
    std::string verb;
    in >> verb;
    // The rest of the command, all of it: a script given with its line breaks keeps every line.
    in >> std::ws;
    const std::string rest(std::istreambuf_iterator<char>(in), {});
    // args splits the rest on whitespace, for the verbs that count their arguments. png and
    // testkeys use the rest whole, so the single argument "png my picture.png" names the file "my
    // picture.png".
    std::istringstream words(rest);
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    command->text = text;
    const struct {
        const char* name;
        Verb verb;
        size_t args;  // words after the verb; the rest of the line for png and testkeys
    } kVerbs[] = {
        {"show", Verb::Show, 0},         {"ok", Verb::Ok, 0},       {"cancel", Verb::Cancel, 0},
        {"esc", Verb::Esc, 0},           {"enter", Verb::Enter, 0}, {"click", Verb::Click, 1},
        {"help", Verb::Help, 1},         {"slide", Verb::Slide, 2}, {"png", Verb::Png, 1},
        {"testkeys", Verb::TestKeys, 1},
    };
    const auto* known = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                     [&](const auto& v) { return verb == v.name; });
    if (known == std::end(kVerbs)) {
        *why = verb.empty() ? "an empty command" : "no command " + verb;
        return false;
    }
    command->verb = known->verb;
    // For png and testkeys the rest goes to file as given. testkeys also needs
    // sim::parseTestScript to accept the script, which fills events; when it returns false, the
    // command is refused with why passed on.
    if (known->verb == Verb::Png || known->verb == Verb::TestKeys) {
        if (rest.empty()) {
            *why = verb + " needs " + (known->verb == Verb::Png ? "a file" : "a script");
            return false;
        }
        command->file = rest;
        return known->verb == Verb::Png || sim::parseTestScript(rest, &command->events, why);
    }
    // The count must match exactly. "click ok cancel" gives "click takes 1 argument", and "show
    // all" gives "show takes 0 arguments".
    if (args.size() != known->args) {
        *why = verb + " takes " + std::to_string(known->args) + " argument" +
               (known->args == 1 ? "" : "s");
        return false;
    }
    // Only the form of the control is checked here. Whether the dialog has that control is known
    // only when perform runs.
    if (known->args >= 1 && !controlId(args[0], &command->id)) {
        *why = "no control " + args[0];
        return false;
    }
    if (known->args == 2) {
        char* end = nullptr;
        long position = std::strtol(args[1].c_str(), &end, 10);
        // The position must be a whole number from -100000 to 100000. Example: "slide contrast 50"
        // gives the id ctl::kContrast and the position 50.
        if (end != args[1].c_str() + args[1].size() || position < -100000 || position > 100000) {
            *why = "no slider position " + args[1];
            return false;
        }
        command->position = static_cast<int>(position);
    }
    return true;
}

namespace {

// Runs one command; false, after a message, when it fails.
bool perform(sim::SimDialog& d, const Command& command) {
    using Verb = Command::Verb;
    // A control the dialog does not have fails the command, and with it the script. A control that
    // takes no click or is no slider only prints a line, and the script goes on.
    const bool needsControl =
        command.verb == Verb::Click || command.verb == Verb::Slide || command.verb == Verb::Help;
    if (needsControl && d.control(command.id) == nullptr) {
        std::cerr << "vextpanel: the dialog has no control " << command.id << "\n";
        return false;
    }
    switch (command.verb) {
        case Verb::Show:
            std::cout << d.describe();
            return true;
        case Verb::Ok:
        case Verb::Cancel:
            d.click(command.verb == Verb::Ok ? ctl::kOk : ctl::kCancel);
            return true;
        case Verb::Esc:
            d.pressEscape();
            return true;
        case Verb::Enter:
            d.pressEnter();
            return true;
        case Verb::TestKeys:
            sim::setTestScript(command.events);
            return true;
        case Verb::Png:
            if (!d.writePng(command.file)) {
                std::cerr << "vextpanel: cannot write " << command.file << "\n";
                return false;
            }
            return true;
        case Verb::Click:
            if (!d.click(command.id)) {
                std::cout << "control " << command.id << " takes no click\n";
            }
            return true;
        case Verb::Slide:
            if (!d.slide(command.id, command.position)) {
                std::cout << "control " << command.id << " is no slider\n";
            }
            return true;
        case Verb::Help:
            break;
    }
    // Help is reported from the calls that requestHelp adds to sim::helpCalls. The calls already
    // there before it are not printed again, and none added means there is no help for this
    // control.
    const size_t before = sim::helpCalls().size();
    d.requestHelp(command.id);
    if (sim::helpCalls().size() == before) {
        std::cout << "no help for control " << command.id << "\n";
    }
    for (size_t i = before; i < sim::helpCalls().size(); ++i) {
        const sim::HelpCall& call = sim::helpCalls()[i];
        int32_t context = 0;
        // The table holds pairs of control id and topic and ends with a 0, 0 pair. The last pair
        // for the call's owner wins, and 0 means none was found. Example: {10, 100, 11, 101, 0, 0}
        // with owner 11 gives topic 101.
        for (const int32_t* pair = call.table; pair[0] != 0 || pair[1] != 0; pair += 2) {
            context = pair[0] == call.ownerId ? pair[1] : context;
        }
        std::cout << "help: " << call.file << ", topic " << context << "\n";
    }
    return true;
}

}  // namespace

bool PrepareUser(int argc, char** argv, int* exitCode) {
    // --help or -h anywhere wins over everything else, even over a command that would not be
    // understood: "bogus --help" prints the usage and ends with 0.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            *exitCode = 0;
            return false;
        }
    }
    // The whole script is read first: one command not understood, and nothing is done.
    for (int i = 1; i < argc; ++i) {
        Command command;
        std::string why;
        if (!parseCommand(argv[i], &command, &why)) {
            std::cerr << "vextpanel: not understood: \"" << argv[i] << "\": " << why << "\n"
                      << "(vextpanel --help lists the commands)\n";
            *exitCode = 2;
            return false;
        }
        commands.push_back(std::move(command));
    }
    sim::setDialogUser([](sim::SimDialog& d) {
        for (const Command& command : commands) {
            // A command that comes after the dialog has closed, such as show in "ok show", stops
            // the script and counts as a failure.
            if (!d.isOpen()) {
                std::cerr << "vextpanel: the dialog is closed; \"" << command.text
                          << "\" and what follows are not run\n";
                failed = true;
                return;
            }
            // The message boxes and saved test frames are counted before each command. Only those
            // the command added are printed after it, so the output stays in the order of the
            // commands.
            const size_t messages = sim::messageBoxes().size();
            const size_t frames = sim::savedFrames().size();
            const bool done = perform(d, command);
            for (size_t i = frames; i < sim::savedFrames().size(); ++i) {
                std::cout << "test frame: " << sim::savedFrames()[i] << "\n";
            }
            for (size_t i = messages; i < sim::messageBoxes().size(); ++i) {
                std::cout << "message box \"" << sim::messageBoxes()[i].caption
                          << "\": " << sim::messageBoxes()[i].text << "\n";
            }
            if (!done) {
                failed = true;
                break;  // nothing more is done: the dialog closes as at the end, cancelled
            }
        }
        // The line is printed only when the script itself did not close the dialog.
        if (d.isOpen()) {
            std::cout << "closing the dialog\n";
        }
    });
    return true;
}

// What the panel's stores did not do, one line each, told when the dialog has closed.
std::vector<std::string> storeFailures;

int FinishUser(int32_t result) {
    // A result of 0 is reported on stdout, and the exit code below is then 1.
    if (result == 0) {
        std::cout << "TVOutControl returned 0: the panel is not available\n";
    }
    // Each recorded store failure goes to stderr, and any one of them makes the exit code 1.
    for (const std::string& line : storeFailures) {
        std::cerr << "vextpanel: " << line << "\n";
    }
    // Example: result 1 with a failed command, or with a single store failure, gives 1. Only
    // result 1, with no failed command and no store failure, gives 0.
    return result == 1 && !failed && storeFailures.empty() ? 0 : 1;
}

}  // namespace vext::launcher
