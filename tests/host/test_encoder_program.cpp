// Encoder programming, the output switch, the board choice and the live update, checked by what
// the simulated encoder received.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/live_update.h"
#include "driver/settings.h"
#include "hardware/board_registers.h"
#include "platform/registry.h"
#include "tests/host/board_fixture.h"

namespace vext::test {
namespace {

// Encoder registers that the image writes, in the order they are written. In numbers, as are the
// probe's below and the values the tests expect, from the register map itself: they check the
// names of hardware/encoder_registers.h, which the driver and the simulated encoder share.
const std::vector<int> kImageOrder = {0,  1,  3,  4,  6,  7,  8,  9,  10, 11, 13, 17, 19,
                                      20, 21, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};

// The resolution number that the live mode uses: SetUp stores it as the status record's
// resolution, tvTimingIndex(k640x480, 0) finds its timing entry, and the without-section test
// reads settings back by it.
constexpr uint16_t k640x480 = 7;

// Each test starts from a live record that holds the registry defaults for k640x480 with enable
// and tvActive at 1; the helpers read the simulated board's log and registers, so every check is
// on what the encoder actually received.
class ProgramTest : public BoardTest {
  protected:
    // The base fixture's set-up runs first, so the status record below is filled only after it.
    void SetUp() override {
        BoardTest::SetUp();
        // A live 640x480 overscan mode with the registry defaults, TV output on.
        TVOutStatus& s = live();
        s.resolution = k640x480;
        // The resolution has to be set before this call, which fills the rest of the record from
        // the registry; enable is set after it so that the read cannot leave it at another value.
        duvuzGetTVOutStatus(&s);
        s.enable = 1;
        sharedBlock()->tvActive = 1;
    }

    // A reference into the shared block, so a change made through it is the state that the driver
    // calls below read.
    TVOutStatus& live() { return sharedBlock()->status; }

    // A copy of the encoder transaction log of board index, taken from a fresh snapshot at each
    // call.
    std::vector<sim::EncoderTransaction> transactions(int index = 0) {
        return board(index).transactions;
    }

    // Flattens a log to register numbers with reads negated, so one vector comparison checks order
    // and direction: the probe {14, 16, 16, -16, 14} is write 14, write 16 twice, read 16, write
    // 14. A read of register 0 would come out as 0, the same as a write.
    static std::vector<int> registers(const std::vector<sim::EncoderTransaction>& ts) {
        std::vector<int> regs;
        for (const sim::EncoderTransaction& t : ts) {
            regs.push_back(t.read ? -t.reg : t.reg);
        }
        return regs;
    }

    // Checks the exact sequence of 26 transactions (the 25 image registers in kImageOrder, then
    // 14), that each one was whole, and what register 14 finally holds. The parameter hides the
    // member board(), so the last check calls this->board.
    void expectImageThenOutputMode(int board, uint8_t outputMode) {
        std::vector<sim::EncoderTransaction> ts = transactions(board);
        std::vector<int> expected = kImageOrder;
        expected.push_back(14);
        EXPECT_EQ(registers(ts), expected);
        for (const sim::EncoderTransaction& t : ts) {
            EXPECT_TRUE(t.whole);
        }
        EXPECT_EQ(this->board(board).encoder[kRegOutputMode], outputMode);
    }

    // Empties the board's log, so that a later transactions() call shows only what follows.
    void clearLog(int index = 0) { ASSERT_TRUE(sim::clearBoardLog(index)); }

