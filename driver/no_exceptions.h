// No exception crosses a module boundary: the caller of an export may be the host library or the
// panel, built with another compiler or none that knows C++. An export whose work meets one
// (memory exhausted, say) returns its failure value instead.
//
// The Windows modules are built without exceptions (their runtime ends the process where the
// standard library would throw, platform/win32/lean_runtime.cpp), so there the work runs as it is.
#pragma once

namespace vext {

template <typename R, typename F>
R withoutExceptions(R failure, F&& work) noexcept {
#if defined(__cpp_exceptions)
    try {
        return work();
    } catch (...) {
        return failure;
    }
#else
    static_cast<void>(failure);
    return work();
#endif
}

}  // namespace vext
