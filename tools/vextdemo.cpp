// vextdemo: the road of one event, played on the simulated board.
//
// It plays the host 3D graphics library: it loads the driver by its file name, binds the exports
// by name, and drives TV output from mapping the board to restoring the video. A second process
// plays the settings panel and changes brightness while the mode is up; the demo shows the
// encoder's own register values as the simulated encoder holds them at each step.
//
// The host binds the decorated Windows names ("_duvuzControl@4"). A shared object on Linux exports
// the plain C names, so on the simulation the demo binds "duvuzControl" and shows the decorated
// name beside it.
//
//   vextdemo [--quiet] [--out DIR] [--library FILE]
//   vextdemo --panel RES FIELD=N ...    (the panel's process, started by the demo itself)
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/host_exports.h"
#include "driver/host_records.h"
#include "driver/settings.h"
#include "hardware/board_registers.h"
#include "hardware/encoder_registers.h"
#include "platform/sim/board/control.h"
#include "platform/sim/board/tv_animation.h"
#include "platform/sim/board/tv_model.h"
#include "platform/sim/board/tv_picture.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"

// Loads a TV-output driver as a shared library and walks it through a whole mode-set sequence on a
// simulated board, printing the encoder's registers after each step. It stops with exit code 1 at
// the first check that does not match. main either runs the demo or, with --panel, acts as the
// settings panel's child process. runDemo resets the output directory, sets the simulation root
// and trace level in the environment, and binds the exports through loadDriver. It then calls map,
// timing, set-video, control and restore in the order a host would. Between those calls it starts
// this same binary as the panel through runPanelProcess and checks what reaches the encoder before
// and after the host's status poll. The step counter and the quiet flag are the only shared state.
extern char** environ;

namespace {

using vext::BoardInfo;
using vext::kBoardOutput;
using vext::kOutputBoth;
using vext::kOutputComposite;
using vext::kOutputMonitorBit;
using vext::kOutputOff;
using vext::kOutputSetUp;
using vext::kOutputSVideo;
using vext::kRegBrightness;
using vext::kRegContrast;
using vext::kRegDisplayMode;
using vext::kRegHorizontalLow;
using vext::kRegOutputMode;
using vext::kRegVerticalLow;
using vext::TVOutStatus;
using vext::VideoTimingInfo;
namespace fs = std::filesystem;

// ---- the driver as the host binds it ----

using Driver = vext::HostBindings;

// Loads the library by file name and binds the 16 exports; names the first that is missing.
bool loadDriver(const std::string& file, Driver* d, std::string* error) {
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved dependency fails
    // here with dlerror's text rather than at its first call.
    void* m = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m == nullptr) {
        *error = dlerror();
        return false;
    }
    // bindHostExports hands each decorated name to this lambda, and plainExportName turns it into
    // the plain C name that dlsym can find in a shared object. A non-null result is the name that
    // could not be bound.
    const char* missing = vext::bindHostExports(d, [m](const char* decorated) {
        return dlsym(m, vext::plainExportName(decorated).c_str());
    });
    if (missing != nullptr) {
        *error = std::string("the driver has no export ") + missing;
        return false;
    }
    return true;
}

// ---- what a person sees ----

bool gQuiet = false;

// The format attribute lets the compiler check the arguments against the printf-style format, as
// it does for step.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...) {
    if (gQuiet) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

// Advanced by step even in quiet mode, so that fail still names the last step begun when a check
// after it fails.
int gStep = 0;

// stdout is flushed first so that narration already buffered appears before the error on stderr.
// exit(1) ends the whole demo, including a run made by the test harness with --quiet.
[[noreturn]] void fail(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "vextdemo: step %d failed: %s\n", gStep, what.c_str());
    std::exit(1);
}

void expect(bool ok, const std::string& what) {
    if (!ok) {
        fail(what);
    }
}

