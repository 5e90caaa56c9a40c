/*
 * Holds the panel's fixed model and moves TVOutStatus records between the panel and the driver
 * through duvuzGetTVOutStatus and duvuzSetTVOutStatus. A read clears the record, marks the
 * resolution field with a flag when defaults are wanted, and flips the vertical positions into
 * slider sense; ApplySettings flips a copy back, so records inside the panel stay in slider sense.
 * IsBoardDisplayDriver compares a registry value with the board's driver name.
 */
#include "panel/tvout_panel.h"

#include <cstring>

#include "platform/registry.h"

namespace vext {

namespace {

// Size of the buffer that takes the display driver's name.
constexpr uint32_t kDriverNameBufferSize = 50;

}  // namespace

// Limits run maximum, minimum, tick: the brightness slider goes from 90 to 208 with a tick every
// 11.
TVOutPanel::TVOutPanel()
    : resolutionCount(4),
      resolutions{{kCode512x384, 512, 384, 16},
                  {kCode640x400, 640, 400, 16},
                  {kCode640x480, 640, 480, 16},
                  {kCode800x600, 800, 600, 16}},
      contrastLimits{7, 0, 1},
      brightnessLimits{208, 90, 11},
      horizontalLimits{255, 0, 16},
      verticalLimits{255, 0, 16},
      driverName("VEXTA"),
      driverKeyPath("hardware\\DirectDrawDrivers\\472BEA00-40DF-11D1-A9-DF-00-60-97-C2-ED-B2"),
      driverValueName("DriverName") {}

int32_t TVOutPanel::IndexOfResolution(int32_t code) const {
    for (int32_t i = 0; i < resolutionCount; ++i) {
        if (resolutions[i].code == code) {
            return i;
        }
    }
    return -1;
}

void TVOutPanel::mirrorVertical(TVOutStatus* record) const {
    // Mirroring is its own inverse: with a maximum of 255 a driver value of 200 becomes slider 55,
    // and applying turns 55 back into 200.
    const auto mirror = static_cast<uint16_t>(verticalLimits.maximum);
    for (TVOutPosition& position : record->position) {
        position.vertical = static_cast<uint16_t>(mirror - position.vertical);
    }
}

int32_t TVOutPanel::read(TVOutStatus* record, int32_t code, uint16_t flag) const {
    std::memset(record, 0, sizeof *record);
    if (IndexOfResolution(code) == -1) {
        return 0;
    }
    // The flag rides in the resolution field the driver reads, and is stripped afterwards so the
    // record carries the plain code.
    record->resolution = static_cast<uint16_t>(code | flag);
    duvuzGetTVOutStatus(record);
    record->resolution &= static_cast<uint16_t>(~flag);
    mirrorVertical(record);
    return 1;
}

int32_t TVOutPanel::ReadSettings(TVOutStatus* record, int32_t code) const {
    return read(record, code, 0);
}

int32_t TVOutPanel::ReadDefaultSettings(TVOutStatus* record, int32_t code) const {
    return read(record, code, kDefaultsOnlyFlag);
}

int32_t TVOutPanel::ApplySettings(const TVOutStatus* record) const {
    // Mirrors a copy, so the caller's record keeps slider sense.
    TVOutStatus driverRecord = *record;
    mirrorVertical(&driverRecord);
    duvuzSetTVOutStatus(&driverRecord);
    return 1;
}

int32_t TVOutPanel::IsBoardDisplayDriver() const {
    platform::RegKey key =
        platform::RegKey::openAllAccess(platform::RegRoot::LocalMachine, driverKeyPath);
    // A missing key or an unreadable value counts as 0, not as an error.
    if (!key) {
        return 0;
    }
    char name[kDriverNameBufferSize] = {};
    uint32_t size = sizeof name;
    uint32_t type = platform::kRegSz;
    if (!key.query(driverValueName, name, &size, &type)) {
        return 0;
    }
    // Bounded by the buffer: a stored name of 50 bytes without a terminator ends there.
    return std::strncmp(driverName, name, sizeof name) == 0 ? 1 : 0;
}

void CopyCommonSettings(const TVOutStatus* source, TVOutStatus* records, int32_t count) {
    // Copied first, so that a source among the records is read before any record changes.
    const TVOutStatus common = *source;
    for (int32_t i = 0; i < count; ++i) {
        copyCommonSettings(common, &records[i]);
    }
}

}  // namespace vext
