// The host's whole sequence end to end on the simulated board: what the encoder model received
// at each step, what the panel's process changes while the mode is up, and what is traced.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/entry_points.h"
#include "driver/host_exports.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/trace.h"
#include "hardware/board_registers.h"
#include "platform/board_window.h"
#include "platform/sim/board/control.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/windows/machine.h"
#include "tests/common/host_sequence_scenario.h"
#include "tests/host/board_fixture.h"
#include "tests/host/trace_fixture.h"

namespace vext::test {
namespace {

constexpr uint16_t k640x480 = 7;
const uint32_t kWindow = sim::kBoardWindowAddress[0];

class HostSequenceTest : public DriverStateTest {
  protected:
    void SetUp() override {
        DriverStateTest::SetUp();
        ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
        dir_ = std::make_unique<InTraceDir>(root());
        board_ = knownBoard();
        board_.HWBaseAddr = kWindow;
    }
    void TearDown() override {
        dir_.reset();
        DriverStateTest::TearDown();
    }

    static void storeEnable(uint16_t enable) { writeTVOutSetting(nullptr, "DIZA2_TVOUT", enable); }

    // Map, choose the timing of 640x480 and set the mode, as the host does.
    int32_t setMode640x480() {
        EXPECT_EQ(duvuzInitMapBoard(&board_), 1);
        VideoTimingInfo t = board_.VideoTiming;
        t.ZizarResolution = k640x480;
        duvuzInitVideoTiming(&t);
        return duvuzInitSetVideo(&board_);
    }

    static sim::BoardSnapshot encoderBoard() {
        sim::BoardSnapshot s;
        EXPECT_TRUE(sim::readBoard(0, &s));
        return s;
    }

    static uint32_t boardRegister(uint32_t offset) {
        uint32_t v = 0;
        EXPECT_TRUE(sim::peekBoardRegister(0, offset, &v));
        return v;
    }

    // Runs the panel's side in another process: reads 640x480, changes it, stores it.
    static int panelStores(void (*change)(TVOutStatus&)) {
        return runInChild([change] {
            TVOutStatus s{};
            s.resolution = k640x480;
            duvuzGetTVOutStatus(&s);
            change(s);
            duvuzSetTVOutStatus(&s);
            return true;
        });
    }

    BoardInfo board_{};