// Both arguments must deduce to one T, so call sites comparing register bytes with wider values
// pass <unsigned> explicitly. T must be a type std::to_string accepts.
template <typename T>
void expectEq(T got, T want, const char* what) {
    if (got != want) {
        fail(std::string(what) + ": got " + std::to_string(got) + ", expected " +
             std::to_string(want));
    }
}

void step(const char* format, ...) __attribute__((format(printf, 1, 2)));
void step(const char* format, ...) {
    // Numbering happens before the quiet check, so --quiet keeps the step numbers that fail
    // reports.
    ++gStep;
    if (gQuiet) {
        return;
    }
    std::printf("[%d] ", gStep);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}

// Each call takes a fresh snapshot of board 0; a read failure ends the demo inside this helper.
vext::sim::BoardSnapshot board0() {
    vext::sim::BoardSnapshot s;
    expect(vext::sim::readBoard(0, &s), "the simulated board cannot be read");
    return s;
}

// Maps encoder register r14 values to text; a value outside the five named constants prints as
// "?".
const char* outputModeName(uint8_t mode) {
    switch (mode) {
        case kOutputSVideo:
            return "S-video";
        case kOutputOff:
            return "TV output off";
        case kOutputComposite:
            return "composite";
        case kOutputBoth:
            return "S-video and composite";
        case kOutputSetUp:
            return "idle";
        default:
            return "?";
    }
}

// The encoder's register file r0 to r33; "--" for a register that was never written.
// What the TV on the board's S-video input shows now of the still picture that the board sends
// while no test runs; written as name in out.
void keepTvPicture(const vext::sim::BoardSnapshot& s, const fs::path& out, const char* name) {
    // The display mode in r0 fixes the still picture's input size. tvPicture then renders it
    // through the encoder's current registers, so a changed brightness r9 shows in the file.
    const vext::sim::TvMode mode = vext::sim::tvMode(s.encoder[kRegDisplayMode]);
    const vext::sim::Raster still = vext::sim::tvStillPicture(mode.inputWidth, mode.inputHeight);
    const vext::sim::Raster tv =
        vext::sim::tvPicture(s.encoder, still, vext::sim::TvInput::kSVideo);
    expect(vext::sim::writePictureFile((out / name).string(), tv),
           std::string("cannot write ") + name);
}

// Prints registers 0 to 33, 34 in all. encoderWrites of zero marks a register never written, which
// keeps an unwritten register apart from one written with 0.
void showEncoder(const vext::sim::BoardSnapshot& s) {
    say("      encoder registers r0..r33 (hex; -- never written):\n       ");
    for (int r = 0; r < 34; ++r) {
        if (s.encoderWrites[r] == 0) {
            say(" --");
        } else {
            say(" %02X", s.encoder[r]);
        }
    }
    say("\n      display mode r0=%u  brightness r9=%u  contrast r17=%u  position r10=%u r11=%u\n",
        s.encoder[kRegDisplayMode], s.encoder[kRegBrightness], s.encoder[kRegContrast],
        s.encoder[kRegHorizontalLow], s.encoder[kRegVerticalLow]);
    say("      output mode r14=%u (%s)\n", s.encoder[kRegOutputMode],
        outputModeName(s.encoder[kRegOutputMode]));
}

// The column widths line up under the header row that runDemo prints before the two timing lines.
void showTiming(const char* label, const VideoTimingInfo& t) {
    say("      %-11s %3u..%-4u   %u..%-4u     %u/%-4u     %g/%-8g %u\n", label, t.HSyncOn,
        t.HSyncOff, t.VSyncOn, t.VSyncOff, t.HBackPorch, t.VBackPorch,
        static_cast<double>(t.ClkFreq16bpp), static_cast<double>(t.ClkFreq24bpp),
        t.ZizarRefreshRate);
}

// ---- the panel's process ----

struct FieldName {
    const char* name;
    // A pointer to a uint16_t member of TVOutStatus lets one loop in runPanel set any listed field
    // by its command-line name.
    uint16_t TVOutStatus::*field;
};

