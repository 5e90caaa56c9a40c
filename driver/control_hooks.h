// The driver's hooks for tests and benchmarks, in one place: none of them is part of vextlink's
// work, and no product code calls them. Each lives beside the state it touches.
#pragma once

#include <cstdint>

namespace vext {

// bus_lock.cpp: switches the bus lock off in this process, to show what overlapping transactions
// do.
void setBusLockEnabledForTesting(bool enabled);
// bus_lock.cpp: the bound of a run's wait (kBusLockTimeoutMs by default), so that a test of a hung
// holder does not spend seconds per run.
void setBusLockTimeoutForTesting(uint32_t timeoutMs);
// bus_lock.cpp: how many acquisitions of this process have waited out the bound.
uint32_t busLockWaitsOutForTesting();
// bus_lock.cpp: forgets the acquisitions that found the lock unavailable or held, as a new process
// starts.
void resetBusLockUnavailableForTesting();

// encoder_bus.cpp: switches off the bus clear after an abandoned bus lock, to show what the next
// transaction meets without it.
void setBusClearEnabledForTesting(bool enabled);
// encoder_bus.cpp: called in each transaction right after its start condition (nullptr: none), so
// that a test can hold a transaction open while another process starts one.
void setTransactionOpenHookForTesting(void (*hook)());

// shared_block.cpp: drops this process's handle and unmaps its view, as if the process had just
// loaded the driver. The driver itself never does this.
void resetSharedBlockForTesting();

// trace.cpp: closes the trace file and forgets the line gate, as a new process starts.
void resetTraceForTesting();

}  // namespace vext
