/*
 * Runs the vextsim command line by matching the first argument against a table of command groups,
 * each holding a name, its usage text and a run function that takes the remaining arguments. After
 * a group's command returns, main checks the board lock and the encoder bus lock for trouble
 * during the command. If there was any, it reports on stderr and turns an otherwise successful
 * exit into 1. The help and usage paths print every group's usage and the simulation root in use.
 */
#include "tools/vextsim.h"

#include <cstdio>

#include "driver/bus_lock.h"
#include "platform/sim/board/control.h"
#include "platform/sim/windows/root.h"
#include "vextctl/tvout_fields.h"

namespace vext::tools {

namespace {

const CommandGroup kGroups[] = {
    {"reg",
     "reg show [KEY]                      list the registry (REGEDIT4 form), or one key and below\n"
     "reg set KEY NAME TEXT               set a REG_SZ value (TEXT and its NUL)\n"
     "reg set KEY NAME --dword N          set a REG_DWORD value\n"
     "reg set KEY NAME --padded N TEXT    set a REG_SZ value of N bytes (TEXT, NUL, zeros)\n"
     "reg delete KEY [NAME]               delete a value, or a key and everything below it\n"
     "  KEY starts with HKEY_LOCAL_MACHINE (HKLM) or HKEY_CLASSES_ROOT (HKCR)\n"
     "  reg and tvout exit 1, saying why, when the registry cannot be read or written\n",
     runRegistryCommand},
    {"tvout",
     "tvout get RES [--defaults]          read the TV-out settings of a resolution as the driver "
     "does\n"
     "tvout set RES FIELD=N ...           change fields and store the record through the driver\n"
     "  RES is a resolution name (640x480) or code (7); FIELD is one of enable, outputDevice,\n"
     "  dotCrawl, flickerFilter, tvOnly, underscan, contrast, brightness, overH, overV, underH, "
     "underV\n"
     "  (vextctl takes the same fields, and works on Windows too)\n",
     runTVOutCommand},
    {"board",
     "board create N [OPTIONS]            create board N (0 or 1), or reset it to power-on state\n"
     "  --no-encoder  --nak BYTE  --probe VALUE  --reg0 PATTERN  --reg214 0|1  --address A\n"
     "  --tv svideo|composite|both|none  (the jacks a television is on; default both)\n"
     "  --ack-all     (no encoder; a device that acknowledges every byte)\n"
     "  --silent-after N  (the encoder answers N transactions, then none)\n"
     "  --hold-data-low  (a fault holds the data line low)\n"
     "board program [RES] [--hold S]      have the driver set up TV output at RES (640x480) as\n"
     "                                    the host does; --hold keeps the section S seconds,\n"
     "                                    polling duvuzGetStatus as a host does\n"
     "board show [N]                      the board, its encoder registers, the latest "
     "transactions\n"
     "board log N [COUNT]                 the encoder's transaction log\n"
     "board vcd N FILE                    write the recorded bus lines as VCD (scl, sda)\n"
     "board clear N                       forget the log, the capture and the error counts\n"
     "board remove N                      remove board N\n",
     runBoardCommand},
    {"tv",
     "tv show N FILE.png [--input svideo|composite] [--frame SCREEN.png]\n"
     "        [--frames K FILE.apng|FILE.gif]\n"
     "                                    what board N's TV shows now (a test run's screen, else\n"
     "                                    a still picture; or SCREEN.png, of the mode's input\n"
     "                                    size); K frames as an animation\n"
     "tv connect N svideo|composite|both|none\n"
     "                                    move board N's television to these jacks\n",
     runTvCommand},
    {"system",
     "system show                         the simulated Windows machine that setup runs on\n"
     "system set version nt4|win95|win98|N   its GetVersion word\n"
     "system set windows PATH|--default   its Windows directory (default C:\\WINNT)\n"
     "system set program PATH|--default   the path setup sees as its own (default: the real one)\n"
     "system set codepage 932|none        double-byte characters in its file names\n"
     "system set language ja|en|ID        its default language, which the dialogs show\n"
     "system set shutdown held|denied     whether the user holds the shutdown privilege\n"
     "system path WINPATH                 the host file of a Windows path (Z: is /, X: drive_x)\n",
     runSystemCommand},
    {"ui",
     "ui answer WORD...                   queue the user's answers: ok, cancel, yes, no\n"
     "ui log                              what the dialogs and message boxes showed (their\n"
     "                                    pictures are in the root's screens folder)\n"
     "ui clear                            forget queued answers, the log and the pictures\n",
     runUiCommand},
};

// Prints each group's usage block as written, so every usage string must end with its own line
// end.
void printHelp() {
    std::printf("usage: vextsim COMMAND ...\n\n");
    for (const CommandGroup& group : kGroups) {
        std::printf("%s\n", group.usage);
    }
    // Shows the name of the environment variable that chooses the root, and the root that
    // sim::simRoot() resolves to now.
    std::printf("The simulation root is $%s (now %s).\n", sim::kSimRootVariable,
                sim::simRoot().c_str());
}

}  // namespace

// Exit code 2 marks a usage error, the same code main returns when it is given no command at all.
int usageError(const std::string& message) {
    std::fprintf(stderr, "vextsim: %s (see 'vextsim help')\n", message.c_str());
    return 2;
}

// Forwards to parseWholeNumber with the same limit, so the vextsim commands and the settings-file
// reader accept one number syntax.
bool parseNumber(const std::string& text, unsigned long max, unsigned long* value) {
    return parseWholeNumber(text, max, value);
}

}  // namespace vext::tools