    // The length passed includes the terminating NUL. The tests use "1" to turn the switch on and
    // "0" to turn it off.
    void setIgnoreSwitch(const char* value) {
        platform::RegKey key =
            platform::RegKey::create(platform::RegRoot::LocalMachine, kTVOutRootKey);
        ASSERT_TRUE(key.setString(kIgnoreEncoderSwitch, value, std::strlen(value) + 1));
    }
};

// With the defaults, output device 3 gives register 14 the value 11, and the tvOnly default of 0
// keeps the monitor bit at 1.
TEST_F(ProgramTest, WritesTwentyFiveImageRegistersThenOutputMode) {
    programTVEncoder();
    expectImageThenOutputMode(0, 11);  // output device 3, the default
    sim::BoardSnapshot b = board();
    // Scan 0, overscan as SetUp leaves it, picks the timing entry that the expected values below
    // are taken from.
    const TVTimingEntry& timing = TVTimingTable[tvTimingIndex(k640x480, 0)];
    EXPECT_EQ(b.encoder[kRegDisplayMode], timing.encoderMode);
    EXPECT_EQ(b.encoder[kRegStartLow], timing.startValue & 0xFF);
    EXPECT_EQ(b.encoder[kRegBrightness], 127);  // brightness default
    EXPECT_EQ(b.encoder[kRegContrast], 3);      // contrast default
    EXPECT_EQ(b.encoder[kRegFlicker], 0);
    EXPECT_EQ(b.encoder[kRegSetUpA], 0x42);
    EXPECT_EQ(b.encoder[kRegSetUpB], 0x14);
    EXPECT_EQ(b.encoder[kRegHorizontalLow], timing.defaultHorizontal & 0xFF);
    EXPECT_EQ(b.encoder[kRegVerticalLow], timing.defaultVertical & 0xFF);
    // The default dot-crawl bytes, compared as eight consecutive registers from kRegDotCrawl.
    const uint8_t crawl[8] = {2, 5, 2, 4, 9, 2, 4, 9};
    EXPECT_EQ(std::memcmp(&b.encoder[kRegDotCrawl], crawl, 8), 0);
    EXPECT_EQ(b.encoder[32], 10);
    EXPECT_EQ(b.encoder[33], 1);
    EXPECT_EQ(b.encoder[21], 1);
    // These registers are absent from kImageOrder, so a whole programming must never write them.
    for (int reg : {2, 5, 12, 15, 16, 18, 22, 23}) {
        EXPECT_EQ(b.encoderWrites[reg], 0u) << "register " << reg;
    }
    EXPECT_EQ(b.protocolErrors, 0u) << b.lastProtocolError;
    EXPECT_EQ(peek(kBoardOutput) & kOutputMonitorBit, 1u);  // monitor output kept, tvOnly 0
}

// Each case changes one setting in the shared block, programs the encoder and checks the registers
// from reg on. Two cases show a reduction: brightness 0x1D0 reaches the register as 0xD0, its low
// byte, and flicker values 1 and 7 both become 3, while the default 0 stays 0.
TEST_F(ProgramTest, SettingsReachTheirRegisters) {
    struct Case {
        const char* what;
        void (*change)(TVOutSharedBlock&);
        int reg;
        std::vector<uint8_t> values;  // from reg on
    };
    const Case cases[] = {
        {"flicker 1", [](TVOutSharedBlock& b) { b.status.flickerFilter = 1; }, kRegFlicker, {3}},
        {"flicker 7", [](TVOutSharedBlock& b) { b.status.flickerFilter = 7; }, kRegFlicker, {3}},
        {"brightness",
         [](TVOutSharedBlock& b) { b.status.brightness = 0x1D0; },
         kRegBrightness,
         {0xD0}},
        {"contrast", [](TVOutSharedBlock& b) { b.status.contrast = 5; }, kRegContrast, {5}},
        {"alternate setup",
         [](TVOutSharedBlock& b) { b.alternateSetup = 1; },
         kRegSetUpA,
         {0x40, 255, 0x10}},
        {"dot crawl",
         [](TVOutSharedBlock& b) { b.status.dotCrawl = 2; },
         kRegDotCrawl,
         {2, 5, 2, 4, 9, 12, 7, 10}},
        {"position high bits",
         [](TVOutSharedBlock& b) {
             // 496 is 0x1F0 and 256 is 0x100: their low bytes 0xF0 and 0x00 go into the two
             // registers two and three after kRegHighBits, and the bit 8 of both gives
             // kRegHighBits the value 3.
             b.status.position[0] = {496, 256};
         },
         kRegHighBits,
         {3, 255, 0xF0, 0x00}},
        {"underscan position",
         [](TVOutSharedBlock& b) {
             // With underscan set, position[1] is used: only the horizontal value 0x101 has bit 8,
             // so kRegHighBits reads 2. Next to the case above this puts horizontal bit 8 at 0x02
             // and vertical bit 8 at 0x01.
             b.status.underscan = 1;
             b.status.position[1] = {0x101, 0x22};
         },
         kRegHighBits,
         {2, 255, 0x01, 0x22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The block is restored after each case, so a setting cannot carry into the next one.
        TVOutSharedBlock saved = *sharedBlock();
        c.change(*sharedBlock());
        programTVEncoder();
        sim::BoardSnapshot b = board();
        for (size_t i = 0; i < c.values.size(); ++i) {
            // 255 marks a register that is left unchecked, so these cases cannot expect a register
            // value of 255.
            if (c.values[i] != 255) {
                EXPECT_EQ(b.encoder[c.reg + i], c.values[i]) << "register " << c.reg + i;
            }
        }
        *sharedBlock() = saved;
    }
}

// buildEncoderImage is called without a board: the image is worked out from the shared block and a
// timing entry alone.
TEST(EncoderImage, TimingBitEightAndPositionBitsGoIntoRegisterEight) {
    TVOutSharedBlock block{};
    block.status.position[0] = {496, 256};
    TVTimingEntry timing{};
    timing.startValue = 200;
    EncoderImage image = buildEncoderImage(block, timing);
    EXPECT_EQ(image.value[kRegHorizontalLow], 0xF0);
    EXPECT_EQ(image.value[kRegVerticalLow], 0x00);
    EXPECT_EQ(image.value[kRegHighBits], 0x03);
    // 0x1C8 has bit 8 set, so it adds 0x04 to kRegHighBits, and its low byte 0xC8 goes to
    // kRegStartLow. The positions of 0x10 have no bit 8, so 0x04 is the whole value.
    timing.startValue = 0x1C8;
    block.status.position[0] = {0x10, 0x10};
    image = buildEncoderImage(block, timing);
    EXPECT_EQ(image.value[kRegStartLow], 0xC8);
    EXPECT_EQ(image.value[kRegHighBits], 0x04);
    int written = 0;
    // Exactly 25 registers are flagged written, the length of kImageOrder.
    for (bool w : image.written) {
        written += w ? 1 : 0;
    }
    EXPECT_EQ(written, 25);
}

// With tvActive 0 the programming still sends the whole image, but ends with register 14 at 9 and
// leaves the board output register as it was.
TEST_F(ProgramTest, InactiveOutputEndsWithRegisterFourteenNineAndLeavesBoardRegister) {
    sharedBlock()->tvActive = 0;
    writeBoardRegister(kBoardOutput, 0x1234);
    programTVEncoder();
    expectImageThenOutputMode(0, 9);
    EXPECT_EQ(peek(kBoardOutput), 0x1234u);
}

// Switch "1" stops every transaction. Switch "0" gives back the full programming of 25 image
// writes plus register 14.
TEST_F(ProgramTest, IgnoreSwitchKeepsEncoderUntouched) {
    setIgnoreSwitch("1");
    programTVEncoder();
    EXPECT_TRUE(transactions().empty());
    setIgnoreSwitch("0");
    programTVEncoder();
    EXPECT_EQ(transactions().size(), 26u);
}

// Mode 1 picks register 14 from the output device (0 gives 9, 1 gives 8, 2 gives 10, 3 gives 11, 5
// gives 9), sets the monitor bit to the inverse of tvOnly and sets tvActive to 1. Mode 2 writes 9,
// clears the bit and clears tvActive. Modes 0 and 3 return 0 and change nothing.
TEST_F(ProgramTest, ControlSetsOutputModeAndMonitorBit) {
    struct Case {
        uint32_t mode;
        uint16_t outputDevice;
        uint16_t tvOnly;
        uint32_t result;
        int outputMode;  // -1: nothing written
        uint32_t monitorBit;
        uint32_t tvActive;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 9, 1, 1},  {1, 1, 0, 1, 8, 1, 1},  {1, 2, 1, 1, 10, 0, 1},
        {1, 3, 0, 1, 11, 1, 1}, {1, 5, 1, 1, 9, 0, 1},  {2, 1, 0, 1, 9, 0, 0},
        {2, 3, 1, 1, 9, 0, 0},  {3, 1, 0, 0, -1, 1, 7}, {0, 1, 0, 0, -1, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " device " << c.outputDevice
                                        << " tvOnly " << c.tvOnly);
        live().outputDevice = c.outputDevice;
        live().tvOnly = c.tvOnly;
        // 7 is a value that no mode stores, so any write to tvActive shows.
        sharedBlock()->tvActive = 7;
        // Bit 0 is set and 0xF0 is around it: the check below requires the upper bits to stay 0xF0
        // while only the monitor bit follows the case, so that {1, 2, 1} gives 0xF0 and {1, 3, 0}
        // gives 0xF1.
        writeBoardRegister(kBoardOutput, 0xF1);
        clearLog();
        EXPECT_EQ(duvuzControl(c.mode), c.result);
        std::vector<sim::EncoderTransaction> ts = transactions();
        if (c.outputMode < 0) {
            EXPECT_TRUE(ts.empty());
        } else {
            ASSERT_EQ(ts.size(), 1u);
            EXPECT_EQ(ts[0].reg, kRegOutputMode);
            EXPECT_EQ(ts[0].value, c.outputMode);
        }
        EXPECT_EQ(peek(kBoardOutput), 0xF0u | c.monitorBit);
        EXPECT_EQ(sharedBlock()->tvActive, c.tvActive);
    }
}

// While the live record is disabled, both modes that otherwise act return 0, with no transaction
// and no change to the board register.
TEST_F(ProgramTest, ControlDoesNothingWhileLiveDisabled) {
    live().enable = 0;
    writeBoardRegister(kBoardOutput, 0xF0);
    clearLog();
    EXPECT_EQ(duvuzControl(1), 0u);
    EXPECT_EQ(duvuzControl(2), 0u);
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(peek(kBoardOutput), 0xF0u);
}

// ---- the encoder-facing steps of duvuzInitSetVideo ----

class SetUpTest : public ProgramTest {
  protected:
    // Board information pointing at the first simulated window; the second window is given only
    // when second is true, and 0 stands for no second board.
    BoardInfo info(bool second) {
        BoardInfo b{};
        b.HWBaseAddr = sim::kBoardWindowAddress[0];
        b.SliSlaveAddr = second ? sim::kBoardWindowAddress[1] : 0;
        return b;
    }
    // probeReadback is what register 16 returns to the probe's read; -1 makes it return the last
    // value written, as the test below notes.
    void makeBoard(int index, int probeReadback, bool encoder = true, bool reg214Bit = true) {
        sim::BoardConfig c;
        c.probeReadback = probeReadback;
        c.encoderPresent = encoder;
        c.reg214Bit = reg214Bit;
        ASSERT_TRUE(sim::createBoard(index, c));
    }
    // regBase and tvActive are cleared, so any value they hold afterwards was stored by
    // setUpTVEncoder itself.
    void SetUp() override {
        ProgramTest::SetUp();
        sharedBlock()->regBase = 0;
        sharedBlock()->tvActive = 0;
    }
};

// The probe as register numbers: output mode 11, register 16 set to 1 then 0, register 16 read
// back, then set-up mode 12 again (see the traced values in
// ProbePulsesRegisterSixteenOnEachBoardItTries).
const std::vector<int> kProbe = {14, 16, 16, -16, 14};

// A single board: write register 14 to 12, probe, send the image, then write 14 to 11. The board's
// bus-clock TV bit ends cleared.
TEST_F(SetUpTest, SingleBoardProbesProgramsAndSwitchesOn) {
    BoardInfo b = info(false);
    EXPECT_EQ(setUpTVEncoder(&b), 1);
    EXPECT_EQ(sharedBlock()->regBase, sim::kBoardWindowAddress[0]);
    EXPECT_EQ(sharedBlock()->otherRegBase, 0u);
    EXPECT_EQ(sharedBlock()->tvActive, 1u);
    EXPECT_EQ(sharedBlock()->alternateSetup, 0u);  // the strap's standard set-up bit set
    std::vector<int> expected = {14};
    expected.insert(expected.end(), kProbe.begin(), kProbe.end());
    expected.insert(expected.end(), kImageOrder.begin(), kImageOrder.end());
    expected.push_back(14);
    std::vector<sim::EncoderTransaction> ts = transactions();
    EXPECT_EQ(registers(ts), expected);
    EXPECT_EQ(ts[0].value, 12);
    EXPECT_EQ(ts[1].value, 11);
    EXPECT_EQ(ts[5].value, 12);
    EXPECT_EQ(board().encoder[kRegOutputMode], 11);
    EXPECT_EQ(peek(kBoardBusClock) & kBusClockTVBit, 0u);
    EXPECT_EQ(board().protocolErrors, 0u) << board().lastProtocolError;
}

// The first count transactions, each as register=value written or register?value read back.
std::vector<std::string> described(const std::vector<sim::EncoderTransaction>& ts, size_t count) {
    // Stops at count or at the end of the log, whichever comes first, so a count of 99 takes a
    // short log whole.
    std::vector<std::string> out;
    for (size_t i = 0; i < ts.size() && i < count; ++i) {
        out.push_back(std::to_string(ts[i].reg) + (ts[i].read ? "?" : "=") +
                      std::to_string(ts[i].value));
    }
    return out;
}

// The first board reads 14 back, so the probe moves on to the second board, which reads 0 there
// and is chosen.
TEST_F(SetUpTest, ProbePulsesRegisterSixteenOnEachBoardItTries) {
    makeBoard(0, 14);  // the first board's bus does not reach the encoder
    makeBoard(1, -1);  // the second's register 16 reads back what was written last
    BoardInfo b = info(true);
    EXPECT_EQ(setUpTVEncoder(&b), 1);
    // The set-up mode before the enable test, then the probe: its mode, 1 then 0 into register
    // 16, the read back, and the set-up mode again.
    const std::vector<std::string> first = {"14=12", "14=11", "16=1", "16=0", "16?14", "14=12"};
    const std::vector<std::string> second = {"14=11", "16=1", "16=0", "16?0", "14=12"};
    EXPECT_EQ(described(transactions(0), 99), first);
    EXPECT_EQ(described(transactions(1), second.size()), second);  // the image follows
}

// A board created with its register 0x214 bit clear makes the set-up store alternateSetup 1, which
// gives registers 0x40 and 0x10 in place of the defaults 0x42 and 0x14.
TEST_F(SetUpTest, AlternateSetupWhenStrapBitClear) {
    sim::BoardConfig c;
    c.reg214Bit = false;
    ASSERT_TRUE(sim::createBoard(0, c));
    BoardInfo b = info(false);
    EXPECT_EQ(setUpTVEncoder(&b), 1);
    EXPECT_EQ(sharedBlock()->alternateSetup, 1u);
    EXPECT_EQ(board().encoder[kRegSetUpA], 0x40);
    EXPECT_EQ(board().encoder[kRegSetUpB], 0x10);
}

// A disabled live record still gets both bases stored and the set-up mode 12 written to the first
// board. It returns 0, leaves tvActive at 0 and never touches the second board.
TEST_F(SetUpTest, DisabledStoresBasesAndWritesSetUpModeOnly) {
    live().enable = 0;
    BoardInfo b = info(true);
    makeBoard(1, -1);
    EXPECT_EQ(setUpTVEncoder(&b), 0);
    EXPECT_EQ(sharedBlock()->regBase, sim::kBoardWindowAddress[0]);
    EXPECT_EQ(sharedBlock()->otherRegBase, sim::kBoardWindowAddress[1]);
    std::vector<sim::EncoderTransaction> ts = transactions();
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0].reg, kRegOutputMode);
    EXPECT_EQ(ts[0].value, 12);
    EXPECT_EQ(sharedBlock()->tvActive, 0u);
    EXPECT_TRUE(transactions(1).empty());
}

// The first board's read decides everything: 14 sends the probe to the second board, which is
// chosen unless it also reads 14. Without an encoder the first read fails and leaves the byte at
// 0, so the first board stays.
TEST_F(SetUpTest, TwoBoardsChooseTheOneWhoseProbeDoesNotReadFourteen) {
    struct Case {
        int first;
        int second;
        bool firstEncoder;
        int chosen;
    };
    const Case cases[] = {
        {14, 0, true, 1},    // the first board's bus does not reach the encoder
        {14, 14, true, 0},   // neither: the first board stays
        {0, 14, true, 0},    // the first board answers: the second is never probed
        {-1, -1, false, 0},  // the first read fails: the probe byte starts at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
        makeBoard(0, c.first, c.firstEncoder);
        // Only the second board's register 0x214 calls for the alternate setup.
        makeBoard(1, c.second, true, false);
        // Cleared on each pass, because the case before stored the base of the board it chose.
        sharedBlock()->regBase = 0;
        BoardInfo b = info(true);
        EXPECT_EQ(setUpTVEncoder(&b), 1);
        const int other = 1 - c.chosen;
        EXPECT_EQ(sharedBlock()->regBase, sim::kBoardWindowAddress[c.chosen]);
        EXPECT_EQ(sharedBlock()->otherRegBase, sim::kBoardWindowAddress[other]);
        // Register 0x214 is read through the board chosen.
        EXPECT_EQ(sharedBlock()->alternateSetup, c.chosen == 1 ? 1u : 0u);
        // The image and the output mode went to the chosen board.
        EXPECT_GE(board(c.chosen).transactionCount, 5u + 26u);
        // At most 6 on the other board: the set-up mode write and one probe. Register 33, the last
        // one in the image, shows that no image reached it.
        EXPECT_LE(board(other).transactionCount, 6u);
        EXPECT_EQ(board(other).encoderWrites[33], 0u);
        // The second board has any transactions only when the first read 14, or when it is the one
        // chosen.
        const bool secondProbed = c.first == 14;
        EXPECT_EQ(board(1).transactions.size() > 0, secondProbed || c.chosen == 1);
    }
}

// The encoder senses where the television is: register 16 reads 14 with none on either jack, 2
// with one on S-video only, 12 on composite only, 0 on both; the probe moves to the second board
// only when the first has none.
TEST_F(SetUpTest, TheSetUpEndsOnTheBoardWithTheTelevision) {
    struct Case {
        uint32_t first, second;  // sim::kTelevision...
        int firstReads;          // what the probe reads from register 16 of the first board
        int chosen;
    };
    const Case cases[] = {
        {sim::kTelevisionNone, sim::kTelevisionBoth, 14, 1},
        {sim::kTelevisionNone, sim::kTelevisionComposite, 14, 1},
        {sim::kTelevisionNone, sim::kTelevisionSVideo, 14, 1},
        {sim::kTelevisionSVideo, sim::kTelevisionBoth, 2, 0},
        {sim::kTelevisionComposite, sim::kTelevisionNone, 12, 0},
        {sim::kTelevisionBoth, sim::kTelevisionBoth, 0, 0},
        {sim::kTelevisionNone, sim::kTelevisionNone, 14, 0},  // none anywhere: the first stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
        for (int index : {0, 1}) {
            sim::BoardConfig config;
            config.television = index == 0 ? c.first : c.second;
            ASSERT_TRUE(sim::createBoard(index, config));
        }
        sharedBlock()->regBase = 0;
        BoardInfo b = info(true);
        EXPECT_EQ(setUpTVEncoder(&b), 1);
        EXPECT_EQ(sharedBlock()->regBase, sim::kBoardWindowAddress[c.chosen]);
        // The fifth transaction on the first board is the probe's read of register 16.
        EXPECT_EQ(described(transactions(0), 5).back(), "16?" + std::to_string(c.firstReads));
        EXPECT_GE(board(c.chosen).encoderWrites[33], 1u);
        EXPECT_EQ(board(1 - c.chosen).encoderWrites[33], 0u);
    }
}

// Sensing needs the outputs powered: an output that register 14 leaves off reads as unloaded.
TEST_F(SetUpTest, SensingSeesOnlyThePoweredOutputs) {
    struct Case {
        uint8_t outputMode;
        uint8_t reads;
    };
    const Case cases[] = {{kOutputBoth, 0},
                          {kOutputSVideo, kSenseCompositeUnloaded},
                          {kOutputComposite, kSenseSVideoUnloaded},
                          {kOutputOff, 14},
                          {kOutputSetUp, 14},
                          {3, 14}};  // 3: held in reset
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    sharedBlock()->regBase = sim::kBoardWindowAddress[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "register 14 = " << int(c.outputMode));
        // Only the low 16 bits are the result code; the high half repeats the clock register.
        ASSERT_EQ(vdoSetDac(kEncoderAddress, kRegOutputMode, c.outputMode) & 0xFFFF, kBusDone);
        ASSERT_EQ(vdoSetDac(kEncoderAddress, kRegProbe, kSenseStart) & 0xFFFF, kBusDone);
        ASSERT_EQ(vdoSetDac(kEncoderAddress, kRegProbe, 0) & 0xFFFF, kBusDone);
        uint8_t value = 0xFF;
        ASSERT_EQ(vdoGetDac(kEncoderAddress, kRegProbe, &value) & 0xFFFF, kBusDone);
        EXPECT_EQ(value, c.reads);
    }
    // Moving the cable changes nothing until the encoder senses again.
    ASSERT_TRUE(sim::connectTelevision(0, sim::kTelevisionNone));
    uint8_t value = 0xFF;
    vdoGetDac(kEncoderAddress, kRegProbe, &value);
    // The read alone does not sense again, so it still gives the 14 of the last pass, which ran
    // with register 14 at 3.
    EXPECT_EQ(value, 14);  // the last sensing ran with the outputs in reset
    vdoSetDac(kEncoderAddress, kRegOutputMode, kOutputBoth);
    vdoSetDac(kEncoderAddress, kRegProbe, kSenseStart);
    vdoSetDac(kEncoderAddress, kRegProbe, 0);
    vdoGetDac(kEncoderAddress, kRegProbe, &value);
    // Sensed again with both outputs powered, but with no television connected, so it still reads
    // 14.
    EXPECT_EQ(value, 14);
    ASSERT_TRUE(sim::connectTelevision(0, sim::kTelevisionComposite));
    vdoSetDac(kEncoderAddress, kRegProbe, kSenseStart);
    vdoSetDac(kEncoderAddress, kRegProbe, 0);
    vdoGetDac(kEncoderAddress, kRegProbe, &value);
    EXPECT_EQ(value, 12);
}

