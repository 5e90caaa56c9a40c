// The shared section and board register access on the real Win32 platform: the section across
// two real processes, and register access through the DLL's exports on a memory window at an
// address below 4 GB.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/bus_lock.h"
#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/entry_points.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/trace.h"
#include "tests/win/export_call.h"
#include "tests/win/register_window.h"
#include "tests/win/wintest.h"

namespace {

using vext::TVOutSharedBlock;

constexpr const char* kChildSwitch = "--open-section-child";
constexpr const char* kPanelChildSwitch = "--panel-child";
constexpr const char* kHungHolderSwitch = "--hung-bus-lock-holder";
constexpr const char* kAbandonSwitch = "--abandon-bus-lock";
constexpr const char* kHolderReadyEvent = "VextTestBusLockTaken";
constexpr uint32_t kWindowAddress = 0x30000000u;

// A role this program plays as a child process of its own tests: when started with childSwitch,
// the process runs body before any test and ends with its exit code.
struct ChildRole {
    ChildRole(const char* childSwitch, UINT (*body)()) {
        if (std::strstr(GetCommandLineA(), childSwitch) != nullptr) {
            ExitProcess(body());
        }
    }
};

// The second process: opens the section by name, checks what the first one wrote, and answers.
const ChildRole gSectionChild(kChildSwitch, [] {
    UINT code = 1;
    if (vext::mapSharedBlock() == 1) {
        TVOutSharedBlock* b = vext::sharedBlock();
        if (b->regBase == 0x12345678u && b->status.brightness == 208) {
            b->otherRegBase = 0x0BADF00Du;
            code = 0;
        }
    }
    return code;
});

// The settings panel's process on Windows NT: the window whose address the first process stored
// is that process's, not mapped here. Nothing may touch it; a live change is stored and left
// waiting.
const ChildRole gPanelChild(kPanelChildSwitch, [] {
    UINT code = 1;
    if (vext::mapSharedBlock() == 1 && vext::sharedBlock()->regBase != 0) {
        // Each of these would fault (or worse) through an address this process has not mapped.
        const uint32_t strap = duvuzGetMMIO(0x214);
        duvuzSetMMIO(0x210, 0xFFFFFFFFu);
        const uint32_t bus = vdoSetDac(0xEC, 14, 9);
        vext::TVOutStatus r = vext::sharedBlock()->status;
        r.brightness = 200;
        duvuzSetTVOutStatus(&r);
        if (strap == 0 && bus == vext::kBusNoAckDevice &&
            vext::sharedBlock()->status.brightness == 200) {
            code = 0;
        }
    }
    return code;
});

// A process that takes the bus lock and hangs, never letting go, until it is ended.
const ChildRole gHungHolderChild(kHungHolderSwitch, []() -> UINT {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, vext::kBusLockName);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kHolderReadyEvent);
    if (mutex == nullptr || ready == nullptr || WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) {
        return 1;
    }
    SetEvent(ready);
    Sleep(INFINITE);
    return 1;
});

// A process that takes the bus lock and ends without letting go, as one killed in the middle of a
// transaction.
const ChildRole gAbandoningChild(kAbandonSwitch, []() -> UINT {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, vext::kBusLockName);
    return mutex != nullptr && WaitForSingleObject(mutex, 30000) == WAIT_OBJECT_0 ? 0 : 1;
});

std::string readTraceFile() {
    std::string bytes;
    HANDLE f = CreateFileA(vext::kTraceFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char buf[512];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) {
        bytes.append(buf, n);
    }
    CloseHandle(f);
    return bytes;
}

// Starts this program again in the role that childSwitch names.
bool startChild(const char* childSwitch, PROCESS_INFORMATION* pi) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string cmd = std::string("\"") + path + "\" " + childSwitch;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    return CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          pi) != 0;
}

DWORD runChild(const char* childSwitch = kChildSwitch) {
    PROCESS_INFORMATION pi{};
    if (!startChild(childSwitch, &pi)) {
        return 99;
    }
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 98;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// This process as the host after its mode set: the shared block made, the window's address
// stored in it and claimed as this process's.
TVOutSharedBlock* hostWindow(const wintest::RegisterWindow& window) {
    vext::createSharedBlock();
    TVOutSharedBlock* b = vext::sharedBlock();
    if (b != nullptr) {
        b->regBase = window.address();
        vext::claimRegisterWindows();
    }
    return b;
}

}  // namespace

