#include "client/live_check.h"

#include <optional>
#include <vector>

#include "driver/bus_lock.h"
#include "driver/encoder_bus.h"
#include "driver/encoder_image.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/tables.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "platform/shared_section.h"
#include "platform/system_facts.h"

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

// The record of a resolution as the registry holds it now.
TVOutStatus storedRecord(uint16_t resolution) {
    TVOutStatus status{};
    status.resolution = resolution;
    duvuzGetTVOutStatus(&status);
    return status;
}

std::string heldText(long holder) {
    return std::string("the encoder bus (lock ") + kBusLockName + ") is held by " +
           (holder > 0 ? "process " + std::to_string(holder) : std::string("another process")) +
           ", stopped or hung";
}

constexpr const char* kTVKeepsItsSettings =
    "; the TV keeps the settings it had until a later store or the host's next mode set";

// Why a live change that the registry holds did not reach the live record, as well as can be
// told afterwards: the driver copies the change into the live record only with the bus in hand,
// and gives it back when the encoder did not take it.
std::string whyNotTaken(const TVOutSharedBlock& block, const TVOutWindowOwner* owner) {
    {
        // A lock whose holder died is left as it is: the next transaction, the read below or
        // another process's, must still be told, to clear the bus first. Where the lock cannot be
        // looked at without taking it (Win32), it is taken as a transaction would.
        const auto unavailableText = [] {
            return std::string("the lock ") + kBusLockName +
                   " cannot be opened, so the driver leaves the encoder bus alone" +
                   kTVKeepsItsSettings;
        };
        platform::NamedLock look(kBusLockName, 0, platform::NamedLock::Abandoned::Leave);
        if (look.unavailable()) {
            return unavailableText();
        }
        if (!look.held() && !look.abandoned()) {
            platform::NamedLock probe(kBusLockName, 0);
            if (probe.unavailable()) {
                return unavailableText();
            }
            if (!probe.held()) {
                return heldText(probe.holder()) + kTVKeepsItsSettings;
            }
        }
    }
    std::string unreachable;
    if (boardReachableFrom(block, owner, &unreachable)) {
        uint8_t mode = 0;
        const uint32_t code = vdoGetDac(kEncoderAddress, kRegOutputMode, &mode) & 0xFFFFu;
        if (code == kBusNotTaken) {
            return busHeldText() + kTVKeepsItsSettings;
        }
        if (code != kBusDone) {
            return "the encoder does not answer on the bus (bus code " + std::to_string(code) +
                   "); the TV keeps what the encoder took until a later store or the host's "
                   "next mode set";
        }
    }
    return "the encoder did not take every register of the change; the TV keeps what it took "
           "until a later store or the host's next mode set";
}

// The encoder read back against the live settings that hold the record's: what it took.
LiveChange readBack(const TVOutSharedBlock& block) {
    LiveChange result{LiveChange::Outcome::Applied, ""};
    // The reads as one run of the bus, where the lock is free now and its last holder let it go,
    // and where the driver's acquisitions nest in this one: each then costs no more than a count.
    // Otherwise (another process has the bus, or one died holding it, whose bus the driver's next
    // transaction clears first) each read takes the lock as any transaction does.
    std::optional<platform::NamedLock> run;
    if (platform::namedLockNestsFrom(reinterpret_cast<const void*>(&vdoGetDac))) {
        run.emplace(kBusLockName, 0, platform::NamedLock::Abandoned::Leave);
    }
    readEncoderAgainst(block, [&result](const RegisterCheck& check) {
        const std::string reg = "register " + std::to_string(check.reg);
        if (check.code == kBusNotTaken) {
            result = {LiveChange::Outcome::Missed,
                      "whether the encoder took them is not known: " + busHeldText()};
        } else if (check.code != kBusDone) {
            result = {LiveChange::Outcome::Missed,
                      "the encoder does not answer on the bus (" + reg + ": bus code " +
                          std::to_string(check.code) +
                          "); the TV keeps what the encoder took until a later store or the "
                          "host's next mode set"};
        } else if (check.value != check.demanded) {
            result = {LiveChange::Outcome::Missed,
                      "the encoder's " + reg + " reads " + std::to_string(check.value) +
                          ", the settings demand " + std::to_string(check.demanded) +
                          "; the TV keeps it until a later store or the host's next mode set"};
        }
        return result.outcome == LiveChange::Outcome::Applied;
    });
    return result;
}

}  // namespace

LiveView::LiveView() {
    section_ = platform::SectionHandle::open(kSharedSectionName);
    failure_ = platform::sectionFailure();
    block_ = static_cast<const TVOutSharedBlock*>(section_.mapView());
    if (block_ != nullptr) {
        ownerSection_ = platform::SectionHandle::open(kOwnerSectionName);
        owner_ = static_cast<const TVOutWindowOwner*>(ownerSection_.mapView());
    }
}

LiveView::~LiveView() {
    platform::unmapSectionView(const_cast<TVOutSharedBlock*>(block_));
    platform::unmapSectionView(const_cast<TVOutWindowOwner*>(owner_));
}

