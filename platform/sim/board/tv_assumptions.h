// What the simulated television takes for granted where the encoder's documentation says nothing:
// every such choice of the TV model is named here, and only here, so that a better fact replaces
// one line. README lists them as the simulation's assumptions.
#pragma once

namespace vext::sim::tv_assumption {

// The television hides this share of the active picture at each edge (its own overscan): 4 % at
// each side, 8 % of each dimension, within the 5 to 10 % that televisions commonly hide.
constexpr double kOverscanPerSide = 0.04;

// Active lines of a frame, both fields: the TV's picture is this many lines high and 4:3 wide.
constexpr int kActiveLinesNtsc = 484;
constexpr int kActiveLinesPal = 576;

// Nominal black of PAL-M, which the encoder's documentation does not give: as NTSC, with the
// 7.5 IRE set-up.
constexpr double kBlackPalM = 0.339;

// The width of a text-mode input (640x400, 720x400), whose shape on the TV is not known: each
// input pixel lasts this many pixel clocks of the TV's line. (A 4:3 input keeps its shape.)
constexpr int kTextModePixelClocks = 2;

// One step of the horizontal position register moves the picture by one input pixel, one step of
// the vertical register by one line of a field (two lines of the frame).
// The picture sits in the middle of the screen at the position that the mode's timing is made
// for; for a mode without one, at 0, 0.
constexpr int kHorizontalStepPixels = 1;
constexpr int kVerticalStepFrameLines = 2;
struct CentredPosition {
    unsigned char displayMode;
    int horizontal, vertical;
};
constexpr CentredPosition kCentredPositions[] = {{24, 27, 0},  {25, 46, 3},  {89, 52, 2},
                                                 {90, 70, 8},  {121, 32, 0}, {122, 48, 2},
                                                 {155, 36, 0}, {157, 62, 2}};

// The flicker filter: each setting (0 to 3) of the luma and the chroma filter is a vertical
// [a, 1 - 2a, a] filter over the input's lines, a = the setting's weight. The text filter's
// setting changes nothing here: the model sees no text apart from other detail.
constexpr double kFlickerWeight[4] = {0.0, 0.125, 0.1875, 0.25};

// Contrast enhancement 0 to 7 multiplies the luminance above black by 1 + (c - 3) * 0.08: the
// default 3 leaves it as it is, 0 flattens it to 0.76, 7 raises it to 1.32.
constexpr int kContrastNeutral = 3;
constexpr double kContrastStep = 0.08;

// The luminance band, the finest detail along a line that the picture shows: a PAL television
// resolves 5.0 MHz (of the 5.0 to 5.5 MHz that PAL sets take), a PAL-M one what an NTSC one does
// (4.2 MHz). The encoder's own luminance filter, set by register 3 (0 to 3, 0 the narrowest),
// passes up to these; the picture shows the narrower of the two bands, as one low-pass filter at
// the television's sampling of the line (a Hann-windowed sinc, this many taps each side of the
// middle one).
constexpr double kLumaBandPalHz = 5.0e6;
constexpr double kLumaBandPalMHz = 4.2e6;
constexpr double kEncoderLumaBandHz[4] = {4.0e6, 4.5e6, 5.0e6, 5.5e6};
constexpr int kLumaFilterHalf = 7;

// The television clips levels above white (100 IRE) to white: a brighter grey than the encoder's
// white shows as white, and black to white is the picture's 0 to 255.
constexpr double kClipAbove = 1.0;

// The television's composite decoder: no comb filter, a plain band split at the subcarrier. The
// chroma band-pass and the demodulated colour's low-pass are Hann windows whose length gives about
// this half bandwidth; the luminance is what the band-pass leaves.
constexpr double kChromaHalfBandHz = 1.3e6;
// The colour decoder locks to a burst this near the standard's subcarrier; further off, its
// colour killer leaves the picture black and white.
constexpr double kColourLockRangeHz = 500.0;

// With register 33 bit 0 set, the encoder computes the subcarrier increment itself: taken as the
// increment of the standard's nominal subcarrier at the mode's clock, whatever registers 24 to 31
// hold. False: registers 24 to 31 always hold the increment.
constexpr bool kAutomaticIncrementIsNominal = true;

// No signal (power off, an output switched off, a display mode the encoder has not): the
// television's plain blue screen.
constexpr unsigned char kNoSignalRgb[3] = {16, 32, 160};

}  // namespace vext::sim::tv_assumption