TEST(Win32Section, CreatedInOneProcessOpenedByNameInAnother) {
    vext::createSharedBlock();
    TVOutSharedBlock* b = vext::sharedBlock();
    ASSERT_TRUE(b != nullptr);
    b->regBase = 0x12345678u;
    b->status.brightness = 208;
    EXPECT_EQ(runChild(), 0u);
    EXPECT_EQ(b->otherRegBase, 0x0BADF00Du);
    // The view outlives the handle.
    EXPECT_TRUE(vext::closeSharedBlockHandle());
    EXPECT_EQ(b->regBase, 0x12345678u);
    b->regBase = 0;
    b->otherRegBase = 0;
}

TEST(Win32Registers, MmioExportsOnMemoryWindow) {
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(window.mapped());
    ASSERT_TRUE(hostWindow(window) != nullptr);  // as the host's mode set does

    wintest::ExportedDll dll(VEXTLINK_DLL);
    ASSERT_TRUE(dll.module() != nullptr);
    auto getMmio = [&dll](uint32_t reg) { return dll.call("_duvuzGetMMIO@4", reg); };
    auto setMmio = [&dll](uint32_t reg, uint32_t v) { return dll.call("_duvuzSetMMIO@8", reg, v); };

    window.reg(0x214) = 0x00400000u;
    EXPECT_EQ(getMmio(0x10214), 0x00400000u);
    EXPECT_EQ(setMmio(0x213, 0xA5A5A5A5u), 0u);
    EXPECT_EQ(window.reg(0x210), 0xA5A5A5A5u);
    EXPECT_EQ(window.reg(0x214), 0x00400000u);

    vext::sharedBlock()->regBase = 0;
    EXPECT_EQ(getMmio(0x214), 0u);
}

TEST(Win32Bus, WithoutEncoderEveryTransactionEndsWithCodeTwo) {
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(window.mapped());
    ASSERT_TRUE(hostWindow(window) != nullptr);
    window.reg(0x244) = 0x12340018u;

    wintest::ExportedDll dll(VEXTLINK_DLL);
    ASSERT_TRUE(dll.module() != nullptr);
    auto setDac = [&dll](uint32_t device, uint32_t reg, uint32_t v) {
        return dll.call("_vdoSetDac@12", device, reg, v);
    };
    auto getDac = [&dll](uint32_t device, uint32_t reg, uint8_t* out) {
        return dll.call("_vdoGetDac@12", device, reg, out);
    };

    // Plain memory keeps the released data level high: nothing ever acknowledges.
    EXPECT_EQ(setDac(0xEC, 14, 9), 0x12340002u);
    uint8_t byte = 0x5A;
    EXPECT_EQ(getDac(0xEC, 16, &byte), 0x12340002u);
    EXPECT_EQ(byte, 0x5A);
    // The bus is left at rest.
    EXPECT_EQ(window.reg(0x244) & 0x0800001Cu, 0x8u);
    EXPECT_EQ(window.reg(0x248) & 0x1E00u, 0xE00u);
    vext::sharedBlock()->regBase = 0;
}

// Windows NT (wine reports an NT version): the window is mapped in this process alone. Another
// process touches no register through its address and leaves its live change to this one, whose
// next status poll applies it.
TEST(Win32Registers, AnotherProcessNeverTouchesTheHostsWindowOnNT) {
    ASSERT_TRUE((GetVersion() & 0x80000000u) == 0);
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(window.mapped());
    TVOutSharedBlock* b = hostWindow(window);
    ASSERT_TRUE(b != nullptr);
    b->otherRegBase = 0;
    b->tvActive = 1;
    b->status.resolution = 7;  // 640x480, overscan
    duvuzGetTVOutStatus(&b->status);
    b->status.enable = 1;
    vext::writeTVOutSetting(nullptr, "DIZA2_TVOUT", 1);
    window.reg(0x210) = 0;

    EXPECT_EQ(runChild(kPanelChildSwitch), 0u);
    EXPECT_EQ(window.reg(0x210), 0u);  // the child wrote nothing
    EXPECT_EQ(b->status.brightness, 200);

    // The poll reprograms the encoder from here and ends with the output switched on, the
    // monitor kept (board register 0x210 bit 0).
    EXPECT_EQ(duvuzGetStatus(), 0);
    EXPECT_EQ(window.reg(0x210) & 1u, 1u);
    window.reg(0x210) = 0;
    EXPECT_EQ(duvuzGetStatus(), 0);
    EXPECT_EQ(window.reg(0x210), 0u);  // applied once

    b->regBase = 0;
    b->status.enable = 0;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, vext::kTVOutRootKey);
}

