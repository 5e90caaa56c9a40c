#include <windows.h>

#include "platform/process.h"

namespace vext::platform {

namespace {

using GetProcessTimesFunction = BOOL(WINAPI*)(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);

// The creation time of this process. Bound at run time: Windows 95/98, where the driver does not
// need it, have no such call.
uint64_t creationTime() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC proc = kernel != nullptr ? GetProcAddress(kernel, "GetProcessTimes") : nullptr;
    if (proc == nullptr) {
        return 0;
    }
    auto getProcessTimes =
        reinterpret_cast<GetProcessTimesFunction>(reinterpret_cast<void (*)()>(proc));
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernelTime{};
    FILETIME userTime{};
    if (!getProcessTimes(GetCurrentProcess(), &created, &exited, &kernelTime, &userTime)) {
        return 0;
    }
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

ProcessIdentity currentProcess() {
    // A process's creation time never changes.
    static const uint64_t started = creationTime();
    return {GetCurrentProcessId(), started};
}

}  // namespace vext::platform
