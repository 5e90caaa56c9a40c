// vextctl sense: where a television is connected. The encoder tests its outputs for a load as the
// driver's probe has it do (outputs powered, register 16's sense bit set and cleared, register 16
// read), on the board the driver uses and on the other one, under the bus lock; register 14 is put
// back as it was. Each transaction is the driver's own (vdoSetDac, vdoGetDac), bounded as every
// other; what each board's sensing found is traced at level 90.
#include <string>
#include <vector>

#include "client/live_check.h"
#include "driver/bus_lock.h"
#include "driver/encoder_bus.h"
#include "driver/encoder_image.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/trace.h"
#include "hardware/encoder_registers.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/shared_section.h"
#include "platform/system_facts.h"
#include "vextctl/vextctl_commands.h"

namespace vext::tools {

namespace {

// What one board's sensing found.
struct Sensed {
    bool done = false;
    std::string why;  // when not done
    bool svideo = false, composite = false;
};

std::string busCodeText(uint32_t code) {
    return code == kBusNotTaken ? client::busHeldText() : "bus code " + std::to_string(code);
}

Sensed senseOutputs();

// Senses the outputs of the board at window (which the block's regBase names); the caller holds
// the bus lock.
Sensed senseBoard(uint32_t window) {
    const Sensed s = senseOutputs();
    if (s.done) {
        traceDiagnostic("vextctl sense: board 0x%08lX: register 16 reads %u after sensing\n",
                        static_cast<unsigned long>(window),
                        static_cast<unsigned>((s.composite ? 0 : kSenseCompositeUnloaded) |
                                              (s.svideo ? 0 : kSenseSVideoUnloaded)));
    } else {
        traceDiagnostic("vextctl sense: board 0x%08lX: not sensed: %s\n",
                        static_cast<unsigned long>(window), s.why.c_str());
    }
    return s;
}

Sensed senseOutputs() {
    Sensed s;
    uint8_t outputMode = 0;
    uint32_t code = vdoGetDac(kEncoderAddress, kRegOutputMode, &outputMode) & 0xFFFFu;
    if (code != kBusDone) {
        s.why = "its encoder did not answer (" + busCodeText(code) + ")";
        return s;
    }
    uint8_t probe = 0;
    code = vdoSetDac(kEncoderAddress, kRegOutputMode, kOutputProbe) & 0xFFFFu;
    if (code == kBusDone) {
        code = vdoSetDac(kEncoderAddress, kRegProbe, kSenseStart) & 0xFFFFu;
    }
    if (code == kBusDone) {
        code = vdoSetDac(kEncoderAddress, kRegProbe, 0) & 0xFFFFu;
    }
    if (code == kBusDone) {
        code = vdoGetDac(kEncoderAddress, kRegProbe, &probe) & 0xFFFFu;
    }
    // Register 14 as it was, whatever became of the sensing.
    const uint32_t restored = vdoSetDac(kEncoderAddress, kRegOutputMode, outputMode) & 0xFFFFu;
    if (code != kBusDone) {
        s.why = "the sensing did not complete (" + busCodeText(code) + ")";
        return s;
    }
    if (restored != kBusDone) {
        s.why = "register 14 could not be put back to " + std::to_string(outputMode) + " (" +
                busCodeText(restored) + ")";
        return s;
    }
    s.done = true;
    s.composite = (probe & kSenseCompositeUnloaded) == 0;
    s.svideo = (probe & kSenseSVideoUnloaded) == 0;
    return s;
}

std::string jacksText(const Sensed& s) {
    if (!s.done) {
        return "not sensed: " + s.why;
    }
    if (s.svideo && s.composite) {
        return "a television on S-video and on composite";
    }
    if (s.svideo) {
        return "a television on S-video";
    }
    if (s.composite) {
        return "a television on composite";
    }
    return "no television";
}

}  // namespace

int senseTelevision(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 1) {
        std::fputs("vextctl: sense takes no arguments\n", err);
        return kCtlBadInput;
    }
    platform::SectionHandle section = platform::SectionHandle::open(kSharedSectionName);
    const std::string failure = platform::sectionFailure();
    auto* block = static_cast<TVOutSharedBlock*>(section.mapView());
    platform::SectionHandle ownerSection = platform::SectionHandle::open(kOwnerSectionName);
    const auto* owner = static_cast<const TVOutWindowOwner*>(ownerSection.mapView());
    struct Unmap {
        void* a;
        const void* b;
        ~Unmap() {
            platform::unmapSectionView(a);
            platform::unmapSectionView(const_cast<void*>(b));
        }
    } unmap{block, owner};
    if (block == nullptr) {
        std::fprintf(out, "cannot sense: %s\n",
                     failure.empty() ? "no host is running, so no board is known"
                                     : ("the section could not be opened: " + failure).c_str());
        return kCtlCannotSense;
    }
    const uint32_t used = block->regBase;
    const uint32_t other = block->otherRegBase;
    if (used == 0) {
        std::fprintf(out,
                     "cannot sense: no register window is stored yet (the host has not set "
                     "a mode)\n");
        return kCtlCannotSense;
    }
    const platform::ProcessIdentity self = platform::currentProcess();
    const bool storedHere =
        owner != nullptr && owner->processId == self.id && owner->processStarted == self.started;
    if (!windowReachable(used, windowsSharedInVersion(platform::windowsVersion()), storedHere)) {
        std::fprintf(out,
                     "cannot sense: on Windows NT only the process that stored the register "
                     "window touches the board\n");
        return kCtlCannotSense;
    }