// A setting at the top of its range is a value like any other: 255 from the registry reaches
// its register at the mode set, over what the encoder held before.
TEST_F(SetUpTest, SettingsOf255FromTheRegistryReachTheEncoder) {
    sharedBlock()->regBase = sim::kBoardWindowAddress[0];
    // The encoder first gets the defaults, none of them 255, so each check below proves that the
    // 255 overwrote them.
    programTVEncoder();  // the encoder holds the defaults
    const std::string overscan = std::string("640x480\\") + scanName(0);
    // nullptr writes a setting common to all modes, and the "640x480\\" path with scanName(0)
    // writes one for the overscan mode only; the live record is then reloaded from the registry.
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_BRIGHTNESS", 255);
    writeTVOutSetting(nullptr, "DIZA2_TVOUT_CONTRAST", 255);
    writeTVOutSetting(overscan.c_str(), "DIZA2_TVOUT_HORIZONTAL", 255);
    writeTVOutSetting(overscan.c_str(), "DIZA2_TVOUT_VERTICAL", 255);
    duvuzGetTVOutStatus(&live());
    live().enable = 1;
    BoardInfo b = info(false);
    ASSERT_EQ(setUpTVEncoder(&b), 1);
    sim::BoardSnapshot s = board();
    EXPECT_EQ(s.encoder[kRegBrightness], 255);
    EXPECT_EQ(s.encoder[kRegContrast], 255);
    EXPECT_EQ(s.encoder[kRegHorizontalLow], 255);
    EXPECT_EQ(s.encoder[kRegVerticalLow], 255);
    // 255 is below 256, so neither position adds a bit 8, and the timing's start bit adds nothing
    // either.
    EXPECT_EQ(s.encoder[kRegHighBits], 0);  // bit 8 of neither position
}

