// The parts of the C++ runtime that the shipped modules call, written small. The modules are built
// without exceptions: nothing in them throws or catches, and a failure that the standard library
// would throw (memory exhausted, a string or vector past its maximum size) ends the process, as
// an exception that nobody catches would. The toolchain's own versions of these functions bring
// the whole exception machinery with them (the unwinder, the type matching, a name demangler for
// the message of an uncaught exception): about 100 KB that the host library would load into every
// game's process without any of it ever running.
//
// Linked into each shipped module; with these defined, the linker takes none of the runtime's
// exception support from the toolchain's libraries.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// One lock for the one-time initialisations below, reentrant for the thread that holds it (a
// static's constructor may reach another static). Built on InterlockedExchange and Sleep, which
// every Windows of the modules' users has.
volatile LONG lockWord = 0;
volatile DWORD lockOwner = 0;
int lockDepth = 0;

void lockRuntime() {
    DWORD self = GetCurrentThreadId();
    if (lockOwner == self) {
        ++lockDepth;
        return;
    }
    while (InterlockedExchange(&lockWord, 1) != 0) {
        Sleep(0);
    }
    lockOwner = self;
    lockDepth = 1;
}

void unlockRuntime() {
    if (--lockDepth == 0) {
        lockOwner = 0;
        InterlockedExchange(&lockWord, 0);
    }
}

}  // namespace

// Where the standard library would throw: every one of its throwing helpers (bits/functexcept.h),
// so that none of its own, which throw, is ever linked.
namespace std {
[[noreturn]] void __throw_bad_exception() {
    abort();
}
[[noreturn]] void __throw_bad_alloc() {
    abort();
}
[[noreturn]] void __throw_bad_array_new_length() {
    abort();
}
[[noreturn]] void __throw_bad_cast() {
    abort();
}
[[noreturn]] void __throw_bad_typeid() {
    abort();
}
[[noreturn]] void __throw_bad_function_call() {
    abort();
}
[[noreturn]] void __throw_logic_error(const char*) {
    abort();
}
[[noreturn]] void __throw_domain_error(const char*) {
    abort();
}
[[noreturn]] void __throw_invalid_argument(const char*) {
    abort();
}
[[noreturn]] void __throw_length_error(const char*) {
    abort();
}
[[noreturn]] void __throw_out_of_range(const char*) {
    abort();
}
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
    abort();
}
[[noreturn]] void __throw_runtime_error(const char*) {
    abort();
}
[[noreturn]] void __throw_range_error(const char*) {
    abort();
}
[[noreturn]] void __throw_overflow_error(const char*) {
    abort();
}
[[noreturn]] void __throw_underflow_error(const char*) {
    abort();
}
[[noreturn]] void __throw_ios_failure(const char*) {
    abort();
}
[[noreturn]] void __throw_ios_failure(const char*, int) {
    abort();
}
[[noreturn]] void __throw_system_error(int) {
    abort();
}
[[noreturn]] void __throw_future_error(int) {
    abort();
}
}  // namespace std

void* operator new(size_t size) {
    void* block = malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        abort();
    }
    return block;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept {
    free(block);
}
void operator delete[](void* block) noexcept {
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    free(block);
}
void operator delete[](void* block, size_t) noexcept {
    free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    free(block);
}

extern "C" {

// Function-local statics: the first byte of the guard says the object is constructed; the
// construction runs under the lock, so two threads of the host never construct one twice.
int __cxa_guard_acquire(int64_t* guard) {
    if (*reinterpret_cast<volatile char*>(guard) != 0) {
        return 0;
    }
    lockRuntime();
    if (*reinterpret_cast<volatile char*>(guard) != 0) {
        unlockRuntime();
        return 0;
    }
    return 1;
}

void __cxa_guard_release(int64_t* guard) {
    *reinterpret_cast<volatile char*>(guard) = 1;
    unlockRuntime();
}

void __cxa_guard_abort(int64_t*) {
    unlockRuntime();
}

void __cxa_pure_virtual() {
    abort();
}

// Reached only while an exception unwinds the stack, which never happens here: the standard
// library's own compiled code still names them.
int __gxx_personality_v0() {
    abort();
}
void _Unwind_Resume(void*) {
    abort();
}
void* __cxa_begin_catch(void*) noexcept {
    abort();
}
void __cxa_end_catch() {
    abort();
}
void __cxa_rethrow() {
    abort();
}

// Destructors of thread_local objects. The toolchain's version runs them as each thread ends,
// through GetModuleHandleExW, which no Windows of the users has: a module that called it would not
// load. Here they are not run: a thread that ends leaves its objects' memory behind (a few short
// texts per thread that used the driver), as the process's own threads do at its end.
int __cxa_thread_atexit(void (*)(void*), void*, void*) {
    return 0;
}

}  // extern "C"

