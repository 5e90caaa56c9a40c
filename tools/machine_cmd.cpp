// vextsim system and vextsim ui: the simulated machine that setup runs on, and the simulated
// user who answers its dialog and message boxes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/sim/screen/ui_script.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"
#include "tools/vextsim.h"

namespace vext::tools {

namespace {

// Names a GetVersion word for the show listing. Any bit in the top four bits marks the 95/98
// family, which is reported as refused. Otherwise the low byte is the major number, the next byte
// the minor number and the high 16 bits the build, so 0x00070004 reads as "Windows NT 4.0 build
// 7".
std::string versionName(uint32_t version) {
    if ((version & 0xF0000000u) != 0) {
        return "Windows 95/98: setup refuses to run";
    }
    return "Windows NT " + std::to_string(version & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + " build " + std::to_string(version >> 16);
}

// Prints each machine fact with how setup will see it. An empty program or codepage fact is shown
// as its default meaning rather than as blank text. It always returns 0.
int show() {
    uint32_t version = sim::machineVersion();
    std::string windows = sim::machineWindowsDirectory();
    std::string program = sim::machineFact("program");
    std::string codepage = sim::machineFact("codepage");
    std::printf("version   0x%08x (%s)\n", version, versionName(version).c_str());
    std::printf("windows   %s (%s)\n", windows.c_str(), sim::hostPath(windows).c_str());
    std::printf("program   %s\n",
                program.empty() ? "(the program's own path, on Z:)" : program.c_str());
    std::printf("codepage  %s\n", codepage.empty() ? "(none: UTF-8 names)" : codepage.c_str());
    const uint16_t language = sim::machineLanguage();
    std::printf("language  0x%04x (%s)\n", language,
                language == 0x0411   ? "Japanese"
                : language == 0x0409 ? "English"
                                     : "dialogs fall back to English");
    // Any shutdown fact other than "denied", including the empty default, is reported as held.
    std::printf("shutdown  %s\n", sim::machineFact("shutdown") == "denied"
                                      ? "denied (the user does not hold the privilege)"
                                      : "held (the user may restart the machine)");
    return 0;
}

// Checks one NAME VALUE pair and turns the value into the text that is stored. A fact's default is
// stored as an empty value: windows or program given as --default, codepage none, and shutdown
// held.
int set(const Args& args) {
    if (args.size() != 2) {
        return usageError("system set takes NAME VALUE");
    }
    const std::string& name = args[0];
    std::string value = args[1];
    if (name == "version") {
        unsigned long number = 0;
        if (value == "nt4") {
            number = sim::kVersionNT4;
        } else if (value == "win95") {
            number = sim::kVersionWin95;
        } else if (value == "win98") {
            number = sim::kVersionWin98;
        } else if (!parseNumber(value, 0xFFFFFFFFul, &number)) {
            return usageError("version is nt4, win95, win98 or a GetVersion word");
        }
        // The word is stored as 0x and eight hex digits, so "win95" and its number store the same
        // text. The buffer of 16 holds those ten characters and the NUL.
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lx", number);
        value = text;
    } else if (name == "windows" || name == "program") {
        if (value == "--default") {
            value.clear();
        } else if (sim::hostPath(value).empty()) {
            return usageError(name + " needs a path with a drive, like C:\\WINNT");
        }
    } else if (name == "codepage") {
        if (value != "932" && value != "none") {
            return usageError("codepage is 932 or none");
        }
        value = value == "none" ? "" : value;
    } else if (name == "language") {
        unsigned long number = 0;
        if (value == "ja") {
            number = 0x0411;
        } else if (value == "en") {
            number = 0x0409;
        } else if (!parseNumber(value, 0xFFFF, &number) || number == 0) {
            return usageError("language is ja, en or a language id like 0x0411");
        }
        char text[8];
        std::snprintf(text, sizeof text, "0x%04lx", number);
        value = text;
    } else if (name == "shutdown") {
        if (value != "held" && value != "denied") {
            return usageError("shutdown is held or denied");
        }
        value = value == "held" ? "" : value;
    } else {
        return usageError("unknown fact '" + name + "'");
    }
    // Clears any earlier root failure first, so the reason taken after a failed write belongs to
    // this write.
    sim::takeRootFailure();
    if (!sim::setMachineFact(name, value)) {
        std::fprintf(stderr, "vextsim: could not write %s: %s\n",
                     sim::simPath("machine.txt").c_str(), sim::takeRootFailure().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Dispatches the system subcommands. show and path need exact word counts; set passes every word
// after "set" on, and set() counts them.
int runSystemCommand(const Args& args) {
    if (args.size() == 1 && args[0] == "show") {
        return show();
    }
    if (!args.empty() && args[0] == "set") {
        return set(Args(args.begin() + 1, args.end()));
    }
    if (args.size() == 2 && args[0] == "path") {
        std::string host = sim::hostPath(args[1]);
        if (host.empty()) {
            return usageError("path needs a Windows path with a drive");
        }
        std::printf("%s\n", host.c_str());
        return 0;
    }
    return usageError("system needs show, set NAME VALUE or path WINPATH");
}

int runUiCommand(const Args& args) {
    // Every answer word is checked before any is queued, so one bad word queues none. The accepted
    // words are joined with single spaces, for example "ok no".
    if (args.size() >= 2 && args[0] == "answer") {
        std::string words;
        for (size_t i = 1; i < args.size(); ++i) {
            const std::string& w = args[i];
            if (w != "ok" && w != "cancel" && w != "yes" && w != "no") {
                return usageError("answers are ok, cancel, yes or no");
            }
            words += (words.empty() ? "" : " ") + w;
        }
        std::string why;
        if (!sim::addAnswers(words, &why)) {
            std::fprintf(stderr, "vextsim: the answers were not queued: %s\n", why.c_str());
            return 1;
        }
        return 0;
    }
    if (args.size() == 1 && args[0] == "log") {
        std::string text;
        // The result of readWholeFile is not checked, so a missing screen log prints nothing and
        // the command still returns 0.
        sim::readWholeFile(sim::simPath("screen.log"), &text);
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "clear") {
        // Removes the queued answers, the screen log and the saved screens. A file that is not
        // there is not an error, and passing the error_code keeps remove_all from throwing.
        std::remove(sim::simPath("answers.txt").c_str());
        std::remove(sim::simPath("screen.log").c_str());
        std::error_code error;
        std::filesystem::remove_all(sim::simPath("screens"), error);
        return 0;
    }
    return usageError("ui needs answer WORD..., log or clear");
}

}  // namespace vext::tools
