// The runtime inside vextlink.dll under threads: a host's process may call the driver from
// several threads at once, and the very first calls of each thread map the shared block, set up
// the driver's per-thread bus-lock state and its process-wide statics (the open named mutexes, the
// process identity) concurrently. In the x86 build these are the module's own small runtime's
// (thread_local data through TlsAlloc, guarded statics).
#include <windows.h>

#include <cstdint>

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

}  // namespace

TEST(Win32Runtime, FirstTransactionsOfManyThreadsAtOnce) {
    wintest::RegisterWindow window(kWindowAddress);
    ASSERT_TRUE(window.mapped());
    vext::createSharedBlock();
    ASSERT_TRUE(vext::sharedBlock() != nullptr);
    vext::sharedBlock()->regBase = window.address();
    vext::claimRegisterWindows();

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