namespace {

// The module's one TlsAlloc slot for thread_local variables (below), taken at the first use.
DWORD tlsSlot = TLS_OUT_OF_INDEXES;

// Gives the slot back when the module is unloaded (the runtime's start-up code runs destructor
// functions at DLL_PROCESS_DETACH, after every static object's destructor). A process has few
// slots (64 on Windows 95 and NT 4.0): a host that loads and frees the driver again and again
// would otherwise run out of them, and with them of the bus lock. The threads' blocks stay
// allocated, as they do when a thread ends.
__attribute__((destructor)) void releaseTlsSlot() {
    if (tlsSlot != TLS_OUT_OF_INDEXES) {
        TlsFree(tlsSlot);
        tlsSlot = TLS_OUT_OF_INDEXES;
    }
}

}  // namespace

extern "C" {

// thread_local variables. The compiler asks for each variable's address in this thread through an
// object that describes it; each variable gets an index once per process, and each thread an
// array of its variables' blocks, kept in one TlsAlloc slot (which, unlike a thread-storage
// directory, works in a library loaded with LoadLibrary on every Windows of the users). The
// toolchain's version guards the index with a semaphore made by CreateSemaphoreW, which Windows 95
// and 98 do not implement. A thread's blocks stay allocated when the thread ends (a few bytes per
// thread that used the bus).
struct EmutlsObject {
    uintptr_t size;
    uintptr_t align;
    volatile uintptr_t index;
    const void* initial;
};

void* __emutls_get_address(EmutlsObject* object) {
    // TlsGetValue clears the thread's last error, which the caller may be about to read: it is
    // kept across the lookup.
    const DWORD lastError = GetLastError();
    DWORD& slot = tlsSlot;
    static uintptr_t indexes = 0;
    uintptr_t index = object->index;
    if (index == 0) {
        lockRuntime();
        if (slot == TLS_OUT_OF_INDEXES) {
            slot = TlsAlloc();
        }
        index = object->index;
        if (index == 0) {
            index = ++indexes;
            object->index = index;
        }
        unlockRuntime();
    }
    if (slot == TLS_OUT_OF_INDEXES) {
        abort();
    }
    // blocks[0] holds the array's capacity; blocks[i] the block of variable i.
    auto** blocks = static_cast<void**>(TlsGetValue(slot));
    uintptr_t capacity = blocks != nullptr ? reinterpret_cast<uintptr_t>(blocks[0]) : 0;
    if (index >= capacity) {
        uintptr_t grown = index + 8;
        auto** larger = static_cast<void**>(realloc(blocks, grown * sizeof(void*)));
        if (larger == nullptr) {
            abort();
        }
        memset(larger + capacity, 0, (grown - capacity) * sizeof(void*));
        larger[0] = reinterpret_cast<void*>(grown);
        blocks = larger;
        TlsSetValue(slot, blocks);
    }
    if (blocks[index] == nullptr) {
        uintptr_t align = object->align > sizeof(void*) ? object->align : sizeof(void*);
        auto raw = reinterpret_cast<uintptr_t>(malloc(object->size + align));
        if (raw == 0) {
            abort();
        }
        void* block = reinterpret_cast<void*>((raw + align - 1) & ~(align - 1));
        if (object->initial != nullptr) {
            memcpy(block, object->initial, object->size);
        } else {
            memset(block, 0, object->size);
        }
        blocks[index] = block;
    }
    SetLastError(lastError);
    return blocks[index];
}

}  // extern "C"
