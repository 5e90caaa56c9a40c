#include "vextctl/vextctl_commands.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "client/live_check.h"
#include "driver/encoder_bus.h"
#include "driver/encoder_image.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/tables.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shared_section.h"
#include "platform/system_facts.h"
#include "vextctl/settings_file.h"
#include "vextctl/tvout_fields.h"

namespace vext::tools {

namespace {

using Args = std::vector<std::string>;

constexpr const char* kUsage =
    "usage: vextctl COMMAND ...\n"
    "\n"
    "get RES... [--defaults]   the TV-out settings of each resolution, as the driver reads them\n"
    "set RES FIELD=N ...       change fields and store the record through the driver; a running\n"
    "                          host gets the change live\n"
    "export FILE               every TV-out setting of every resolution as a REGEDIT4 file\n"
    "                          (- for the standard output)\n"
    "import FILE               store the settings of such a file; a file with any fault stores\n"
    "                          nothing\n"
    "status                    what the shared block says: a host running, its live mode and\n"
    "                          settings, TV output on or off, the board's register window\n"
    "verify                    read the encoder's registers back over the bus and report each\n"
    "                          that differs from what the live settings demand, or settings\n"
    "                          that switch the picture off (exit 1); exit 3 when there is\n"
    "                          nothing to compare (no host, TV output not enabled, no mode set\n"
    "                          programmed the encoder) or the board or the encoder cannot be\n"
    "                          reached from here\n"
    "sense                     where a television is connected: the encoder tests its outputs\n"
    "                          on the board the driver uses and on the other; exit 1 when none\n"
    "                          is, or it is on a jack that outputDevice leaves dark; exit 3 when\n"
    "                          the board or the bus cannot be reached\n"
    "\n"
    "RES is a resolution name (640x480) or code (7); FIELD is one of\n";

struct Streams {
    std::FILE* out;
    std::FILE* err;