// The only field names the panel accepts; any other NAME=N makes the panel exit with 2.
const FieldName kPanelFields[] = {
    {"enable", &TVOutStatus::enable},
    {"underscan", &TVOutStatus::underscan},
    {"brightness", &TVOutStatus::brightness},
    {"contrast", &TVOutStatus::contrast},
};

// Reads the resolution's settings, changes the named fields and stores them, as the settings
// panel does through the two settings exports.
int runPanel(const std::string& library, int argc, char** argv) {
    // The panel is another program with a current directory of its own: were it the host's, its
    // trace would truncate the host's "oemdll.txt".
    std::error_code ec;
    // Errors go to ec and are ignored; if the directory cannot be entered, the panel keeps running
    // in the directory it inherited.
    fs::create_directories("panel", ec);
    // The relative path resolves against the inherited current directory, which runDemo set to the
    // output directory, so the panel works in out/panel.
    fs::current_path("panel", ec);
    Driver driver{};
    std::string error;
    // argc < 1 means no resolution was given; error is still empty then, so only the prefix is
    // printed.
    if (argc < 1 || !loadDriver(library, &driver, &error)) {
        std::fprintf(stderr, "vextdemo panel: %s\n", error.c_str());
        return 1;
    }
    TVOutStatus status{};
    // argv[0] here is the first word after --panel. atoi yields 0 for text that is not a number.
    status.resolution = static_cast<uint16_t>(std::atoi(argv[0]));
    // Reading the stored record first means fields not named on the command line keep their values
    // when Set writes the whole record back.
    driver.duvuzGetTVOutStatus(&status);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        bool known = false;
        for (const FieldName& f : kPanelFields) {
            // compare(0, eq, name) is zero only when the text before '=' equals the name exactly,
            // so "bright=5" matches nothing. An argument without '=' is unknown.
            if (eq != std::string::npos && arg.compare(0, eq, f.name) == 0) {
                // The value is cut to 16 bits: "brightness=70000" stores 4464.
                status.*f.field = static_cast<uint16_t>(std::atoi(arg.c_str() + eq + 1));
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "vextdemo panel: unknown field %s\n", arg.c_str());
            return 2;
        }
    }
    driver.duvuzSetTVOutStatus(&status);
    return 0;
}

// Runs this program again as the panel's process, and waits for it.
pid_t runPanelProcess(const std::string& self, const std::string& library,
                      const std::vector<std::string>& args, int* exitCode) {
    // The child's main parses --library before it meets --panel, so it binds the same library
    // file. Everything after --panel goes to runPanel unparsed.
    std::vector<std::string> all = {self, "--library", library, "--panel"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        // a.data() yields a writable char* into the strings of all, which outlive the spawn call.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A spawn failure returns pid 0 and leaves *exitCode untouched; callers treat pid 0 as
    // failure. environ passes on the simulation root and GDBG_LEVEL set by runDemo.
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return 0;
    }
    int status = 0;
    // -1 stands for a wait that failed or a child that ended by a signal; only a normal exit
    // reports its own code.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        *exitCode = -1;
    } else {
        *exitCode = WEXITSTATUS(status);
    }
    return pid;
}

// ---- the host's side ----

constexpr uint16_t kRes640x480 = 7;

