/*
 * Builds the encoder register image that the live shared block and a timing entry call for, and
 * maps output-device settings to output modes and their names. buildEncoderImage writes the named
 * registers first, then the dot-crawl nibbles, then the fixed registers. Since set simply
 * overwrites, a fixed register sharing an index with an earlier one wins.
 */
#include "driver/encoder_image.h"

#include "driver/settings.h"

namespace vext {

namespace {

// The dot-crawl words, register 24 taking the top four bits.
constexpr uint32_t kDotCrawlWords[2] = {0x25249249u, 0x25249C7Au};

}  // namespace

uint8_t outputModeOf(uint32_t outputDevice) {
    switch (outputDevice) {
        case 1:
            return kOutputSVideo;
        case 2:
            return kOutputComposite;
        case 3:
            return kOutputBoth;
        default:
            return kOutputOff;
    }
}

uint8_t liveOutputMode(const TVOutSharedBlock& block) {
    // With tvActive cleared the mode is off whatever the stored output device says.
    return block.tvActive != 0 ? outputModeOf(block.status.outputDevice) : kOutputOff;
}

const char* outputModeName(uint8_t mode) {
    switch (mode) {
        case kOutputSVideo:
            return "S-video";
        case kOutputComposite:
            return "composite";
        case kOutputBoth:
            return "both";
        case kOutputOff:
            return "off";
        case kOutputSetUp:
            return "set-up";
        default:
            // Callers must check for nullptr before printing.
            return nullptr;
    }
}

EncoderImage buildEncoderImage(const TVOutSharedBlock& block, const TVTimingEntry& timing) {
    const TVOutStatus& s = block.status;
    const TVOutPosition& p = s.position[scanIndex(s)];
    const uint32_t start = timing.startValue;
    const bool alternate = block.alternateSetup != 0;
    EncoderImage image;
    image.set(kRegDisplayMode, timing.encoderMode);
    image.set(kRegFlicker, s.flickerFilter != 0 ? kFlickerOn : kFlickerOff);
    image.set(kRegSetUpA, alternate ? kSetUpAAlternate : kSetUpAStandard);
    image.set(kRegSetUpB, alternate ? kSetUpBAlternate : kSetUpBStandard);
    image.set(kRegStartLow, static_cast<uint8_t>(start & 0xFF));
    // Only bit 8 of each value is packed here; the low bytes go to their own registers. For
    // example, a start of 0x1A3 gives 0xA3 below and sets kHighBitStart.
    image.set(kRegHighBits,
              static_cast<uint8_t>((((start >> 8) & 1) != 0 ? kHighBitStart : 0) |
                                   (((p.horizontal >> 8) & 1) != 0 ? kHighBitHorizontal : 0) |
                                   (((p.vertical >> 8) & 1) != 0 ? kHighBitVertical : 0)));
    image.set(kRegBrightness, static_cast<uint8_t>(s.brightness & 0xFF));
    image.set(kRegHorizontalLow, static_cast<uint8_t>(p.horizontal & 0xFF));
    image.set(kRegVerticalLow, static_cast<uint8_t>(p.vertical & 0xFF));
    image.set(kRegContrast, static_cast<uint8_t>(s.contrast & 0xFF));
    // Any nonzero dotCrawl selects the second word.
    const uint32_t word = kDotCrawlWords[s.dotCrawl != 0 ? 1 : 0];
    for (int i = 0; i < kDotCrawlRegisterCount; ++i) {
        // The nibbles are taken top first: i=0 takes bits 31..28, i=1 bits 27..24, and so on.
        image.set(kRegDotCrawl + i, static_cast<uint8_t>((word >> (28 - 4 * i)) & 0xF));
    }
    // Written last, so these values override any earlier set of the same register.
    for (const EncoderFixedRegister& fixed : kEncoderFixedRegisters) {
        image.set(fixed.reg, fixed.value);
    }
    return image;
}

}  // namespace vext
