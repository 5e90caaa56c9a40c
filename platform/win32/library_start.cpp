// A library's start-up without a thread-storage directory. The runtime's start-up code would
// bring one, for thread storage of the kind that the loaders of Windows 95, 98 and NT 4.0 do not
// set up for a library loaded with LoadLibrary, as the host library and the display property
// sheet load ours; the libraries keep per-thread data through TlsAlloc instead
// (lean_runtime.cpp). Linked into the shipped libraries only: a program's thread storage is set
// up by every loader.
#include <windows.h>

extern "C" const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;
