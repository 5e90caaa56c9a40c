// The simulated boards' hooks for tests, in one place: none of them is part of what the
// simulation stands in for, and no product code or command calls them. Each lives beside the
// state it touches. (The root's are in platform/sim/windows/control_hooks.h, the driver's in
// driver/control_hooks.h.)
#pragma once

#include <cstdint>
#include <vector>

namespace vext::sim {

// shared_file.cpp: the bound of the wait for the board file's lock (kBoardLockWaitMs by default).
void setBoardLockWaitForTesting(uint32_t ms);
// shared_file.cpp: takes the board file's lock and keeps it, as a process that stops in the
// middle of an access.
bool holdBoardLockForTesting();
// shared_file.cpp: takes and releases the mutex of the root's board file pairs times, nothing
// else: the floor a run of as many register accesses is held against. False when there is no
// board file.
bool cycleBoardMutexForBenchmark(uint64_t pairs);

// One access of this process to a board's register window, as the driver made it.
struct RegisterAccess {
    bool write = false;
    uint32_t offset = 0;  // in the window
    uint32_t value = 0;   // written, or read back
};
// register_window.cpp: appends every later access of this process to a board window to
// *accesses, in order; nullptr stops. Shows the exact order of line operations, which the lines
// alone do not.
void recordRegisterAccesses(std::vector<RegisterAccess>* accesses);
// register_window.cpp: this process kills itself (SIGKILL) at its first access to a board window
// after it has made `writes` more writes to one, as a process killed at that point of its work;
// a negative count never. Each line operation of the bus is one write.
void killAfterRegisterWritesForTesting(int64_t writes);
// register_window.cpp: as killAfterRegisterWritesForTesting, but calls call there, once, in place
// of the kill: something else that happens between two accesses.
void callAfterRegisterWritesForTesting(int64_t writes, void (*call)());

}  // namespace vext::sim
