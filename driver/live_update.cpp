#include "driver/live_update.h"

#include <optional>
#include <string>

#include "driver/bus_lock.h"
#include "driver/encoder.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/tables.h"
#include "driver/trace.h"
#include "platform/shared_section.h"

namespace vext {

namespace {

// Reprograms the encoder from the live record and says whether it took the settings: the
// trace's line for the change, after "what: ".
std::string reprogramLive() {
    waitRegister0Clear();
    const Programming done = programEncoder();
    switch (done.outcome) {
        case Programming::Outcome::Written:
            if (done.refused == 0) {
                return "applied";
            }
            return "not applied, the encoder did not take " + std::to_string(done.refused) +
                   " of its registers (see the vdoSetDac lines)";
        case Programming::Outcome::Ignored:
            return std::string("not applied, ") + kIgnoreEncoderSwitch +
                   " is set (the driver leaves the encoder alone)";
        case Programming::Outcome::NotRun:
            break;
    }
    return "not applied, the live mode has no TV timing";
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
    if (sharedBlock()->regBase == 0) {
        // The host has not stored its register window yet: its mode set, under way, programs
        // the encoder from the live record, which now holds the change.
        traceDiagnostic(
            "applyLiveSettings: %s %s: not applied to the encoder, no register window stored "
            "yet; the host's mode set brings it\n",
            resolution, scan);
        return;
    }
    if (!boardReachable()) {
        // The window address is the host's, valid in its process alone: the settings wait there.
        const uint32_t owner = leaveSettingsForOwner();
        traceNote(
            "applyLiveSettings: board not reachable from this process; settings left for "
            "process %lu\n",
            static_cast<unsigned long>(owner));
        return;
    }
    const std::string outcome = reprogramLive();
    traceDiagnostic("applyLiveSettings: %s %s: %s\n", resolution, scan, outcome.c_str());
}

void applyWaitingSettings() {
    if (sharedBlock()->status.enable != 0 && takeWaitingSettings()) {
        BusLock lock;
        if (!lock.held() && !encoderLeftAlone()) {
            leaveSettingsForOwner();  // still waiting: a later poll brings them
            return;
        }
        const std::string outcome = reprogramLive();
        traceDiagnostic("applyWaitingSettings: a live change from another process %s\n",
                        outcome.c_str());
    }
}

}  // namespace vext
