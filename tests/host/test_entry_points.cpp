// The host's entry points on the simulation: the timing choice, the status query, the settings
// write-back, the timing registers, restoring the video, and what each traces.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/entry_points.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/trace.h"
#include "platform/registry.h"
#include "platform/sim/board/control.h"
#include "tests/host/board_fixture.h"
#include "tests/host/trace_fixture.h"

namespace vext::test {
namespace {

// Tests the driver entry points the host calls: mapping the board, choosing the video timing,
// polling status, writing the settings back, reading and writing the timing, restoring the video,
// and tracing these calls. Each test stores TV settings in the registry, then maps the board and
// chooses a timing, as the host does. The timing choice rewrites the host's VideoTimingInfo and
// fills the live record in the shared block. The later entry points read or compare that record,
// and they return 0 and change nothing when no board was mapped first. The trace output later
// shows code 7 as 640x480.
constexpr uint16_t k640x480 = 7;
constexpr uint16_t k1024x768 = 12;

// A fresh root with one board, the root as current directory, and the host's records.
class EntryPointTest : public DriverStateTest {
  protected:
    // The base SetUp runs first because it builds the root that InTraceDir is given. board_ takes
    // board 0's window address so that mapping finds the simulated board created here.
    void SetUp() override {
        DriverStateTest::SetUp();
        ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
        dir_ = std::make_unique<InTraceDir>(root());
        board_ = knownBoard();
        board_.HWBaseAddr = sim::kBoardWindowAddress[0];
    }
    // Releases dir_ before the base tear-down, the reverse of the order SetUp built them in.
    void TearDown() override {
        dir_.reset();
        DriverStateTest::TearDown();
    }

    // The host's monitor timing for a resolution.
    static VideoTimingInfo monitorTiming(uint32_t resolution) {
        VideoTimingInfo t{};
        t.ZizarResolution = resolution;
        t.ZizarRefreshRate = 3;
        t.Depth = 16;
        t.HSyncOn = 11;
        t.HSyncOff = 12;
        t.VSyncOn = 13;
        t.VSyncOff = 14;
        t.HBackPorch = 15;
        t.VBackPorch = 16;
        t.XDimension = 640;
        t.YDimension = 480;
        t.ClkFreq16bpp = 25.175f;
        t.ClkFreq24bpp = 50.35f;
        return t;
    }

    static void enableTV(const char* text = "1") { storeRoot("DIZA2_TVOUT", text); }
    // A null subkey writes under the root key. The text goes through atoi and is cut to 16 bits,
    // so only a plain number can be stored this way.
    static void storeRoot(const char* name, const char* text) {
        writeTVOutSetting(nullptr, name, static_cast<uint16_t>(std::atoi(text)));
    }
    // Stores a value's text as it is, which the driver itself would never write.
    static void storeText(const char* subkey, const char* name, const char* text) {
        // For example, the subkey "640x480" gives kTVOutRootKey followed by a backslash and
        // "640x480". The stored length counts the terminating NUL.
        std::string path = kTVOutRootKey;
        if (subkey != nullptr) {
            path = path + "\\" + subkey;
        }
        platform::RegKey key =
            platform::RegKey::create(platform::RegRoot::LocalMachine, path.c_str());
        ASSERT_TRUE(key.setString(name, text, std::strlen(text) + 1));
    }
    // Scan mode is stored per resolution, under that resolution's subkey.
    static void storeUnderscan(const char* resolution, uint16_t value) {
        writeTVOutSetting(resolution, "DIZA2_TVOUT_UNDERSCAN", value);
    }

    // Maps the board and sets up the timing for a resolution, as the host does before a mode set.
    int32_t mapAndChooseTiming(uint32_t resolution, VideoTimingInfo* t) {
        EXPECT_EQ(duvuzInitMapBoard(&board_), 1);
        *t = monitorTiming(resolution);
        return duvuzInitVideoTiming(t);
    }

    BoardInfo board_{};

