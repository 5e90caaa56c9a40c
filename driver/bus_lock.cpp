#include "driver/bus_lock.h"

#include <atomic>

#include "driver/control_hooks.h"
#include "driver/trace.h"
#include "platform/diagnostics.h"

namespace vext {

namespace {

bool gBusLockEnabled = true;
uint32_t gTimeoutMs = kBusLockTimeoutMs;
std::atomic<uint32_t> gWaitsOut{0};
// Counted from any thread of the process. (Atomics, here and below: the Win32 build's runtime has
// no std::mutex, and they compile to the processor's interlocked instructions.)
std::atomic<uint32_t> gUnavailable{0};

// Per process: an acquisition has waited out the bound for gStuckHolder (0 when not known), and
// no acquisition has had the lock since. Meanwhile acquisitions do not wait for that holder: one
// stuck holder costs the process one bound, not one per transaction or per run. A holder that is
// known to be another one is waited for again, once: the stuck one is gone.
std::atomic<bool> gHolderStuck{false};
std::atomic<long> gStuckHolder{0};
// Runs refused since the process started, and who held the lock at the last of them.
std::atomic<uint32_t> gRefusals{0};
std::atomic<long> gLastHolder{0};

// Per thread: how deep this thread's acquisitions nest (0: no run going on), and whether the
// outermost one was refused, so that nothing nested in that run uses the bus either.
thread_local int tDepth = 0;
thread_local bool tRunRefused = false;
// Per process: the lock came abandoned and no run has cleared the bus since. The run that took it
// may make no transaction at all (an output switch to a mode that does not exist, a programming
// before a board window is stored), and the next holder is not told again: so the clear waits
// here for the next run that uses the bus.
std::atomic<bool> gClearPending{false};
// Per thread: the board windows whose bus the run has cleared (a set-up run may use both boards'
// buses).
thread_local uint32_t tClearedWindows[2] = {};
thread_local int tClearedCount = 0;

void refused(long holder, uint32_t waitedMs) {
    gLastHolder.store(holder);
    ++gRefusals;
    if (waitedMs == 0) {
        return;  // the wait that ran out said so
    }
    if (holder > 0) {
        traceDiagnostic(
            "bus lock: %s held by process %ld for over %lu ms; the encoder bus is left alone "
            "until it is free\n",
            kBusLockName, holder, static_cast<unsigned long>(waitedMs));
    } else {
        traceDiagnostic(
            "bus lock: %s held by another process for over %lu ms; the encoder bus is left "
            "alone until it is free\n",
            kBusLockName, static_cast<unsigned long>(waitedMs));
    }
}

// After a wait ran out: whether the lock is now held by another holder than the one waited for,
// which is then gone (its wait was paid; the new one gets its own). Not known where a holder is
// not told.
bool stuckHolderGone(long holder) {
    const long stuck = gStuckHolder.load();
    return holder != 0 && stuck != 0 && holder != stuck;
}

}  // namespace

BusLock::BusLock() {
    if (!gBusLockEnabled) {
        return;
    }
    counted_ = true;
    if (tDepth++ == 0) {
        tRunRefused = false;  // a new run
        tClearedCount = 0;
    } else {
        // Nested in this thread's run, whose acquisition holds the lock (or was refused it) for
        // as long as this one lasts: taking it again would only count.
        held_ = !tRunRefused;
        return;
    }
    uint32_t timeoutMs = gHolderStuck.load() ? 0 : gTimeoutMs;
    lock_.emplace(kBusLockName, timeoutMs);
    if (timeoutMs == 0 && !lock_->held() && !lock_->unavailable() &&
        stuckHolderGone(lock_->holder())) {
        lock_.reset();
        timeoutMs = gTimeoutMs;
        lock_.emplace(kBusLockName, timeoutMs);
    }
    if (lock_->unavailable()) {
        held_ = false;
        tRunRefused = true;
        if (gUnavailable.fetch_add(1) == 0) {
            platform::writeDebuggerOutput(kBusLockUnavailableLine);
        }
        return;
    }
    if (!lock_->held()) {
        held_ = false;
        tRunRefused = true;
        if (timeoutMs != 0) {
            ++gWaitsOut;
            gStuckHolder.store(lock_->holder());
            gHolderStuck.store(true);
        }
        refused(lock_->holder(), timeoutMs);
        return;
    }
    if (gHolderStuck.load(std::memory_order_relaxed)) {
        gHolderStuck.store(false);
    }
    if (lock_->abandoned()) {
        gClearPending.store(true);
        tClearedCount = 0;  // whatever this run cleared before, the bus may be stuck again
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
    if (counted_ && held_ && tDepth == 1 && tClearedCount > 0) {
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
    gHolderStuck.store(false);
    gStuckHolder.store(0);
}

uint32_t busLockUnavailableCount() {
    return gUnavailable.load();
}

uint32_t busLockRefusals(long* holder) {
    if (holder != nullptr) {
        *holder = gLastHolder.load();
    }
    return gRefusals.load();
}

void resetBusLockUnavailableForTesting() {
    gUnavailable.store(0);
    gRefusals.store(0);
    gLastHolder.store(0);
    gHolderStuck.store(false);
    gStuckHolder.store(0);
}

uint32_t busLockWaitsOutForTesting() {
    return gWaitsOut;
}

}  // namespace vext