// With the switch on, the set-up mode write and the probe still go out, but no image and no final
// mode write. tvActive and the bus-clock bit change all the same.
TEST_F(SetUpTest, IgnoreSwitchStillProbesAndSwitchesBoardRegisters) {
    setIgnoreSwitch("1");
    BoardInfo b = info(false);
    EXPECT_EQ(setUpTVEncoder(&b), 1);
    std::vector<int> expected = {14};
    expected.insert(expected.end(), kProbe.begin(), kProbe.end());
    EXPECT_EQ(registers(transactions()), expected);
    EXPECT_EQ(sharedBlock()->tvActive, 1u);
    EXPECT_EQ(peek(kBoardBusClock) & kBusClockTVBit, 0u);
}

// ---- the wait before live reprogramming ----

TEST_F(ProgramTest, WaitEndsAtThirdClearReadInARow) {
    // Register 0 reads follow this pattern, one character per read: 1,1,0,1,0,0,1,0,0,0. The clear
    // reads at 5 and 6 are broken by the set one at 7, so the third clear in a row is read 10, and
    // that is where the wait stops.
    sim::BoardConfig c;
    c.reg0Pattern = "1101001000";
    ASSERT_TRUE(sim::createBoard(0, c));
    const uint64_t before = board().accesses;
    EXPECT_TRUE(waitRegister0Clear());
    EXPECT_EQ(board().accesses - before, 10u);
}

