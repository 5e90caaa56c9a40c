// The TV encoder on the board's two-wire bus: its bus address and the registers the driver
// writes, named by what the driver puts into them. The one place where they are written out, for
// the driver, the simulated encoder, the tools and the tests. The tests of the image
// (tests/host/test_encoder_program.cpp) list the registers written in numbers, and the bus tests
// the address, so that a wrong value here, which the simulated encoder would share, still fails.
#pragma once

#include <cstdint>

namespace vext {

// The encoder's bus address, write form; its read form sets bit 0.
constexpr uint8_t kEncoderAddress = 0xEC;

constexpr uint8_t kRegDisplayMode = 0;  // the TV timing's display mode
constexpr uint8_t kRegFlicker = 1;      // kFlickerOn or kFlickerOff
constexpr uint8_t kRegBandwidth = 3;    // the outputs' luma and chroma filters; 0 the narrowest
constexpr uint8_t kRegSetUpA = 4;       // the set-up pair: kSetUpA... and kSetUpB... values
constexpr uint8_t kRegSetUpB = 6;
constexpr uint8_t kRegStartLow = 7;  // bits 7..0 of the TV timing's start value
constexpr uint8_t kRegHighBits = 8;  // bit 8 of the start value and of the picture position
constexpr uint8_t kRegBrightness = 9;
constexpr uint8_t kRegHorizontalLow = 10;  // bits 7..0 of the picture position
constexpr uint8_t kRegVerticalLow = 11;
constexpr uint8_t kRegOutputMode = 14;  // one of the kOutput... values
constexpr uint8_t kRegProbe = 16;       // connection detection: the kSense... bits
constexpr uint8_t kRegContrast = 17;
// Registers 24 to 31: the dot-crawl word, four bits each, the most significant in register 24.
constexpr uint8_t kRegDotCrawl = 24;
constexpr int kDotCrawlRegisterCount = 8;
constexpr uint8_t kRegSubcarrierControl = 33;  // kAutomaticIncrementBit

// Bits of kRegHighBits.
constexpr uint8_t kHighBitStart = 0x4;
constexpr uint8_t kHighBitHorizontal = 0x2;
constexpr uint8_t kHighBitVertical = 0x1;

constexpr uint8_t kFlickerOn = 3;
constexpr uint8_t kFlickerOff = 0;

constexpr uint8_t kSetUpAStandard = 0x42;
constexpr uint8_t kSetUpAAlternate = 0x40;
constexpr uint8_t kSetUpBStandard = 0x14;
constexpr uint8_t kSetUpBAlternate = 0x10;

// Bit of kRegSetUpA: the DAC's larger output range (set in both of its values).
constexpr uint8_t kDacGainBit = 0x40;

// Bit of kRegSubcarrierControl: the encoder computes the subcarrier increment itself.
constexpr uint8_t kAutomaticIncrementBit = 0x01;

// Values of kRegOutputMode: kOutputResetBit set (the encoder leaves reset), and in
// kOutputPowerBits which outputs are powered: 0 S-video only, 1 none, 2 composite only, 3 both.
constexpr uint8_t kOutputResetBit = 0x08;
constexpr uint8_t kOutputPowerBits = 0x07;
constexpr uint8_t kOutputSVideo = 8;
constexpr uint8_t kOutputOff = 9;
constexpr uint8_t kOutputComposite = 10;
constexpr uint8_t kOutputBoth = 11;
constexpr uint8_t kOutputProbe = kOutputBoth;  // the probe's first step
constexpr uint8_t kOutputSetUp = 12;

// Bits of kRegProbe. Writing kSenseStart and then clearing it makes the encoder test its outputs,
// which must be powered (kOutputProbe); each kSense...Unloaded bit then reads 1 when nothing
// loads that output and 0 when a television's 75-ohm input terminates it.
constexpr uint8_t kSenseStart = 0x01;
constexpr uint8_t kSenseCompositeUnloaded = 0x02;
constexpr uint8_t kSenseSVideoCUnloaded = 0x04;
constexpr uint8_t kSenseSVideoYUnloaded = 0x08;
constexpr uint8_t kSenseSVideoUnloaded = kSenseSVideoCUnloaded | kSenseSVideoYUnloaded;
// What kRegProbe reads after sensing with no television on either jack: the probe then tries the
// other board.
constexpr uint8_t kProbeNoTelevision = kSenseCompositeUnloaded | kSenseSVideoUnloaded;
static_assert(kProbeNoTelevision == 14);

// The simulated TV takes the encoder's luminance filter setting (0 to 3) from these bits of
// kRegBandwidth.
constexpr uint8_t kBandwidthLumaBits = 0x03;

// The registers that hold the same value in every image.
struct EncoderFixedRegister {
    uint8_t reg;
    uint8_t value;
};
constexpr EncoderFixedRegister kEncoderFixedRegisters[] = {
    {kRegBandwidth, 0},
    {13, 0},
    {19, 0},
    {20, 0},
    {21, 1},
    {32, 0x0A},
    {kRegSubcarrierControl, kAutomaticIncrementBit}};

}  // namespace vext
