#include "client/live_check.h"

#include "driver/bus_lock.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "platform/named_lock.h"
#include "platform/shared_section.h"

namespace vext::client {

namespace {

// The settings that a live change copies into the live record.
bool liveSettingsAre(const TVOutStatus& live, const TVOutStatus& record) {
    for (const CommonSetting& setting : kCommonSettings) {
        if (!setting.decidesTiming && live.*setting.field != record.*setting.field) {
            return false;
        }
    }
    for (int scan = 0; scan < 2; ++scan) {
        if (live.position[scan].horizontal != record.position[scan].horizontal ||
            live.position[scan].vertical != record.position[scan].vertical) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string busHeldText() {
    const long holder = platform::namedLockHolder(kBusLockName);
    return std::string("the encoder bus (lock ") + kBusLockName + ") is held by " +
           (holder > 0 ? "process " + std::to_string(holder) : std::string("another process")) +
           ", stopped or hung";
}

bool liveChangeMissed(const TVOutStatus& record, std::string* why) {
    if (record.enable == 0) {
        return false;  // a record without TV output changes nothing live
    }
    platform::SectionHandle section = platform::SectionHandle::open(kSharedSectionName);
    const auto* block = static_cast<const TVOutSharedBlock*>(section.mapView());
    if (block == nullptr) {
        // No host, or none that can be told: the driver could not open the section either.
        const std::string failure = platform::sectionFailure();
        if (!failure.empty()) {
            *why = std::string("the section ") + kSharedSectionName +
                   " could not be opened: " + failure;
        }
        return !failure.empty();
    }
    const TVOutStatus& live = block->status;
    const bool missed = live.enable != 0 && live.resolution == record.resolution &&
                        live.underscan == record.underscan && !liveSettingsAre(live, record);
    platform::unmapSectionView(const_cast<TVOutSharedBlock*>(block));
    if (missed) {
        *why = busHeldText() +
               "; the TV keeps the settings it had until a later store or the "
               "host's next mode set";
    }
    return missed;
}

}  // namespace vext::client