// Counts newline characters, so a last line without a newline is not counted.
size_t countLines(const std::string& path) {
    std::string text;
    vext::sim::readWholeFile(path, &text);
    size_t lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

int runDemo(const std::string& self, const std::string& library, const fs::path& out) {
    // A fresh simulated machine in the output directory, which is also the host's current
    // directory, so the driver's trace file lands there.
    std::error_code ignored;
    fs::path root = out / "root";
    // Removing every file a former run left lets the later checks see only this run's output, such
    // as the trace that must begin with duvuzInitMapBoard.
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    fs::remove(out / "oemdll.txt", ignored);
    fs::remove_all(out / "panel", ignored);
    fs::remove(out / "bus.vcd", ignored);
    for (const char* tv : {"tv-before.png", "tv-after.png", "tv-underscan.png"}) {
        fs::remove(out / tv, ignored);
    }
    // From here on the output directory is the current directory, so relative files the driver
    // writes, such as its trace, land there and panel children inherit it.
    fs::current_path(out);
    // Set before the driver is loaded, and inherited by every panel process through environ, so
    // all of them share one simulated machine.
    setenv(vext::sim::kSimRootVariable, root.c_str(), 1);
    setenv("GDBG_LEVEL", "80", 1);

    say("vext demo: the road of one event, from a 3D application's mode set to a brightness\n"
        "change that reaches the TV encoder while the picture is live, on a simulated board.\n\n");

    Driver d{};
    std::string error;
    step("The host loads the driver by file name and binds its exports by name");
    expect(loadDriver(library, &d, &error), error);
    say("      %s\n      all 16 bound (Windows binds the decorated \"_duvuzInitMapBoard@4\" ...)\n",
        library.c_str());

    step("A board with a TV encoder on its two-wire bus");
    // The board must exist before duvuzInitMapBoard, which is given its window address.
    expect(vext::sim::createBoard(0, vext::sim::BoardConfig{}), "cannot create the board");
    // HWBaseAddr below takes this same address from the simulation's table for board 0.
    const uint32_t window = vext::sim::kBoardWindowAddress[0];
    say("      register window at 0x%08X, encoder at bus address 0x%02X\n", window,
        vext::kEncoderAddress);

    step("The user has switched TV output on for 640x480 (registry, as the panel stores it)");
    TVOutStatus settings{};
    settings.resolution = kRes640x480;
    // Get before Set so that only enable changes in the stored record for 640x480.
    d.duvuzGetTVOutStatus(&settings);
    settings.enable = 1;
    d.duvuzSetTVOutStatus(&settings);
    say("      DIZA2_TVOUT=1, overscan, output device %u, brightness %u, contrast %u\n",
        settings.outputDevice, settings.brightness, settings.contrast);

    BoardInfo board{};
    board.Version = 0x00010000;
    board.VendorId = 0x121A;
    board.DeviceId = 0x0009;
    board.HWBaseAddr = window;
    board.SliSlaveAddr = 0;
    VideoTimingInfo asked{};
    asked.ZizarResolution = kRes640x480;
    asked.ZizarRefreshRate = 0;  // 60 Hz
    asked.Depth = 16;
    asked.HSyncOn = 96;
    asked.HSyncOff = 704;
    asked.VSyncOn = 2;
    asked.VSyncOff = 523;
    asked.HBackPorch = 40;
    asked.VBackPorch = 25;
    asked.XDimension = 640;
    asked.YDimension = 480;
    asked.ClkFreq16bpp = 25.175f;
    asked.ClkFreq24bpp = 50.35f;
    board.VideoTiming = asked;

    // Each init export is checked for 1, the value this sequence expects on success.
    int32_t mapped = d.duvuzInitMapBoard(&board);
    step("The host maps the board              duvuzInitMapBoard    -> %d", mapped);
    expectEq(mapped, 1, "duvuzInitMapBoard");

    // The driver rewrites the record in place; working on a copy keeps asked for the side-by-side
    // print and for the later re-set.
    VideoTimingInfo timing = asked;
    int32_t rewritten = d.duvuzInitVideoTiming(&timing);
    step("The host asks for 640x480 at 60 Hz   duvuzInitVideoTiming -> %d (TV timing chosen)",
         rewritten);
    expectEq(rewritten, 1, "duvuzInitVideoTiming");
    say("                  hsync      vsync      back porch  clock 16/24 bpp  refresh code\n");
    showTiming("host asked", asked);
    showTiming("TV timing", timing);
    // Exact float equality holds only when the driver stores the same float value 24.671f; the
    // three fields tie the result to the 640x480 overscan TV timing.
    expect(timing.HSyncOff == 686 && timing.VBackPorch == 25 && timing.ClkFreq16bpp == 24.671f,
           "the timing is not the 640x480 overscan TV timing");

    int32_t set = d.duvuzInitSetVideo(&board);
    step("The host sets the mode               duvuzInitSetVideo    -> %d (TV output on)", set);
    expectEq(set, 1, "duvuzInitSetVideo");
    vext::sim::BoardSnapshot s = board0();
    showEncoder(s);
    uint32_t words[2] = {};
    // Only words[1] of the two words duvuzGet fills for code 2 is shown, printed as the register
    // base.
    d.duvuzGet(2, sizeof words, words);
    say("      duvuzGet: register base 0x%08X   duvuzGetMMIO(0x210): 0x%X (TV beside the "
        "monitor)\n",
        words[1], d.duvuzGetMMIO(kBoardOutput));
    say("      bus: %llu transactions, %u protocol errors\n",
        static_cast<unsigned long long>(s.transactionCount), s.protocolErrors);
    // 121 is the display-mode value this check's own message gives for 640x480 overscan.
    expectEq<unsigned>(s.encoder[kRegDisplayMode], 121,
                       "encoder r0 (display mode of 640x480 overscan)");
    expectEq<unsigned>(s.encoder[kRegBrightness], settings.brightness, "encoder r9 (brightness)");
    expectEq<unsigned>(s.encoder[kRegOutputMode], kOutputBoth, "encoder r14 (output mode)");
    expectEq(s.protocolErrors, 0u, "bus protocol errors");
    keepTvPicture(s, out, "tv-before.png");
    say("      the TV shows it: tv-before.png (black level r9=%u)\n", s.encoder[kRegBrightness]);

    // Argument 2 turns TV output off and 1 turns it on, as the step texts show. Each is checked on
    // r14 and on bit 0 of board register 0x210.
    int32_t switched = d.duvuzControl(2);
    step("The host switches TV output off      duvuzControl(2)      -> %d", switched);
    expectEq(switched, 1, "duvuzControl(2)");
    s = board0();
    say("      output mode r14=%u (%s), board register 0x210 bit 0 = %u\n",
        s.encoder[kRegOutputMode], outputModeName(s.encoder[kRegOutputMode]),
        d.duvuzGetMMIO(kBoardOutput) & kOutputMonitorBit);
    expectEq<unsigned>(s.encoder[kRegOutputMode], kOutputOff, "encoder r14 after switching off");
    switched = d.duvuzControl(1);
    step("... and on again                     duvuzControl(1)      -> %d", switched);
    expectEq(switched, 1, "duvuzControl(1)");
    s = board0();
    say("      output mode r14=%u (%s), board register 0x210 bit 0 = %u\n",
        s.encoder[kRegOutputMode], outputModeName(s.encoder[kRegOutputMode]),
        d.duvuzGetMMIO(kBoardOutput) & kOutputMonitorBit);
    expectEq<unsigned>(s.encoder[kRegOutputMode], kOutputBoth, "encoder r14 after switching on");

    // The simulated machine is Windows NT 4.0: the board's window is mapped in the host's
    // process alone, so the panel's process leaves the change to the host's next status poll.
    const uint16_t brighter = static_cast<uint16_t>(settings.brightness + 11);
    int code = 0;
    pid_t panel = runPanelProcess(
        self, library, {std::to_string(kRes640x480), "brightness=" + std::to_string(brighter)},
        &code);
    step("The settings panel (process %d) raises brightness %u -> %u (Windows NT)",
         static_cast<int>(panel), settings.brightness, brighter);
    // The step fails if the spawn failed (pid 0) or the panel exited with anything but 0.
    expect(panel != 0 && code == 0, "the panel's process failed");
    vext::sim::BoardSnapshot after = board0();
    say("      encoder r9: still %u: on NT the board's window is the host's alone; the panel's\n"
        "      process stored the settings and left them to the host (root/debug-output.log)\n",
        after.encoder[kRegBrightness]);
    // Compared with s, the snapshot taken after switching on: the panel's change must not reach
    // the encoder before the host polls.
    expectEq<unsigned>(after.encoder[kRegBrightness], s.encoder[kRegBrightness],
                       "encoder r9 before the host's poll");
    // The poll runs in the host's process and applies the stored change. 0 means no new timing is
    // needed, as the check below requires.
    int32_t status = d.duvuzGetStatus();
    after = board0();
    say("      host's duvuzGetStatus -> %d: no new timing needed; the poll, in the host's "
        "process,\n"
        "      applied the change: encoder r9 %u -> %u\n",
        status, s.encoder[kRegBrightness], after.encoder[kRegBrightness]);
    say("      the mode stays up: r0=%u, r14=%u (%s)\n", after.encoder[kRegDisplayMode],
        after.encoder[kRegOutputMode], outputModeName(after.encoder[kRegOutputMode]));
    expectEq<unsigned>(after.encoder[kRegBrightness], brighter, "encoder r9 after the host's poll");
    expectEq<unsigned>(after.encoder[kRegOutputMode], kOutputBoth,
                       "encoder r14 after the panel's change");
    expectEq(status, 0, "duvuzGetStatus after a brightness change");
    expectEq(after.protocolErrors, 0u, "bus protocol errors");
    keepTvPicture(after, out, "tv-after.png");
    say("      the TV already shows the new brightness: tv-after.png (black level r9=%u)\n",
        after.encoder[kRegBrightness]);

    // On Windows 95/98 the window lies in the shared arena, at the same address everywhere.
    expect(vext::sim::setMachineFact("version", "0xC0000A04"), "cannot set the system version");
    const uint16_t brightest = static_cast<uint16_t>(brighter + 11);
    panel = runPanelProcess(
        self, library, {std::to_string(kRes640x480), "brightness=" + std::to_string(brightest)},
        &code);
    step("The same on Windows 98: the panel (process %d) raises brightness %u -> %u",
         static_cast<int>(panel), brighter, brightest);
    expect(panel != 0 && code == 0, "the panel's process failed");
    vext::sim::BoardSnapshot on98 = board0();
    say("      encoder r9: %u -> %u at once, written from the panel's process\n",
        after.encoder[kRegBrightness], on98.encoder[kRegBrightness]);
    expectEq<unsigned>(on98.encoder[kRegBrightness], brightest,
                       "encoder r9 after the panel's change on 98");
    expectEq<unsigned>(on98.encoder[kRegOutputMode], kOutputBoth,
                       "encoder r14 after the panel's change on 98");
    expectEq(d.duvuzGetStatus(), 0, "duvuzGetStatus after a brightness change on 98");
    expect(vext::sim::setMachineFact("version", ""), "cannot set the system version");

    // A scan-mode change is not written to the encoder by the panel or the poll. duvuzGetStatus
    // returns 1 instead, and the host must redo timing and mode.
    panel = runPanelProcess(self, library, {std::to_string(kRes640x480), "underscan=1"}, &code);
    step("The settings panel (process %d) switches 640x480 to underscan", static_cast<int>(panel));
    expect(panel != 0 && code == 0, "the panel's process failed");
    status = d.duvuzGetStatus();
    vext::sim::BoardSnapshot scan = board0();
    say("      encoder unchanged (r0=%u, still overscan)\n", scan.encoder[kRegDisplayMode]);
    say("      host's duvuzGetStatus -> %d: the host must set the mode again\n", status);
    expectEq(status, 1, "duvuzGetStatus after a scan-mode change");
    expectEq<unsigned>(scan.encoder[kRegDisplayMode], 121, "encoder r0 after the scan-mode change");
    // Starting again from the host's request, not the overscan timing written back earlier, lets
    // duvuzInitVideoTiming choose the underscan timing.
    timing = asked;
    rewritten = d.duvuzInitVideoTiming(&timing);
    set = d.duvuzInitSetVideo(&board);
    step("The host sets the mode again         duvuzInitVideoTiming -> %d, duvuzInitSetVideo -> %d",
         rewritten, set);
    expectEq(rewritten, 1, "duvuzInitVideoTiming for underscan");
    expectEq(set, 1, "duvuzInitSetVideo for underscan");
    scan = board0();
    say("      encoder r0=%u (640x480 underscan), clock %.3f MHz\n", scan.encoder[kRegDisplayMode],
        timing.ClkFreq16bpp);
    // 122 is the display-mode value this check's message gives for 640x480 underscan.
    expectEq<unsigned>(scan.encoder[kRegDisplayMode], 122, "encoder r0 in underscan");
    keepTvPicture(scan, out, "tv-underscan.png");
    say("      the TV shows the picture smaller, in a border: tv-underscan.png\n");

    int32_t restored = d.duvuzRestoreVideo(&board);
    step("The host ends                        duvuzRestoreVideo    -> %d", restored);
    expectEq(restored, 1, "duvuzRestoreVideo");

    fs::path vcd = out / "bus.vcd";
    // Written after duvuzRestoreVideo so the capture holds all the bus traffic of the run.
    expect(vext::sim::writeBoardCapture(0, vcd.string()), "cannot write the bus capture");
    fs::path trace = out / "oemdll.txt";
    std::string traced;
    // rfind with position 0 is a starts-with test; the driver's trace lines end in "\r\n".
    expect(vext::sim::readWholeFile(trace.string(), &traced) &&
               traced.rfind("duvuzInitMapBoard: \r\n", 0) == 0,
           "the host's trace does not begin with duvuzInitMapBoard");
    say("\nLeft in %s:\n", out.c_str());
    say("  oemdll.txt        the host's trace (GDBG_LEVEL=80), %zu lines\n",
        countLines(trace.string()));
    say("  panel/oemdll.txt  the last panel process's trace (each one starts it afresh): the\n"
        "                    switch-on of its own reprogramming on Windows 98\n");
    say("  bus.vcd           the encoder bus's clock and data lines, %llu changes (GTKWave, "
        "PulseView)\n",
        static_cast<unsigned long long>(board0().lineChanges));
    say("  tv-before.png     the TV (S-video) at brightness r9=%u, as the host set the mode\n",
        settings.brightness);
    say("  tv-after.png      the same after the panel's change: black and every grey lighter\n");
    say("  tv-underscan.png  the same in underscan: the picture inside a black border\n");
    say("  root/             the simulated machine: registry.reg, the section, the board\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // /proc/self/exe gives the running binary's real path. Both defaults lie under its parent's
    // parent directory, and the panel child is started from this path.
    fs::path self = fs::canonical("/proc/self/exe");
    std::string library = (self.parent_path().parent_path() / "driver" / "libvextlink.so").string();
    fs::path out = self.parent_path().parent_path() / "demo";
    int i = 1;
    // Options are taken in order; --panel takes every argument after it and returns, so options
    // given after it never reach this loop.
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--quiet") {
            gQuiet = true;
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--library" && i + 1 < argc) {
            library = argv[++i];
        } else if (arg == "--panel") {
            return runPanel(library, argc - i - 1, argv + i + 1);
        } else {
            std::fprintf(stderr, "usage: vextdemo [--quiet] [--out DIR] [--library FILE]\n");
            return 2;
        }
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    // Made absolute before runDemo changes the current directory, since a relative path would then
    // resolve elsewhere; the create error is ignored.
    out = fs::absolute(out);
    // An absolute path keeps dlopen and the panel child finding the same file after the directory
    // change.
    library = fs::absolute(library).string();
    return runDemo(self.string(), library, out);
}