int main(int argc, char** argv) {
    using namespace vext::tools;
    // Both "help" and "--help" are taken only as the first argument; later arguments are not
    // looked at.
    if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help") {
        printHelp();
        // A bare "vextsim" is a usage error (2), while an asked-for help succeeds (0).
        return argc < 2 ? 2 : 0;
    }
    std::string name = argv[1];
    for (const CommandGroup& group : kGroups) {
        if (name == group.name) {
            // The group gets argv[2] onward, which is an empty list when only the group name was
            // given.
            int rc = group.run(Args(argv + 2, argv + argc));
            long holder = 0;
            // Each lock check runs after the command, whatever it returned. A board-lock timeout
            // is reported first and wins over the bus checks. A nonzero code from the command is
            // kept; otherwise the run exits 1.
            if (vext::sim::boardLockTimeouts(&holder) != 0) {
                std::fprintf(stderr, "vextsim: %s; gave up\n",
                             vext::sim::boardLockHolderText(holder).c_str());
                return rc != 0 ? rc : 1;
            }
            // The driver went on without the encoder bus: whatever the command printed, it did not
            // do what it was asked.
            if (vext::busLockUnavailableCount() != 0) {
                // The message names the lock file under the simulation root's locks folder and
                // points to the debug log for the reason it could not be opened.
                std::fprintf(stderr,
                             "vextsim: the bus lock %s cannot be opened (%s); the encoder was "
                             "not touched\n",
                             (vext::sim::simRoot() + "/locks/" + vext::kBusLockName).c_str(),
                             "see debug-output.log");
                return rc != 0 ? rc : 1;
            }
            long busHolder = 0;
            // A refused bus lock is only reported when the command itself claimed success. A
            // command that already failed returns its own code below.
            if (vext::busLockRefusals(&busHolder) != 0 && rc == 0) {
                std::fprintf(stderr,
                             "vextsim: the encoder bus was left alone: %s held by %s for over "
                             "%lu s\n",
                             (vext::sim::simRoot() + "/locks/" + vext::kBusLockName).c_str(),
                             busHolder > 0 ? ("process " + std::to_string(busHolder)).c_str()
                                           : "another process",
                             static_cast<unsigned long>(vext::kBusLockTimeoutMs / 1000));
                return 1;
            }
            return rc;
        }
    }
    // A name that matches no group is a usage error with exit code 2.
    return usageError("unknown command '" + name + "'");
}
