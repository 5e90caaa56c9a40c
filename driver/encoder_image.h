// The encoder register image that the live settings demand, and the output mode: what the
// driver writes, for the programming and for anyone who checks the encoder against it (vextctl
// verify, which links these alone, without the rest of the driver).
#pragma once

#include <cstdint>

#include "driver/shared_block.h"
#include "driver/tables.h"
#include "hardware/encoder_registers.h"

namespace vext {

// Encoder registers 0 to 33 make up the image: the values that the live settings demand and,
// beside them, which registers the image writes (the named registers that take the settings and
// the timing, and the fixed ones; not the output mode, which is written after the image). A
// written register may hold any value, 255 included (a brightness, contrast or position at the
// top of its range).
constexpr int kEncoderImageSize = 34;

struct EncoderImage {
    uint8_t value[kEncoderImageSize] = {};
    bool written[kEncoderImageSize] = {};

    void set(int reg, uint8_t v) {
        value[reg] = v;
        written[reg] = true;
    }
};

// The image for the live block and the timing entry of its mode.
EncoderImage buildEncoderImage(const TVOutSharedBlock& block, const TVTimingEntry& timing);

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