    int fail(int code, const char* format, ...) const __attribute__((format(printf, 3, 4))) {
        std::fputs("vextctl: ", err);
        va_list args;
        va_start(args, format);
        std::vfprintf(err, format, args);
        va_end(args);
        std::fputs("\n", err);
        return code;
    }
};

using client::LiveView;

TVOutStatus readSettings(uint16_t code) {
    TVOutStatus status{};
    status.resolution = code;
    duvuzGetTVOutStatus(&status);
    return status;
}

// Stores a record through the driver and tells whether the registry holds it. The driver reports
// no failure of its store (a key it may not create, on Windows without the right to write
// HKEY_LOCAL_MACHINE): what reads back tells. *why says why when it was not stored.
client::Stored storeAndCheck(TVOutStatus record, std::string* why) {
    platform::takeRegistryFailure();
    duvuzSetTVOutStatus(&record);
    *why = platform::takeRegistryFailure();
    const TVOutStatus back = readSettings(record.resolution);
    const client::Stored stored =
        client::sameSettings(back, record)
            ? client::Stored::Yes
            : client::judgeStore(record, back, !why->empty(), client::settingsKeyWritable());
    if (stored == client::Stored::No && why->empty()) {
        *why = "may this user write HKEY_LOCAL_MACHINE?";
    }
    return stored;
}

// What a store's live change did, for after "the settings [of RES] were ": "" when nothing is to
// be said, else the rest of the line; *failed when it is a failure.
std::string liveOutcome(const TVOutStatus& record, client::Stored stored, bool* failed) {
    if (stored == client::Stored::InTurn) {
        return "";  // another writer's store came after: the live change is its, not this one's
    }
    const client::LiveChange change = client::checkLiveChange(record);
    if (stored == client::Stored::No) {
        *failed = true;
        // The driver changes a running host's TV whatever its store did.
        return change.outcome == client::LiveChange::Outcome::Applied
                   ? "; the TV shows them now, but only until the host's next mode set, which "
                     "takes it back to the stored settings"
                   : "";
    }
    if (change.outcome == client::LiveChange::Outcome::Missed) {
        *failed = true;
        return "stored, but not applied live: " + change.why;
    }
    return "";
}

// The records of every named resolution, in code order.
std::vector<TVOutStatus> allSettings() {
    std::vector<TVOutStatus> records;
    for (const ResolutionName& row : ResolutionNameTable) {
        records.push_back(readSettings(static_cast<uint16_t>(row.code)));
    }
    return records;
}

// Each resolution named, in turn; every name is checked before any is read, so that a wrong one
// prints nothing but the reason.
int get(const Args& args, const Streams& io) {
    const bool defaults = args.size() > 2 && args.back() == "--defaults";
    const size_t end = args.size() - (defaults ? 1 : 0);
    if (end < 2) {
        return io.fail(kCtlBadInput, "get takes resolutions and, optionally, --defaults");
    }
    std::vector<uint16_t> resolutions;
    for (size_t i = 1; i < end; ++i) {
        uint16_t resolution = 0;
        std::string error;
        if (!parseResolution(args[i], &resolution, &error, ResolutionUse::Read)) {
            return io.fail(kCtlBadInput, "%s", error.c_str());
        }
        resolutions.push_back(defaults ? static_cast<uint16_t>(resolution | kDefaultsOnlyFlag)
                                       : resolution);
    }
    for (const uint16_t resolution : resolutions) {
        TVOutStatus status{};
        status.resolution = resolution;
        duvuzGetTVOutStatus(&status);
        std::fputs(formatTVOutStatus(status).c_str(), io.out);
    }
    return kCtlDone;
}

int set(const Args& args, const Streams& io) {
    TVOutStatus status{};
    std::string error;
    if (args.size() < 3) {
        return io.fail(kCtlBadInput, "set takes a resolution and FIELD=N words");
    }
    if (!parseResolution(args[1], &status.resolution, &error)) {
        return io.fail(kCtlBadInput, "%s; nothing stored", error.c_str());
    }
    duvuzGetTVOutStatus(&status);
    if (!applyFieldAssignments(Args(args.begin() + 2, args.end()), &status, &error)) {
        return io.fail(kCtlBadInput, "%s; nothing stored", error.c_str());
    }
    std::string why;
    const client::Stored stored = storeAndCheck(status, &why);
    std::fputs(formatTVOutStatus(status).c_str(), io.out);
    bool failed = false;
    const std::string live = liveOutcome(status, stored, &failed);
    if (stored == client::Stored::No) {
        return io.fail(kCtlFailed, "the settings were not stored (%s)%s", why.c_str(),
                       live.c_str());
    }
    if (stored == client::Stored::InTurn) {
        std::fprintf(io.out,
                     "another process stored other settings of %s after these; the registry "
                     "holds those\n",
                     resolutionName(status.resolution));
    }
    if (failed) {
        return io.fail(kCtlFailed, "the settings were %s", live.c_str());
    }
    return kCtlDone;
}

int exportFile(const Args& args, const Streams& io) {
    if (args.size() != 2) {
        return io.fail(kCtlBadInput, "export takes a file name");
    }
    const std::string text = writeSettingsFile(allSettings());
    const bool toOut = args[1] == "-";
    std::FILE* file = toOut ? io.out : std::fopen(args[1].c_str(), "wb");
    if (file == nullptr) {
        return io.fail(kCtlFailed, "cannot create %s: %s", args[1].c_str(), std::strerror(errno));
    }
    // The first failure's reason: a full disk shows at the write or only at the close.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int reason = written ? 0 : errno;
    written = (toOut ? std::fflush(file) : std::fclose(file)) == 0 && written;
    if (!written) {
        if (reason == 0) {
            reason = errno;
        }
        return io.fail(kCtlFailed, "cannot write %s: %s", args[1].c_str(),
                       reason != 0 ? std::strerror(reason) : "the write ended short");
    }
    return kCtlDone;
}

// The resolution that a running host shows with TV output, the one whose record reaches the
// encoder at once; kNoLiveResolution when no host runs or it shows none.
uint16_t liveResolution() {
    LiveView view;
    if (view.block() == nullptr) {
        return kNoLiveResolution;
    }
    const TVOutStatus& live = view.block()->status;
    if (live.enable == 0 || live.resolution >= kResolutionCount) {
        return kNoLiveResolution;
    }
    return live.resolution;
}

// Stores the switch that keeps the driver off the encoder as the driver stores its settings: the
// decimal text in 50 bytes of REG_SZ. True when it reads back so.
bool storeIgnoreSwitch(uint16_t value) {
    char data[kSettingDataSize] = {};
    std::snprintf(data, sizeof data, "%u", static_cast<unsigned>(value));
    platform::RegKey key = platform::RegKey::create(platform::RegRoot::LocalMachine, kTVOutRootKey);
    if (!key || !key.setString(kIgnoreEncoderSwitch, data, sizeof data)) {
        return false;
    }
    char back[kSettingDataSize];
    uint32_t size = sizeof back;
    platform::RegKey check = platform::RegKey::open(platform::RegRoot::LocalMachine, kTVOutRootKey);
    return check && check.query(kIgnoreEncoderSwitch, back, &size) &&
           static_cast<uint16_t>(parseSettingText(back, size)) == value;
}

// Stores one record of an import and says what failed; false when it was not stored.
bool storeImported(const TVOutStatus& record, const Streams& io, int* failed) {
    std::string why;
    const client::Stored stored = storeAndCheck(record, &why);
    bool liveFailed = false;
    const std::string live = liveOutcome(record, stored, &liveFailed);
    if (stored == client::Stored::No) {
        ++*failed;
        io.fail(kCtlFailed, "the settings of %s were not stored (%s)%s",
                resolutionName(record.resolution), why.c_str(), live.c_str());
        return false;
    }
    if (stored == client::Stored::InTurn) {
        std::fprintf(io.out,
                     "another process stored other settings of %s after these; the registry "
                     "holds those\n",
                     resolutionName(record.resolution));
    }
    if (liveFailed) {
        ++*failed;
        io.fail(kCtlFailed, "the settings of %s were %s", resolutionName(record.resolution),
                live.c_str());
    }
    return true;
}

int importFile(const Args& args, const Streams& io) {
    if (args.size() != 2) {
        return io.fail(kCtlBadInput, "import takes a file name");
    }
    std::FILE* file = std::fopen(args[1].c_str(), "rb");
    if (file == nullptr) {
        return io.fail(kCtlBadInput, "cannot read %s", args[1].c_str());
    }
    // Read as it is parsed, so that input that is no settings file at all (a device without end,
    // a huge file) stops at its first line.
    const SettingsFileSource source = [file](char* buffer, size_t size) {
        return std::fread(buffer, 1, size, file);
    };
    SettingsFileContents contents;
    std::string error;
    const bool read = readSettingsFile(source, &contents, &error);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        return io.fail(kCtlBadInput, "cannot read %s; nothing stored", args[1].c_str());
    }
    if (!read) {
        return io.fail(kCtlBadInput, "%s: %s; nothing stored", args[1].c_str(), error.c_str());
    }
    for (const std::string& note : contents.notes) {
        std::fprintf(io.out, "%s: %s\n", args[1].c_str(), note.c_str());
    }
    int failed = 0;
    // The switch goes first: set, it forbids the programming that storing a record of the live
    // mode does; cleared, the records that follow reach the encoder.
    const bool wasIgnored = client::encoderIgnored();
    if (contents.ignoreSwitch) {
        if (!storeIgnoreSwitch(*contents.ignoreSwitch)) {
            return io.fail(kCtlFailed, "%s was not stored; no settings stored from %s",
                           kIgnoreEncoderSwitch, args[1].c_str());
        }
        std::fprintf(io.out, "%s stored as %u%s\n", kIgnoreEncoderSwitch, *contents.ignoreSwitch,
                     *contents.ignoreSwitch != 0
                         ? ": the driver leaves the encoder alone until it is 0"
                         : "");
    }
    int named = 0;
    const uint16_t live = liveResolution();
    bool liveStored = false;
    const std::vector<TVOutStatus> records = recordsToImport(contents, readSettings, live);
    for (const TVOutStatus& record : records) {
        const bool inFile = contents.resolutions.count(record.resolution) != 0;
        if (!storeImported(record, io, &failed)) {
            continue;
        }
        liveStored = liveStored || record.resolution == live;
        if (inFile) {
            ++named;
        } else {
            std::fprintf(io.out, "common values stored from %s through the record of %s%s\n",
                         args[1].c_str(), resolutionName(record.resolution),
                         record.resolution == live ? ", which the running host shows" : "");
        }
    }
    if (named != 0 || contents.common.empty()) {
        std::fprintf(io.out, "%d resolution%s stored from %s\n", named, named == 1 ? "" : "s",
                     args[1].c_str());
    }
    if (wasIgnored && contents.ignoreSwitch && *contents.ignoreSwitch == 0 && !liveStored &&
        live != kNoLiveResolution) {
        // The encoder was left alone while the switch was set: the live mode's record, stored
        // again, has the driver program it from the live settings now.
        if (storeImported(readSettings(live), io, &failed)) {
            std::fprintf(io.out,
                         "the settings of %s, which the running host shows, sent to the "
                         "encoder again\n",
                         resolutionName(live));
        }
    }
    return failed == 0 ? kCtlDone : kCtlFailed;
}

// Why the settings switch the picture off while TV output is on, or "" when they do not.
std::string pictureOffReason(const TVOutStatus& live) {
    if (outputModeOf(live.outputDevice) != kOutputOff) {
        return "";
    }
    return "outputDevice is " + std::to_string(live.outputDevice) +
           ", none of 1 (S-video), 2 (composite), 3 (both), so the encoder's output is off";
}

// An output mode value as the encoder's register holds it, for people.
std::string outputModeText(uint8_t mode) {
    const char* name = outputModeName(mode);
    return std::to_string(mode) + (name != nullptr
                                       ? std::string(" (") + name + ")"
                                       : std::string(", which the driver never writes"));
}

// What encoder register 14 holds, read over the bus.
std::string readOutputMode() {
    uint8_t mode = 0;
    const uint32_t code = vdoGetDac(kEncoderAddress, kRegOutputMode, &mode) & 0xFFFFu;
    if (code == kBusNotTaken) {
        return "not read: " + client::busHeldText();
    }
    if (code != kBusDone) {
        return "not read, bus code " + std::to_string(code);
    }
    return "register 14 reads " + outputModeText(mode);
}

int status(const Args& args, const Streams& io) {
    if (args.size() != 1) {
        return io.fail(kCtlBadInput, "status takes no arguments");
    }
    LiveView view;
    if (view.block() == nullptr && !view.failure().empty()) {
        std::fprintf(io.out,
                     "whether a host runs is not known: the section %s could not be opened: %s\n",
                     kSharedSectionName, view.failure().c_str());
        return kCtlFailed;
    }
    if (view.block() == nullptr) {
        std::fprintf(io.out,
                     "no host is running: no process holds the section %s, so a change is only "
                     "stored, and the next mode set reads it\n",
                     kSharedSectionName);
        return kCtlFailed;
    }
    const TVOutSharedBlock& block = *view.block();
    const TVOutWindowOwner* owner = view.owner();
    const TVOutStatus& live = block.status;
    std::fprintf(io.out, "host: running (the section %s is held)\n", kSharedSectionName);
    if (block.regBase == 0) {
        std::fprintf(io.out,
                     "board window: none stored yet (no mode set since the host started)\n");
    } else {
        std::fprintf(io.out, "board window: 0x%08lX, other board 0x%08lX\n",
                     static_cast<unsigned long>(block.regBase),
                     static_cast<unsigned long>(block.otherRegBase));
        if (owner != nullptr && owner->processId != 0) {
            std::fprintf(io.out, "stored by process %lu\n",
                         static_cast<unsigned long>(owner->processId));
        }
    }
    std::string why;
    const bool reachable = client::boardReachableFrom(*view.block(), view.owner(), &why);
    std::fprintf(io.out, "reachable from this process: %s\n",
                 reachable ? "yes" : ("no: " + why).c_str());
    const char* scan = scanName(live.underscan);
    std::fprintf(io.out, "live mode: %s (code %u), %s\n", resolutionName(live.resolution),
                 live.resolution, scan);
    if (block.regBase == 0) {
        std::fprintf(io.out, "TV output: off (the host has not set a mode yet)\n");
    } else if (live.enable == 0) {
        std::fprintf(io.out,
                     "TV output: off (not enabled, or no TV timing for this mode, at the last "
                     "mode set)\n");
    } else {
        std::fprintf(io.out, "TV output: %s%s\n",
                     block.tvActive != 0 ? "on" : "off (switched off by the host)",
                     block.tvActive != 0 && !pictureOffReason(live).empty()
                         ? (", but without a picture: " + pictureOffReason(live)).c_str()
                         : "");
    }
    if (reachable) {
        std::fprintf(io.out, "encoder output mode: %s\n", readOutputMode().c_str());
    }
    std::fprintf(io.out, "alternate setup: %lu\n",
                 static_cast<unsigned long>(block.alternateSetup));
    if (owner != nullptr && owner->settingsWaiting != 0) {
        std::fprintf(io.out, "a live change waits for the host's next status poll\n");
    }
    std::fprintf(io.out, "live settings:\n%s", formatTVOutStatus(live).c_str());
    return kCtlDone;
}

// What a register of the image holds, for people.
const char* registerRole(int reg) {
    switch (reg) {
        case kRegDisplayMode:
            return "display mode";
        case kRegFlicker:
            return "flicker filter";
        case kRegSetUpA:
        case kRegSetUpB:
            return "set-up";
        case kRegStartLow:
        case kRegHighBits:
            return "timing start and position high bits";
        case kRegBrightness:
            return "brightness";
        case kRegHorizontalLow:
            return "horizontal position";
        case kRegVerticalLow:
            return "vertical position";
        case kRegOutputMode:
            return "output mode";
        case kRegContrast:
            return "contrast";
        default:
            return reg >= kRegDotCrawl && reg < kRegDotCrawl + kDotCrawlRegisterCount ? "dot crawl"
                                                                                      : "fixed";
    }
}

// Why verify has nothing to compare, or "" when it has: no host (or its section cannot be
// opened), TV output not enabled for the live mode, a board that this process may not reach, or
// the switch that keeps the driver off the encoder.
std::string nothingToCompare(const LiveView& view) {
    if (view.block() == nullptr) {
        return !view.failure().empty()
                   ? std::string("the section ") + kSharedSectionName +
                         " could not be opened: " + view.failure()
                   : std::string("no host is running (no section ") + kSharedSectionName + ")";
    }
    const TVOutSharedBlock& block = *view.block();
    const TVOutStatus& live = block.status;
    if (live.enable == 0 || tvTimingIndex(live.resolution, live.underscan) == kNoTVTiming) {
        return std::string("TV output is not enabled for the live mode ") +
               resolutionName(live.resolution) + " " + scanName(live.underscan) +
               ", so the driver has not programmed the encoder";
    }
    std::string why;
    if (!client::boardReachableFrom(block, view.owner(), &why)) {
        return "this process cannot reach the board: " + why;
    }
    if (client::encoderIgnored()) {
        return std::string(kIgnoreEncoderSwitch) +
               " is set, so the driver never writes the encoder";
    }
    return "";
}

// Why the output mode, read first, leaves nothing to compare, or "" when it does not: a bus that
// cannot be had (the driver waited for it once and will not again, so every read would fail
// alike), or an encoder still in the set-up mode that a mode set starts with (it programs the
// encoder only when TV output is enabled then and the switch is clear).
std::string outputModeStopsVerify(const client::RegisterCheck& mode) {
    if (mode.code == kBusNotTaken) {
        return client::busHeldText() + "; no register is read";
    }
    if (mode.code == kBusDone && mode.value == kOutputSetUp) {
        return "the encoder is in the set-up mode that a mode set starts with (register 14 reads " +
               std::to_string(mode.value) +
               "): the driver has not programmed it since (TV output not enabled, or " +
               kIgnoreEncoderSwitch +
               " set, at the host's last mode set); the host's next mode set programs it";
    }
    return "";
}

// What the registers read: how many were compared, differed, or did not answer; busLost when the
// bus could not be had in the middle.
struct RegisterTally {
    int count = 0;
    int differ = 0;
    int silent = 0;
    bool busLost = false;
};

// Reads every register of the image and the output mode against the live settings, printing
// each one that differs or does not answer.
RegisterTally compareRegisters(const TVOutSharedBlock& block, const client::RegisterCheck& mode,
                               const Streams& io) {
    RegisterTally tally;
    client::readEncoderAgainst(
        block,
        [&](const client::RegisterCheck& check) {
            if (check.code == kBusNotTaken) {
                std::fprintf(io.out, "cannot verify: %s; no more registers are read\n",
                             client::busHeldText().c_str());
                tally.busLost = true;
                return false;
            }
            ++tally.count;
            const bool isMode = check.reg == kRegOutputMode;
            if (check.code != kBusDone) {
                ++tally.silent;
                std::fprintf(io.out, "register %2d (%s): not read, bus code %lu\n", check.reg,
                             registerRole(check.reg), static_cast<unsigned long>(check.code));
            } else if (check.value != check.demanded) {
                ++tally.differ;
                std::fprintf(io.out, "register %2d (%s): reads %s, the live settings demand %s\n",
                             check.reg, registerRole(check.reg),
                             isMode ? outputModeText(check.value).c_str()
                                    : std::to_string(check.value).c_str(),
                             isMode ? outputModeText(check.demanded).c_str()
                                    : std::to_string(check.demanded).c_str());
            }
            return true;
        },
        &mode);
    return tally;
}

// The verdict on the registers read, and on a picture that the live settings switch off.
int verdict(const RegisterTally& tally, const TVOutSharedBlock& block, uint8_t mode,
            const Streams& io) {
    const TVOutStatus& live = block.status;
    std::string unread;
    if (tally.silent != 0) {
        unread = ", " + std::to_string(tally.silent) + " not read";
    }
    if (tally.differ != 0) {
        std::fprintf(io.out, "%d of %d encoder registers differ from the live settings%s\n",
                     tally.differ, tally.count, unread.c_str());
        return kCtlFailed;
    }
    if (tally.silent != 0) {
        std::fprintf(io.out,
                     "cannot verify: the encoder did not answer for %d of %d registers; the "
                     "other %d match\n",
                     tally.silent, tally.count, tally.count - tally.silent);
        return kCtlCannotVerify;
    }
    std::fprintf(io.out, "all %d encoder registers match the live settings (%s %s)\n", tally.count,
                 resolutionName(live.resolution), scanName(live.underscan));
    std::fprintf(io.out, "output mode: %s%s\n", outputModeText(mode).c_str(),
                 block.tvActive == 0 ? ", TV output switched off by the host" : "");
    if (block.tvActive != 0 && outputModeOf(live.outputDevice) == kOutputOff) {
        std::fprintf(io.out, "the TV gets no picture: the live settings switch it off: %s\n",
                     pictureOffReason(live).c_str());
        return kCtlFailed;
    }
    return kCtlDone;
}

int verify(const Args& args, const Streams& io) {
    if (args.size() != 1) {
        return io.fail(kCtlBadInput, "verify takes no arguments");
    }
    LiveView view;
    std::string why = nothingToCompare(view);
    if (!why.empty()) {
        std::fprintf(io.out, "cannot verify: %s\n", why.c_str());
        return kCtlCannotVerify;
    }
    const TVOutSharedBlock& block = *view.block();
    client::RegisterCheck mode{kRegOutputMode, liveOutputMode(block), 0, 0};
    mode.code = vdoGetDac(kEncoderAddress, kRegOutputMode, &mode.value) & 0xFFFFu;
    why = outputModeStopsVerify(mode);
    if (!why.empty()) {
        std::fprintf(io.out, "cannot verify: %s\n", why.c_str());
        return kCtlCannotVerify;
    }
    const RegisterTally tally = compareRegisters(block, mode, io);
    if (tally.busLost) {
        return kCtlCannotVerify;
    }
    return verdict(tally, block, mode.value, io);
}

}  // namespace

int runVextctl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    const Streams io{out, err};
    if (args.empty() || args[0] == "help" || args[0] == "--help") {
        std::FILE* to = args.empty() ? err : out;
        std::fprintf(to, "%s  %s\n", kUsage, tvOutFieldNames().c_str());
        return args.empty() ? kCtlBadInput : kCtlDone;
    }
    const struct {
        const char* name;
        int (*run)(const Args&, const Streams&);
    } kCommands[] = {
        {"get", get},
        {"set", set},
        {"export", exportFile},
        {"import", importFile},
        {"status", status},
        {"verify", verify},
        {"sense", [](const Args& a, const Streams& s) { return senseTelevision(a, s.out, s.err); }},
    };
    for (const auto& command : kCommands) {
        if (args[0] == command.name) {
            return command.run(args, io);
        }
    }
    return io.fail(kCtlBadInput, "unknown command '%s' (vextctl help lists them)", args[0].c_str());
}

}  // namespace vext::tools
