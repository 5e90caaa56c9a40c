// The running process on the simulation: its id and its start time as the kernel gives them.
#include <pthread.h>
#include <unistd.h>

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

ProcessIdentity currentProcess() {
    // Kept per process, as every register access asks (getpid is a system call each time); a
    // child made by fork forgets it and reads its own.
    static pid_t known = 0;
    static uint64_t started = 0;
    static const bool forgottenInChild = [] {
        pthread_atfork(nullptr, nullptr, [] { known = 0; });
        return true;
    }();
    (void)forgottenInChild;
    if (known == 0) {
        started = startTime();
        known = getpid();
    }
    return {static_cast<uint32_t>(known), started};
}

}  // namespace vext::platform
