// The whole host sequence on real Win32: vextlink.dll loaded by file name, its 16 exports bound by
// their decorated names, driving a memory window at an address below 4 GB where a host would
// have mapped the board. No encoder answers there, so every bus transaction ends with code 2.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/host_records.h"
#include "driver/settings.h"
#include "tests/win/export_call.h"
#include "tests/win/register_window.h"
#include "tests/win/wintest.h"

namespace {

using vext::BoardInfo;
using vext::TVOutStatus;
using vext::VideoTimingInfo;

constexpr uint32_t kWindowAddress = 0x31000000u;
const char* const kRoot = "Software\\3Vav Interactive\\Dudezi2\\TVOut";

// The 16 names the host binds: every one must be there before the host calls any.
const char* const kExports[] = {"_duvuzInitMapBoard@4",
                                "_duvuzInitVideoTiming@4",
                                "_duvuzInitSetVideo@4",
                                "_duvuzRestoreVideo@4",
                                "_duvuzControl@4",
                                "_duvuzGetStatus@0",
                                "_duvuzSet@0",
                                "_duvuzGetTiming@4",
                                "_duvuzSetTiming@4",
                                "_duvuzGet@12",
                                "_duvuzGetMMIO@4",
                                "_duvuzSetMMIO@8",
                                "_duvuzGetTVOutStatus@4",
                                "_duvuzSetTVOutStatus@4",
                                "_vdoGetDac@12",
                                "_vdoSetDac@12"};

// A fresh current directory for the trace file, and a clean TV-out key, for one test.
struct Surroundings {
    Surroundings() {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRoot);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        GetCurrentDirectoryA(MAX_PATH, previous);
        std::snprintf(dir, sizeof dir, "%svext-host-%lu", temp, GetCurrentProcessId());
        CreateDirectoryA(dir, nullptr);
        SetCurrentDirectoryA(dir);
        SetEnvironmentVariableA("GDBG_LEVEL", "80");
    }
    ~Surroundings() {
        SetEnvironmentVariableA("GDBG_LEVEL", nullptr);
        SetCurrentDirectoryA(previous);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRoot);
    }
    char previous[MAX_PATH];
    char dir[MAX_PATH];
};

std::string readBytes(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return bytes;
    }
    char buf[1024];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
    }
    std::fclose(f);
    return bytes;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

