// The library entry on Windows: keeps the instance handle of the library on process attach.
#include <windows.h>

#include "platform/module.h"

namespace {

HINSTANCE attached = nullptr;

}  // namespace

vext::platform::ModuleHandle vext::platform::thisModule() {
    return attached;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH && attached == nullptr) {
        attached = instance;
    }
    return TRUE;
}
