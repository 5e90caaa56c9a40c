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

// What a reprogramming from the live record did: whether the encoder took every write of it (the
// image and the output mode), and the trace's line for the change, after "what: ".
struct Reprogrammed {
    bool refused = false;  // written, and some write did not end with code 1
    std::string line;
};

Reprogrammed reprogramLive() {
    waitRegister0Clear();
    const Programming done = programEncoder();
    switch (done.outcome) {
        case Programming::Outcome::Written:
            if (done.refused == 0) {
                return {false, "applied"};
            }
            return {true, "not applied, the encoder did not take " + std::to_string(done.refused) +
                              " of its registers (see the vdoSetDac lines)"};
        case Programming::Outcome::Ignored:
            return {false, std::string("not applied, ") + kIgnoreEncoderSwitch +
                               " is set (the driver leaves the encoder alone)"};
        case Programming::Outcome::NotRun:
            break;
    }
    return {false, "not applied, the live mode has no TV timing"};
}

// The settings that a live change copies, field by field: the host's process may read the live
// record meanwhile. The resolution, enable and scan mode already match, or decide the video
// timing, which this leaves alone.
void copyLiveSettings(TVOutStatus& to, const TVOutStatus& from) {
    for (const CommonSetting& setting : kCommonSettings) {
        if (!setting.decidesTiming) {
            to.*setting.field = from.*setting.field;
        }
    }
    for (int scan = 0; scan < 2; ++scan) {
        to.position[scan].horizontal = from.position[scan].horizontal;
        to.position[scan].vertical = from.position[scan].vertical;
    }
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
    const TVOutStatus before = live;
    copyLiveSettings(live, *record);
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
    const Reprogrammed outcome = reprogramLive();
    if (outcome.refused) {
        // The encoder did not take the change (a board that stopped answering keeps what it
        // had): the live record goes back to the settings it had, so that whoever reads it, as
        // vextctl and the panel do after a store, is not told of a change that did not arrive.
        // A later store or the host's next mode set programs every register again.
        copyLiveSettings(live, before);
    }
    traceDiagnostic("applyLiveSettings: %s %s: %s\n", resolution, scan, outcome.line.c_str());
}

void applyWaitingSettings() {
    if (sharedBlock()->status.enable != 0 && takeWaitingSettings()) {
        BusLock lock;
        if (!lock.held() && !encoderLeftAlone()) {
            leaveSettingsForOwner();  // still waiting: a later poll brings them
            return;
        }
        const Reprogrammed outcome = reprogramLive();
        traceDiagnostic("applyWaitingSettings: a live change from another process %s\n",
                        outcome.line.c_str());
    }
}

}  // namespace vext
