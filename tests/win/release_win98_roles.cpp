// The processes of the Windows 98 release test (release_win98.sh), one role per run. They load
// vextlink.dll and vexttune.dll by name, as the host library and the display property sheet do,
// so they must run from a folder without the DLLs: the system finds the ones installed by the
// guide's steps.
//
//   host                 maps the board's register window, runs the host's sequence for
//                        640x480 (it needs TV output switched on) and waits for the panel
//   panel BRIGHTNESS     maps the same window, opens the settings panel, sets the brightness
//                        and presses OK; then checks its own trace that it sent the encoder
//                        the new brightness itself
//   close-panel          presses Cancel in the settings panel of another process
//
// On Windows 95 and 98 a board's register window lies in the shared system arena, at the same
// address in every process; here a named section mapped at one fixed address in both processes
// stands in for it. The board has no encoder: every bus transaction that the panel's process
// sends ends with code 2, which its trace names, register by register.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/host_records.h"

namespace {

constexpr char kWindowName[] = "VextTestBoardWindow";
constexpr char kHostReady[] = "VextTestHostReady";
constexpr char kPanelDone[] = "VextTestPanelDone";
constexpr DWORD kWindowSize = 0x10000;
constexpr DWORD kWaitMs = 120000;

// The fixed address of the window in both processes, or nullptr.
void* mapWindow(bool create) {
    HANDLE section = create ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                 kWindowSize, kWindowName)
                            : OpenFileMappingA(FILE_MAP_WRITE, FALSE, kWindowName);
    if (section == nullptr) {
        return nullptr;
    }
    for (uintptr_t base : {0x30000000u, 0x38000000u, 0x50000000u}) {
        if (void* view = MapViewOfFileEx(section, FILE_MAP_WRITE, 0, 0, kWindowSize,
                                         reinterpret_cast<void*>(base))) {
            return view;
        }
    }
    return nullptr;
}

template <typename F>
F bind(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

int runHost() {
    void* window = mapWindow(true);
    if (window == nullptr) {
        std::printf("host: the board window cannot be mapped at a fixed address\n");
        return 1;
    }
    HMODULE driver = LoadLibraryA("vextlink.dll");
    if (driver == nullptr) {
        std::printf("host: vextlink.dll not found by name (error %lu)\n", GetLastError());
        return 1;
    }
    using BoardCall = int(__stdcall*)(vext::BoardInfo*);
    using TimingCall = int(__stdcall*)(vext::VideoTimingInfo*);
    auto mapBoard = bind<BoardCall>(driver, "_duvuzInitMapBoard@4");
    auto videoTiming = bind<TimingCall>(driver, "_duvuzInitVideoTiming@4");
    auto setVideo = bind<BoardCall>(driver, "_duvuzInitSetVideo@4");
    if (mapBoard == nullptr || videoTiming == nullptr || setVideo == nullptr) {
        std::printf("host: vextlink.dll lacks the host's exports\n");
        return 1;
    }
    vext::BoardInfo board{};
    board.HWBaseAddr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    vext::VideoTimingInfo timing{};
    timing.ZizarResolution = 7;  // 640x480
    timing.Depth = 16;
    mapBoard(&board);
    if (videoTiming(&timing) != 1) {
        std::printf("host: no TV timing for 640x480: TV output is not switched on\n");
        return 1;
    }
    if (setVideo(&board) != 1) {
        std::printf("host: duvuzInitSetVideo did not switch TV output on\n");
        return 1;
    }
    std::printf("host: TV output on at 640x480, board window at %p\n", window);
    HANDLE ready = CreateEventA(nullptr, TRUE, TRUE, kHostReady);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, kPanelDone);
    bool panelDone = WaitForSingleObject(done, kWaitMs) == WAIT_OBJECT_0;
    CloseHandle(ready);
    CloseHandle(done);
    if (!panelDone) {
        std::printf("host: the panel never finished\n");
        return 1;
    }
    return 0;
}

HWND findPanel() {
    for (DWORD waited = 0; waited < kWaitMs; waited += 100) {
        if (HWND dialog = FindWindowA("#32770", "TVOUT")) {
            return dialog;
        }
        Sleep(100);
    }
    return nullptr;
}

int brightnessWanted = 0;
bool panelDriven = false;

