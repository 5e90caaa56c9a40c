// System facts on Win32.
#include "platform/system_facts.h"

#include <windows.h>

#include <cstring>

namespace vext::platform {

uint32_t windowsVersion() {
    return GetVersion();
}

bool windowsDirectory(char* buf, size_t size) {
    if (size == 0) {
        return false;
    }
    // Returns the length without the zero, or the size needed with it when buf is too small.
    UINT n = GetWindowsDirectoryA(buf, static_cast<UINT>(size));
    if (n == 0 || n >= size) {
        buf[0] = '\0';
        return false;
    }
    return true;
}

bool programFileName(char* buf, size_t size) {
    if (size == 0) {
        return false;
    }
    // Asked into a buffer with room to spare: a name that does not fit is cut to the buffer,
    // with or without its zero depending on the system, so a full buffer cannot tell a name
    // that just fits from one that was cut.
    char name[4 * MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
    if (n == 0 || n >= sizeof name - 1 || n >= size) {
        buf[0] = '\0';
        return false;
    }
    std::memcpy(buf, name, n);
    buf[n] = '\0';
    return true;
}

bool isLeadByte(char c) {
    return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}

}  // namespace vext::platform