TEST_F(ProgramTest, WaitOnStuckBitGivesUpAtItsBound) {
    sim::BoardConfig c;
    // A bit that reads set each time: the wait fails after exactly kRegister0ReadLimit reads, and
    // nothing else touches the board.
    c.reg0Pattern = "1";
    ASSERT_TRUE(sim::createBoard(0, c));
    const uint64_t before = board().accesses;
    EXPECT_FALSE(waitRegister0Clear());
    EXPECT_EQ(board().accesses - before, kRegister0ReadLimit);
}

// ---- the live update, through duvuzSetTVOutStatus ----

class LiveUpdateTest : public ProgramTest {
  protected:
    // A record for the same mode and scan as the live one, with new brightness, contrast and
    // position[0], and a reserved byte that must not be copied.
    TVOutStatus changed() {
        TVOutStatus r = live();
        r.brightness = 200;
        r.contrast = 5;
        r.position[0] = {40, 7};
        r.reserved[0] = 0x5A;
        return r;
    }
};

// A matching record reprograms the whole image plus mode 11. Its settings are copied into the live
// record, but the reserved byte there stays 0.
TEST_F(LiveUpdateTest, MatchingRecordIsCopiedAndReprogrammed) {
    TVOutStatus r = changed();
    clearLog();
    duvuzSetTVOutStatus(&r);
    expectImageThenOutputMode(0, 11);
    EXPECT_EQ(board().encoder[kRegBrightness], 200);
    EXPECT_EQ(board().encoder[kRegContrast], 5);
    EXPECT_EQ(board().encoder[kRegHorizontalLow], 40);
    EXPECT_EQ(live().brightness, 200);
    EXPECT_EQ(live().position[0].vertical, 7);
    EXPECT_EQ(live().reserved[0], 0);
}