// A hung holder of the bus lock in another process costs this one a single wait of the bound, and
// nothing of this process touches the bus meanwhile: its runs and transactions are left undone.
TEST(Win32Bus, HungLockHolderLeavesTheBusAloneAfterOneWait) {
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(window.mapped());
    TVOutSharedBlock* b = hostWindow(window);
    ASSERT_TRUE(b != nullptr);
    b->tvActive = 1;
    b->status.resolution = 7;
    b->status.enable = 1;
    b->status.outputDevice = 3;

    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, kHolderReadyEvent);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(startChild(kHungHolderSwitch, &pi));
    ASSERT_TRUE(WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0);

    vext::setBusLockTimeoutForTesting(20);
    window.reg(0x210) = 1;
    const uint32_t clock = window.reg(0x244);
    const uint32_t data = window.reg(0x248);
    uint32_t before = vext::busLockWaitsOutForTesting();
    vext::programTVEncoder();
    EXPECT_EQ(vext::busLockWaitsOutForTesting() - before, 1u);
    EXPECT_EQ(duvuzControl(2), 0u);
    EXPECT_EQ(vdoSetDac(0xEC, 9, 1) & 0xFFFFu, vext::kBusNotTaken);
    EXPECT_EQ(vext::busLockWaitsOutForTesting() - before, 1u);  // not waited for again
    EXPECT_EQ(window.reg(0x210), 1u);
    EXPECT_EQ(window.reg(0x244), clock);
    EXPECT_EQ(window.reg(0x248), data);
    EXPECT_EQ(b->tvActive, 1u);

    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    // The holder gone (its mutex abandoned), a run takes the lock without waiting it out.
    before = vext::busLockWaitsOutForTesting();
    EXPECT_EQ(duvuzControl(1), 1u);
    EXPECT_EQ(vext::busLockWaitsOutForTesting(), before);
    vext::setBusLockTimeoutForTesting(vext::kBusLockTimeoutMs);
    b->regBase = 0;
    b->status.enable = 0;
}

// A process that ended holding the bus lock leaves its mutex abandoned, kept by the processes that
// have used it: the next holder is told, once, and the shipped module's next transaction clears
// the bus before its start, which the trace says at level 90. (A memory window keeps the released
// data line high: no clock pulse is needed, and nothing answers.)
TEST(Win32Bus, AbandonedLockIsToldAndTheNextTransactionClearsTheBus) {
    {
        vext::platform::NamedLock used(vext::kBusLockName, 30000);
        EXPECT_TRUE(used.held());
    }
    ASSERT_EQ(runChild(kAbandonSwitch), 0u);
    {
        vext::platform::NamedLock lock(vext::kBusLockName, 30000);
        EXPECT_TRUE(lock.held());
        EXPECT_TRUE(lock.abandoned());
        vext::platform::NamedLock inner(vext::kBusLockName, 0);
        EXPECT_FALSE(inner.abandoned());
    }
    {
        vext::platform::NamedLock lock(vext::kBusLockName, 30000);
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(lock.abandoned());
    }

    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(window.mapped());
    ASSERT_TRUE(hostWindow(window) != nullptr);
    window.reg(0x244) = 0x12340018u;
    DeleteFileA(vext::kTraceFileName);
    SetEnvironmentVariableA(vext::kTraceLevelVariable, "90");
    {
        wintest::ExportedDll dll(VEXTLINK_DLL);
        ASSERT_TRUE(dll.module() != nullptr);
        EXPECT_EQ(dll.call("_vdoSetDac@12", 0xEC, 14, 9), 0x12340002u);
        ASSERT_EQ(runChild(kAbandonSwitch), 0u);
        EXPECT_EQ(dll.call("_vdoSetDac@12", 0xEC, 14, 9), 0x12340002u);
        EXPECT_EQ(dll.call("_vdoSetDac@12", 0xEC, 14, 9), 0x12340002u);
    }
    SetEnvironmentVariableA(vext::kTraceLevelVariable, nullptr);
    char cleared[160];
    std::snprintf(cleared, sizeof cleared,
                  "bus lock: TVOutBusLock abandoned by its holder; bus of board 0x%08lX cleared "
                  "with 0 clock pulses and a stop\r\n",
                  static_cast<unsigned long>(window.address()));
    const std::string noAck = "vdoSetDac: device 0xEC register 14 value 9: code 2\r\n";
    EXPECT_EQ(readTraceFile(), noAck + cleared + noAck + noAck);
    DeleteFileA(vext::kTraceFileName);
    EXPECT_EQ(window.reg(0x244) & 0x0800001Cu, 0x8u);
    EXPECT_EQ(window.reg(0x248) & 0x1E00u, 0xE00u);
    vext::sharedBlock()->regBase = 0;
}
