// The simulated boards' register windows, as the driver reaches them through
// platform/board_window.h: each access is one whole step under the board file's lock. A register
// reads what was last written (the straps what the board was made with), except two bits that
// the board drives itself: the data line in kBusDataLevelBit of kBoardBusData, and
// kStatusBusyBit of kBoardStatus, which follows the board's pattern. A write to the bus clock or
// data register moves the lines the encoder follows.
#include <signal.h>

#include <vector>

#include "hardware/board_registers.h"
#include "platform/board_window.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/board/shared_file.h"

namespace vext::sim {

namespace {

std::vector<RegisterAccess>* gAccessRecord = nullptr;
int64_t gWritesBeforeKill = -1;
// What happens at that access: nullptr, the process is killed.
void (*gAtKillPoint)() = nullptr;

__attribute__((noinline)) void killed() {
    if (gAtKillPoint == nullptr) {
        raise(SIGKILL);
    }
    gWritesBeforeKill = -1;
    void (*call)() = gAtKillPoint;
    gAtKillPoint = nullptr;
    call();
}

// Before the board file's lock is taken, so that the process dies (or the test's call runs)
// between two accesses.
inline void maybeKilled() {
    if (__builtin_expect(gWritesBeforeKill == 0, 0)) {
        killed();
    }
}

void noteWrite() {
    if (gWritesBeforeKill > 0) {
        --gWritesBeforeKill;
    }
}

__attribute__((noinline)) void recordAccess(bool write, uint32_t offset, uint32_t value) {
    gAccessRecord->push_back(RegisterAccess{write, offset, value});
}

inline void noteAccess(bool write, uint32_t offset, uint32_t value) {
    if (__builtin_expect(gAccessRecord != nullptr, 0)) {
        recordAccess(write, offset, value);
    }
}

// The lines as the board's bus registers now drive them.
MasterLines masterLines(const Board& b) {
    const uint32_t data = b.regs[kBoardBusData / 4];
    return MasterLines{(b.regs[kBoardBusClock / 4] & kBusClockBit) != 0,
                       (data & kBusDataDriveBit) != 0, (data & kBusDataLevelBit) != 0};
}

}  // namespace

void recordRegisterAccesses(std::vector<RegisterAccess>* accesses) {
    gAccessRecord = accesses;
}

void killAfterRegisterWritesForTesting(int64_t writes) {
    gWritesBeforeKill = writes;
    gAtKillPoint = nullptr;
}

void callAfterRegisterWritesForTesting(int64_t writes, void (*call)()) {
    gWritesBeforeKill = writes;
    gAtKillPoint = call;
}

}  // namespace vext::sim

namespace vext::platform {

// An address outside every board's window reads as an open bus, all ones, and takes no write; so
// does every address while the board file's lock cannot be had (control.h, kBoardLockWaitMs).
uint32_t readRegisterWindow(uint32_t address) {
    sim::maybeKilled();
    sim::BoardFile* f = sim::boardFile(false);
    if (f == nullptr) {
        return 0xFFFFFFFFu;
    }
    sim::BoardFileLock lock(f);
    uint32_t offset = 0;
    sim::Board* b = lock.held() ? sim::boardAt(f, address, &offset) : nullptr;
    if (b == nullptr) {
        return 0xFFFFFFFFu;
    }
    ++b->accesses;
    uint32_t value = b->regs[offset / 4];
    if (offset == kBoardBusData) {
        value = (value & ~kBusDataLevelBit) | (b->encoder.sda != 0 ? kBusDataLevelBit : 0);
    } else if (offset == kBoardStatus) {
        bool set = false;
        if (b->reg0PatternLength > 0) {
            set = b->reg0Pattern[b->reg0Reads % b->reg0PatternLength] == '1';
        }
        ++b->reg0Reads;
        value = (value & ~kStatusBusyBit) | (set ? kStatusBusyBit : 0);
    }
    sim::noteAccess(false, offset, value);
    return value;
}

void writeRegisterWindow(uint32_t address, uint32_t value) {
    sim::maybeKilled();
    sim::BoardFile* f = sim::boardFile(false);
    if (f == nullptr) {
        return;
    }
    const int32_t writer = sim::currentProcessId();
    sim::BoardFileLock lock(f);
    uint32_t offset = 0;
    sim::Board* b = lock.held() ? sim::boardAt(f, address, &offset) : nullptr;
    if (b == nullptr) {
        return;
    }
    ++b->accesses;
    sim::noteWrite();
    sim::noteAccess(true, offset, value);
    b->regs[offset / 4] = value;
    if (offset == kBoardBusClock || offset == kBoardBusData) {
        if (sim::followLines(b->encoder, sim::masterLines(*b), writer, b->accesses)) {
            sim::recordLines(b->capture, b->accesses, b->encoder.scl, b->encoder.sda);
        }
    }
}

}  // namespace vext::platform
