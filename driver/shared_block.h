// The shared status block that every process loading the driver sees, and the two primitives
// through which the driver reaches the board's registers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/settings.h"
#include "platform/abi.h"
#include "platform/process.h"

namespace vext {

// The live TV-out state in the section "TVOutMappingObject". Every process that maps it must
// agree on this layout.
struct TVOutSharedBlock {
    uint32_t regBase;       // register window of the board whose bus reaches the encoder
    uint32_t otherRegBase;  // register window of the board not in use, 0 for none
    uint32_t tvActive;      // 1 while TV output is switched on
    uint32_t alternateSetup;
    TVOutStatus status;  // the live settings
};

static_assert(sizeof(TVOutSharedBlock) == 56);
static_assert(offsetof(TVOutSharedBlock, otherRegBase) == 4);
static_assert(offsetof(TVOutSharedBlock, tvActive) == 8);
static_assert(offsetof(TVOutSharedBlock, alternateSetup) == 12);
static_assert(offsetof(TVOutSharedBlock, status) == 16);

constexpr const char* kSharedSectionName = "TVOutMappingObject";

// Which process stored the register window addresses of the block, in a section of its own
// beside it (the block's layout is fixed). On Windows NT a window that the host maps is private
// to the host's process: the address means nothing, or something else, in any other process, so
// only that process may reach the board. On Windows 95/98 the window lies in the shared system
// arena at the same address in every process, and any process may.
struct TVOutWindowOwner {
    uint32_t processId;        // the process that stored regBase and otherRegBase
    uint32_t settingsWaiting;  // 1: a live change in another process waits for that process
    uint64_t processStarted;   // with processId, tells that process from a later one with its id
};

static_assert(sizeof(TVOutWindowOwner) == 16);

constexpr const char* kOwnerSectionName = "TVOutMappingOwner";

// Whether the owner record names this process: its id and when it began, so that a later process
// given the same id is not taken for it.
inline bool ownerRecordIsThisProcess(const TVOutWindowOwner& owner) {
    const platform::ProcessIdentity self = platform::currentProcess();
    return owner.processId == self.id && owner.processStarted == self.started;
}

// Whether every process sees a register window at the address its host stored: on Windows 95/98,
// whose version word has its top bit set (on Windows NT its upper half is the build number).
inline bool windowsSharedInVersion(uint32_t versionWord) {
    return (versionWord & 0x80000000u) != 0;
}

// The rule by which a process may reach the board through a stored window address: one is
// stored, and either every process sees the window or this process stored it.
inline bool windowReachable(uint32_t regBase, bool windowsShared, bool storedByThisProcess) {
    return regBase != 0 && (windowsShared || storedByThisProcess);
}

// Creates the section (or takes the existing one with its contents) and maps it, replacing this
// process's handle and view. Failures are not reported; a later mapSharedBlock tries again.
// The first steps of duvuzInitMapBoard.
void createSharedBlock();

// 1 when this process has a view of the block, opening the section by name when needed; else 0.
int32_t mapSharedBlock();

// This process's view, or nullptr before a successful mapSharedBlock.
TVOutSharedBlock* sharedBlock();

// Closes this process's section handle, if it holds one; the view stays mapped and in use.
// Returns whether a handle was closed. For duvuzRestoreVideo. The owner record's handle goes
// with it.
bool closeSharedBlockHandle();

// Records this process as the one that stored the register window addresses, which it has
// mapped, and drops any live change that waited for the previous one (the mode set that stores
// them programs the encoder from the live record anyway). The caller has mapped the block.
void claimRegisterWindows();

// True when this process may reach the board through regBase: one is stored, and either every
// process sees the window (Windows 95/98) or this process stored it (Windows NT).
bool boardReachable();

// A live change that could not reach the board from this process: marks it waiting for the
// process that stored the window. Returns that process's id (0 when none is recorded).
uint32_t leaveSettingsForOwner();

// In the process that stored the window: true once for every live change left waiting for it,
// which the caller then applies.
bool takeWaitingSettings();

// What every read of a board that cannot be reached gives: all ones, as an open bus where nothing
// drives a line (and as the simulated board's window answers at an address without a board). So
// the encoder's data line of such a board reads high, never low: never an acknowledge, never a
// bit the encoder sent.
constexpr uint32_t kOpenBusRead = 0xFFFFFFFFu;

// One 32-bit access to board register offset (rounded down to a multiple of 4) through regBase.
// The caller has mapped the block. While the board cannot be reached from this process (no
// register base stored, or on Windows NT one that another process stored), checked at each
// access, nothing is touched: a read gives kOpenBusRead and a write is dropped.
uint32_t readBoardRegister(uint32_t offset);
void writeBoardRegister(uint32_t offset, uint32_t value);

}  // namespace vext

extern "C" {
VEXT_EXPORT uint32_t VEXT_STDCALL duvuzGet(uint32_t query, uint32_t size, void* out);
VEXT_EXPORT uint32_t VEXT_STDCALL duvuzGetMMIO(uint32_t offset);
VEXT_EXPORT uint32_t VEXT_STDCALL duvuzSetMMIO(uint32_t offset, uint32_t value);
}
