#include "driver/bus_lock.h"

#include "driver/testing_hooks.h"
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

}  // namespace

BusLock::BusLock() {
    if (!gBusLockEnabled) {
        return;
    }
    counted_ = true;
    if (tDepth++ == 0) {
        tRunWaitedOut = false;  // a new run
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
    if (!lock_->held() && timeoutMs != 0) {
        tRunWaitedOut = true;
        ++gWaitsOut;
        traceDiagnostic("bus lock: %s still held after %lu ms; going on without it\n", kBusLockName,
                        static_cast<unsigned long>(timeoutMs));
    }
}

BusLock::~BusLock() {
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
