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
// How long a process waits for a holder that stays alive but never lets go (a stopped or hung
// process). A run that cannot have the lock within it does not touch the bus: its transactions
// end with kBusNotTaken, and a live change is not copied into the live record. The bound is paid
// once per process for one stuck holder: after a wait has run out, every acquisition of the
// process takes the lock only when it is free at that moment, until one gets it or finds it held
// by another holder than the stuck one (which is then gone), who is waited for again. A holder
// that died releases the lock at once.
constexpr uint32_t kBusLockTimeoutMs = 2000;

// A lock that cannot be opened at all protects nothing either: a transaction under it touches no
// register and ends with kBusNotTaken, and the first one of the process says so on the debugger
// output, where the trace goes too: the driver reports to no user.
constexpr const char* kBusLockUnavailableLine =
    "vext bus: the lock TVOutBusLock cannot be opened; the encoder bus is left alone\n";

class BusLock {
  public:
    BusLock();
    ~BusLock();
    BusLock(const BusLock&) = delete;
    BusLock& operator=(const BusLock&) = delete;

    // True when this thread may use the bus: false when the lock cannot be opened, or another
    // process holds it (past the bound, or, after a wait that ran out, at this moment), or the
    // run that this acquisition is nested in did not get it.
    bool held() const { return held_; }

    // A holder that died holding the lock may have left the encoder inside a byte or an
    // acknowledge, driving the data line. True, once per run for each board window, when the lock
    // came from such a holder and no run of this process has cleared a bus since: the transaction
    // about to use the bus of that window clears it first.
    bool busClearDue(uint32_t window);

  private:
    bool counted_ = false;
    bool held_ = true;
    std::optional<platform::NamedLock> lock_;
};

// How many acquisitions of this process found the lock unavailable: a command that drives the
// bus fails when this is not 0.
uint32_t busLockUnavailableCount();

// How many runs of this process left the bus alone because another process held the lock, and
// the process that held it at the last of them (0 when not known; Win32 does not tell): a command
// whose driver calls met this did not do what it was asked.
uint32_t busLockRefusals(long* holder);

}  // namespace vext
