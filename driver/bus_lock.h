// Serialises use of the encoder bus across threads and processes. A transaction is hundreds of
// read-modify-write accesses to two board registers that every process shares, so two of them
// must never overlap. The lock is held for each transaction and for each whole run that the
// transactions make up (a programming run, an output switch, a set-up); it is recursive within a
// thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/named_lock.h"

namespace vext {

// The name of the lock, beside the section "TVOutMappingObject".
constexpr const char* kBusLockName = "TVOutBusLock";
// How long a run waits for a holder that stays alive but never lets go (a hung process). After
// that it goes on without the lock rather than hang, which is what the bus did before it had one.
// The bound holds for the whole run: once its outermost acquisition has waited it out, every
// acquisition nested in it (each transaction of the run) only takes the lock if it is free at
// that moment, and never waits again. A holder that died releases the lock at once.
constexpr uint32_t kBusLockTimeoutMs = 2000;

// A lock that cannot be opened at all protects nothing, and going on without it lets the
// transactions of several processes mix on the bus. So a transaction under such a lock touches
// no register and ends with kBusNoAckDevice, and the first one of the process says so on the
// debugger output, where the trace goes too: the driver reports to no user.
constexpr const char* kBusLockUnavailableLine =
    "vext bus: the lock TVOutBusLock cannot be opened; the encoder bus is left alone\n";

class BusLock {
  public:
    BusLock();
    ~BusLock();
    BusLock(const BusLock&) = delete;
    BusLock& operator=(const BusLock&) = delete;

    // False when the lock cannot be opened: the bus must not be used then.
    bool usable() const { return !lock_ || !lock_->unavailable(); }

    // A holder that died holding the lock may have left the encoder inside a byte or an
    // acknowledge, driving the data line. True, once per run for each board window, when the lock
    // came from such a holder and no run of this process has cleared a bus since: the transaction
    // about to use the bus of that window clears it first.
    bool busClearDue(uint32_t window);

  private:
    bool counted_ = false;
    std::optional<platform::NamedLock> lock_;
};

// How many acquisitions of this process found the lock unavailable: a command that drives the
// bus fails when this is not 0.
uint32_t busLockUnavailableCount();

}  // namespace vext
