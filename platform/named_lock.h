// A lock shared by every process on the machine under one name, held for the object's lifetime.
//
// It is recursive within a thread. A process that dies holding it releases it (Win32: the mutex
// is abandoned and the next waiter owns it; simulation: the kernel drops the file lock), and the
// next process to take it is told so by abandoned(): whatever the holder was doing under the lock
// may have been left half done. A holder
// that stays alive but never lets go blocks a waiter for at most the given time; held() then
// tells the waiter that it does not have the lock, and holder() who has it, where that is known. A
// lock that cannot be opened at all (the simulation's lock path is a directory, say) protects
// nothing: unavailable() tells that apart from a wait that ran out, so that the caller can refuse
// to go on unprotected.
#pragma once

#include <cstdint>

namespace vext::platform {

class NamedLock {
  public:
    // What an acquisition does with a lock whose last holder ended without letting go.
    enum class Abandoned {
        Take,   // takes it, and abandoned() says so
        Leave,  // leaves it to the next acquisition, still abandoned: held() is false and
                // abandoned() true. Win32 cannot look at a mutex without taking it, so there no
                // such acquisition takes the lock at all (nested in one of the same thread, it
                // does), nor tells anything
    };

    NamedLock(const char* name, uint32_t timeoutMs, Abandoned abandoned = Abandoned::Take);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool held() const { return handle_ != nullptr; }
    bool unavailable() const { return unavailable_; }
    // True when this acquisition took the lock from a holder that ended without letting go (an
    // acquisition nested in one of the same thread never does), or, leaving such a lock
    // (Abandoned::Leave), found it so and left it.
    bool abandoned() const { return abandoned_; }
    // After a wait that ran out: the process that held the lock, 0 when that is not known (Win32
    // does not tell).
    long holder() const { return holder_; }

  private:
    void* handle_ = nullptr;
    bool unavailable_ = false;
    bool abandoned_ = false;
    long holder_ = 0;
};

// The process that holds the named lock now, as far as can be told without taking it; 0 when
// none or not known.
long namedLockHolder(const char* name);

// Whether an acquisition made by the code at address (a function of this program or of a library
// it loaded) nests in one that this thread holds through this code. Win32: always, the mutex
// counts its owner's acquisitions. Simulation: only within one module, which counts them itself;
// another module's copy of this code would wait for the file lock that this one holds.
bool namedLockNestsFrom(const void* address);

}  // namespace vext::platform
