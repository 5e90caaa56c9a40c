// The simulated television connected to a simulated board: what it shows, made from the encoder's
// registers as the encoder holds them and from the picture the board sends. The encoder's display
// mode places the input's active area on the TV's screen (scaled by the mode's ratio, moved by the
// position registers); black level and contrast act on the luminance, the flicker filter between
// lines; S-video carries luminance and chrominance apart, composite adds the chrominance on the
// subcarrier and the television separates them again with a plain filter, so that fine detail
// shows cross-colour and colour edges dots. Every choice that the encoder's documentation leaves
// open is in tv_assumptions.h.
#pragma once

#include <cstdint>

#include "platform/sim/picture.h"

namespace vext::sim {

enum class TvStandard { kPal, kNtsc, kPalM, kNtscJ };
enum class TvInput { kSVideo, kComposite };

// A display mode of the encoder (register 0) as its table of modes has it.
struct TvMode {
    bool known = false;  // false: the encoder has no such mode and sends no picture
    int inputWidth = 0, inputHeight = 0;
    TvStandard standard = TvStandard::kNtsc;
    int ratioNumerator = 1, ratioDenominator = 1;  // TV lines per input line
    uint32_t clockKHz = 0;
    int totalPixels = 0, totalLines = 0;
};
TvMode tvMode(uint8_t displayMode);
const char* tvStandardName(TvStandard standard);

// The encoder's registers that the picture depends on, as the encoder holds them (0 to 33).
constexpr int kTvRegisterCount = 34;

// Where the input's active area lands in the TV's picture, in its pixels (the part of the screen
// that the television shows, one pixel per line of the frame, 4:3): the edges may lie outside the
// picture (an overscan mode cuts them) or inside it (underscan leaves a black border).
struct TvGeometry {
    TvMode mode;
    int width = 0, height = 0;  // the TV's picture
    double left = 0, top = 0, right = 0, bottom = 0;
    double horizontalStep = 0;  // how far one step of the horizontal position register moves it
    double verticalStep = 0;
};
TvGeometry tvGeometry(const uint8_t* registers);

// Which inputs of the television get a signal from the encoder's output mode (register 14).
bool tvInputHasSignal(const uint8_t* registers, TvInput input);

// The subcarrier that the encoder makes: its increment per pixel clock (2^32 a cycle) and its
// frequency; whether the television's colour decoder locks to it.
struct TvSubcarrier {
    uint32_t increment = 0;
    double hertz = 0;
    bool locked = false;
};
TvSubcarrier tvSubcarrier(const uint8_t* registers);

// What the television shows on input from registers (kTvRegisterCount of them) when the board
// sends source (its top-left part of the mode's input size is the active area; what it lacks is
// black). frame counts TV frames, two fields each, from any start: the subcarrier's phase moves
// from frame to frame as the increment says.
Raster tvPicture(const uint8_t* registers, const Raster& source, TvInput input, uint64_t frame = 0);

// tvPicture as a processor without 256-bit vectors makes it, whatever this one has: the same
// picture, to the byte.
Raster tvPictureOnAnyProcessor(const uint8_t* registers, const Raster& source, TvInput input,
                               uint64_t frame = 0);

// What the television shows on an input without a signal (the standard's picture size of
// registers' mode).
Raster tvNoSignalPicture(const uint8_t* registers);

}  // namespace vext::sim
