// How the test mode makes what a run owns: without exceptions, since a run is called from the
// dialog's procedure, through which none may pass. A failed allocation gives null.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace vext {

template <typename T, typename... Args>
std::unique_ptr<T> makeOwned(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

}  // namespace vext