TEST(Win32HostSequence, LoadBindAndDriveTheWholeSequenceOnAMemoryWindow) {
    Surroundings around;
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(window.mapped());
    {
        wintest::ExportedDll dll(VEXTLINK_DLL);
        ASSERT_TRUE(dll.module() != nullptr);
        for (const char* name : kExports) {
            if (!EXPECT_TRUE(dll.has(name))) {
                std::printf("  missing export %s\n", name);
            }
        }

        // TV output on for 640x480, as the panel stores it.
        TVOutStatus settings{};
        settings.resolution = 7;
        dll.call("_duvuzGetTVOutStatus@4", &settings);
        settings.enable = 1;
        dll.call("_duvuzSetTVOutStatus@4", &settings);

        BoardInfo board{};
        board.Version = 0x00010000;
        board.HWBaseAddr = window.address();
        board.VideoTiming.ZizarResolution = 7;
        board.VideoTiming.ClkFreq16bpp = 20.14f;
        board.VideoTiming.ClkFreq24bpp = 24.671f;
        window.reg(0x244) = 0x00200000u;  // cleared by the mode set after programming

        EXPECT_EQ(dll.call("_duvuzInitMapBoard@4", &board), 1u);
        VideoTimingInfo t = board.VideoTiming;
        EXPECT_EQ(dll.call("_duvuzInitVideoTiming@4", &t), 1u);
        EXPECT_EQ(t.HSyncOff, 686u);
        EXPECT_EQ(t.VSyncOff, 523u);
        EXPECT_TRUE(t.ClkFreq16bpp == 24.671f);

        EXPECT_EQ(dll.call("_duvuzInitSetVideo@4", &board), 1u);
        EXPECT_EQ(window.reg(0x244) & 0x00200000u, 0u);
        EXPECT_EQ(window.reg(0x210) & 1u, 1u);  // TV output on beside the monitor
        uint32_t words[2] = {0xAA, 0xAA};
        EXPECT_EQ(dll.call("_duvuzGet@12", 2, 8, words), 8u);
        EXPECT_EQ(words[1], window.address());

        EXPECT_EQ(dll.call("_duvuzControl@4", 2), 1u);
        EXPECT_EQ(window.reg(0x210) & 1u, 0u);
        EXPECT_EQ(dll.call("_duvuzControl@4", 1), 1u);
        EXPECT_EQ(window.reg(0x210) & 1u, 1u);
        EXPECT_EQ(dll.call("_duvuzControl@4", 3), 0u);
        EXPECT_EQ(dll.call("_duvuzGetStatus@0"), 0u);

        uint32_t timing[6] = {};
        EXPECT_EQ(dll.call("_duvuzGetTiming@4", timing), 0u);
        EXPECT_EQ(timing[1], 686u);
        EXPECT_EQ(dll.call("_duvuzSetTiming@4", timing), 0u);
        EXPECT_EQ(window.reg(0x220), (686u << 16) | 96u);
        EXPECT_EQ(dll.call("_duvuzGetMMIO@4", 0x10224), (523u << 16) | 2u);
        EXPECT_EQ(dll.call("_duvuzSetMMIO@8", 0x20A, 0x1234), 0u);
        EXPECT_EQ(window.reg(0x208), 0x1234u);

        // No encoder on this window: the device address is never acknowledged.
        EXPECT_EQ(dll.call("_vdoSetDac@12", 0xEC, 14, 9) & 0xFFFFu, 2u);
        uint8_t value = 0x5A;
        EXPECT_EQ(dll.call("_vdoGetDac@12", 0xEC, 9, &value) & 0xFFFFu, 2u);
        EXPECT_EQ(value, 0x5A);

        EXPECT_EQ(dll.call("_duvuzSet@0"), 0u);
        EXPECT_EQ(dll.call("_duvuzRestoreVideo@4", &board), 1u);
        EXPECT_EQ(dll.call("_duvuzRestoreVideo@4", &board), 1u);
        EXPECT_EQ(dll.call("_duvuzGet@12", 1, 4, words), 4u);  // the view still serves
        EXPECT_EQ(words[0], 1u);
    }  // FreeLibrary closes the trace file

    std::string trace = readBytes(std::string(around.dir) + "\\oemdll.txt");
    EXPECT_EQ(trace.rfind("duvuzInitMapBoard: \r\n\tVersion:      1.0\r\n", 0), 0u);
    EXPECT_EQ(count(trace, "duvuzInitSetVideo: \r\n"), 1u);
    // Three calls, and the switch-on that ends each programming: the mode set's and duvuzSet's.
    EXPECT_EQ(count(trace, "duvuzControlMode: \r\n\r\n"), 5u);
    EXPECT_EQ(count(trace, "duvuzRestoreVideo: \r\n"), 2u);
    // Map, timing, mode set and the two restores.
    EXPECT_EQ(count(trace, "VideoTimingInfo:\r\n"), 5u);
    EXPECT_EQ(count(trace, "\n"), count(trace, "\r\n"));
    DeleteFileA((std::string(around.dir) + "\\oemdll.txt").c_str());
    RemoveDirectoryA(around.dir);
}

namespace {
uint32_t __cdecl leavesItsArgument(uint32_t v) {
    return v + 1;
}
uint32_t __stdcall removesItsArgument(uint32_t v) {
    return v + 2;
}
}  // namespace

// The check above is worth something only if it tells the two conventions apart.
TEST(Win32HostSequence, TheStackCheckTellsTheConventionsApart) {
    const uintptr_t argument[] = {40};
    const wintest::ExportCall leaves =
        wintest::callExport(reinterpret_cast<const void*>(&leavesItsArgument), argument, 1);
    const wintest::ExportCall removes =
        wintest::callExport(reinterpret_cast<const void*>(&removesItsArgument), argument, 1);
    EXPECT_EQ(leaves.result, 41u);
    EXPECT_EQ(removes.result, 42u);
    EXPECT_EQ(leaves.bytesRemoved, 0u);
    EXPECT_EQ(removes.bytesRemoved, wintest::bytesToRemove("_removesItsArgument@4"));
}
