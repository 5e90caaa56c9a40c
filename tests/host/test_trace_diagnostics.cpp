// The trace's diagnostics at level 90 and above: what the bus answered, which board the probe
// chose, the TV timing of a mode, and what became of a live change. At 80 to 89 none of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/bus_lock.h"
#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/entry_points.h"
#include "driver/settings.h"
#include "driver/trace.h"
#include "platform/named_lock.h"
#include "platform/sim/windows/machine.h"
#include "tests/host/board_fixture.h"
#include "tests/host/trace_fixture.h"

namespace vext::test {
namespace {

constexpr uint16_t k640x480 = 7;
constexpr uint16_t k800x600 = 8;
constexpr uint16_t k1024x768 = 12;

// A simulation root with its boards, which is also the trace's directory.
class DiagnosticsTest : public DriverStateTest {
  protected:
    void SetUp() override {
        DriverStateTest::SetUp();
        dir_ = std::make_unique<InTraceDir>(root());
    }
    void TearDown() override {
        setBusLockTimeoutForTesting(kBusLockTimeoutMs);
        dir_.reset();
        DriverStateTest::TearDown();
    }

    static void store(uint16_t resolution, uint16_t enable, uint16_t underscan = 0,
                      uint16_t outputDevice = 3) {
        TVOutStatus s{};
        s.resolution = resolution;
        duvuzGetTVOutStatus(&s);
        s.enable = enable;
        s.underscan = underscan;
        s.outputDevice = outputDevice;
        duvuzSetTVOutStatus(&s);
    }

    // The host's sequence up to TV output on, with one or two boards.
    static void setMode(uint16_t resolution, bool twoBoards = false) {
        BoardInfo board{};
        board.HWBaseAddr = sim::kBoardWindowAddress[0];
        board.SliSlaveAddr = twoBoards ? sim::kBoardWindowAddress[1] : 0;
        duvuzInitMapBoard(&board);
        VideoTimingInfo timing{};
        timing.ZizarResolution = resolution;
        duvuzInitVideoTiming(&timing);
        duvuzInitSetVideo(&board);
    }

    // The lines of the trace file, without their "\r\n".
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        const std::string text = traceFileText();
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            out.push_back(text.substr(start, end - start));
        }
        return out;
    }

