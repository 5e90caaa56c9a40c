// The running process on the simulation: its id and its start time as the kernel gives them.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"

namespace vext::platform {

namespace {

// Field 22 of /proc/self/stat: the start time in clock ticks since boot.
uint64_t startTime() {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (f == nullptr) {
        return 0;
    }
    char text[1024];
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // The command name, field 2, is in parentheses and may hold blanks: count from its end.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) {
        return 0;
    }
    for (int field = 2; field < 22 && p != nullptr; ++field) {
        p = std::strchr(p + 1, ' ');
    }
    return p != nullptr ? std::strtoull(p + 1, nullptr, 10) : 0;
}

}  // namespace

namespace {

// Kept per process, as every register access asks (getpid is a system call each time); a child
// made by fork forgets them and reads its own.
std::atomic<pid_t> gKnown{0};
std::atomic<uint64_t> gStarted{0};

__attribute__((noinline)) ProcessIdentity learnProcess() {
    static const bool forgottenInChild = [] {
        pthread_atfork(nullptr, nullptr, [] { gKnown.store(0); });
        return true;
    }();
    (void)forgottenInChild;
    const pid_t known = getpid();
    const uint64_t started = startTime();
    gStarted.store(started, std::memory_order_relaxed);
    gKnown.store(known, std::memory_order_release);
    return {static_cast<uint32_t>(known), started};
}

}  // namespace

ProcessIdentity currentProcess() {
    const pid_t known = gKnown.load(std::memory_order_acquire);
    if (known == 0) {
        return learnProcess();
    }
    return {static_cast<uint32_t>(known), gStarted.load(std::memory_order_relaxed)};
}

}  // namespace vext::platform