// The panel's sliders end at 255 (the vertical one mirrored, so its top is 255 to the driver):
// a live change to that end reaches the encoder like any other.
TEST_F(LiveUpdateTest, ChangeTo255ReachesItsRegister) {
    // A case names either a field of the status record or a member of position[0]; the other
    // pointer is nullptr.
    struct Case {
        const char* what;
        uint16_t TVOutStatus::*field;  // or nullptr for a position member
        uint16_t TVOutPosition::*member;
        int reg;
    };
    const Case cases[] = {
        {"brightness", &TVOutStatus::brightness, nullptr, kRegBrightness},
        {"contrast", &TVOutStatus::contrast, nullptr, kRegContrast},
        {"horizontal", nullptr, &TVOutPosition::horizontal, kRegHorizontalLow},
        {"vertical", nullptr, &TVOutPosition::vertical, kRegVerticalLow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        programTVEncoder();  // the defaults, none of them 255
        ASSERT_NE(board().encoder[c.reg], 255);
        TVOutStatus r = live();
        if (c.field != nullptr) {
            r.*c.field = 255;
        } else {
            r.position[0].*c.member = 255;
        }
        duvuzSetTVOutStatus(&r);
        EXPECT_EQ(board().encoder[c.reg], 255);
        // Two writes: one by programTVEncoder, one by the live update. The board is recreated at
        // the end of each case so the counts start again at zero.
        EXPECT_EQ(board().encoderWrites[c.reg], 2u);
        ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    }
}

// Everything in the record is copied except enable and reserved, checked against an expected
// record that keeps the live values of those two.
TEST_F(LiveUpdateTest, CopiesEverySettingButTheTimingFieldsAndReserved) {
    TVOutStatus r = live();
    r.enable = 2;  // any non-zero value matches, and is not copied
    r.outputDevice = 1;
    r.dotCrawl = 4;
    r.flickerFilter = 6;
    r.tvOnly = 1;
    r.contrast = 9;
    r.brightness = 150;
    r.position[0] = {11, 12};
    r.position[1] = {13, 14};
    std::memset(r.reserved, 0x5A, sizeof r.reserved);
    TVOutStatus expected = r;
    expected.enable = live().enable;
    std::memcpy(expected.reserved, live().reserved, sizeof expected.reserved);
    applyLiveSettings(&r);
    EXPECT_EQ(std::memcmp(&live(), &expected, sizeof expected), 0);
    // The encoder got them: output mode 8 for S-video, TV only clears the monitor bit.
    sim::BoardSnapshot b = board();
    EXPECT_EQ(b.encoder[kRegFlicker], 3);
    EXPECT_EQ(b.encoder[29], 12);
    EXPECT_EQ(b.encoder[kRegOutputMode], 8);
    EXPECT_EQ(peek(kBoardOutput) & kOutputMonitorBit, 0u);
}

// A live update needs both records enabled and the same resolution and scan. Each case breaks one
// of these and expects no transaction and a live record byte for byte as before.
TEST_F(LiveUpdateTest, NothingChangesUnlessAllConditionsHold) {
    struct Case {
        const char* what;
        void (*spoil)(TVOutStatus& record, TVOutStatus& live);
    };
    const Case cases[] = {
        {"record disabled", [](TVOutStatus& r, TVOutStatus&) { r.enable = 0; }},
        {"live disabled", [](TVOutStatus&, TVOutStatus& l) { l.enable = 0; }},
        {"other resolution", [](TVOutStatus& r, TVOutStatus&) { r.resolution = 8; }},
        {"other scan", [](TVOutStatus& r, TVOutStatus&) { r.underscan = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVOutStatus r = changed();
        TVOutStatus before = live();
        c.spoil(r, live());
        // The baseline is taken after spoil, so a change spoil makes to the live record is not
        // counted as a change by the update.
        before = live();
        clearLog();
        duvuzSetTVOutStatus(&r);
        EXPECT_TRUE(transactions().empty());
        EXPECT_EQ(std::memcmp(&live(), &before, sizeof before), 0);
        // Enable is put back because the "live disabled" case cleared it.
        live().enable = 1;
    }
}

// After mode 2 turns the output off, reprogramming ends with register 14 at 9 and leaves the board
// output register at the 0x77 written here.
TEST_F(LiveUpdateTest, AfterOutputOffReprogrammingKeepsItOff) {
    duvuzControl(2);
    writeBoardRegister(kBoardOutput, 0x77);
    TVOutStatus r = changed();
    clearLog();
    duvuzSetTVOutStatus(&r);
    expectImageThenOutputMode(0, 9);
    EXPECT_EQ(peek(kBoardOutput), 0x77u);
}

// Register 0 stuck set makes the wait run to its limit. Because the access count equals that limit
// exactly, the wait is the only thing that touched the board. The settings are copied all the
// same.
TEST_F(LiveUpdateTest, IgnoreSwitchCopiesButWritesNothing) {
    sim::BoardConfig c;
    c.reg0Pattern = "1";
    ASSERT_TRUE(sim::createBoard(0, c));
    setIgnoreSwitch("1");
    TVOutStatus r = changed();
    const uint64_t before = board().accesses;
    applyLiveSettings(&r);
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(live().brightness, 200);
    // It still waited on register 0x000 first.
    EXPECT_EQ(board().accesses - before, kRegister0ReadLimit);
}

// No shared section: mapSharedBlock returns 0 here.
class LiveUpdateWithoutSectionTest : public DriverStateTest {};

// Without a shared block, a set only stores the settings, and a later get for the same resolution
// gives them back.
TEST_F(LiveUpdateWithoutSectionTest, SetOnlyStoresSettings) {
    TVOutStatus r{};
    r.resolution = k640x480;
    r.enable = 1;
    r.brightness = 150;
    duvuzSetTVOutStatus(&r);
    EXPECT_EQ(mapSharedBlock(), 0);
    TVOutStatus back{};
    back.resolution = k640x480;
    duvuzGetTVOutStatus(&back);
    EXPECT_EQ(back.brightness, 150);
}

}  // namespace
}  // namespace vext::test