    static bool has(const std::string& line) {
        for (const std::string& l : lines()) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    static bool runEveryDiagnostic(const char* level);

    // The last line that starts with prefix, or "".
    static std::string lastFrom(const std::string& prefix) {
        std::string last;
        for (const std::string& l : lines()) {
            if (l.rfind(prefix, 0) == 0) {
                last = l;
            }
        }
        return last;
    }

    // The lines that start with prefix.
    static std::vector<std::string> linesFrom(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : lines()) {
            if (l.rfind(prefix, 0) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }

  private:
    std::unique_ptr<InTraceDir> dir_;
};

TEST_F(DiagnosticsTest, AMissingEncoderAnswersNoTransaction) {
    sim::BoardConfig config;
    config.encoderPresent = false;
    ASSERT_TRUE(sim::createBoard(0, config));
    store(k640x480, 1);
    setTraceLevel("90");
    setMode(k640x480);
    EXPECT_TRUE(has("probeEncoder: board 0xE0000000: register 16 not read (code 2)"));
    EXPECT_TRUE(has("duvuzInitSetVideo: board 0xE0000000 chosen"));
    EXPECT_TRUE(has("vdoSetDac: device 0xEC register 14 value 12: code 2"));
    EXPECT_TRUE(has("vdoGetDac: device 0xEC register 16: code 2"));
    EXPECT_TRUE(has("vdoSetDac: device 0xEC register 9 value 127: code 2"));
    // Each transaction of the mode set once: 1 + 5 for the probe + 25 + 1 for the output mode.
    EXPECT_EQ(linesFrom("vdo").size(), 32u);
    // The debugger output has the same lines.
    EXPECT_NE(debugOutputText().find("vdoGetDac: device 0xEC register 16: code 2\n"),
              std::string::npos);
}

TEST_F(DiagnosticsTest, ANakAtEachByteNamesItsCode) {
    struct Case {
        uint32_t nakAt;
        const char* set;
        const char* get;
    } cases[] = {
        {1, "vdoSetDac: device 0xEC register 9 value 200: code 2",
         "vdoGetDac: device 0xEC register 9: code 2"},
        {2, "vdoSetDac: device 0xEC register 9 value 200: code 3",
         "vdoGetDac: device 0xEC register 9: code 3"},
        {3, "vdoSetDac: device 0xEC register 9 value 200: code 4",
         "vdoGetDac: device 0xEC register 9: code 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nakAt);
        sim::BoardConfig config;
        config.nakAtByte = c.nakAt;
        ASSERT_TRUE(sim::createBoard(0, config));
        createSharedBlock();
        sharedBlock()->regBase = sim::kBoardWindowAddress[0];
        claimRegisterWindows();
        setTraceLevel("90");
        traceEntry("duvuzGetStatus", nullptr);  // opens the file afresh for this case
        uint8_t byte = 0;
        vdoSetDac(0xEC, 9, 200);
        vdoGetDac(0xEC, 9, &byte);
        EXPECT_TRUE(has(c.set));
        EXPECT_TRUE(has(c.get));
        resetTraceForTesting();
        resetSharedBlockForTesting();
    }
    // A transaction that succeeds says nothing.
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    createSharedBlock();
    sharedBlock()->regBase = sim::kBoardWindowAddress[0];
    claimRegisterWindows();
    traceEntry("duvuzGetStatus", nullptr);
    EXPECT_EQ(vdoSetDac(0xEC, 9, 200) & 0xFFFF, kBusDone);
    EXPECT_TRUE(linesFrom("vdo").empty());
}

// The numbers of a transaction's line as the bus saw them: device, register and value cut to
// their 8 bits (the device's two hex digits kept), and the code without the result word's upper
// half.
TEST_F(DiagnosticsTest, ATransactionLineShowsTheBytesSentAndTheCodeAlone) {
    sim::BoardConfig config;
    config.encoderPresent = false;
    ASSERT_TRUE(sim::createBoard(0, config));
    createSharedBlock();
    sharedBlock()->regBase = sim::kBoardWindowAddress[0];
    claimRegisterWindows();
    writeBoardRegister(0x244, readBoardRegister(0x244) | 0xA5C30000u);
    setTraceLevel("90");
    traceEntry("duvuzGetStatus", nullptr);
    uint8_t byte = 0;
    const uint32_t set = vdoSetDac(0x105, 0x1FF, 0x2AB);
    const uint32_t get = vdoGetDac(0xFFFFFFA3, 0x110, &byte);
    const uint32_t high = readBoardRegister(0x244) & 0xFFFF0000u;
    EXPECT_EQ(high & 0xA5C30000u, 0xA5C30000u);
    EXPECT_EQ(set, high | kBusNoAckDevice);
    EXPECT_EQ(get, high | kBusNoAckDevice);
    EXPECT_EQ(linesFrom("vdo"), (std::vector<std::string>{
                                    "vdoSetDac: device 0x05 register 255 value 171: code 2",
                                    "vdoGetDac: device 0xA3 register 16: code 2",
                                }));
}

TEST_F(DiagnosticsTest, TheProbeTellsWhatItReadAndWhichBoardItChose) {
    sim::BoardConfig first;
    first.probeReadback = 14;
    ASSERT_TRUE(sim::createBoard(0, first));
    ASSERT_TRUE(sim::createBoard(1, sim::BoardConfig{}));
    store(k640x480, 1);
    setTraceLevel("90");
    setMode(k640x480, true);
    EXPECT_EQ(linesFrom("probeEncoder"),
              (std::vector<std::string>{"probeEncoder: board 0xE0000000: register 16 reads 14",
                                        "probeEncoder: board 0xE1000000: register 16 reads 0"}));
    EXPECT_TRUE(has("duvuzInitSetVideo: board 0xE1000000 chosen"));
    EXPECT_TRUE(has("duvuzInitVideoTiming: 640x480 OverScan: TV timing entry 16"));
    EXPECT_TRUE(linesFrom("vdo").empty());
}

TEST_F(DiagnosticsTest, AModeWithoutTimingOrWithoutTVOutputSaysSo) {
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    store(k1024x768, 1);
    setTraceLevel("90");
    setMode(k1024x768);
    EXPECT_TRUE(
        has("duvuzInitVideoTiming: 1024x768 OverScan: no TV timing; TV output off for "
            "this mode"));
    store(k640x480, 0);
    setMode(k640x480);
    EXPECT_TRUE(has("duvuzInitVideoTiming: 640x480: TV output not enabled (DIZA2_TVOUT is 0)"));
}

TEST_F(DiagnosticsTest, ALiveChangeSaysWhetherItWasAppliedOrWhyNot) {
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    setTraceLevel("90");
    // No host yet: nobody holds the section.
    store(k640x480, 1);
    EXPECT_TRUE(
        has("applyLiveSettings: 640x480 OverScan: not applied, no host (no section "
            "TVOutMappingObject)"));
    setMode(k640x480);
    store(k640x480, 0);
    EXPECT_TRUE(
        has("applyLiveSettings: 640x480 OverScan: not applied, TV output not enabled in the "
            "settings"));
    store(k800x600, 1);
    EXPECT_TRUE(
        has("applyLiveSettings: 800x600 OverScan: not applied, the live mode is 640x480 "
            "OverScan"));
    store(k640x480, 1, 1);
    EXPECT_TRUE(
        has("applyLiveSettings: 640x480 UnderScan: not applied, the live mode is 640x480 "
            "OverScan"));
    store(k640x480, 1);
    EXPECT_TRUE(has("applyLiveSettings: 640x480 OverScan: applied"));
    // Applied, but the switch that keeps the driver off the encoder says why nothing changed.
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 1);
    store(k640x480, 1);
    EXPECT_TRUE(
        has("programTVEncoder: DIZA2_TVOUT_IGNORE_CH7003 is set; the encoder is not "
            "written"));
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 0);
    // A mode without TV output: the live record is not enabled.
    store(k1024x768, 1);
    setMode(k1024x768);
    store(k1024x768, 1);
    EXPECT_TRUE(
        has("applyLiveSettings: 1024x768 OverScan: not applied, TV output not enabled "
            "for the live mode"));

    // Another process on Windows NT leaves it to the host, whose next poll applies it.
    setMode(k640x480);
    EXPECT_EQ(runInChild([] {
                  // Its own trace, in a directory of its own.
                  resetTraceForTesting();
                  return mkdir("panel", 0755) == 0 && chdir("panel") == 0 &&
                         (DiagnosticsTest::store(k640x480, 1), true);
              }),
              0);
    EXPECT_TRUE(linesFrom("applyWaitingSettings").empty());
    duvuzGetStatus();
    EXPECT_TRUE(has("applyWaitingSettings: a live change from another process applied"));
}

TEST_F(DiagnosticsTest, ABusLockWaitThatRunsOutSaysSo) {
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    createSharedBlock();
    sharedBlock()->regBase = sim::kBoardWindowAddress[0];
    claimRegisterWindows();
    setTraceLevel("90");
    traceEntry("duvuzGetStatus", nullptr);
    setBusLockTimeoutForTesting(50);
    // A holder that stays alive and never lets go: another thread here, as a hung process. It
    // holds the lock from before the transaction until after it, however the threads are run.
    std::promise<void> taken;
    std::promise<void> done;
    std::thread holder([&] {
        platform::NamedLock lock(kBusLockName, 0);
        EXPECT_TRUE(lock.held());
        taken.set_value();
        done.get_future().wait();
    });
    taken.get_future().wait();
    EXPECT_EQ(vdoSetDac(0xEC, 9, 1), kBusNotTaken);
    // The transactions left undone after it, each with code 5, are not traced one by one.
    uint8_t byte = 0;
    EXPECT_EQ(vdoGetDac(0xEC, 9, &byte), kBusNotTaken);
    EXPECT_EQ(vdoSetDac(0xEC, 10, 2), kBusNotTaken);
    done.set_value();
    holder.join();
    EXPECT_TRUE(has("bus lock: TVOutBusLock held by process " + std::to_string(getpid()) +
                    " for over 50 ms; the encoder bus is left alone until it is free"));
    EXPECT_EQ(linesFrom("vdo"), std::vector<std::string>{});
}

TEST_F(DiagnosticsTest, ALiveChangeIsAppliedOnlyWhenTheEncoderTookIt) {
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    setTraceLevel("90");
    store(k640x480, 1);
    // The host's mode set under way: its timing step has read the settings, its register window
    // is not stored yet. A change reaches the live record, and nothing is sent on any bus.
    BoardInfo board{};
    board.HWBaseAddr = sim::kBoardWindowAddress[0];
    duvuzInitMapBoard(&board);
    VideoTimingInfo timing{};
    timing.ZizarResolution = k640x480;
    duvuzInitVideoTiming(&timing);
    store(k640x480, 1);
    EXPECT_EQ(lastFrom("applyLiveSettings"),
              "applyLiveSettings: 640x480 OverScan: not applied to the encoder, no register "
              "window stored yet; the host's mode set brings it");
    EXPECT_TRUE(linesFrom("vdo").empty());
    uint8_t byte = 0;
    vdoGetDac(0xEC, 9, &byte);
    EXPECT_EQ(lastFrom("vdo"),
              "vdoGetDac: device 0xEC register 9: code 2, nothing sent: no register window stored "
              "yet");
    duvuzInitSetVideo(&board);

    store(k640x480, 1);
    EXPECT_EQ(lastFrom("applyLiveSettings"), "applyLiveSettings: 640x480 OverScan: applied");
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 1);
    store(k640x480, 1);
    EXPECT_EQ(lastFrom("applyLiveSettings"),
              "applyLiveSettings: 640x480 OverScan: not applied, DIZA2_TVOUT_IGNORE_CH7003 is set "
              "(the driver leaves the encoder alone)");
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 0);
    // An encoder that no longer answers took nothing.
    sim::BoardConfig silent;
    silent.encoderPresent = false;
    ASSERT_TRUE(sim::createBoard(0, silent));
    store(k640x480, 1);
    EXPECT_EQ(lastFrom("applyLiveSettings"),
              "applyLiveSettings: 640x480 OverScan: not applied, the encoder did not take 26 of "
              "its registers (see the vdoSetDac lines)");
    EXPECT_EQ(lastFrom("vdoSetDac"), "vdoSetDac: device 0xEC register 14 value 11: code 2");

    // Another process on Windows NT sends nothing either, and says why.
    EXPECT_EQ(runInChild([] {
                  resetTraceForTesting();
                  if (mkdir("other", 0755) != 0 || chdir("other") != 0) {
                      return false;
                  }
                  uint8_t value = 0;
                  vdoGetDac(0xEC, 9, &value);
                  return lastFrom("vdo") ==
                         "vdoGetDac: device 0xEC register 9: code 2, nothing sent: the board is "
                         "not reachable from this process";
              }),
              0);
}

