#include "driver/live_update.h"

#include "driver/encoder.h"
#include "driver/shared_block.h"
#include "driver/trace.h"

namespace vext {

namespace {

void reprogramLive() {
    waitRegister0Clear();
    programTVEncoder();
}

}  // namespace

void applyLiveSettings(const TVOutStatus* record) {
    if (record == nullptr || record->enable == 0 || mapSharedBlock() == 0) {
        return;
    }
    TVOutStatus& live = sharedBlock()->status;
    if (live.enable == 0 || live.resolution != record->resolution ||
        live.underscan != record->underscan) {
        return;
    }
    // Field by field: the host's process may read the live record meanwhile. The resolution,
    // enable and scan mode already match, or decide the video timing, which this leaves alone.
    for (const CommonSetting& setting : kCommonSettings) {
        if (!setting.decidesTiming) {
            live.*setting.field = record->*setting.field;
        }
    }
    for (int scan = 0; scan < 2; ++scan) {
        live.position[scan].horizontal = record->position[scan].horizontal;
        live.position[scan].vertical = record->position[scan].vertical;
    }
    if (sharedBlock()->regBase != 0 && !boardReachable()) {
        // The window address is the host's, valid in its process alone: the settings wait there.
        // (Without any window stored, the programming below touches nothing, as before a mode
        // set.)
        const uint32_t owner = leaveSettingsForOwner();
        traceNote(
            "applyLiveSettings: board not reachable from this process; settings left for "
            "process %lu\n",
            static_cast<unsigned long>(owner));
        return;
    }
    reprogramLive();
}

void applyWaitingSettings() {
    if (sharedBlock()->status.enable != 0 && takeWaitingSettings()) {
        reprogramLive();
    }
}

}  // namespace vext
