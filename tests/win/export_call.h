// Calls a DLL's export as the host library does, and sees how the export left the stack. On x86
// a stdcall export must remove exactly the argument bytes that its decorated name gives
// ("_duvuzGet@12": 12); one that removes fewer or more still returns the right value, and a
// caller whose frame pointer restores the stack would hide the fault. So the stack pointer is
// compared around the call itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "driver/host_exports.h"
#include "tests/win/wintest.h"

namespace wintest {

struct ExportCall {
    uint32_t result;        // what the export returned (all of its results fit 32 bits)
    uint32_t bytesRemoved;  // argument bytes that the export took off the stack
};

// The arguments are machine words, pushed from the last to the first.
inline ExportCall callExport(const void* function, const uintptr_t* args, uint32_t count) {
    ExportCall call{};
#if defined(__i386__)
    uint32_t left = count;  // then: bytes the callee left on the stack
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%edi,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "call *%%ebx\n\t"
        "movl %%esi, %%ecx\n\t"
        "subl %%esp, %%ecx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(call.result), "+c"(left)
        : "b"(function), "D"(args)
        : "edx", "esi", "memory", "cc");
    call.bytesRemoved = count * 4 - left;
#else
    // x86-64 has one calling convention, in which the caller removes the arguments.
    using Any = uintptr_t (*)(uintptr_t, uintptr_t, uintptr_t);
    Any f;
    std::memcpy(&f, &function, sizeof f);
    call.result = static_cast<uint32_t>(
        f(count > 0 ? args[0] : 0, count > 1 ? args[1] : 0, count > 2 ? args[2] : 0));
    call.bytesRemoved = 0;
#endif
    return call;
}

// The bytes an export must remove: its name's "@N" on x86, none on x86-64.
inline uint32_t bytesToRemove(const char* decorated) {
    const char* at = std::strrchr(decorated, '@');
    const uint32_t named = at != nullptr ? static_cast<uint32_t>(std::atoi(at + 1)) : 0;
    return sizeof(void*) == 4 ? named : 0;
}

template <typename T>
uintptr_t word(T value) {
    if constexpr (std::is_null_pointer_v<T>) {
        return 0;
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<uintptr_t>(value);
    } else {
        return static_cast<uintptr_t>(value);
    }
}

// A DLL loaded by file name whose exports are called by their decorated names, each call checked
// for the stack adjustment of stdcall.
class ExportedDll {
  public:
    explicit ExportedDll(const char* file) : module_(LoadLibraryA(file)) {}
    ~ExportedDll() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    ExportedDll(const ExportedDll&) = delete;
    ExportedDll& operator=(const ExportedDll&) = delete;

    HMODULE module() const { return module_; }
    bool has(const char* decorated) const {
        return module_ != nullptr && GetProcAddress(module_, decorated) != nullptr;
    }

    template <typename... Args>
    uint32_t call(const char* decorated, Args... args) const {
        const uintptr_t words[] = {word(args)..., 0};
        const uint32_t count = sizeof...(Args);
        const void* function =
            module_ != nullptr ? reinterpret_cast<const void*>(GetProcAddress(module_, decorated))
                               : nullptr;
        if (function == nullptr) {
            fail(__FILE__, __LINE__, std::string("no export ") + decorated);
            return 0xDEADDEADu;
        }
        const char* at = std::strrchr(decorated, '@');
        if (at == nullptr || static_cast<uint32_t>(std::atoi(at + 1)) != count * 4) {
            fail(__FILE__, __LINE__,
                 std::string(decorated) + " given the wrong number of arguments");
            return 0xDEADDEADu;
        }
        const ExportCall c = callExport(function, words, count);
        if (c.bytesRemoved != bytesToRemove(decorated)) {
            fail(__FILE__, __LINE__,
                 std::string(decorated) + " removed " + std::to_string(c.bytesRemoved) +
                     " bytes of arguments from the stack, not " +
                     std::to_string(bytesToRemove(decorated)));
        }
        return c.result;
    }

  private:
    HMODULE module_;
};

// vextlink's exports called through a loaded module, each by its decorated name and checked as
// ExportedDll::call checks it: one member per export, named as the function.
struct CheckedExports {
    const ExportedDll& dll;
#define VEXT_CHECKED_EXPORT(function, bytes, result, params)                                 \
    template <typename... Args>                                                              \
    result function(Args... args) const {                                                    \
        return static_cast<result>(dll.call(VEXT_DECORATED_NAME(function, bytes), args...)); \
    }
    VEXT_HOST_EXPORTS(VEXT_CHECKED_EXPORT)
#undef VEXT_CHECKED_EXPORT
};

}  // namespace wintest
