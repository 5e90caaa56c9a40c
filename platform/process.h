// The running process as the driver tells it from every other, including a later process that
// is given the same id.
#pragma once

#include <cstdint>

namespace vext::platform {

struct ProcessIdentity {
    uint32_t id;
    uint64_t started;  // when the process began, in the system's own units; 0 when not known
};

ProcessIdentity currentProcess();

}  // namespace vext::platform
