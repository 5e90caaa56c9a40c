// The runtime inside vextlink.dll under threads: a host's process may call the driver from
// several threads at once, and the very first calls of each thread map the shared block, set up
// the driver's per-thread bus-lock state and its process-wide statics (the open named mutexes, the
// process identity) concurrently. In the x86 build these are the module's own small runtime's
// (thread_local data through TlsAlloc, guarded statics). A host may also load and free the driver
// again and again: each load's TlsAlloc slot goes back at its unload.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/control_hooks.h"
#include "driver/shared_block.h"
#include "tests/win/register_window.h"
#include "tests/win/wintest.h"

namespace {

constexpr uint32_t kWindowAddress = 0x30000000u;
constexpr int kThreads = 8;
constexpr int kRounds = 20;

struct Worker {
    HANDLE start;
    FARPROC setDac;
    FARPROC getMmio;
    int wrongResults = 0;
};

DWORD WINAPI transact(LPVOID context) {
    auto* worker = static_cast<Worker*>(context);
    auto setDac = reinterpret_cast<uint32_t(__stdcall*)(uint32_t, uint32_t, uint32_t)>(
        reinterpret_cast<void (*)()>(worker->setDac));
    auto getMmio = reinterpret_cast<uint32_t(__stdcall*)(uint32_t)>(
        reinterpret_cast<void (*)()>(worker->getMmio));
    WaitForSingleObject(worker->start, INFINITE);
    // The module's first call in this process, made by every thread at once.
    if (getMmio(0x10) != 0x5A5A5A5Au) {
        ++worker->wrongResults;
    }
    for (int i = 0; i < kRounds; ++i) {
        // Plain memory answers nothing: every transaction ends with code 2.
        if ((setDac(0xEC, 9, static_cast<uint32_t>(i)) & 0xFF) != 2) {
            ++worker->wrongResults;
        }
    }
    return 0;
}

// The driver's shared block with its register window on the test's mapped window, as the host's
// mode set leaves them; false, with the check that failed reported, when either is missing.
bool claimTestWindow(const wintest::RegisterWindow& window) {
    if (!EXPECT_TRUE(window.mapped())) {
        return false;
    }
    vext::createSharedBlock();
    if (!EXPECT_TRUE(vext::sharedBlock() != nullptr)) {
        return false;
    }
    vext::sharedBlock()->regBase = window.address();
    vext::claimRegisterWindows();
    return true;
}

}  // namespace

// The shipped x86 module keeps its threads' data in a TlsAlloc slot of its own small runtime,
// taken at its first bus transaction and given back at its unload: a process has 64 slots on
// Windows 95 and NT 4.0, and a host that loads and frees the driver more often than that must not
// run out. So the lowest free slot while the module is loaded is the same at every load. (The
// win64 build's module has the toolchain's runtime, which keeps its slot and the module loaded.)
TEST(Win32Runtime, EachLoadGivesItsThreadSlotBackAtItsUnload) {
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(claimTestWindow(window));
    window.reg(0x10) = 0x5A5A5A5Au;
    // Loads the module, makes a transaction under the bus lock (the board reachable: the register
    // reads back), and frees it. Returns the lowest slot free meanwhile, TLS_OUT_OF_INDEXES when a
    // step failed.
    const auto loadTransactFree = []() {
        HMODULE dll = LoadLibraryA(VEXTLINK_DLL);
        if (dll == nullptr) {
            return TLS_OUT_OF_INDEXES;
        }
        auto getMmio = reinterpret_cast<uint32_t(__stdcall*)(uint32_t)>(
            reinterpret_cast<void (*)()>(GetProcAddress(dll, "_duvuzGetMMIO@4")));
        auto setDac = reinterpret_cast<uint32_t(__stdcall*)(uint32_t, uint32_t, uint32_t)>(
            reinterpret_cast<void (*)()>(GetProcAddress(dll, "_vdoSetDac@12")));
        const bool answered = getMmio != nullptr && getMmio(0x10) == 0x5A5A5A5Au &&
                              setDac != nullptr && (setDac(0xEC, 9, 1) & 0xFF) == 2;
        DWORD lowestFree = TlsAlloc();
        TlsFree(lowestFree);
        const bool freed = FreeLibrary(dll) != 0;
        return answered && freed ? lowestFree : TLS_OUT_OF_INDEXES;
    };
    const DWORD first = loadTransactFree();
    ASSERT_TRUE(first != TLS_OUT_OF_INDEXES);
    int moved = 0;
    for (int i = 0; i < 100; ++i) {
        const DWORD lowestFree = loadTransactFree();
        ASSERT_TRUE(lowestFree != TLS_OUT_OF_INDEXES);
        moved += lowestFree != first ? 1 : 0;
    }
    if (sizeof(void*) == 4) {
        EXPECT_TRUE(GetModuleHandleA(VEXTLINK_DLL) == nullptr);  // unloaded each time
        EXPECT_EQ(moved, 0);
    }
    vext::sharedBlock()->regBase = 0;
}

TEST(Win32Runtime, FirstTransactionsOfManyThreadsAtOnce) {
    // Under user-mode emulation (scripts/wine32-run.sh says which way it took), x86 threads
    // started together end the emulator with a segmentation fault even when they only wait on
    // an event: the emulation, not the module, is what such a run would test.
    char way[16] = "";
    GetEnvironmentVariableA("VEXT_X86_WAY", way, sizeof way);
    if (std::strcmp(way, "emulated") == 0) {
        std::printf(
            "FirstTransactionsOfManyThreadsAtOnce: not run emulated (qemu-i386 ends x86 "
            "threads started together); natively and under wine64 it runs\n");
        return;
    }
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(claimTestWindow(window));

    HMODULE dll = LoadLibraryA(VEXTLINK_DLL);
    ASSERT_TRUE(dll != nullptr);
    window.reg(0x10) = 0x5A5A5A5Au;
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Worker workers[kThreads];
    HANDLE threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        workers[t].start = start;
        workers[t].setDac = GetProcAddress(dll, "_vdoSetDac@12");
        workers[t].getMmio = GetProcAddress(dll, "_duvuzGetMMIO@4");
        ASSERT_TRUE(workers[t].setDac != nullptr && workers[t].getMmio != nullptr);
        threads[t] = CreateThread(nullptr, 0, transact, &workers[t], 0, nullptr);
        ASSERT_TRUE(threads[t] != nullptr);
    }
    SetEvent(start);
    EXPECT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 120000), WAIT_OBJECT_0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(workers[t].wrongResults, 0);
        CloseHandle(threads[t]);
    }
    CloseHandle(start);
    vext::sharedBlock()->regBase = 0;
}
