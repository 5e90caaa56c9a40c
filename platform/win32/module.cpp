// Load handling of the driver module. The driver's per-thread state (how deep a thread's bus-lock
// runs nest, the last section failure) is the runtime's thread_local data, kept through one
// TlsAlloc slot that needs no word of threads starting or ending (lean_runtime.cpp); so the
// driver asks Windows not to call it for every thread that starts or ends in the host's process.
// Loading does no other work: the section, the trace file and the registry are touched only by
// the entry points.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
