// The simulated Windows services' hooks for tests: none of them is part of what the simulation
// stands in for, and no product code or command calls them. (The boards' are in
// platform/sim/board/control_hooks.h, the driver's in driver/control_hooks.h.)
#pragma once

#include <cstdint>

namespace vext::sim {

// root.cpp: the bound of a RootFileLock's wait (kRootLockWaitMs by default).
void setRootLockWaitForTesting(uint32_t ms);

// restart.cpp: this process's token as at its start, the shutdown privilege not enabled.
void dropShutdownPrivilegeForTesting();

}  // namespace vext::sim
