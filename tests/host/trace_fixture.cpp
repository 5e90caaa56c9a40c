/*
 * Puts trace-writing tests in a scratch working directory and gives them the trace's text to
 * check. InTraceDir switches the directory and clears the trace level and the trace's state both
 * on entry and on exit, so each test starts with tracing off. TraceDirTest holds one for a whole
 * test inside the simulated root. knownBoard and kKnownBoardTrace pair a board record with the
 * text its trace should show, and crlf gives text the CRLF line ends that the trace file has.
 */
#include "tests/host/trace_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "driver/control_hooks.h"
#include "driver/trace.h"
#include "platform/sim/windows/root.h"

namespace vext::test {

InTraceDir::InTraceDir(const std::string& dir) {
    // Saved before the change so the destructor can go back to it.
    previousDir_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    unsetenv(kTraceLevelVariable);
    resetTraceForTesting();
}

InTraceDir::~InTraceDir() {
    // Undoes the constructor's steps in the reverse order.
    resetTraceForTesting();
    unsetenv(kTraceLevelVariable);
    std::filesystem::current_path(previousDir_);
}

void TraceDirTest::SetUp() {
    SimRootTest::SetUp();
    dir_ = std::make_unique<InTraceDir>(root());
}

void TraceDirTest::TearDown() {
    // Dropped first, so the working directory has left the root before the root's own teardown
    // runs.
    dir_.reset();
    SimRootTest::TearDown();
}

void setTraceLevel(const char* level) {
    if (level == nullptr) {
        unsetenv(kTraceLevelVariable);
    } else {
        setenv(kTraceLevelVariable, level, 1);
    }
}

std::string traceFileText() {
    std::string text;
    // A bare name, so the file read is the one in the current directory that InTraceDir set.
    sim::readWholeFile(kTraceFileName, &text);
    return text;
}

std::string debugOutputText() {
    std::string text;
    sim::readWholeFile(sim::simPath("debug-output.log"), &text);
    return text;
}

BoardInfo knownBoard() {
    BoardInfo b{};
    b.Version = 0x00020001;
    // A hex letter in every hex field, so that the case of the digits shows.
    b.VendorId = 0x7E1A;
    b.SubVendorId = 0x12F4;
    b.DeviceId = 0xC;
    b.BoardId = 0xABCDEF01;
    b.HWBaseAddr = 0xF4000000;
    b.SliSlaveAddr = 0xF5A00000;
    b.VideoTiming.ZizarResolution = 3;
    b.VideoTiming.ZizarRefreshRate = 7;
    b.VideoTiming.Depth = 16;
    b.VideoTiming.HSyncOn = 55;
    b.VideoTiming.HSyncOff = 743;
    b.VideoTiming.VSyncOn = 3;
    b.VideoTiming.VSyncOff = 417;
    b.VideoTiming.HBackPorch = 130;
    b.VideoTiming.VBackPorch = 30;
    b.VideoTiming.XDimension = 512;
    b.VideoTiming.YDimension = 384;
    b.VideoTiming.ClkFreq16bpp = 20.14f;
    b.VideoTiming.ClkFreq24bpp = 24.671f;
    return b;
}

// Hex fields print upper case without padding: 55 gives 0x37 and 743 gives 0x2E7. Version
// 0x00020001 prints as 2.1.
const char* const kKnownBoardTrace =
    "duvuzInitMapBoard: \n"
    "\tVersion:      2.1\n"
    "\tVendorId:     0x7E1A\n"
    "\tSubVendorId:  0x12F4\n"
    "\tDeviceId:     0xC\n"
    "\tBoardId:      0xABCDEF01\n"
    "\tHW BaseAddr:  0xF4000000\n"
    "\tSliSlaveAddr: 0xF5A00000\n"
    "VideoTimingInfo:\n"
    "\tZizarResolution:  (0x3 : 512x384)\n"
    "\tZizarRefreshRate: (0x7 : 85 Mhz)\n"
    "\tDepth:            16\n"
    "\tHSyncOn:          0x37\n"
    "\tHSyncOff:         0x2E7\n"
    "\tVSyncOn:          0x3\n"
    "\tVSyncOff:         0x1A1\n"
    "\tHBackPorch:       0x82\n"
    "\tVBackPorch:       0x1E\n"
    "\tXDimension:       0x200\n"
    "\tYDimension:       0x180\n"
    "\tClkFreq 16bpp:    20.14\n"
    "\tClkFreq 24bpp:    24.671\n"
    "\n";

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            // Each \n gets a \r before it, so "a\nb" becomes "a\r\nb".
            out += '\r';
        }
        out += c;
    }
    return out;
}

}  // namespace vext::test
