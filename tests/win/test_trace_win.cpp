// The diagnostic trace on Windows: the runtime's text stream stores CRLF line ends, and the level
// comes from the process environment as Windows holds it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "driver/control_hooks.h"
#include "driver/encoder_bus.h"
#include "driver/trace.h"
#include "tests/win/wintest.h"

namespace {

// A fresh directory under the temporary directory as the current directory, for one test.
struct TraceDir {
    // Moves into a per-process directory under the temporary directory, so the relative trace file
    // name lands there; the old file is deleted before the trace is reset, so each test begins
    // without a trace file.
    TraceDir() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        GetCurrentDirectoryA(MAX_PATH, previous);
        std::snprintf(path, sizeof path, "%svext-trace-%lu", temp, GetCurrentProcessId());
        CreateDirectoryA(path, nullptr);
        SetCurrentDirectoryA(path);
        DeleteFileA(vext::kTraceFileName);
        vext::resetTraceForTesting();
    }
    // Resets the trace before deleting its file, and only then leaves and removes the directory,
    // since RemoveDirectoryA removes only an empty directory; clearing the level variable keeps it
    // from reaching the next test.
    ~TraceDir() {
        vext::resetTraceForTesting();
        DeleteFileA(vext::kTraceFileName);
        SetCurrentDirectoryA(previous);
        RemoveDirectoryA(path);
        SetEnvironmentVariableA(vext::kTraceLevelVariable, nullptr);
    }
    char previous[MAX_PATH];
    char path[MAX_PATH];
};

// Reads in binary mode so the CR before each LF is seen as stored; a missing file gives an empty
// string.
std::string readBytes(const char* name) {
    std::string bytes;
    FILE* f = std::fopen(name, "rb");
    if (f == nullptr) {
        return bytes;
    }
    char buf[512];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
    }
    std::fclose(f);
    return bytes;
}

bool exists(const char* name) {
    return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

TEST(Win32Trace, FileHasCrLfLineEndsAndShortestClocks) {
    TraceDir dir;
    // 80 is the lowest level that writes the entry trace, as the next test shows with 79.
    SetEnvironmentVariableA(vext::kTraceLevelVariable, "80");
    vext::BoardInfo board{};
    board.Version = 0x00010000;
    board.VendorId = 0x121A;
    board.HWBaseAddr = 0x20000000;
    board.VideoTiming.ZizarResolution = 7;
    board.VideoTiming.Depth = 16;
    board.VideoTiming.ClkFreq16bpp = 20.14f;
    board.VideoTiming.ClkFreq24bpp = 24.671f;
    vext::traceEntry("duvuzInitMapBoard", &board);
    vext::traceEntry("duvuzControlMode", nullptr);
    std::string bytes = readBytes(vext::kTraceFileName);
    EXPECT_EQ(bytes.substr(0, 41), std::string("duvuzInitMapBoard: \r\n\tVersion:      1.0\r\n"));
    EXPECT_TRUE(bytes.find("\tZizarResolution:  (0x7 : 640x480)\r\n") != std::string::npos);
    EXPECT_TRUE(bytes.find("\tClkFreq 16bpp:    20.14\r\n") != std::string::npos);
    EXPECT_TRUE(bytes.find("\tClkFreq 24bpp:    24.671\r\n\r\nduvuzControlMode: \r\n\r\n") !=
                std::string::npos);
    size_t lines = 0;
    // Each LF must follow a CR, because the runtime's text stream turns each line end into CRLF.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++lines;
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r');
        }
    }
    EXPECT_EQ(lines, 25u);  // 23 for the entry with the board, 2 for the one without
}

// Neither a level below 80 nor an unset variable creates the file.
TEST(Win32Trace, BelowEightyNothingIsCreated) {
    TraceDir dir;
    SetEnvironmentVariableA(vext::kTraceLevelVariable, "79");
    vext::traceEntry("duvuzGetStatus", nullptr);
    EXPECT_FALSE(exists(vext::kTraceFileName));
    SetEnvironmentVariableA(vext::kTraceLevelVariable, nullptr);
    vext::traceEntry("duvuzGetStatus", nullptr);
    EXPECT_FALSE(exists(vext::kTraceFileName));
}

TEST(Win32Trace, DiagnosticsFromNinetyWithTheSameLines) {
    TraceDir dir;
    SetEnvironmentVariableA(vext::kTraceLevelVariable, "89");
    vext::traceEntry("duvuzGetStatus", nullptr);
    // No process holds the section here: the transaction ends with result 0.
    EXPECT_EQ(vdoSetDac(0xEC, 9, 200), 0u);
    EXPECT_EQ(readBytes(vext::kTraceFileName), std::string("duvuzGetStatus: \r\n\r\n"));
    // The level changes between calls and the next call sees it, so the level is read from the
    // environment at each call; at 90 the diagnostic line of vdoSetDac is appended after the
    // earlier entry.
    SetEnvironmentVariableA(vext::kTraceLevelVariable, "90");
    EXPECT_EQ(vdoSetDac(0xEC, 9, 200), 0u);
    EXPECT_EQ(readBytes(vext::kTraceFileName),
              std::string("duvuzGetStatus: \r\n\r\nvdoSetDac: device 0xEC register 9 value 200: "
                          "code 0\r\n"));
}
