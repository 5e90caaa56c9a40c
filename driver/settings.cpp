/*
 * Keeps the TV-out settings record in the registry as decimal text under one root key.
 * duvuzGetTVOutStatus reads the seven common settings from the root key, the scan index from the
 * resolution's subkey and both positions from its two scan subkeys, and each read falls back to a
 * default. duvuzSetTVOutStatus writes the same values to the same places and then hands the record
 * to the live update. A resolution field carrying kDefaultsOnlyFlag makes every read give its
 * default without opening a key. Both exports return 0 in every case, a thrown exception included.
 */
#include "driver/settings.h"
#include "driver/no_exceptions.h"

#include <cstdio>
#include <string>

#include "driver/live_update.h"
#include "driver/tables.h"
#include "platform/registry.h"

namespace vext {

using platform::RegKey;
using platform::RegRoot;

namespace {

// Null gives the root key itself. A subkey may hold its own backslash, as a scan subkey does, and
// then names a key two levels down.
std::string keyPath(const char* subkey) {
    std::string path = kTVOutRootKey;
    if (subkey != nullptr) {
        path += '\\';
        path += subkey;
    }
    return path;
}

std::string scanSubkey(const char* resolution, uint32_t scan) {
    return std::string(resolution) + "\\" + scanName(scan);
}

}  // namespace

int32_t readTVOutSetting(uint32_t resolutionField, const char* subkey, const char* valueName,
                         int32_t defaultValue) {
    // Checked before any key is opened, so a defaults request never sees stored values.
    if ((resolutionField & kDefaultsOnlyFlag) != 0) {
        return defaultValue;
    }
    RegKey key = RegKey::open(RegRoot::LocalMachine, keyPath(subkey).c_str());
    if (!key) {
        return defaultValue;
    }
    char data[kSettingDataSize];
    uint32_t size = sizeof data;
    if (!key.query(valueName, data, &size)) {
        return defaultValue;
    }
    // Parsed only within the size the query reported, so text that fills the buffer without a NUL
    // is not read past.
    return parseSettingText(data, size);
}

void writeTVOutSetting(const char* subkey, const char* valueName, uint16_t value) {
    RegKey key = RegKey::create(RegRoot::LocalMachine, keyPath(subkey).c_str());
    if (!key) {
        return;
    }
    // The text, its NUL and zeros up to the fixed data size.
    char data[kSettingDataSize] = {};
    // A uint16_t prints as at most five digits, so the text always fits in the 50 bytes.
    std::snprintf(data, sizeof data, "%d", static_cast<int>(value));
    key.setString(valueName, data, sizeof data);
}

TVOutPosition defaultPosition(uint32_t resolutionField, uint32_t scan) {
    uint32_t index = tvTimingIndex(resolutionField & kResolutionCodeMask, scan);
    // A resolution with no TV timing in this scan mode gets 16 for both coordinates.
    if (index == kNoTVTiming) {
        return {kNoTimingDefaultPosition, kNoTimingDefaultPosition};
    }
    const TVTimingEntry& entry = TVTimingTable[index];
    return {entry.defaultHorizontal, entry.defaultVertical};
}

}  // namespace vext

using namespace vext;

extern "C" int32_t VEXT_STDCALL duvuzGetTVOutStatus(TVOutStatus* status) {
    return withoutExceptions<int32_t>(0, [&]() -> int32_t {
        if (status == nullptr) {
            return 0;
        }
        const uint32_t field = status->resolution;
        for (const CommonSetting& setting : kCommonSettings) {
            // Stored text is cut to 16 bits, so a stored 70000 reads as 4464.
            status->*setting.field = static_cast<uint16_t>(
                readTVOutSetting(field, nullptr, setting.valueName, setting.defaultValue));
        }
        const char* name = resolutionName(field);
        status->underscan =
            static_cast<uint16_t>(readTVOutSetting(field, name, kUnderscanValue, 0));
        // Both scan modes are read whatever the scan index is, since the record holds a position
        // for each.
        for (uint32_t scan = 0; scan < 2; ++scan) {
            TVOutPosition fallback = defaultPosition(field, scan);
            std::string subkey = scanSubkey(name, scan);
            TVOutPosition& position = status->position[scan];
            position.horizontal = static_cast<uint16_t>(
                readTVOutSetting(field, subkey.c_str(), kHorizontalValue, fallback.horizontal));
            position.vertical = static_cast<uint16_t>(
                readTVOutSetting(field, subkey.c_str(), kVerticalValue, fallback.vertical));
        }
        return 0;
    });
}

extern "C" int32_t VEXT_STDCALL duvuzSetTVOutStatus(TVOutStatus* status) {
    return withoutExceptions<int32_t>(0, [&]() -> int32_t {
        if (status == nullptr) {
            return 0;
        }
        for (const CommonSetting& setting : kCommonSettings) {
            writeTVOutSetting(nullptr, setting.valueName, status->*setting.field);
        }
        const char* name = resolutionName(status->resolution);
        writeTVOutSetting(name, kUnderscanValue, status->underscan);
        for (uint32_t scan = 0; scan < 2; ++scan) {
            std::string subkey = scanSubkey(name, scan);
            writeTVOutSetting(subkey.c_str(), kHorizontalValue, status->position[scan].horizontal);
            writeTVOutSetting(subkey.c_str(), kVerticalValue, status->position[scan].vertical);
        }
        // Runs after every registry write, as the live update expects. A write that failed does
        // not stop it.
        applyLiveSettings(status);
        return 0;
    });
}