// Moves the brightness slider, then presses OK, as the user would.
DWORD WINAPI drivePanel(LPVOID) {
    HWND dialog = findPanel();
    if (dialog == nullptr) {
        return 1;
    }
    SendMessageA(GetDlgItem(dialog, 1008), TBM_SETPOS, TRUE, brightnessWanted);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    panelDriven = true;
    return 0;
}

std::string readFile(const char* path) {
    std::string text;
    if (FILE* file = std::fopen(path, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

int runPanel(int brightness) {
    HANDLE ready = nullptr;
    for (DWORD waited = 0; ready == nullptr && waited < kWaitMs; waited += 100) {
        ready = OpenEventA(SYNCHRONIZE, FALSE, kHostReady);
        if (ready == nullptr) {
            Sleep(100);
        }
    }
    HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, kPanelDone);
    if (ready == nullptr || done == nullptr || mapWindow(false) == nullptr) {
        std::printf("panel: no host, or its board window cannot be mapped here\n");
        return 1;
    }
    // The panel's live change traces in this process's oemdll.txt.
    SetEnvironmentVariableA("GDBG_LEVEL", "90");
    DeleteFileA("oemdll.txt");
    InitCommonControls();
    HMODULE panel = LoadLibraryA("vexttune.dll");
    if (panel == nullptr) {
        std::printf("panel: vexttune.dll not found by name (error %lu)\n", GetLastError());
        SetEvent(done);
        return 1;
    }
    auto control = bind<int (*)(HWND)>(panel, "TVOutControl");
    brightnessWanted = brightness;
    HANDLE driver = CreateThread(nullptr, 0, drivePanel, nullptr, 0, nullptr);
    int opened = control != nullptr ? control(nullptr) : 0;
    WaitForSingleObject(driver, kWaitMs);
    SetEvent(done);
    if (opened != 1 || !panelDriven) {
        std::printf("panel: the settings panel did not open\n");
        return 1;
    }
    // Every line of the panel's trace, without its line end.
    std::string trace = readFile("oemdll.txt");
    auto hasLine = [&trace](const std::string& line, bool prefix) {
        for (size_t at = 0; (at = trace.find(line, at)) != std::string::npos; at += line.size()) {
            bool starts = at == 0 || trace[at - 1] == '\n';
            size_t end = at + line.size();
            bool ends = end == trace.size() || trace[end] == '\r' || trace[end] == '\n';
            if (starts && (prefix || ends)) {
                return true;
            }
        }
        return false;
    };
    // The change went out on the bus from this process: the brightness byte was sent to the
    // encoder (which this board lacks, so nothing answered: code 2, with nothing said of a
    // transaction left unsent), and the live change was tried here rather than left to the host.
    char bus[96];
    std::snprintf(bus, sizeof bus, "vdoSetDac: device 0xEC register 9 value %d: code 2",
                  brightness & 0xFF);
    int status = 0;
    const struct {
        const char* what;
        std::string line;
        bool prefix;
        bool wanted;
    } checks[] = {
        {"the brightness sent from this process", bus, false, true},
        {"the live change tried in this process", "applyLiveSettings: 640x480 OverScan: ", true,
         true},
        {"no change left to the host, as on Windows NT",
         "applyLiveSettings: board not reachable from this process", true, false},
    };
    for (const auto& check : checks) {
        bool found = hasLine(check.line, check.prefix);
        std::printf("panel: %s: %s\n", check.what, found == check.wanted ? "ok" : "FAILS");
        status |= found == check.wanted ? 0 : 1;
    }
    if (trace.find("nothing sent") != std::string::npos) {
        std::printf("panel: a transaction was not sent from this process\n");
        status = 1;
    }
    return status;
}

int closePanel() {
    HWND dialog = findPanel();
    if (dialog == nullptr) {
        std::printf("close-panel: no settings panel\n");
        return 1;
    }
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string role = argc > 1 ? argv[1] : "";
    if (role == "host") {
        return runHost();
    }
    if (role == "panel" && argc > 2) {
        return runPanel(std::atoi(argv[2]));
    }
    if (role == "close-panel") {
        return closePanel();
    }
    std::printf("usage: release_win98_roles host | panel BRIGHTNESS | close-panel\n");
    return 2;
}