  private:
    std::unique_ptr<InTraceDir> dir_;
};

// The scenario's side of the simulation: board 0 with its encoder, reached through the window
// as the driver reaches it.
struct SimulatedBoardRig {
    uint32_t windowAddress() { return kWindow; }
    uint32_t reg(uint32_t offset) {
        uint32_t v = 0;
        EXPECT_TRUE(sim::peekBoardRegister(0, offset, &v));
        return v;
    }
    void setReg(uint32_t offset, uint32_t value) {
        platform::writeRegisterWindow(kWindow + offset, value);
    }
    bool encoderAnswers() { return true; }
    void expectEncoder(uint8_t reg, uint8_t value) {
        sim::BoardSnapshot s;
        ASSERT_TRUE(sim::readBoard(0, &s));
        EXPECT_EQ(s.encoder[reg], value) << "encoder register " << static_cast<int>(reg);
    }
    void afterModeSet() {
        sim::BoardSnapshot s;
        ASSERT_TRUE(sim::readBoard(0, &s));
        EXPECT_EQ(s.protocolErrors, 0u) << s.lastProtocolError;
        // The live state as every process sees it.
        ASSERT_EQ(mapSharedBlock(), 1);
        EXPECT_EQ(sharedBlock()->regBase, kWindow);
        EXPECT_EQ(sharedBlock()->tvActive, 1u);
    }
};

// The host's whole sequence as the Win32 tests run it on a memory window
// (tests/common/host_sequence_scenario.h): libvextlink.so loaded by file name, as the host loads
// the DLL, and its 16 exports bound by name.
TEST_F(HostSequenceTest, LoadBindAndDriveTheWholeSequenceOnTheSimulatedBoard) {
    setTraceLevel("80");
    void* library = dlopen(VEXTLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    HostBindings exports;
    const char* missing = bindHostExports(&exports, [library](const char* decorated) {
        return dlsym(library, plainExportName(decorated).c_str());
    });
    EXPECT_EQ(missing, nullptr) << missing;
    if (missing == nullptr) {
        SimulatedBoardRig rig;
        scenario::driveHostSequence(exports, rig);
    }
    dlclose(library);  // closes its trace file
    scenario::expectHostSequenceTrace(traceFileText());
}

TEST_F(HostSequenceTest, DisabledTVOnlyParksTheEncoder) {
    storeEnable(0);
    EXPECT_EQ(setMode640x480(), 0);
    sim::BoardSnapshot s = encoderBoard();
    EXPECT_EQ(s.encoder[kRegOutputMode], 12);
    EXPECT_EQ(s.encoderWrites[kRegDisplayMode], 0u);  // no image
    EXPECT_EQ(sharedBlock()->regBase, kWindow);
    EXPECT_EQ(duvuzControl(1), 0u);
    EXPECT_EQ(duvuzControl(2), 0u);
    EXPECT_EQ(encoderBoard().encoder[kRegOutputMode], 12);
    EXPECT_EQ(duvuzRestoreVideo(&board_), 0);
}

// A brightness change from the panel's process while the mode is up. Where every process sees
// the board's window at the host's address (Windows 95/98), the panel's process reprograms the
// encoder itself. On Windows NT the window is mapped in the host's process alone: the panel's
// process touches no register, stores the settings, traces one line saying so, and the host's
// next status poll applies them.
TEST_F(HostSequenceTest, PanelChangesBrightnessLiveOnEitherSystem) {
    struct Case {
        const char* version;
        bool shared;
    };
    const Case cases[] = {{"0xC0000A04", true}, {"0x05650004", false}};
    setTraceLevel("80");
    storeEnable(1);
    uint16_t brightness = 130;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(sim::setMachineFact("version", c.version));
        ASSERT_EQ(setMode640x480(), 1);
        const uint8_t before = encoderBoard().encoder[kRegBrightness];
        brightness = static_cast<uint16_t>(brightness + 11);
        const uint16_t wanted = brightness;
        const bool shared = c.shared;
        const int rc = runInChild([wanted, shared] {
            resetTraceForTesting();  // the trace state of a new process
            std::vector<sim::RegisterAccess> accesses;
            sim::recordRegisterAccesses(&accesses);
            TVOutStatus s{};
            s.resolution = k640x480;
            duvuzGetTVOutStatus(&s);
            s.brightness = wanted;
            duvuzSetTVOutStatus(&s);
            sim::recordRegisterAccesses(nullptr);
            return accesses.empty() != shared;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(sharedBlock()->status.brightness, wanted);
        EXPECT_EQ(readTVOutSetting(0, nullptr, "DIZA2_TVOUT_BRIGHTNESS", 0), wanted);
        EXPECT_EQ(encoderBoard().encoder[kRegBrightness], shared ? wanted : before);
        // One line, naming the process that applies the settings: this one.
        const std::string line =
            "applyLiveSettings: board not reachable from this process; settings left for "
            "process " +
            std::to_string(getpid()) + "\n";
        EXPECT_EQ(debugOutputText().find(line) != std::string::npos, !shared) << debugOutputText();

        EXPECT_EQ(duvuzGetStatus(), 0);  // no new timing needed, either way
        sim::BoardSnapshot s = encoderBoard();
        EXPECT_EQ(s.encoder[kRegBrightness], wanted);
        EXPECT_EQ(s.encoder[kRegOutputMode], 11);  // the mode stays up
        EXPECT_EQ(s.protocolErrors, 0u);
        // A change is applied once: the next poll writes nothing.
        EXPECT_EQ(duvuzGetStatus(), 0);
        EXPECT_EQ(encoderBoard().encoderWrites[kRegBrightness], s.encoderWrites[kRegBrightness]);
    }
}

TEST_F(HostSequenceTest, PanelsScanModeChangeAsksForANewTiming) {
    storeEnable(1);
    ASSERT_EQ(setMode640x480(), 1);
    uint32_t r0Writes = encoderBoard().encoderWrites[kRegDisplayMode];
    ASSERT_EQ(panelStores([](TVOutStatus& s) { s.underscan = 1; }), 0);
    EXPECT_EQ(encoderBoard().encoderWrites[kRegDisplayMode], r0Writes);  // nothing reprogrammed
    EXPECT_EQ(duvuzGetStatus(), 1);
}

TEST_F(HostSequenceTest, SetReappliesTheLiveRecord) {
    storeEnable(1);
    ASSERT_EQ(setMode640x480(), 1);
    sharedBlock()->status.brightness = 150;  // as a live change would leave it
    EXPECT_EQ(duvuzSet(), 0);
    EXPECT_EQ(encoderBoard().encoder[kRegBrightness], 150);
    EXPECT_EQ(readTVOutSetting(0, nullptr, "DIZA2_TVOUT_BRIGHTNESS", 0), 150);
}

TEST_F(HostSequenceTest, ControlTracesExactlyTwoLines) {
    setTraceLevel("80");
    storeEnable(1);
    ASSERT_EQ(setMode640x480(), 1);
    const std::string before = traceFileText();
    const std::string crlfLines = "duvuzControlMode: \r\n\r\n";
    // The mode set traced its own heading and the programming's switch-on.
    EXPECT_NE(before.find("duvuzInitSetVideo: \r\n"), std::string::npos);
    EXPECT_EQ(before.substr(before.size() - crlfLines.size()), crlfLines);
    EXPECT_EQ(duvuzControl(1), 1u);
    EXPECT_EQ(traceFileText(), before + crlfLines);
    EXPECT_EQ(duvuzControl(3), 0u);  // traced before the mode is looked at
    EXPECT_EQ(traceFileText(), before + crlfLines + crlfLines);
}

TEST_F(HostSequenceTest, NullBoardForTheModeSetTouchesNothing) {
    setTraceLevel("80");
    storeEnable(1);
    ASSERT_EQ(setMode640x480(), 1);
    const std::string before = traceFileText();
    uint64_t accesses = encoderBoard().accesses;
    EXPECT_EQ(duvuzInitSetVideo(nullptr), 0);
    EXPECT_EQ(encoderBoard().accesses, accesses);
    EXPECT_EQ(traceFileText(), before);
}

}  // namespace
}  // namespace vext::test
