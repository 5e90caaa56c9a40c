// The encoder register image that the live settings demand, and the output mode: what the
// driver writes, for the programming and for anyone who checks the encoder against it (vextctl
// verify, which links these alone, without the rest of the driver).
#pragma once

#include <cstdint>

#include "driver/shared_block.h"
#include "driver/tables.h"
#include "hardware/encoder_registers.h"

namespace vext {

// Encoder registers 0 to 33 make up the image. The registers that imageWrites names are written
// whatever their value, 255 included (a brightness, contrast or position at the top of its
// range); the other entries hold kNotWritten and are never written.
constexpr int kEncoderImageSize = 34;
constexpr uint8_t kNotWritten = 255;

// Whether the image writes encoder register reg: the named registers that take the settings and
// the timing, and the fixed ones. Not the output mode, which is written after the image.
constexpr bool imageWrites(int reg) {
    if (reg == kRegDisplayMode || reg == kRegFlicker || reg == kRegSetUpA || reg == kRegSetUpB ||
        reg == kRegStartLow || reg == kRegHighBits || reg == kRegBrightness ||
        reg == kRegHorizontalLow || reg == kRegVerticalLow || reg == kRegContrast ||
        (reg >= kRegDotCrawl && reg < kRegDotCrawl + kDotCrawlRegisterCount)) {
        return true;
    }
    for (const EncoderFixedRegister& fixed : kEncoderFixedRegisters) {
        if (fixed.reg == reg) {
            return true;
        }
    }
    return false;
}

// The 34-entry register image for the live block and the timing entry of its mode.
void buildEncoderImage(const TVOutSharedBlock& block, const TVTimingEntry& timing,
                       uint8_t image[kEncoderImageSize]);

// The output mode of an output device setting: 1 S-video, 2 composite, 3 both; any other value
// gives the mode of TV output off.
uint8_t outputModeOf(uint32_t outputDevice);

// The output mode that the programming leaves for the live block: its device's while tvActive
// is set, else off.
uint8_t liveOutputMode(const TVOutSharedBlock& block);

// An output mode value for people: "S-video", "composite", "both", "off", "set-up" (what a mode
// set starts with and the probe ends with), or nullptr for a value that the driver never writes.
const char* outputModeName(uint8_t mode);

}  // namespace vext
