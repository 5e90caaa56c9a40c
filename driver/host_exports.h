// vextlink's 16 exports as the host library binds them, in the order of the export table: the
// function, the bytes of its arguments (the "@N" of its decorated stdcall name, "_duvuzGet@12"),
// its result and its parameters. The one list of them: the build makes the module-definition file
// from it (driver/CMakeLists.txt), vextlink checks each declaration against it, and the demo and
// the tests that load the module bind by it. The static check of the built module
// (tests/static) lists the names once more on its own, as the host's side of the bargain.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/host_records.h"
#include "driver/settings.h"
#include "platform/abi.h"

#define VEXT_HOST_EXPORTS(X)                                      \
    X(duvuzInitMapBoard, 4, int32_t, (vext::BoardInfo*))          \
    X(duvuzInitVideoTiming, 4, int32_t, (vext::VideoTimingInfo*)) \
    X(duvuzInitSetVideo, 4, int32_t, (vext::BoardInfo*))          \
    X(duvuzRestoreVideo, 4, int32_t, (vext::BoardInfo*))          \
    X(duvuzControl, 4, uint32_t, (uint32_t))                      \
    X(duvuzGetStatus, 0, int32_t, ())                             \
    X(duvuzSet, 0, int32_t, ())                                   \
    X(duvuzGetTiming, 4, int32_t, (uint32_t*))                    \
    X(duvuzSetTiming, 4, int32_t, (const uint32_t*))              \
    X(duvuzGet, 12, uint32_t, (uint32_t, uint32_t, void*))        \
    X(duvuzGetMMIO, 4, uint32_t, (uint32_t))                      \
    X(duvuzSetMMIO, 8, uint32_t, (uint32_t, uint32_t))            \
    X(duvuzGetTVOutStatus, 4, int32_t, (vext::TVOutStatus*))      \
    X(duvuzSetTVOutStatus, 4, int32_t, (vext::TVOutStatus*))      \
    X(vdoGetDac, 12, uint32_t, (uint32_t, uint32_t, uint8_t*))    \
    X(vdoSetDac, 12, uint32_t, (uint32_t, uint32_t, uint32_t))

// The name the host binds on Windows: "_duvuzControl@4".
#define VEXT_DECORATED_NAME(function, bytes) "_" #function "@" #bytes

namespace vext {

#define VEXT_HOST_EXPORT_NAME(function, bytes, result, params) VEXT_DECORATED_NAME(function, bytes),
// The decorated names, in the table's order.
inline constexpr const char* kHostExportNames[] = {VEXT_HOST_EXPORTS(VEXT_HOST_EXPORT_NAME)};
#undef VEXT_HOST_EXPORT_NAME

constexpr int kHostExportCount = sizeof kHostExportNames / sizeof kHostExportNames[0];
static_assert(kHostExportCount == 16);

// The 16 bound as the host holds them: one typed pointer per export, named as the function.
struct HostBindings {
    static_assert(sizeof(void*) == sizeof(int32_t(VEXT_STDCALL*)()));
#define VEXT_HOST_BINDING(function, bytes, result, params) \
    result(VEXT_STDCALL* function) params = nullptr;
    VEXT_HOST_EXPORTS(VEXT_HOST_BINDING)
#undef VEXT_HOST_BINDING
};

// The name a shared object of the simulation exports for a decorated one: "duvuzControl".
inline std::string plainExportName(const char* decorated) {
    std::string name = decorated + 1;
    return name.substr(0, name.find('@'));
}

// Binds all 16 through lookup, the platform's way to find an export by its decorated name (on
// Windows GetProcAddress with it; a shared object exports the plain name, without "_" and "@N"),
// which returns the address or nullptr. Returns nullptr when every export was found, else the
// decorated name of the first that was not; the bindings found so far are kept.
template <typename Lookup>
const char* bindHostExports(HostBindings* bindings, Lookup lookup) {
#define VEXT_HOST_BIND(function, bytes, result, params)                                     \
    if (void* address = lookup(VEXT_DECORATED_NAME(function, bytes)); address != nullptr) { \
        std::memcpy(&bindings->function, &address, sizeof address);                         \
    } else {                                                                                \
        return VEXT_DECORATED_NAME(function, bytes);                                        \
    }
    VEXT_HOST_EXPORTS(VEXT_HOST_BIND)
#undef VEXT_HOST_BIND
    return nullptr;
}

}  // namespace vext
