#include "driver/live_update.h"

#include <optional>

#include "driver/bus_lock.h"
#include "driver/encoder.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/tables.h"
#include "driver/trace.h"
#include "platform/shared_section.h"

namespace vext {

namespace {

void reprogramLive() {
    waitRegister0Clear();
    programTVEncoder();
}

// With the ignore switch set the programming leaves the bus alone, so it needs no lock.
bool encoderLeftAlone() {
    return readTVOutSetting(0, nullptr, kIgnoreEncoderSwitch, 0) != 0;
}

}  // namespace

void applyLiveSettings(const TVOutStatus* record) {
    if (record == nullptr) {
        return;
    }
    const char* resolution = resolutionName(record->resolution);
    const char* scan = scanName(record->underscan);
    if (record->enable == 0) {
        traceDiagnostic(
            "applyLiveSettings: %s %s: not applied, TV output not enabled in the "
            "settings\n",
            resolution, scan);
        return;
    }
    if (mapSharedBlock() == 0) {
        const std::string failure = platform::sectionFailure();
        if (!failure.empty()) {
            traceDiagnostic(
                "applyLiveSettings: %s %s: not applied, the section %s could not be "
                "opened: %s\n",
                resolution, scan, kSharedSectionName, failure.c_str());
            return;
        }
        traceDiagnostic("applyLiveSettings: %s %s: not applied, no host (no section %s)\n",
                        resolution, scan, kSharedSectionName);
        return;
    }
    TVOutStatus& live = sharedBlock()->status;
    if (live.enable == 0) {
        traceDiagnostic(
            "applyLiveSettings: %s %s: not applied, TV output not enabled for the "
            "live mode\n",
            resolution, scan);
        return;
    }
    if (live.resolution != record->resolution || live.underscan != record->underscan) {
        traceDiagnostic("applyLiveSettings: %s %s: not applied, the live mode is %s %s\n",
                        resolution, scan, resolutionName(live.resolution),
                        scanName(live.underscan));
        return;
    }
    const bool reachable = sharedBlock()->regBase == 0 || boardReachable();
    // The live record says what the encoder holds: where this process programs the encoder, the
    // record changes only with the bus in hand, so that a change that cannot reach the encoder
    // leaves it as it was, and a later store or mode set brings the encoder to the settings.
    std::optional<BusLock> lock;
    if (reachable && sharedBlock()->regBase != 0) {
        lock.emplace();
    }
    if (lock && !lock->held() && !encoderLeftAlone()) {
        traceDiagnostic(
            "applyLiveSettings: %s %s: not applied, the encoder bus is held by another "
            "process\n",
            resolution, scan);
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
    if (!reachable) {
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
    traceDiagnostic("applyLiveSettings: %s %s: applied\n", resolution, scan);
}

void applyWaitingSettings() {
    if (sharedBlock()->status.enable != 0 && takeWaitingSettings()) {
        BusLock lock;
        if (!lock.held() && !encoderLeftAlone()) {
            leaveSettingsForOwner();  // still waiting: a later poll brings them
            return;
        }
        reprogramLive();
        traceDiagnostic("applyWaitingSettings: a live change from another process applied\n");
    }
}

}  // namespace vext
