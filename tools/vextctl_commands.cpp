/*
 * Runs vextctl's commands over the driver's own settings exports and over the shared section that
 * a running host holds. runVextctl finds the first word in a table and passes the whole argument
 * list, command word included, to its handler, with a Streams pair for results and errors. get,
 * set, export and import go through duvuzGetTVOutStatus and duvuzSetTVOutStatus, and storeAndCheck
 * reads each stored record back because the store reports no failure itself. status and verify
 * open a LiveView on the shared block and the owner record. verify then builds the encoder image
 * the driver would write and compares it with the registers read over the bus.
 */
#include "tools/vextctl_commands.h"

#include <cstdarg>

#include "driver/encoder_bus.h"
#include "driver/encoder_image.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/tables.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shared_section.h"
#include "platform/system_facts.h"
#include "tools/live_check.h"
#include "tools/settings_file.h"
#include "tools/tvout_fields.h"

namespace vext::tools {

namespace {

using Args = std::vector<std::string>;

// runVextctl prints the field names after the last line of this text.
constexpr const char* kUsage =
    "usage: vextctl COMMAND ...\n"
    "\n"
    "get RES [--defaults]      the TV-out settings of a resolution, as the driver reads them\n"
    "set RES FIELD=N ...       change fields and store the record through the driver; a running\n"
    "                          host gets the change live\n"
    "export FILE               every TV-out setting of every resolution as a REGEDIT4 file\n"
    "                          (- for the standard output)\n"
    "import FILE               store the settings of such a file; a file with any fault stores\n"
    "                          nothing\n"
    "status                    what the shared block says: a host running, its live mode and\n"
    "                          settings, TV output on or off, the board's register window\n"
    "verify                    read the encoder's registers back over the bus and report each\n"
    "                          that differs from what the live settings demand (exit 1); exit 3\n"
    "                          when the board or the encoder cannot be reached from here\n"
    "\n"
    "RES is a resolution name (640x480) or code (7); FIELD is one of\n";

// Where a command writes: out for its results, err for its failures.
struct Streams {
    std::FILE* out;
    std::FILE* err;