// One run that gives every line of the diagnostics, at the level given; false when a board
// could not be made.
bool DiagnosticsTest::runEveryDiagnostic(const char* level) {
    resetTraceForTesting();
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 0);
    sim::BoardConfig absent;
    absent.encoderPresent = false;
    if (!sim::createBoard(0, absent)) {
        return false;
    }
    setTraceLevel(level);
    traceEntry("duvuzGetStatus", nullptr);  // opens the file afresh for this level
    store(k640x480, 1);                     // no host
    BoardInfo board{};
    board.HWBaseAddr = sim::kBoardWindowAddress[0];
    duvuzInitMapBoard(&board);
    VideoTimingInfo timing{};
    timing.ZizarResolution = k640x480;
    duvuzInitVideoTiming(&timing);
    store(k640x480, 1);  // no window yet
    vdoSetDac(0xEC, 9, 1);
    duvuzInitSetVideo(&board);
    store(k640x480, 1);  // an encoder that does not answer
    sim::BoardConfig stuck;
    stuck.reg0Pattern = "1";
    if (!sim::createBoard(0, stuck)) {
        return false;
    }
    setMode(k640x480);
    store(k640x480, 1);  // register 0x000 never clear, applied all the same
    if (!sim::createBoard(0, sim::BoardConfig{})) {
        return false;
    }
    store(k640x480, 1, 0, 0);  // an output device that switches the picture off
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 1);
    store(k640x480, 1);
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_IGNORE_CH7003", 0);
    store(k800x600, 1);
    store(k640x480, 0);
    store(k1024x768, 1);
    setMode(k1024x768);
    store(k1024x768, 1);
    store(k640x480, 0);
    setMode(k640x480);
    return true;
}

