#include "driver/bus_lock.h"

#include <atomic>

#include "driver/control_hooks.h"
#include "driver/trace.h"
#include "platform/diagnostics.h"

namespace vext {

namespace {

bool gBusLockEnabled = true;
uint32_t gTimeoutMs = kBusLockTimeoutMs;
uint32_t gWaitsOut = 0;
uint32_t gUnavailable = 0;

// Per thread: how deep this thread's acquisitions nest (0: no run going on), and whether the run
// has waited out the bound already.
thread_local int tDepth = 0;
thread_local bool tRunWaitedOut = false;
// Per process: the lock came abandoned and no run has cleared the bus since. The run that took it
// may make no transaction at all (an output switch to a mode that does not exist, a programming
// before a board window is stored), and the next holder is not told again: so the clear waits
// here for the next run that uses the bus.
std::atomic<bool> gClearPending{false};
// Per thread: the board windows whose bus the run has cleared (a set-up run may use both boards'
// buses).
thread_local uint32_t tClearedWindows[2] = {};
thread_local int tClearedCount = 0;

}  // namespace

BusLock::BusLock() {
    if (!gBusLockEnabled) {
        return;
    }
    counted_ = true;
    if (tDepth++ == 0) {
        tRunWaitedOut = false;  // a new run
        tClearedCount = 0;
    }
    // A run that has waited once goes on without waiting: one hung holder costs one bound.
    const uint32_t timeoutMs = tRunWaitedOut ? 0 : gTimeoutMs;
    lock_.emplace(kBusLockName, timeoutMs);
    if (lock_->unavailable()) {
        if (gUnavailable++ == 0) {
            platform::writeDebuggerOutput(kBusLockUnavailableLine);
        }
        return;
    }
    if (lock_->abandoned()) {
        gClearPending.store(true);
        tClearedCount = 0;  // whatever this run cleared before, the bus may be stuck again
    }
    if (!lock_->held() && timeoutMs != 0) {
        tRunWaitedOut = true;
        ++gWaitsOut;
        traceDiagnostic("bus lock: %s still held after %lu ms; going on without it\n", kBusLockName,
                        static_cast<unsigned long>(timeoutMs));
    }
}

bool BusLock::busClearDue(uint32_t window) {
    if (!gClearPending.load(std::memory_order_relaxed)) {
        return false;
    }
    for (int i = 0; i < tClearedCount; ++i) {
        if (tClearedWindows[i] == window) {
            return false;
        }
    }
    if (tClearedCount < 2) {
        tClearedWindows[tClearedCount++] = window;
    }
    return true;
}

BusLock::~BusLock() {
    if (counted_ && tDepth == 1 && tClearedCount > 0) {
        // The run has cleared the buses it used. Forgotten while the lock is still held: later,
        // it could wipe out a new abandonment told meanwhile to another thread of this process.
        gClearPending.store(false);
        tClearedCount = 0;
    }
    lock_.reset();
    if (counted_) {
        --tDepth;
    }
}

void setBusLockEnabledForTesting(bool enabled) {
    gBusLockEnabled = enabled;
}

void setBusLockTimeoutForTesting(uint32_t timeoutMs) {
    gTimeoutMs = timeoutMs;
}

uint32_t busLockUnavailableCount() {
    return gUnavailable;
}

void resetBusLockUnavailableForTesting() {
    gUnavailable = 0;
}

uint32_t busLockWaitsOutForTesting() {
    return gWaitsOut;
}

}  // namespace vext