    // Writes "vextctl: ", the formatted message and a newline to err, then returns code, so a
    // handler can end with return io.fail(...). Because this is a member function, the format is
    // argument 3 and its values start at 4; argument 1 is the object itself.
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

// Reads one resolution's record through the driver's export. importFile passes it to
// recordsToImport as the reader of the current records.
TVOutStatus readSettings(uint16_t code) {
    TVOutStatus status{};
    status.resolution = code;
    duvuzGetTVOutStatus(&status);
    return status;
}

// Only the fields in kTVOutFields are compared; other members of the records are not.
bool sameSettings(const TVOutStatus& a, const TVOutStatus& b) {
    for (const TVOutField& f : kTVOutFields) {
        if (f.get(a) != f.get(b)) {
            return false;
        }
    }
    return true;
}

// The driver reports no failure of its store (a key it may not create, on Windows without the
// right to write HKEY_LOCAL_MACHINE): what it reads back tells.
bool storeAndCheck(TVOutStatus record, std::string* why) {
    // Clears any earlier registry failure, so a reason taken after the read-back belongs to this
    // store. The record is a copy, so the caller's record stays as it was whatever
    // duvuzSetTVOutStatus does to it.
    platform::takeRegistryFailure();
    duvuzSetTVOutStatus(&record);
    // Success means every listed field reads back as it was stored; any difference counts as a
    // failed store.
    if (sameSettings(readSettings(record.resolution), record)) {
        return true;
    }
    *why = platform::takeRegistryFailure();
    // With no recorded registry failure, the most likely cause is given as a question.
    if (why->empty()) {
        *why = "may this user write HKEY_LOCAL_MACHINE?";
    }
    return false;
}

// The records of every named resolution, in code order.
std::vector<TVOutStatus> allSettings() {
    // writeSettingsFile takes the common values from the first record, so they come from the first
    // row of ResolutionNameTable.
    std::vector<TVOutStatus> records;
    for (const ResolutionName& row : ResolutionNameTable) {
        records.push_back(readSettings(static_cast<uint16_t>(row.code)));
    }
    return records;
}

// args[0] is "get". --defaults is accepted only as the third word. It sets kDefaultsOnlyFlag in
// the resolution code that the driver is asked for.
int get(const Args& args, const Streams& io) {
    TVOutStatus status{};
    std::string error;
    if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--defaults")) {
        return io.fail(kCtlBadInput, "get takes a resolution and, optionally, --defaults");
    }
    if (!parseResolution(args[1], &status.resolution, &error)) {
        return io.fail(kCtlBadInput, "%s", error.c_str());
    }
    if (args.size() == 3) {
        status.resolution |= kDefaultsOnlyFlag;
    }
    duvuzGetTVOutStatus(&status);
    std::fputs(formatTVOutStatus(status).c_str(), io.out);
    return kCtlDone;
}

// The current record is read first, so fields that are not named keep their stored values. Any bad
// FIELD=N word stops the command before anything is stored. The record is printed even when
// storing fails.
int set(const Args& args, const Streams& io) {
    TVOutStatus status{};
    std::string error;
    if (args.size() < 3) {
        return io.fail(kCtlBadInput, "set takes a resolution and FIELD=N words");
    }
    if (!parseResolution(args[1], &status.resolution, &error)) {
        return io.fail(kCtlBadInput, "%s", error.c_str());
    }
    duvuzGetTVOutStatus(&status);
    if (!applyFieldAssignments(Args(args.begin() + 2, args.end()), &status, &error)) {
        return io.fail(kCtlBadInput, "%s; nothing stored", error.c_str());
    }
    std::string why;
    const bool stored = storeAndCheck(status, &why);
    std::fputs(formatTVOutStatus(status).c_str(), io.out);
    if (!stored) {
        return io.fail(kCtlFailed, "the settings were not stored (%s)", why.c_str());
    }
    // The live check runs only after the store succeeded.
    if (liveChangeMissed(status, &why)) {
        return io.fail(kCtlFailed, "the settings were stored, but not applied live: %s",
                       why.c_str());
    }
    return kCtlDone;
}

// "-" writes to out, which is flushed but not closed. Any other name is opened in binary mode, so
// the file's carriage returns are written unchanged.
int exportFile(const Args& args, const Streams& io) {
    if (args.size() != 2) {
        return io.fail(kCtlBadInput, "export takes a file name");
    }
    const std::string text = writeSettingsFile(allSettings());
    const bool toOut = args[1] == "-";
    std::FILE* file = toOut ? io.out : std::fopen(args[1].c_str(), "wb");
    if (file == nullptr) {
        return io.fail(kCtlFailed, "cannot create %s", args[1].c_str());
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is flushed or closed even when fwrite came up short. written stays true only if
    // both the full write and that flush or close succeeded.
    written = (toOut ? std::fflush(file) : std::fclose(file)) == 0 && written;
    if (!written) {
        return io.fail(kCtlFailed, "cannot write %s", args[1].c_str());
    }
    return kCtlDone;
}

// Reads in 4096-byte pieces until fread returns 0. An empty file gives true and empty text. On a
// read error it returns false, and text keeps what was read before the error.
bool readWholeFile(const std::string& name, std::string* text) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[4096];
    size_t n = 0;
    text->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text->append(buffer, n);
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// The whole file is parsed before anything is stored, so a fault on any line stores nothing. After
// that, each record is stored and checked on its own; a failure is reported and counted, and the
// other records are still stored.
int importFile(const Args& args, const Streams& io) {
    if (args.size() != 2) {
        return io.fail(kCtlBadInput, "import takes a file name");
    }
    std::string text;
    if (!readWholeFile(args[1], &text)) {
        return io.fail(kCtlBadInput, "cannot read %s", args[1].c_str());
    }
    SettingsFileContents contents;
    std::string error;
    if (!readSettingsFile(text, &contents, &error)) {
        return io.fail(kCtlBadInput, "%s: %s; nothing stored", args[1].c_str(), error.c_str());
    }
    int failed = 0;
    int missed = 0;
    const std::vector<TVOutStatus> records = recordsToImport(contents, readSettings);
    for (const TVOutStatus& record : records) {
        std::string why;
        if (!storeAndCheck(record, &why)) {
            ++failed;
            // The return value of io.fail is not used here; it only prints the message.
            io.fail(kCtlFailed, "the settings of %s were not stored (%s)",
                    resolutionName(record.resolution), why.c_str());
        } else if (liveChangeMissed(record, &why)) {
            ++missed;
            io.fail(kCtlFailed, "the settings of %s were stored, but not applied live: %s",
                    resolutionName(record.resolution), why.c_str());
        }
    }
    // Records that were stored but not applied live still count as stored. For example, 3 records
    // with 1 failure print "2 resolutions stored".
    std::fprintf(io.out, "%zu resolution%s stored from %s\n", records.size() - failed,
                 records.size() - failed == 1 ? "" : "s", args[1].c_str());
    return failed == 0 && missed == 0 ? kCtlDone : kCtlFailed;
}

// The shared block and the owner record beside it, mapped for as long as the object lives. Held
// by this process meanwhile, as any process that opens them does.
class LiveView {
  public:
    // failure_ is read right after the shared section is opened, before anything else is called. A
    // null block_ tells status and verify that no host is running, and failure_ tells whether a
    // different reason lay behind it.
    LiveView() {
        section_ = platform::SectionHandle::open(kSharedSectionName);
        failure_ = platform::sectionFailure();
        block_ = static_cast<TVOutSharedBlock*>(section_.mapView());
        ownerSection_ = platform::SectionHandle::open(kOwnerSectionName);
        owner_ = static_cast<TVOutWindowOwner*>(ownerSection_.mapView());
    }
    // Only the views are unmapped here; the handle members are destroyed after this body, so the
    // views are released before their sections.
    ~LiveView() {
        platform::unmapSectionView(block_);
        platform::unmapSectionView(owner_);
    }
    // Copying is deleted, so each view is unmapped only once.
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    const TVOutSharedBlock* block() const { return block_; }
    const TVOutWindowOwner* owner() const { return owner_; }
    // Why the section could not be opened when that does not mean that no host runs.
    const std::string& failure() const { return failure_; }

  private:
    std::string failure_;
    platform::SectionHandle section_;
    // Null while no mapped shared block exists; callers check it before reaching reachableHere.
    TVOutSharedBlock* block_ = nullptr;
    platform::SectionHandle ownerSection_;
    TVOutWindowOwner* owner_ = nullptr;
};

// Whether this process may touch the board through the stored window, by the driver's rule; the
// reason in *why when it may not.
bool reachableHere(const LiveView& view, std::string* why) {
    // Needs a non-null block; status and verify both check for one before calling this.
    const TVOutSharedBlock& block = *view.block();
    if (block.regBase == 0) {
        *why = "no register window is stored yet (the host has not set a mode)";
        return false;
    }
    const platform::ProcessIdentity self = platform::currentProcess();
    const TVOutWindowOwner* owner = view.owner();
    // windowReachable decides from the window's base, whether this Windows version shares the
    // window between processes, and whether this process is its owner. Ownership needs both the
    // process id and the start time to match, so a later process that reuses the id does not
    // count.
    if (windowReachable(block.regBase, windowsSharedInVersion(platform::windowsVersion()),
                        owner != nullptr && owner->processId == self.id &&
                            owner->processStarted == self.started)) {
        return true;
    }
    *why = "on Windows NT only the process that stored the register window touches the board";
    if (owner != nullptr) {
        *why += ", here process " + std::to_string(owner->processId);
    }
    return false;
}

// Gives one of three answers: the section could not be opened for a stated reason, no host is
// running, or a report on the running host. The first two return kCtlFailed.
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
        // A process id of 0 means no owner was recorded, so no line is printed for it.
        if (owner != nullptr && owner->processId != 0) {
            std::fprintf(io.out, "stored by process %lu\n",
                         static_cast<unsigned long>(owner->processId));
        }
    }
    std::string why;
    std::fprintf(io.out, "reachable from this process: %s\n",
                 reachableHere(view, &why) ? "yes" : ("no: " + why).c_str());
    const char* scan = scanName(live.underscan);
    std::fprintf(io.out, "live mode: %s (code %u), %s\n", resolutionName(live.resolution),
                 live.resolution, scan);
    // No stored window means no mode has been set yet. Otherwise the enable field from the last
    // mode set decides first, and then the host's tvActive flag.
    if (block.regBase == 0) {
        std::fprintf(io.out, "TV output: off (the host has not set a mode yet)\n");
    } else if (live.enable == 0) {
        std::fprintf(io.out,
                     "TV output: off (not enabled, or no TV timing for this mode, at the last "
                     "mode set)\n");
    } else {
        std::fprintf(io.out, "TV output: %s\n",
                     block.tvActive != 0 ? "on" : "off (switched off by the host)");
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
    // Labels for verify's report. Any register not named here and outside the dot-crawl range is
    // called "fixed".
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

// The switch that keeps the driver off the encoder, read as the driver reads it.
bool encoderIgnored() {
    // True only when the key opens, the value can be read, and its text parses to a non-zero
    // number. A missing key or value means the encoder is not ignored. size goes in as the buffer
    // size, and query is given its address so that it can change it.
    platform::RegKey key = platform::RegKey::open(platform::RegRoot::LocalMachine, kTVOutRootKey);
    char data[kSettingDataSize];
    uint32_t size = sizeof data;
    return key && key.query(kIgnoreEncoderSwitch, data, &size) && parseSettingText(data, size) != 0;
}

// The checks run in order: the section opens, a host is running, TV output is enabled and the mode
// has a TV timing, the board is reachable, and the encoder is not ignored. The first that fails
// gives kCtlCannotVerify, before any register is read.
int verify(const Args& args, const Streams& io) {
    if (args.size() != 1) {
        return io.fail(kCtlBadInput, "verify takes no arguments");
    }
    LiveView view;
    if (view.block() == nullptr && !view.failure().empty()) {
        std::fprintf(io.out, "cannot verify: the section %s could not be opened: %s\n",
                     kSharedSectionName, view.failure().c_str());
        return kCtlCannotVerify;
    }
    if (view.block() == nullptr) {
        std::fprintf(io.out, "cannot verify: no host is running (no section %s)\n",
                     kSharedSectionName);
        return kCtlCannotVerify;
    }
    const TVOutSharedBlock& block = *view.block();
    const TVOutStatus& live = block.status;
    // kNoTVTiming means the live mode and scan have no TV timing, so there is no image to compare
    // against.
    const uint32_t index = tvTimingIndex(live.resolution, live.underscan);
    if (live.enable == 0 || index == kNoTVTiming) {
        std::fprintf(io.out,
                     "cannot verify: TV output is not enabled for the live mode %s %s, so the "
                     "driver has not programmed the encoder\n",
                     resolutionName(live.resolution), scanName(live.underscan));
        return kCtlCannotVerify;
    }
    std::string why;
    if (!reachableHere(view, &why)) {
        std::fprintf(io.out, "cannot verify: this process cannot reach the board: %s\n",
                     why.c_str());
        return kCtlCannotVerify;
    }
    if (encoderIgnored()) {
        std::fprintf(io.out, "cannot verify: %s is set, so the driver never writes the encoder\n",
                     kIgnoreEncoderSwitch);
        return kCtlCannotVerify;
    }
    uint8_t image[kEncoderImageSize];
    buildEncoderImage(block, TVTimingTable[index], image);
    // Only the registers that imageWrites reports are compared, plus the output mode register; for
    // that one the demanded value comes from liveOutputMode, not from the image.
    std::vector<int> registers;
    for (int reg = 0; reg < kEncoderImageSize; ++reg) {
        if (imageWrites(reg)) {
            registers.push_back(reg);
        }
    }
    registers.push_back(kRegOutputMode);
    int differ = 0;
    int silent = 0;
    for (int reg : registers) {
        const uint8_t demanded = reg == kRegOutputMode ? liveOutputMode(block) : image[reg];
        uint8_t value = 0;
        const uint32_t code =
            vdoGetDac(kEncoderAddress, static_cast<uint32_t>(reg), &value) & 0xFFFFu;
        if (code == kBusNotTaken) {
            // The driver waited for the bus once and will not again: the rest would fail alike.
            std::fprintf(io.out, "cannot verify: %s; no more registers are read\n",
                         busHeldText().c_str());
            return kCtlCannotVerify;
        }
        // Any other code counts the register as not read, and the remaining registers are still
        // tried.
        if (code != kBusDone) {
            ++silent;
            std::fprintf(io.out, "register %2d (%s): not read, bus code %lu\n", reg,
                         registerRole(reg), static_cast<unsigned long>(code));
        } else if (value != demanded) {
            ++differ;
            std::fprintf(io.out, "register %2d (%s): reads %u, the live settings demand %u\n", reg,
                         registerRole(reg), value, demanded);
        }
    }
    const int count = static_cast<int>(registers.size());
    // A mismatch outranks a register that was not read: one differing register gives kCtlFailed
    // even if others did not answer. Registers that were not read, with no mismatch, give
    // kCtlCannotVerify.
    if (differ != 0) {
        std::fprintf(io.out, "%d of %d encoder registers differ from the live settings\n", differ,
                     count);
        return kCtlFailed;
    }
    if (silent != 0) {
        std::fprintf(io.out, "cannot verify: the encoder did not answer for %d of %d registers\n",
                     silent, count);
        return kCtlCannotVerify;
    }
    std::fprintf(io.out, "all %d encoder registers match the live settings (%s %s)\n", count,
                 resolutionName(live.resolution), scanName(live.underscan));
    return kCtlDone;
}

}  // namespace

// With no arguments it prints the usage to err and returns kCtlBadInput. help or --help prints it
// to out and returns kCtlDone.
int runVextctl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    const Streams io{out, err};
    if (args.empty() || args[0] == "help" || args[0] == "--help") {
        std::FILE* to = args.empty() ? err : out;
        std::fprintf(to, "%s  %s\n", kUsage, tvOutFieldNames().c_str());
        return args.empty() ? kCtlBadInput : kCtlDone;
    }
    // Matching is exact and case-sensitive. The handler gets args including the command word, so
    // its own words start at index 1.
    const struct {
        const char* name;
        int (*run)(const Args&, const Streams&);
    } kCommands[] = {
        {"get", get},           {"set", set},       {"export", exportFile},
        {"import", importFile}, {"status", status}, {"verify", verify},
    };
    for (const auto& command : kCommands) {
        if (args[0] == command.name) {
            return command.run(args, io);
        }
    }
    return io.fail(kCtlBadInput, "unknown command '%s' (vextctl help lists them)", args[0].c_str());
}

}  // namespace vext::tools
