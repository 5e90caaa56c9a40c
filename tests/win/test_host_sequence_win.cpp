// The whole host sequence on real Win32 (tests/common/host_sequence_scenario.h, which the host
// tests run on the simulated board): vextlink.dll loaded by file name, its 16 exports called by
// their decorated names, driving a memory window at an address below 4 GB where a host would have
// mapped the board. No encoder answers there, so every bus transaction ends with code 2.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/host_exports.h"
#include "tests/common/host_sequence_scenario.h"
#include "tests/win/export_call.h"
#include "tests/win/register_window.h"
#include "tests/win/wintest.h"

namespace {

constexpr uint32_t kWindowAddress = 0x31000000u;
const char* const kRoot = "Software\\3Vav Interactive\\Dudezi2\\TVOut";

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

// The scenario's side of Win32: a memory window where a host would have mapped the board. Nothing
// answers on its bus, so no encoder holds anything to look at.
struct MemoryWindowRig {
    wintest::RegisterWindow& window;
    uint32_t windowAddress() { return window.address(); }
    uint32_t reg(uint32_t offset) { return window.reg(offset); }
    void setReg(uint32_t offset, uint32_t value) { window.reg(offset) = value; }
    bool encoderAnswers() { return false; }
    void expectEncoder(uint8_t, uint8_t) {}
    void afterModeSet() {}
};

}  // namespace

TEST(Win32HostSequence, LoadBindAndDriveTheWholeSequenceOnAMemoryWindow) {
    Surroundings around;
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(window.mapped());
    {
        wintest::ExportedDll dll(VEXTLINK_DLL);
        ASSERT_TRUE(dll.module() != nullptr);
        // Every name must be there before the host calls any.
        for (const char* name : vext::kHostExportNames) {
            if (!EXPECT_TRUE(dll.has(name))) {
                std::printf("  missing export %s\n", name);
            }
        }
        MemoryWindowRig rig{window};
        vext::scenario::driveHostSequence(wintest::CheckedExports{dll}, rig);
    }  // FreeLibrary closes the trace file

    vext::scenario::expectHostSequenceTrace(readBytes(std::string(around.dir) + "\\oemdll.txt"));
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
