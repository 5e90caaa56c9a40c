// No exception crosses a module boundary: the caller of an export may be the host library or the
// panel, built with another compiler or none that knows C++. An export whose work meets one
// (memory exhausted, say) returns its failure value instead.
#pragma once

namespace vext {

template <typename R, typename F>
R withoutExceptions(R failure, F&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

}  // namespace vext
