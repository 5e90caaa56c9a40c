// The library entry on the simulation: attaches the library when the process loads it, with its
// resource directory as the module handle.
#include "platform/dialog_template.h"
#include "platform/module.h"

namespace {

vext::platform::ModuleHandle attached = nullptr;

__attribute__((constructor)) void attachModule() {
    if (attached == nullptr) {
        attached = &vext::platform::kModuleResources;
    }
}

}  // namespace

vext::platform::ModuleHandle vext::platform::thisModule() {
    return attached;
}
