// The registry key of Win32's RegKey, shared by the files that open keys.
#pragma once

#include <windows.h>

#include "platform/registry.h"

namespace vext::platform {

struct RegKey::Impl {
    HKEY key = nullptr;
    bool predefined = false;  // a root: never closed
    ~Impl() {
        if (key != nullptr && !predefined) {
            RegCloseKey(key);
        }
    }
};

inline HKEY rootKey(RegRoot root) {
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT;
}

}  // namespace vext::platform