  private:
    std::unique_ptr<InTraceDir> dir_;
};

// Underscan leaves the horizontal words alone. It only raises VSyncOff from 523 to 598, VBackPorch
// from 25 to 84, and the clocks from 24.671 to 28.196 and from 49.342 to 56.392.
TEST_F(EntryPointTest, TimingIsRewrittenFor640x480InBothScanModes) {
    struct Case {
        uint16_t underscan;
        uint32_t words[6];
        float clock16;
        float clock24;
    };
    const Case cases[] = {
        {0, {96, 686, 2, 523, 30, 25}, 24.671f, 49.342f},
        {1, {96, 686, 2, 598, 30, 84}, 28.196f, 56.392f},
    };
    // Each case reuses the same fixture, so the enable and the scan mode are written again before
    // each timing choice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.underscan);
        enableTV();
        storeUnderscan("640x480", c.underscan);
        VideoTimingInfo t{};
        ASSERT_EQ(mapAndChooseTiming(k640x480, &t), 1);
        const uint32_t got[6] = {t.HSyncOn,  t.HSyncOff,   t.VSyncOn,
                                 t.VSyncOff, t.HBackPorch, t.VBackPorch};
        EXPECT_EQ(std::memcmp(got, c.words, sizeof got), 0);
        // A float == comparison could pass a value that differs only in its last bits, so the
        // clocks are compared with memcmp.
        EXPECT_EQ(std::memcmp(&t.ClkFreq16bpp, &c.clock16, 4), 0);  // bit for bit
        EXPECT_EQ(std::memcmp(&t.ClkFreq24bpp, &c.clock24, 4), 0);
        // Only the refresh rate is cleared; resolution, depth and size keep the host's values.
        EXPECT_EQ(t.ZizarRefreshRate, 0u);
        EXPECT_EQ(t.ZizarResolution, k640x480);
        EXPECT_EQ(t.Depth, 16);
        EXPECT_EQ(t.XDimension, 640u);
        EXPECT_EQ(t.YDimension, 480u);

        const TVOutSharedBlock& block = *sharedBlock();
        EXPECT_EQ(block.status.resolution, k640x480);
        EXPECT_EQ(block.status.enable, 1);
        EXPECT_EQ(block.status.underscan, c.underscan);
        EXPECT_EQ(block.tvActive, 0u);
        EXPECT_EQ(duvuzGetStatus(), 0);  // the stored settings match the timing in force

        uint32_t words[6] = {};
        duvuzGetTiming(words);
        EXPECT_EQ(std::memcmp(words, c.words, sizeof words), 0);
    }
}

// 1024x768 has no TV timing, so the live enable stays 0 while the registry holds 1. Polling does
// not bring the two into line, so every call returns 1.
TEST_F(EntryPointTest, ModeWithoutTVTimingIsLeftUntouchedAndAsksForANewTimingForever) {
    enableTV();
    VideoTimingInfo t{};
    EXPECT_EQ(mapAndChooseTiming(k1024x768, &t), 0);
    VideoTimingInfo asked = monitorTiming(k1024x768);
    EXPECT_EQ(std::memcmp(&t, &asked, sizeof t), 0);
    EXPECT_EQ(sharedBlock()->status.enable, 0);
    EXPECT_EQ(duvuzGetStatus(), 1);  // the registry says enabled, the live record does not
    EXPECT_EQ(duvuzGetStatus(), 1);

    uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    // With no TV timing in force, duvuzGetTiming returns 0 and leaves the caller's buffer exactly
    // as it was.
    EXPECT_EQ(duvuzGetTiming(words), 0);
    const uint32_t unchanged[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(words, unchanged, sizeof words), 0);
}

// With the registry and the live record both disabled, there is nothing to ask for and nothing to
// restore.
TEST_F(EntryPointTest, DisabledTVLeavesTheTimingAndRestoreDoesNothing) {
    enableTV("0");
    VideoTimingInfo t{};
    EXPECT_EQ(mapAndChooseTiming(k640x480, &t), 0);
    VideoTimingInfo asked = monitorTiming(k640x480);
    EXPECT_EQ(std::memcmp(&t, &asked, sizeof t), 0);
    EXPECT_EQ(duvuzGetStatus(), 0);
    EXPECT_EQ(duvuzRestoreVideo(&board_), 0);
}

TEST_F(EntryPointTest, StatusAsksForANewTimingWhenEnableOrScanModeChange) {
    enableTV();
    VideoTimingInfo t{};
    ASSERT_EQ(mapAndChooseTiming(k640x480, &t), 1);
    storeRoot("DIZA2_TVOUT_BRIGHTNESS", "200");
    // Brightness is written to the registry but is not part of the comparison.
    EXPECT_EQ(duvuzGetStatus(), 0);  // other settings never call for a new timing
    storeUnderscan("640x480", 1);
    EXPECT_EQ(duvuzGetStatus(), 1);
    storeUnderscan("640x480", 0);
    EXPECT_EQ(duvuzGetStatus(), 0);
    // Only the scan mode of the resolution in force is compared.
    storeUnderscan("800x600", 1);  // another resolution's scan mode
    EXPECT_EQ(duvuzGetStatus(), 0);
    enableTV("0");
    EXPECT_EQ(duvuzGetStatus(), 1);
}

// A poll asks for a new timing only when a read of the settings would give another record: the
// stored text is compared as the record's 16-bit field holds it, so "65537" is an enable of 1 and
// "-1" one of 65535, and neither asks again at every poll once the mode is set.
TEST_F(EntryPointTest, StatusComparesStoredValuesAsTheRecordHoldsThem) {
    // The status field is the result expected from both polls.
    struct Case {
        const char* enable;
        const char* underscan;
        const char* laterEnable;  // stored after the mode set
        int32_t status;
    };
    // Worked example: "65537" is held as 1, so a later "1" matches (0) but "2" does not (1). A
    // later "65536" is held as 0, which differs from 1 (1). "-1" and a later "65535" are both held
    // as 65535 (0).
    const Case cases[] = {
        {"65537", "0", nullptr, 0}, {"-1", "0", nullptr, 0}, {"1", "65537", nullptr, 0},
        {"65537", "0", "1", 0},     {"-1", "0", "65535", 0}, {"65537", "0", "2", 1},
        {"65537", "0", "65536", 1}, {"1", "65537", "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enable << " / " << c.underscan << " then "
                                        << (c.laterEnable != nullptr ? c.laterEnable : "-"));
        storeText(nullptr, "DIZA2_TVOUT", c.enable);
        storeText("640x480", "DIZA2_TVOUT_UNDERSCAN", c.underscan);
        VideoTimingInfo t{};
        ASSERT_EQ(mapAndChooseTiming(k640x480, &t), 1);
        if (c.laterEnable != nullptr) {
            storeText(nullptr, "DIZA2_TVOUT", c.laterEnable);
        }
        EXPECT_EQ(duvuzGetStatus(), c.status);
        EXPECT_EQ(duvuzGetStatus(), c.status);
    }
}

// The 1024x768 choice left the live enable at 0. duvuzSet writes that record back, so the enable
// read from the registry is 0 and not the default of 99.
TEST_F(EntryPointTest, SetStoresTheLiveRecordWithAClearedEnable) {
    enableTV();
    VideoTimingInfo t{};
    ASSERT_EQ(mapAndChooseTiming(k1024x768, &t), 0);
    EXPECT_EQ(duvuzSet(), 0);
    EXPECT_EQ(readTVOutSetting(0, nullptr, "DIZA2_TVOUT", 99), 0);
    EXPECT_EQ(duvuzGetStatus(), 0);  // registry and live record agree again
}

TEST_F(EntryPointTest, SetTimingWritesTheThreeTimingRegisters) {
    enableTV();
    VideoTimingInfo t{};
    ASSERT_EQ(mapAndChooseTiming(k640x480, &t), 1);
    // duvuzSetTiming writes through the shared block's regBase, which the test must set here
    // because no mode set has run.
    sharedBlock()->regBase = sim::kBoardWindowAddress[0];  // as the mode set stores it
    claimRegisterWindows();
    const uint32_t words[6] = {96, 686, 2, 523, 30, 25};
    EXPECT_EQ(duvuzSetTiming(words), 0);
    uint32_t value = 0;
    ASSERT_TRUE(sim::peekBoardRegister(0, 0x220, &value));
    // Each register packs two words: the second word shifted into the high half and the first in
    // the low half. Here 0x220 holds HSyncOff and HSyncOn, 0x224 holds VSyncOff and VSyncOn, and
    // 0x208 holds VBackPorch and HBackPorch.
    EXPECT_EQ(value, (686u << 16) | 96u);
    ASSERT_TRUE(sim::peekBoardRegister(0, 0x224, &value));
    EXPECT_EQ(value, (523u << 16) | 2u);
    ASSERT_TRUE(sim::peekBoardRegister(0, 0x208, &value));
    EXPECT_EQ(value, (25u << 16) | 30u);

    const uint32_t wide[6] = {0x10001, 1, 0, 0xFFFF, 0, 0};  // sums, not masked
    duvuzSetTiming(wide);
    ASSERT_TRUE(sim::peekBoardRegister(0, 0x220, &value));
    // 0x10001 plus (1 << 16) gives 0x20001, so the low word's bit 16 carries into the high half
    // instead of being dropped.
    EXPECT_EQ(value, 0x20001u);
    ASSERT_TRUE(sim::peekBoardRegister(0, 0x224, &value));
    EXPECT_EQ(value, 0xFFFF0000u);
}

TEST_F(EntryPointTest, RestoreClosesTheHandleOnceAndKeepsTheView) {
    enableTV();
    VideoTimingInfo t{};
    ASSERT_EQ(mapAndChooseTiming(k640x480, &t), 1);
    // Both calls succeed, and the shared block stays mapped afterward.
    EXPECT_EQ(duvuzRestoreVideo(&board_), 1);
    EXPECT_EQ(duvuzRestoreVideo(&board_), 1);  // closes nothing the second time
    ASSERT_NE(sharedBlock(), nullptr);
    uint32_t enabled = 0;
    // duvuzGet copies 4 bytes, and the value read back is the enable of 1 that was stored before
    // the timing choice.
    EXPECT_EQ(duvuzGet(1, 4, &enabled), 4u);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(duvuzGetStatus(), 0);
}

// No board is mapped here, so no shared section exists.
TEST_F(EntryPointTest, WithoutTheSectionEveryEntryPointFailsAndLeavesItsRecord) {
    enableTV();
    // The timing comes from monitorTiming here, without mapAndChooseTiming, so the entry points
    // run with no board mapped.
    VideoTimingInfo t = monitorTiming(k640x480);
    EXPECT_EQ(duvuzInitVideoTiming(&t), 0);
    VideoTimingInfo asked = monitorTiming(k640x480);
    EXPECT_EQ(std::memcmp(&t, &asked, sizeof t), 0);
    EXPECT_EQ(duvuzGetStatus(), 0);
    EXPECT_EQ(duvuzSet(), 0);
    EXPECT_EQ(duvuzRestoreVideo(&board_), 0);
    uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(duvuzGetTiming(words), 0);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(duvuzSetTiming(words), 0);
}

// Even at trace level 80, null arguments produce no trace file and no debug output. The null
// checks therefore come before any tracing.
TEST_F(EntryPointTest, NullRecordsReturnZeroAndTouchNothing) {
    setTraceLevel("80");
    EXPECT_EQ(duvuzInitMapBoard(nullptr), 0);
    // duvuzInitMapBoard(nullptr) created no section, so mapSharedBlock finds none.
    EXPECT_EQ(mapSharedBlock(), 0);  // no section was created
    EXPECT_EQ(duvuzInitVideoTiming(nullptr), 0);
    EXPECT_EQ(duvuzRestoreVideo(nullptr), 0);
    EXPECT_EQ(duvuzGetTiming(nullptr), 0);
    EXPECT_EQ(duvuzSetTiming(nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(kTraceFileName));
    EXPECT_EQ(debugOutputText(), "");
}

TEST_F(EntryPointTest, TraceRecordsTheHostsCallsAsTheyCame) {
    setTraceLevel("80");
    enableTV();
    VideoTimingInfo t{};
    // board_ is reset to knownBoard, dropping SetUp's window address, so that the board dump
    // matches kKnownBoardTrace.
    board_ = knownBoard();
    ASSERT_EQ(mapAndChooseTiming(k640x480, &t), 1);
    EXPECT_EQ(duvuzGetStatus(), 0);
    duvuzSet();
    uint32_t words[6] = {};
    duvuzGetTiming(words);
    duvuzSetTiming(words);
    // The timing dump shows the host's record as it was passed in, before the rewrite.
    const std::string expected = std::string(kKnownBoardTrace) +
                                 "VideoTimingInfo:\n"
                                 "\tZizarResolution:  (0x7 : 640x480)\n"
                                 "\tZizarRefreshRate: (0x3 : 75 Mhz)\n"
                                 "\tDepth:            16\n"
                                 "\tHSyncOn:          0xB\n"
                                 "\tHSyncOff:         0xC\n"
                                 "\tVSyncOn:          0xD\n"
                                 "\tVSyncOff:         0xE\n"
                                 "\tHBackPorch:       0xF\n"
                                 "\tVBackPorch:       0x10\n"
                                 "\tXDimension:       0x280\n"
                                 "\tYDimension:       0x1E0\n"
                                 "\tClkFreq 16bpp:    25.175\n"
                                 "\tClkFreq 24bpp:    50.35\n"
                                 "duvuzGetStatus: \n"
                                 "\n";
    // The file holds the same text with CRLF line ends. duvuzSet, duvuzGetTiming and
    // duvuzSetTiming add nothing to the trace.
    EXPECT_EQ(traceFileText(), crlf(expected));
    EXPECT_EQ(debugOutputText(), expected);
}

TEST_F(EntryPointTest, BelowLevel80NoFileIsWritten) {
    // Level 79 is just below the threshold where the calls above wrote a trace, so neither the
    // file nor the debug output appears.
    setTraceLevel("79");
    enableTV();
    VideoTimingInfo t{};
    ASSERT_EQ(mapAndChooseTiming(k640x480, &t), 1);
    duvuzGetStatus();
    duvuzRestoreVideo(&board_);
    EXPECT_FALSE(std::filesystem::exists(kTraceFileName));
    EXPECT_EQ(debugOutputText(), "");
}

}  // namespace
}  // namespace vext::test