// "applied" rests on every write of the change: the image's registers and the output mode after
// them. An encoder that stops answering before any of them has not taken the change, and the
// live record keeps the settings that the encoder had.
TEST_F(DiagnosticsTest, AppliedOnlyWhenEveryWriteTookTheOutputModeIncluded) {
    struct Case {
        uint32_t silentAfter;  // transactions that the encoder answers after the store begins
        const char* outcome;
    };
    const Case cases[] = {
        {0, "applied"},
        {25, "not applied, the encoder did not take 1 of its registers (see the vdoSetDac lines)"},
        {24, "not applied, the encoder did not take 2 of its registers (see the vdoSetDac lines)"},
    };
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    setTraceLevel("90");
    store(k640x480, 1);
    setMode(k640x480);
    uint16_t brightness = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silentAfter);
        sim::BoardConfig config;
        config.silentAfter = c.silentAfter;
        ASSERT_TRUE(sim::createBoard(0, config));
        const uint16_t before = sharedBlock()->status.brightness;
        TVOutStatus s{};
        s.resolution = k640x480;
        duvuzGetTVOutStatus(&s);
        s.brightness = ++brightness;
        duvuzSetTVOutStatus(&s);
        EXPECT_EQ(lastFrom("applyLiveSettings"),
                  std::string("applyLiveSettings: 640x480 OverScan: ") + c.outcome);
        const bool taken = c.silentAfter == 0;
        EXPECT_EQ(sharedBlock()->status.brightness, taken ? brightness : before);
    }
}

