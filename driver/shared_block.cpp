#include "driver/shared_block.h"
#include "driver/no_exceptions.h"

#include <cstring>

#include "driver/control_hooks.h"
#include "platform/board_window.h"
#include "platform/process.h"
#include "platform/shared_section.h"
#include "platform/system_facts.h"

namespace vext {

using platform::SectionHandle;

namespace {

// Per process: the handle to the section and the view of the block, and the same for the owner
// record beside it. Views are never unmapped; they end with the process.
SectionHandle gSection;
TVOutSharedBlock* gView = nullptr;
SectionHandle gOwnerSection;
TVOutWindowOwner* gOwner = nullptr;
// Whether every process sees a register window at the address its host stored (Windows 95/98),
// learnt when the view is made: the system does not change under a running process.
bool gWindowsShared = false;
// Whether this process stored the window addresses: all it can go by without an owner record.
bool gClaimedHere = false;

// The owner record beside the block, created with it or opened with it.
void mapOwnerRecord(bool create) {
    gWindowsShared = windowsSharedInVersion(platform::windowsVersion());
    gOwnerSection = create ? SectionHandle::create(kOwnerSectionName, sizeof(TVOutWindowOwner))
                           : SectionHandle::open(kOwnerSectionName);
    gOwner = static_cast<TVOutWindowOwner*>(gOwnerSection.mapView());
}

bool ownerIsThisProcess() {
    if (gOwner == nullptr) {
        return gClaimedHere;
    }
    return ownerRecordIsThisProcess(*gOwner);
}

}  // namespace

void createSharedBlock() {
    gSection = SectionHandle::create(kSharedSectionName, sizeof(TVOutSharedBlock));
    gView = static_cast<TVOutSharedBlock*>(gSection.mapView());
    mapOwnerRecord(true);
}

int32_t mapSharedBlock() {
    if (gView != nullptr) {
        return 1;
    }
    if (!gSection) {
        gSection = SectionHandle::open(kSharedSectionName);
        if (!gSection) {
            return 0;
        }
    }
    gView = static_cast<TVOutSharedBlock*>(gSection.mapView());
    if (gView == nullptr) {
        return 0;
    }
    mapOwnerRecord(false);
    return 1;
}

TVOutSharedBlock* sharedBlock() {
    return gView;
}

bool closeSharedBlockHandle() {
    if (!gSection) {
        return false;
    }
    gSection.close();
    gOwnerSection.close();
    return true;
}

void claimRegisterWindows() {
    gClaimedHere = true;
    if (gOwner != nullptr) {
        const platform::ProcessIdentity self = platform::currentProcess();
        gOwner->processId = self.id;
        gOwner->processStarted = self.started;
        gOwner->settingsWaiting = 0;
    }
}

bool boardReachable() {
    return gView != nullptr &&
           windowReachable(gView->regBase, gWindowsShared, ownerIsThisProcess());
}

uint32_t leaveSettingsForOwner() {
    if (gOwner == nullptr) {
        return 0;
    }
    gOwner->settingsWaiting = 1;
    return gOwner->processId;
}

bool takeWaitingSettings() {
    if (gOwner == nullptr || gOwner->settingsWaiting == 0 || !boardReachable()) {
        return false;
    }
    // Taken before the live record is read: a change that lands meanwhile waits for the next
    // call.
    gOwner->settingsWaiting = 0;
    return true;
}

void resetSharedBlockForTesting() {
    gSection.close();
    platform::unmapSectionView(gView);
    gView = nullptr;
    gOwnerSection.close();
    platform::unmapSectionView(gOwner);
    gOwner = nullptr;
    gWindowsShared = false;
    gClaimedHere = false;
}

uint32_t readBoardRegister(uint32_t offset) {
    if (!boardReachable()) {
        return 0;
    }
    return platform::readRegisterWindow(gView->regBase + (offset & ~3u));
}

void writeBoardRegister(uint32_t offset, uint32_t value) {
    if (!boardReachable()) {
        return;
    }
    platform::writeRegisterWindow(gView->regBase + (offset & ~3u), value);
}

}  // namespace vext

using namespace vext;

extern "C" uint32_t VEXT_STDCALL duvuzGet(uint32_t query, uint32_t size, void* out) {
    return withoutExceptions<uint32_t>(0, [&]() -> uint32_t {
        uint32_t required = 0;
        switch (query) {
            case 1:
                required = 4;
                break;
            case 2:
            case 3:
                required = 8;
                break;
            default:
                return 0;
        }
        if (size != required || out == nullptr) {
            return 0;
        }
        uint32_t words[2] = {0, 0};
        std::memset(out, 0, required);
        if (mapSharedBlock() != 0 && gView->status.enable != 0) {
            if (query == 1) {
                words[0] = 1;
            } else {
                words[1] = query == 2 ? gView->regBase : gView->otherRegBase;
            }
            std::memcpy(out, words, required);
        }
        return required;
    });
}

extern "C" uint32_t VEXT_STDCALL duvuzGetMMIO(uint32_t offset) {
    return withoutExceptions<uint32_t>(0, [&]() -> uint32_t {
        if (mapSharedBlock() == 0) {
            return 0;
        }
        return readBoardRegister(offset & 0xFFFFu);
    });
}

extern "C" uint32_t VEXT_STDCALL duvuzSetMMIO(uint32_t offset, uint32_t value) {
    return withoutExceptions<uint32_t>(0, [&]() -> uint32_t {
        if (mapSharedBlock() != 0) {
            writeBoardRegister(offset & 0xFFFFu, value);
        }
        return 0;
    });
}