bool sameSettings(const TVOutStatus& a, const TVOutStatus& b) {
    for (const CommonSetting& setting : kCommonSettings) {
        if (a.*setting.field != b.*setting.field) {
            return false;
        }
    }
    return a.underscan == b.underscan && liveSettingsAre(a, b);
}

Stored judgeStore(const TVOutStatus& stored, const TVOutStatus& back, bool failureNamed,
                  bool keyWritable) {
    if (sameSettings(back, stored)) {
        return Stored::Yes;
    }
    // Another writer that stores meanwhile may leave any mix of its values and these (the store
    // writes value by value); what this writer could not write tells a failure apart. On Windows
    // the platform names no reason: a key that may not be written is the one.
    if (failureNamed || !keyWritable) {
        return Stored::No;
    }
    return Stored::InTurn;
}

bool settingsKeyWritable() {
    return platform::RegKey::openAllAccess(platform::RegRoot::LocalMachine, kTVOutRootKey).valid();
}

bool encoderIgnored() {
    platform::RegKey key = platform::RegKey::open(platform::RegRoot::LocalMachine, kTVOutRootKey);
    char data[kSettingDataSize];
    uint32_t size = sizeof data;
    return key && key.query(kIgnoreEncoderSwitch, data, &size) && parseSettingText(data, size) != 0;
}

bool boardReachableFrom(const TVOutSharedBlock& block, const TVOutWindowOwner* owner,
                        std::string* why) {
    if (block.regBase == 0) {
        *why = "no register window is stored yet (the host has not set a mode)";
        return false;
    }
    if (windowReachable(block.regBase, windowsSharedInVersion(platform::windowsVersion()),
                        owner != nullptr && ownerRecordIsThisProcess(*owner))) {
        return true;
    }
    *why = "on Windows NT only the process that stored the register window touches the board";
    if (owner != nullptr) {
        *why += ", here process " + std::to_string(owner->processId);
    }
    return false;
}

bool readEncoderAgainst(const TVOutSharedBlock& block,
                        const std::function<bool(const RegisterCheck&)>& each,
                        const RegisterCheck* modeRead) {
    const uint32_t index = tvTimingIndex(block.status.resolution, block.status.underscan);
    if (index == kNoTVTiming) {
        return false;
    }
    const EncoderImage image = buildEncoderImage(block, TVTimingTable[index]);
    for (int reg = 0; reg < kEncoderImageSize; ++reg) {
        if (!image.written[reg]) {
            continue;
        }
        RegisterCheck check{reg, image.value[reg], 0, 0};
        check.code = vdoGetDac(kEncoderAddress, static_cast<uint32_t>(reg), &check.value) & 0xFFFFu;
        if (!each(check)) {
            return true;
        }
    }
    RegisterCheck mode{kRegOutputMode, liveOutputMode(block), 0, 0};
    if (modeRead != nullptr) {
        mode.code = modeRead->code;
        mode.value = modeRead->value;
    } else {
        mode.code = vdoGetDac(kEncoderAddress, kRegOutputMode, &mode.value) & 0xFFFFu;
    }
    each(mode);
    return true;
}

std::string busHeldText() {
    return heldText(platform::namedLockHolder(kBusLockName));
}

LiveChange checkLiveChange(const TVOutStatus& record) {
    if (record.enable == 0) {
        return {};  // a record without TV output changes nothing live
    }
    LiveView view;
    if (view.block() == nullptr) {
        // No host, or none that can be told: the driver could not open the section either.
        if (view.failure().empty()) {
            return {};
        }
        return {LiveChange::Outcome::Missed, std::string("the section ") + kSharedSectionName +
                                                 " could not be opened: " + view.failure()};
    }
    const TVOutSharedBlock block = *view.block();
    const TVOutStatus& live = block.status;
    if (live.enable == 0 || live.resolution != record.resolution ||
        live.underscan != record.underscan) {
        return {};
    }
    if (!liveSettingsAre(live, record)) {
        if (!sameSettings(storedRecord(record.resolution), record)) {
            return {LiveChange::Outcome::Superseded, ""};
        }
        return {LiveChange::Outcome::Missed, whyNotTaken(block, view.owner())};
    }
    std::string unreachable;
    if (!boardReachableFrom(block, view.owner(), &unreachable)) {
        // No window yet (the host's mode set under way programs the encoder from the live
        // record), or another process's window (the change waits for its next status poll).
        return {LiveChange::Outcome::Waiting, ""};
    }
    if (encoderIgnored()) {
        return {};  // the driver leaves the encoder alone, as it was told
    }
    LiveChange result = readBack(block);
    if (result.outcome == LiveChange::Outcome::Missed &&
        !liveSettingsAre(view.block()->status, record)) {
        // Another writer's live change came while the encoder was read: the encoder is its.
        return {LiveChange::Outcome::Superseded, ""};
    }
    return result;
}

bool liveChangeMissed(const TVOutStatus& record, std::string* why) {
    LiveChange change = checkLiveChange(record);
    if (change.outcome != LiveChange::Outcome::Missed) {
        return false;
    }
    *why = change.why;
    return true;
}

}  // namespace vext::client
