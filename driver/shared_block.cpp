#include "driver/shared_block.h"
#include "driver/no_exceptions.h"

#include <atomic>
#include <cstring>

#include "driver/control_hooks.h"
#include "platform/board_window.h"
#include "platform/process.h"
#include "platform/shared_section.h"
#include "platform/system_facts.h"

namespace vext {

using platform::SectionHandle;

namespace {

// This process's mapping of the block and of the owner record beside it. Made whole by one
// thread and then published with one interlocked exchange, so that a thread that finds it sees
// every part of it: any number of threads may make the process's first call at once. Views are
// never unmapped, and a mapping that was replaced stays allocated, kept by the one that replaced
// it: another thread may still be reading through it.
struct Mapping {
    SectionHandle section;
    TVOutSharedBlock* view = nullptr;
    SectionHandle ownerSection;
    TVOutWindowOwner* owner = nullptr;
    // Whether every process sees a register window at the address its host stored (Windows
    // 95/98), learnt when the view is made: the system does not change under a running process.
    bool windowsShared = false;
    // Cleared by the one thread that closes the handles.
    std::atomic<bool> handlesOpen{true};
    // The mapping that this one replaced, kept with it.
    Mapping* replaced = nullptr;
};

std::atomic<Mapping*> gMapping{nullptr};
// Whether this process stored the window addresses: all it can go by without an owner record.
std::atomic<bool> gClaimedHere{false};

Mapping* current() {
    return gMapping.load(std::memory_order_acquire);
}

void closeHandles(Mapping* mapping) {
    if (mapping->handlesOpen.exchange(false)) {
        mapping->section.close();
        mapping->ownerSection.close();
    }
}

// A mapping that no thread has seen: its handles closed and its views unmapped.
void discard(Mapping* mapping) {
    closeHandles(mapping);
    platform::unmapSectionView(mapping->view);
    platform::unmapSectionView(mapping->owner);
    delete mapping;
}

// The block and the owner record beside it, created with it or opened with it; nullptr when the
// block's section cannot be had or mapped.
Mapping* makeMapping(bool create) {
    auto* made = new Mapping;
    made->section = create ? SectionHandle::create(kSharedSectionName, sizeof(TVOutSharedBlock))
                           : SectionHandle::open(kSharedSectionName);
    if (made->section) {
        made->view = static_cast<TVOutSharedBlock*>(made->section.mapView());
    }
    if (made->view == nullptr) {
        discard(made);
        return nullptr;
    }
    made->windowsShared = windowsSharedInVersion(platform::windowsVersion());
    made->ownerSection = create ? SectionHandle::create(kOwnerSectionName, sizeof(TVOutWindowOwner))
                                : SectionHandle::open(kOwnerSectionName);
    made->owner = static_cast<TVOutWindowOwner*>(made->ownerSection.mapView());
    return made;
}

TVOutWindowOwner* ownerRecord() {
    Mapping* mapping = current();
    return mapping != nullptr ? mapping->owner : nullptr;
}

bool ownerIsThisProcess(const TVOutWindowOwner* owner) {
    if (owner == nullptr) {
        return gClaimedHere.load();
    }
    return ownerRecordIsThisProcess(*owner);
}

}  // namespace

void createSharedBlock() {
    Mapping* made = makeMapping(true);
    if (made == nullptr) {
        return;  // the view this process has, if any, stays in use
    }
    if (Mapping* replaced = gMapping.exchange(made, std::memory_order_acq_rel)) {
        closeHandles(replaced);
        made->replaced = replaced;
    }
}

int32_t mapSharedBlock() {
    if (current() != nullptr) {
        return 1;
    }
    Mapping* made = makeMapping(false);
    if (made == nullptr) {
        return 0;
    }
    Mapping* expected = nullptr;
    if (!gMapping.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        discard(made);  // another thread's came first, and is the process's
    }
    return 1;
}

TVOutSharedBlock* sharedBlock() {
    Mapping* mapping = current();
    return mapping != nullptr ? mapping->view : nullptr;
}

bool closeSharedBlockHandle() {
    Mapping* mapping = current();
    if (mapping == nullptr || !mapping->handlesOpen.load()) {
        return false;
    }
    closeHandles(mapping);
    return true;
}

void claimRegisterWindows() {
    gClaimedHere.store(true);
    if (TVOutWindowOwner* owner = ownerRecord()) {
        const platform::ProcessIdentity self = platform::currentProcess();
        owner->processId = self.id;
        owner->processStarted = self.started;
        owner->settingsWaiting = 0;
    }
}

bool boardReachable() {
    Mapping* mapping = current();
    return mapping != nullptr && windowReachable(mapping->view->regBase, mapping->windowsShared,
                                                 ownerIsThisProcess(mapping->owner));
}

uint32_t leaveSettingsForOwner() {
    TVOutWindowOwner* owner = ownerRecord();
    if (owner == nullptr) {
        return 0;
    }
    owner->settingsWaiting = 1;
    return owner->processId;
}

bool takeWaitingSettings() {
    TVOutWindowOwner* owner = ownerRecord();
    if (owner == nullptr || owner->settingsWaiting == 0 || !boardReachable()) {
        return false;
    }
    // Taken before the live record is read: a change that lands meanwhile waits for the next
    // call.
    owner->settingsWaiting = 0;
    return true;
}

void resetSharedBlockForTesting() {
    for (Mapping* mapping = gMapping.exchange(nullptr); mapping != nullptr;) {
        Mapping* replaced = mapping->replaced;
        discard(mapping);
        mapping = replaced;
    }
    gClaimedHere.store(false);
}

namespace {

// The register window this process may reach now, 0 for none: boardReachable, with the window
// read once. Every register access asks, so the process's identity is looked up only where the
// window is not every process's (Windows NT).
inline uint32_t reachableWindow() {
    const Mapping* mapping = current();
    if (mapping == nullptr) {
        return 0;
    }
    const uint32_t regBase = mapping->view->regBase;
    if (regBase == 0 || mapping->windowsShared || ownerIsThisProcess(mapping->owner)) {
        return regBase;
    }
    return 0;
}

}  // namespace

uint32_t readBoardRegister(uint32_t offset) {
    const uint32_t window = reachableWindow();
    if (window == 0) {
        return kOpenBusRead;
    }
    return platform::readRegisterWindow(window + (offset & ~3u));
}

void writeBoardRegister(uint32_t offset, uint32_t value) {
    const uint32_t window = reachableWindow();
    if (window == 0) {
        return;
    }
    platform::writeRegisterWindow(window + (offset & ~3u), value);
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
        if (mapSharedBlock() != 0 && sharedBlock()->status.enable != 0) {
            if (query == 1) {
                words[0] = 1;
            } else {
                words[1] = query == 2 ? sharedBlock()->regBase : sharedBlock()->otherRegBase;
            }
            std::memcpy(out, words, required);
        }
        return required;
    });
}

extern "C" uint32_t VEXT_STDCALL duvuzGetMMIO(uint32_t offset) {
    return withoutExceptions<uint32_t>(0, [&]() -> uint32_t {
        // The host is told 0 for a board that it cannot reach from this process, as for a block
        // that cannot be mapped.
        if (mapSharedBlock() == 0 || !boardReachable()) {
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