// Every line of the diagnostics comes at 90 and above, none below: one run that gives each.
TEST_F(DiagnosticsTest, EveryDiagnosticLineComesAtNinetyOnly) {
    const std::vector<std::string> expected = {
        "applyLiveSettings: 640x480 OverScan: not applied, no host (no section "
        "TVOutMappingObject)",
        "duvuzInitVideoTiming: 640x480 OverScan: TV timing entry 16",
        "applyLiveSettings: 640x480 OverScan: not applied to the encoder, no register window "
        "stored yet; the host's mode set brings it",
        "vdoSetDac: device 0xEC register 9 value 1: code 2, nothing sent: no register window "
        "stored yet",
        "probeEncoder: board 0xE0000000: register 16 not read (code 2)",
        "duvuzInitSetVideo: board 0xE0000000 chosen",
        "vdoSetDac: device 0xEC register 9 value 127: code 2",
        "vdoGetDac: device 0xEC register 16: code 2",
        "applyLiveSettings: 640x480 OverScan: not applied, the encoder did not take 26 of its "
        "registers (see the vdoSetDac lines)",
        "probeEncoder: board 0xE0000000: register 16 reads 0",
        "waitRegister0Clear: bit 0x200 of board register 0x000 not clear 3 times in 1000000 "
        "reads; programming all the same",
        "applyLiveSettings: 640x480 OverScan: applied",
        "duvuzControlMode: DIZA2_TVOUT_OUTDEV is 0, none of 1 (S-video), 2 (composite), 3 "
        "(both); the encoder's output is off",
        "programTVEncoder: DIZA2_TVOUT_IGNORE_CH7003 is set; the encoder is not written",
        "applyLiveSettings: 640x480 OverScan: not applied, DIZA2_TVOUT_IGNORE_CH7003 is set (the "
        "driver leaves the encoder alone)",
        "applyLiveSettings: 800x600 OverScan: not applied, the live mode is 640x480 OverScan",
        "applyLiveSettings: 640x480 OverScan: not applied, TV output not enabled in the settings",
        "duvuzInitVideoTiming: 1024x768 OverScan: no TV timing; TV output off for this mode",
        "applyLiveSettings: 1024x768 OverScan: not applied, TV output not enabled for the live "
        "mode",
        "duvuzInitVideoTiming: 640x480: TV output not enabled (DIZA2_TVOUT is 0)",
    };
    for (const char* level : {"80", "89", "90"}) {
        SCOPED_TRACE(level);
        // Each level in a process of its own, so that it starts with no host.
        ASSERT_EQ(runInChild([level] { return runEveryDiagnostic(level); }), 0);
        const bool diagnostics = std::string(level) == "90";
        for (const std::string& line : expected) {
            EXPECT_EQ(has(line), diagnostics) << line;
        }
    }
}

// At 80 to 89 the trace is what it always was: the same run at 89 and at 80 gives the same bytes,
// with none of the lines above.
TEST_F(DiagnosticsTest, BelowNinetyNothingIsAdded) {
    sim::BoardConfig config;
    config.encoderPresent = false;
    std::string at80;
    for (const char* level : {"80", "89", "90"}) {
        SCOPED_TRACE(level);
        resetTraceForTesting();
        resetSharedBlockForTesting();
        ASSERT_TRUE(sim::createBoard(0, config));
        setTraceLevel(level);
        store(k1024x768, 1);
        setMode(k1024x768);
        store(k640x480, 1);
        setMode(k640x480);
        store(k640x480, 1, 1);
        const std::string text = traceFileText();
        if (at80.empty()) {
            at80 = text;
            EXPECT_FALSE(at80.empty());
        } else if (std::string(level) == "89") {
            EXPECT_EQ(text, at80);
        } else {
            EXPECT_NE(text, at80);
        }
        const bool diagnostics = std::string(level) == "90";
        for (const char* prefix : {"vdo", "probeEncoder", "applyLiveSettings",
                                   "duvuzInitVideoTiming:", "duvuzInitSetVideo: board"}) {
            EXPECT_EQ(linesFrom(prefix).empty(), !diagnostics) << prefix;
        }
    }
}

}  // namespace
}  // namespace vext::test