    // First a transaction of the driver's own, alone: it takes the bus lock as every use of the
    // bus does (within the bound, or not at all while a stopped holder keeps it), and clears the
    // bus when the last holder died in the middle of a byte; the lock held across the sensing
    // below then finds the bus sound.
    uint8_t outputMode = 0;
    if ((vdoGetDac(kEncoderAddress, kRegOutputMode, &outputMode) & 0xFFFFu) == kBusNotTaken) {
        std::fprintf(out, "cannot sense: %s\n", client::busHeldText().c_str());
        return kCtlCannotSense;
    }
    Sensed sensed[2];
    {
        platform::NamedLock lock(kBusLockName, kBusLockTimeoutMs);
        if (!lock.held()) {
            std::fprintf(out, "cannot sense: %s\n",
                         lock.unavailable() ? "the encoder bus's lock cannot be opened"
                                            : client::busHeldText().c_str());
            return kCtlCannotSense;
        }
        // The transactions go to the board that regBase names: the other board's turn takes it
        // there for its sensing and back, as the driver's probe does, under the lock that every
        // use of the bus holds.
        sensed[0] = senseBoard(used);
        if (other != 0) {
            block->regBase = other;
            sensed[1] = senseBoard(other);
            block->regBase = used;
        }
    }
    std::fprintf(out, "board 0x%08lX (the driver's): %s\n", static_cast<unsigned long>(used),
                 jacksText(sensed[0]).c_str());
    if (other != 0) {
        std::fprintf(out, "board 0x%08lX (the other): %s\n", static_cast<unsigned long>(other),
                     jacksText(sensed[1]).c_str());
    }
    if (!sensed[0].done) {
        return kCtlCannotSense;
    }

    const TVOutStatus& live = block->status;
    const uint8_t mode = outputModeOf(live.outputDevice);
    const bool drivesSVideo = mode == kOutputSVideo || mode == kOutputBoth;
    const bool drivesComposite = mode == kOutputComposite || mode == kOutputBoth;
    const std::string device = "outputDevice " + std::to_string(live.outputDevice);
    if ((sensed[0].svideo && drivesSVideo) || (sensed[0].composite && drivesComposite)) {
        std::fprintf(out, "%s drives the jack the television is on\n", device.c_str());
        if (live.enable == 0 || block->tvActive == 0) {
            std::fprintf(
                out, "but TV output is %s\n",
                live.enable == 0 ? "not enabled for the live mode" : "switched off by the host");
        }
        return kCtlDone;
    }
    if (sensed[0].composite) {
        std::fprintf(out,
                     "%s leaves composite dark: outputDevice 2 (composite) or 3 (both) would "
                     "light it\n",
                     device.c_str());
    } else if (sensed[0].svideo) {
        std::fprintf(out,
                     "%s leaves S-video dark: outputDevice 1 (S-video) or 3 (both) would light "
                     "it\n",
                     device.c_str());
    } else if (sensed[1].done && (sensed[1].svideo || sensed[1].composite)) {
        std::fprintf(out,
                     "the television is on the other board, which the driver does not use; "
                     "the driver's set-up takes the other board when this one has none on "
                     "either jack\n");
    } else {
        std::fprintf(out,
                     "no television is on a jack: check the cable and that the television "
                     "is switched on\n");
    }
    return kCtlFailed;
}

}  // namespace vext::tools
