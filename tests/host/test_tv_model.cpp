// The simulated TV: where the encoder's display mode and position registers put the picture, what
// black level and contrast do to it, when there is no signal, what composite adds to S-video, and
// that the picture follows the encoder as the driver reprograms it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "driver/entry_points.h"
#include "driver/settings.h"
#include "hardware/encoder_registers.h"
#include "platform/sim/board/board_output.h"
#include "platform/sim/board/tv_animation.h"
#include "platform/sim/board/tv_assumptions.h"
#include "platform/sim/board/tv_model.h"
#include "platform/sim/board/tv_picture.h"
#include "tests/host/board_fixture.h"
#include "tests/host/trace_fixture.h"

namespace vext::test {
namespace {

using Registers = std::array<uint8_t, sim::kTvRegisterCount>;
using sim::Raster;
using sim::Rgb;
using sim::TvInput;

constexpr uint32_t kStillWord = 0x25249C7A;  // phase repeats every field
constexpr uint32_t kCrawlWord = 0x25249249;  // the standard's four-field sequence

// The encoder as the driver leaves it for a mode, at the position given.
Registers registersFor(uint8_t mode, int h, int v, uint32_t word = kCrawlWord) {
    Registers r{};
    r[kRegDisplayMode] = mode;
    r[4] = kSetUpAStandard;
    r[kRegHighBits] = static_cast<uint8_t>((h >> 8 != 0 ? kHighBitHorizontal : 0) |
                                           (v >> 8 != 0 ? kHighBitVertical : 0));
    r[kRegBrightness] = 127;
    r[kRegHorizontalLow] = static_cast<uint8_t>(h);
    r[kRegVerticalLow] = static_cast<uint8_t>(v);
    r[kRegOutputMode] = kOutputBoth;
    r[kRegContrast] = 3;
    for (int i = 0; i < kDotCrawlRegisterCount; ++i) {
        r[kRegDotCrawl + i] = (word >> (28 - 4 * i)) & 0x0F;
    }
    r[33] = 1;
    return r;
}

int luma(Rgb c) {
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1: nothing bright
};

Box brightBox(const Raster& r, int threshold) {
    Box b;
    for (int y = 0; y < r.height(); ++y) {
        for (int x = 0; x < r.width(); ++x) {
            if (luma(r.at(x, y)) > threshold) {
                b.left = b.left < 0 ? x : std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = b.top < 0 ? y : b.top;
                b.bottom = y;
            }
        }
    }
    return b;
}

// Where the white bar of the still picture ends, along its row 100.
int firstYellow(const Raster& r) {
    for (int x = 10; x < r.width(); ++x) {  // past the outline
        if (r.at(x, 100).b < 100) {
            return x;
        }
    }
    return -1;
}

Raster whiteInput(const Registers& r) {
    const sim::TvMode m = sim::tvMode(r[kRegDisplayMode]);
    return Raster(m.inputWidth, m.inputHeight, sim::Rgb{255, 255, 255});
}

// How much colour a picture holds: the largest difference between its channels.
int colourfulness(const Raster& r, int x0, int y0, int x1, int y1) {
    int most = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Rgb c = r.at(x, y);
            most = std::max({most, std::abs(c.r - c.g), std::abs(c.g - c.b), std::abs(c.r - c.b)});
        }
    }
    return most;
}

int largestDifference(const Raster& a, const Raster& b) {
    int most = 0;
    for (size_t i = 0; i < a.pixels().size(); ++i) {
        most = std::max(most, std::abs(a.pixels()[i] - b.pixels()[i]));
    }
    return most;
}

// The eight modes of the driver's timings at their centred positions, on the NTSC-J TV's 593 x 446
// picture (484 active lines, 645 columns over 52.7 us, 26 and 19 hidden at each edge): the input's
// height is lines x 525 / total lines; a 4:3 input is 4/3 of that wide (its pixels square), a
// text-mode one 2 x pixels / clock of the line.
struct GeometryCase {
    uint8_t mode;
    int h, v;  // centred position
    double left, top, right, bottom;
    double pixel;  // one input pixel in columns = one step of the horizontal position
};
const GeometryCase kGeometry[] = {
    {24, 27, 0, -23.3, -17.0, 616.3, 463.0, 1.249},   // 512x384 5/4: cut on every side
    {25, 46, 3, 40.6, 31.0, 552.4, 415.0, 0.999},     // 512x384 1/1: a border all round
    {89, 52, 2, 0.2, 23.0, 592.8, 423.0, 0.926},      // 640x400 1/1: full width, 16:10
    {90, 70, 8, 37.2, 48.0, 555.8, 398.0, 0.810},     // 640x400 7/8
    {121, 32, 0, -23.3, -17.0, 616.3, 463.0, 0.999},  // 640x480 1/1: cut on every side
    {122, 48, 2, 16.6, 13.0, 576.4, 433.0, 0.875},    // 640x480 7/8
    {155, 36, 0, -36.7, -27.0, 629.7, 473.0, 0.833},  // 800x600 5/6: cut on every side
    {157, 62, 2, 16.6, 13.0, 576.4, 433.0, 0.700},    // 800x600 7/10
};

TEST(TvModelTest, EachModePlacesTheInputWhereItsRatioAndClockSay) {
    for (const GeometryCase& c : kGeometry) {
        SCOPED_TRACE(testing::Message() << "display mode " << int(c.mode));
        const Registers r = registersFor(c.mode, c.h, c.v);
        const sim::TvGeometry g = sim::tvGeometry(r.data());
        ASSERT_TRUE(g.mode.known);
        EXPECT_EQ(g.width, 593);
        EXPECT_EQ(g.height, 446);
        EXPECT_NEAR(g.left, c.left, 0.1);
        EXPECT_NEAR(g.top, c.top, 0.1);
        EXPECT_NEAR(g.right, c.right, 0.1);
        EXPECT_NEAR(g.bottom, c.bottom, 0.1);
        EXPECT_NEAR(g.horizontalStep, c.pixel, 0.001);
        EXPECT_EQ(g.verticalStep, 2);

        // The picture itself: a white input lights what the corners enclose, cut by the screen.
        const Raster tv = sim::tvPicture(r.data(), whiteInput(r), TvInput::kSVideo);
        ASSERT_EQ(tv.width(), 593);
        const Box b = brightBox(tv, 141);
        EXPECT_NEAR(b.left, std::max(0.0, c.left), 1.0);
        EXPECT_NEAR(b.top, std::max(0.0, c.top), 1.0);
        EXPECT_NEAR(b.right + 1, std::min(593.0, c.right), 1.0);
        EXPECT_NEAR(b.bottom + 1, std::min(446.0, c.bottom), 1.0);
    }
}

// A 4:3 input keeps its shape in every mode of every standard; the still picture's 40 x 40 cross
// stays as wide as it is high.
TEST(TvModelTest, FourThreeInputsKeepTheirShape) {
    int modes = 0;
    for (int resolution : {0, 3, 4}) {
        for (int standard = 0; standard < 4; ++standard) {
            for (int ratio = 0; ratio < 6; ++ratio) {
                const uint8_t mode = static_cast<uint8_t>(resolution << 5 | standard << 3 | ratio);
                const Registers r = registersFor(mode, 0, 0);
                const sim::TvGeometry g = sim::tvGeometry(r.data());
                if (!g.mode.known) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << "display mode " << int(mode));
                ++modes;
                const double shape = (g.right - g.left) / (g.bottom - g.top);
                EXPECT_GE(shape, 1.28);
                EXPECT_LE(shape, 1.38);
            }
        }
    }
    EXPECT_EQ(modes, 31);  // 8 NTSC-like modes of these sizes in three standards, 7 of PAL
    for (uint8_t mode : {24, 25, 121, 122, 155, 157}) {
        SCOPED_TRACE(testing::Message() << "display mode " << int(mode));
        const GeometryCase* c = nullptr;
        for (const GeometryCase& k : kGeometry) {
            c = k.mode == mode ? &k : c;
        }
        const Registers r = registersFor(mode, c->h, c->v);
        const sim::TvMode m = sim::tvMode(mode);
        // The cross alone, black on white, where the still picture has it.
        Raster cross(m.inputWidth, m.inputHeight, Rgb{255, 255, 255});
        const int cx = m.inputWidth / 2;
        const int cy = m.inputHeight * 11 / 40;
        cross.fill({cx - 20, cy - 1, cx + 20, cy + 1}, Rgb{0, 0, 0});
        cross.fill({cx - 1, cy - 20, cx + 1, cy + 20}, Rgb{0, 0, 0});
        const Raster tv = sim::tvPicture(r.data(), cross, TvInput::kSVideo);
        // Inside the input's area, clear of the border that an underscan mode leaves.
        const sim::TvGeometry g = sim::tvGeometry(r.data());
        int left = tv.width(), right = -1, top = tv.height(), bottom = -1;
        for (int y = std::max(0, int(g.top) + 4); y < std::min(tv.height(), int(g.bottom) - 4);
             ++y) {
            for (int x = std::max(0, int(g.left) + 4); x < std::min(tv.width(), int(g.right) - 4);
                 ++x) {
                if (luma(tv.at(x, y)) < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        const double shape = (right - left + 1.0) / (bottom - top + 1.0);
        EXPECT_NEAR(shape, 1.0, 0.1);
    }
}

TEST(TvModelTest, PositionRegistersMoveThePictureRightAndDown) {
    struct Case {
        uint8_t mode;
        int dh, dv;     // steps from the centred position
        double dx, dy;  // expected move in pixels
    };
    const Case cases[] = {
        {25, 8, 0, 8 * 0.999, 0}, {25, 0, 5, 0, 10},          {122, -6, 0, -6 * 0.875, 0},
        {122, 0, -2, 0, -4},      {157, 10, 4, 10 * 0.70, 8}, {90, 20, 0, 20 * 0.810, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(c.mode) << " steps " << c.dh << ", " << c.dv);
        const GeometryCase* g = nullptr;
        for (const GeometryCase& k : kGeometry) {
            g = k.mode == c.mode ? &k : g;
        }
        ASSERT_NE(g, nullptr);
        const Registers at = registersFor(c.mode, g->h, g->v);
        const Registers moved = registersFor(c.mode, g->h + c.dh, g->v + c.dv);
        const Box a = brightBox(sim::tvPicture(at.data(), whiteInput(at), TvInput::kSVideo), 141);
        const Box b =
            brightBox(sim::tvPicture(moved.data(), whiteInput(moved), TvInput::kSVideo), 141);
        EXPECT_NEAR(b.left - a.left, c.dx, 1.0);
        EXPECT_NEAR(b.right - a.right, c.dx, 1.0);
        EXPECT_NEAR(b.top - a.top, c.dy, 0.5);
        EXPECT_NEAR(b.bottom - a.bottom, c.dy, 0.5);
    }
    // Bit 8 of each position lives in register 8: 256 steps, far off the screen's middle.
    const sim::TvGeometry low = sim::tvGeometry(registersFor(121, 32, 0).data());
    const sim::TvGeometry high = sim::tvGeometry(registersFor(121, 32 + 256, 256).data());
    EXPECT_NEAR(high.left - low.left, 256 * 0.999, 0.5);
    EXPECT_NEAR(high.top - low.top, 512, 0.01);
}

TEST(TvModelTest, BlackLevelSetsBlackAndWhite) {
    // Black's voltage is the code times the DAC's step (2.85 mV with the gain bit, 2.67 mV
    // without); the TV shows it against its standard's black, white one span above.
    struct Case {
        uint8_t mode;  // 121 NTSC-J (black 0.286 V, span 0.714 V), 105 NTSC (0.339 V, 0.661 V)
        uint8_t reg4;
        uint8_t black;
        int shownBlack, shownWhite;
    };
    const Case cases[] = {
        {121, 0x42, 90, 0, 245},     // below the standard's black: crushed
        {121, 0x42, 100, 0, 255},    // about the standard's black
        {121, 0x42, 127, 27, 255},   // the registry's default: black a dark grey, white clipped
        {121, 0x42, 208, 110, 255},  // the panel's highest: washed out
        {121, 0x02, 127, 19, 255},   // without the DAC gain
        {105, 0x42, 127, 9, 255},    // NTSC's set-up: black sits higher on the TV
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " r9=" << int(c.black));
        Registers r = registersFor(c.mode, 32, 0);
        r[4] = c.reg4;
        r[kRegBrightness] = c.black;
        const sim::TvMode m = sim::tvMode(c.mode);
        const Raster black(m.inputWidth, m.inputHeight, sim::Rgb{0, 0, 0});
        const Rgb b = sim::tvPicture(r.data(), black, TvInput::kSVideo).at(296, 223);
        const Rgb w = sim::tvPicture(r.data(), whiteInput(r), TvInput::kSVideo).at(296, 223);
        EXPECT_NEAR(b.g, c.shownBlack, 1);
        EXPECT_NEAR(w.g, c.shownWhite, 1);
        EXPECT_EQ(b.r, b.g);
        EXPECT_EQ(w.b, w.g);
    }
}

// S-video carries luminance and colour differences at the same gain, so on a flat field each of a
// colour's red, green and blue shows as a grey of that level does, in every standard (NTSC's
// set-up gives a gain above one).
TEST(TvModelTest, ColoursShowAsTheirGreysDo) {
    const Rgb colours[] = {{191, 191, 0}, {0, 191, 191}, {191, 0, 191},
                           {191, 0, 0},   {0, 0, 191},   {60, 120, 200}};
    for (uint8_t mode : {121, 105, 97, 113}) {  // NTSC-J, NTSC, PAL, PAL-M at 640x480
        const sim::TvMode m = sim::tvMode(mode);
        const Registers r = registersFor(mode, 32, 0);
        auto shown = [&](Rgb c) {
            return sim::tvPicture(r.data(), Raster(m.inputWidth, m.inputHeight, c),
                                  TvInput::kSVideo)
                .at(296, 223);
        };
        for (const Rgb& c : colours) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " colour " << int(c.r) << ","
                                            << int(c.g) << "," << int(c.b));
            const Rgb s = shown(c);
            EXPECT_NEAR(s.r, shown(Rgb{c.r, c.r, c.r}).g, 2);
            EXPECT_NEAR(s.g, shown(Rgb{c.g, c.g, c.g}).g, 2);
            EXPECT_NEAR(s.b, shown(Rgb{c.b, c.b, c.b}).g, 2);
        }
    }
}

TEST(TvModelTest, ContrastScalesTheLuminanceAboveBlack) {
    const sim::TvMode m = sim::tvMode(121);
    const Raster grey(m.inputWidth, m.inputHeight, Rgb{128, 128, 128});
    int last = -1;
    for (uint8_t contrast = 0; contrast <= 7; ++contrast) {
        Registers r = registersFor(121, 32, 0);
        r[kRegBrightness] = 100;  // black at the TV's black
        r[kRegContrast] = contrast;
        const int shown = sim::tvPicture(r.data(), grey, TvInput::kSVideo).at(296, 223).g;
        EXPECT_GT(shown, last) << "contrast " << int(contrast);
        last = shown;
        if (contrast == 3) {
            EXPECT_NEAR(shown, 128, 1);  // the default leaves the picture alone
        }
    }
}

TEST(TvModelTest, NoSignalWithoutPowerOutputOrMode) {
    struct Case {
        uint8_t outputMode;
        uint8_t displayMode;
        TvInput input;
        bool picture;
    };
    const Case cases[] = {
        {kOutputOff, 121, TvInput::kSVideo, false},
        {kOutputOff, 121, TvInput::kComposite, false},
        {kOutputSVideo, 121, TvInput::kSVideo, true},
        {kOutputSVideo, 121, TvInput::kComposite, false},
        {kOutputComposite, 121, TvInput::kSVideo, false},
        {kOutputComposite, 121, TvInput::kComposite, true},
        {kOutputBoth, 121, TvInput::kSVideo, true},
        {kOutputBoth, 121, TvInput::kComposite, true},
        {kOutputSetUp, 121, TvInput::kSVideo, false},  // the probe's last step
        {3, 121, TvInput::kSVideo, false},             // held in reset
        {kOutputBoth, 0xFF, TvInput::kSVideo, false},  // no such mode
    };
    const Rgb blue{sim::tv_assumption::kNoSignalRgb[0], sim::tv_assumption::kNoSignalRgb[1],
                   sim::tv_assumption::kNoSignalRgb[2]};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "r14=" << int(c.outputMode) << " r0=" << int(c.displayMode)
                     << (c.input == TvInput::kSVideo ? " S-video" : " composite"));
        Registers r = registersFor(121, 32, 0);
        r[kRegOutputMode] = c.outputMode;
        r[kRegDisplayMode] = c.displayMode;
        EXPECT_EQ(sim::tvInputHasSignal(r.data(), c.input), c.picture);
        const Raster tv = sim::tvPicture(r.data(), sim::tvStillPicture(640, 480), c.input);
        ASSERT_GT(tv.width(), 0);
        bool allBlue = true;
        for (int y = 0; y < tv.height(); y += 7) {
            for (int x = 0; x < tv.width(); x += 7) {
                allBlue = allBlue && tv.at(x, y) == blue;
            }
        }
        EXPECT_EQ(allBlue, !c.picture);
    }
}

TEST(TvModelTest, CompositeShowsCrossColourOnFineDetailAndSVideoDoesNot) {
    // Grey stripes whose frequency on the TV's line lies near the colour subcarrier.
    struct Case {
        uint8_t mode;
        int h, v;
        int period;  // input pixels: 4 at 12.3 MHz of pixels is 3.1 MHz
    };
    const Case cases[] = {{121, 32, 0, 4}, {122, 48, 2, 4}, {155, 36, 0, 6}, {25, 46, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        const Registers r = registersFor(c.mode, c.h, c.v);
        const sim::TvMode m = sim::tvMode(c.mode);
        Raster stripes(m.inputWidth, m.inputHeight, sim::Rgb{0, 0, 0});
        for (int x = 0; x < m.inputWidth; ++x) {
            if (x % c.period < c.period / 2) {
                stripes.vertical(x, 0, m.inputHeight, sim::Rgb{255, 255, 255});
            }
        }
        const Raster svideo = sim::tvPicture(r.data(), stripes, TvInput::kSVideo);
        const Raster composite = sim::tvPicture(r.data(), stripes, TvInput::kComposite);
        // The middle of the picture, clear of its edges.
        EXPECT_LE(colourfulness(svideo, 200, 150, 400, 300), 2);
        EXPECT_GE(colourfulness(composite, 200, 150, 400, 300), 40);
    }
    // Flat colour passes both inputs alike: the separation leaves it where no edge is.
    const Registers r = registersFor(121, 32, 0);
    const Raster red(640, 480, Rgb{191, 0, 0});
    const Rgb s = sim::tvPicture(r.data(), red, TvInput::kSVideo).at(296, 223);
    const Rgb c = sim::tvPicture(r.data(), red, TvInput::kComposite).at(296, 223);
    EXPECT_NEAR(s.r, c.r, 2);
    EXPECT_NEAR(s.g, c.g, 2);
    EXPECT_NEAR(s.b, c.b, 2);
    EXPECT_GT(s.r, 180);
    EXPECT_LT(s.g, 40);
}

// Vertical stripes of width pixels, white on black, at a mode's input size.
Raster stripesOf(const sim::TvMode& m, int width, int period) {
    Raster stripes(m.inputWidth, m.inputHeight, Rgb{0, 0, 0});
    for (int x = 0; x < m.inputWidth; ++x) {
        if (x % period < width) {
            stripes.vertical(x, 0, m.inputHeight, Rgb{255, 255, 255});
        }
    }
    return stripes;
}

// The largest luminance swing along the rows of a picture's middle, as a share of what black and
// white show.
double swingOf(const Raster& tv, const Registers& r, TvInput input) {
    const sim::TvMode m = sim::tvMode(r[kRegDisplayMode]);
    const int black =
        luma(sim::tvPicture(r.data(), Raster(m.inputWidth, m.inputHeight, Rgb{}), input)
                 .at(tv.width() / 2, tv.height() / 2));
    const int white =
        luma(sim::tvPicture(r.data(), whiteInput(r), input).at(tv.width() / 2, tv.height() / 2));
    int swing = 0;
    for (int y = tv.height() / 3; y < tv.height() * 2 / 3; y += 5) {
        int low = 255, high = 0;
        for (int x = tv.width() / 4; x < tv.width() * 3 / 4; ++x) {
            low = std::min(low, luma(tv.at(x, y)));
            high = std::max(high, luma(tv.at(x, y)));
        }
        swing = std::max(swing, high - low);
    }
    return static_cast<double>(swing) / (white - black);
}

// A television resolves the luminance up to about 4.2 MHz (NTSC) or 5 MHz (PAL): 1-pixel
// stripes of a 640x480 or 800x600 screen (6 MHz and more) show as a nearly flat grey, 8-pixel
// ones (under 1 MHz) at nearly full contrast; the encoder's filter (register 3) narrows it further.
TEST(TvModelTest, LuminanceIsBandLimitedAsATelevisionResolvesIt) {
    struct Case {
        uint8_t mode;
        int h, v;
    };
    const Case cases[] = {{121, 32, 0}, {122, 48, 2}, {155, 36, 0}, {157, 62, 2}, {97, 0, 0}};
    for (const Case& c : cases) {
        for (TvInput input : {TvInput::kSVideo, TvInput::kComposite}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " input " << int(input));
            const Registers r = registersFor(c.mode, c.h, c.v);
            const sim::TvMode m = sim::tvMode(c.mode);
            const double fine =
                swingOf(sim::tvPicture(r.data(), stripesOf(m, 1, 2), input), r, input);
            const double coarse =
                swingOf(sim::tvPicture(r.data(), stripesOf(m, 8, 16), input), r, input);
            EXPECT_LT(fine, 0.25);
            EXPECT_GT(coarse, 0.7);
        }
    }
    // PAL's 640x480 (1 pixel a column at 14.8 MHz): stripes of one pixel in three, 4.9 MHz, pass
    // the widest setting (the television's 5 MHz) far more than the narrowest (4 MHz).
    Registers wide = registersFor(97, 0, 0);
    wide[kRegBandwidth] = 3;
    const Registers narrow = registersFor(97, 0, 0);
    const Raster thirds = stripesOf(sim::tvMode(97), 1, 3);
    const double wideSwing =
        swingOf(sim::tvPicture(wide.data(), thirds, TvInput::kSVideo), wide, TvInput::kSVideo);
    const double narrowSwing =
        swingOf(sim::tvPicture(narrow.data(), thirds, TvInput::kSVideo), narrow, TvInput::kSVideo);
    EXPECT_GT(wideSwing, 2 * narrowSwing);
}

TEST(TvModelTest, DotsCrawlWithOneSubcarrierWordAndStandStillWithTheOther) {
    struct Case {
        uint32_t word;
        uint8_t reg33;  // bit 0: the encoder computes the increment itself
        bool moves;
    };
    const Case cases[] = {
        {kCrawlWord, 0, true},   // 227.5 cycles a line: the phase repeats after four fields
        {kStillWord, 0, false},  // a whole number of cycles a field
        {kStillWord, 1, true},   // the encoder's own increment, whatever the word
    };
    const Raster bars = sim::tvStillPicture(640, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " r33=" << int(c.reg33));
        Registers r = registersFor(121, 32, 0, c.word);
        r[33] = c.reg33;
        const Raster first = sim::tvPicture(r.data(), bars, TvInput::kComposite, 0);
        const Raster second = sim::tvPicture(r.data(), bars, TvInput::kComposite, 1);
        const Raster later = sim::tvPicture(r.data(), bars, TvInput::kComposite, 10);
        if (c.moves) {
            EXPECT_GE(largestDifference(first, second), 30);
        } else {
            EXPECT_LE(largestDifference(first, second), 2);
            EXPECT_LE(largestDifference(first, later), 2);
        }
        // S-video has no dots to move.
        EXPECT_EQ(largestDifference(sim::tvPicture(r.data(), bars, TvInput::kSVideo, 0),
                                    sim::tvPicture(r.data(), bars, TvInput::kSVideo, 1)),
                  0);
    }
    // A word far from the standard's subcarrier: the TV's colour killer leaves black and white.
    Registers off = registersFor(155, 36, 0, kCrawlWord);
    off[33] = 0;
    EXPECT_FALSE(sim::tvSubcarrier(off.data()).locked);
    EXPECT_LE(colourfulness(sim::tvPicture(off.data(), bars, TvInput::kSVideo), 100, 50, 500, 200),
              2);
}

// The picture is made by wide vector code where the processor has it, and by plain code where it
// has not: the two must show the same, to the byte, on fine detail and colour where rounding would
// show first. (Where this processor lacks wide vectors both calls take the plain code.)
TEST(TvModelTest, EveryProcessorMakesTheSamePicture) {
    struct Case {
        uint8_t mode;
        uint8_t flicker;  // register 5: luma and chroma flicker filters
        uint8_t contrast;
        TvInput input;
    };
    const Case cases[] = {
        {155, 0x0, 3, TvInput::kSVideo},     // 800x600 5/6, as the driver programs it
        {155, 0x0, 3, TvInput::kComposite},  //
        {157, 0xE, 7, TvInput::kComposite},  // 800x600 7/10: the most input pixels a column
        {97, 0x9, 0, TvInput::kSVideo},      // 640x480 PAL 1/1: columns wider than pixels
        {113, 0x5, 3, TvInput::kComposite},  // 640x480 PAL-M
        {65, 0xF, 3, TvInput::kComposite},   // 640x400 PAL
        {33, 0x0, 5, TvInput::kSVideo},      // 720x400 PAL, a text mode: two clocks a pixel
        {8, 0x6, 3, TvInput::kComposite},    // 512x384 NTSC 5/4
        {0, 0x0, 3, TvInput::kComposite},    // 512x384 PAL 5/4
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " input " << int(c.input));
        const sim::TvMode mode = sim::tvMode(c.mode);
        ASSERT_TRUE(mode.known);
        Registers r = registersFor(c.mode, 0, 0);
        r[kRegFlicker] = c.flicker;
        r[kRegContrast] = c.contrast;
        // The still picture's bars and stripes, and noise below them.
        Raster screen = sim::tvStillPicture(mode.inputWidth, mode.inputHeight);
        for (int y = mode.inputHeight * 2 / 3; y < mode.inputHeight; ++y) {
            for (int x = 0; x < mode.inputWidth; ++x) {
                seed = seed * 1103515245 + 12345;
                screen.put(x, y,
                           Rgb{static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16),
                               static_cast<uint8_t>(seed >> 8)});
            }
        }
        for (uint64_t frame : {0, 1}) {
            EXPECT_EQ(sim::tvPicture(r.data(), screen, c.input, frame).pixels(),
                      sim::tvPictureOnAnyProcessor(r.data(), screen, c.input, frame).pixels());
        }
    }
}

// What a picture is made by is kept from one picture to the next while nothing changes: a picture
// must still be the one that its registers, input and screen give, whatever came before it.
TEST(TvModelTest, APictureDoesNotDependOnThePictureBefore) {
    struct Shown {
        Registers registers;
        TvInput input;
        Raster screen;
    };
    Registers brighter = registersFor(155, 36, 0);
    brighter[kRegBrightness] = 160;
    Registers flicker = registersFor(155, 36, 0);
    flicker[kRegFlicker] = 0xA;
    const std::vector<Shown> shown = {
        {registersFor(155, 36, 0), TvInput::kSVideo, sim::tvStillPicture(800, 600)},
        {registersFor(155, 36, 0), TvInput::kComposite, sim::tvStillPicture(800, 600)},
        {brighter, TvInput::kComposite, sim::tvStillPicture(800, 600)},
        {flicker, TvInput::kComposite, sim::tvStillPicture(800, 600)},
        {registersFor(155, 36, 0), TvInput::kComposite, sim::tvStillPicture(640, 480)},
        {registersFor(121, 32, 0), TvInput::kComposite, sim::tvStillPicture(640, 480)},
    };
    // Each made first by a thread of its own, with nothing before it.
    std::vector<Raster> alone(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        std::thread([&, i] {
            alone[i] = sim::tvPicture(shown[i].registers.data(), shown[i].screen, shown[i].input);
        }).join();
    }
    for (size_t i : {0, 1, 0, 2, 1, 3, 1, 4, 1, 5, 4, 0}) {
        SCOPED_TRACE(testing::Message() << "shown " << i);
        EXPECT_EQ(
            sim::tvPicture(shown[i].registers.data(), shown[i].screen, shown[i].input).pixels(),
            alone[i].pixels());
    }
}

// The driver programs the simulated board; the TV follows each live change.
class TvFollowsTheEncoderTest : public DriverStateTest {};

TEST_F(TvFollowsTheEncoderTest, PictureFollowsLiveChanges) {
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    writeTVOutSetting(nullptr, "DIZA2_TVOUT", 1);
    BoardInfo board = knownBoard();
    board.HWBaseAddr = sim::kBoardWindowAddress[0];
    ASSERT_EQ(duvuzInitMapBoard(&board), 1);
    VideoTimingInfo t = board.VideoTiming;
    t.ZizarResolution = 7;
    ASSERT_EQ(duvuzInitVideoTiming(&t), 1);
    ASSERT_EQ(duvuzInitSetVideo(&board), 1);

    const Raster still = sim::tvStillPicture(640, 480);
    auto picture = [&still](TvInput input) {
        sim::BoardSnapshot s;
        EXPECT_TRUE(sim::readBoard(0, &s));
        return sim::tvPicture(s.encoder, still, input);
    };
    struct Case {
        const char* what;
        void (*change)(TVOutStatus&);
        bool (*seen)(const Raster& before, const Raster& after);
        TvInput input;
    };
    // The black patch of the grey scale sits at the left, below the bars.
    const Case cases[] = {
        {"brightness up", [](TVOutStatus& s) { s.brightness = 160; },
         [](const Raster& b, const Raster& a) { return a.at(20, 280).g > b.at(20, 280).g + 20; },
         TvInput::kSVideo},
        {"position right", [](TVOutStatus& s) { s.position[0].horizontal += 20; },
         [](const Raster& b, const Raster& a) {
             return firstYellow(a) >= firstYellow(b) + 18 && firstYellow(a) <= firstYellow(b) + 22;
         },
         TvInput::kSVideo},
        {"composite only", [](TVOutStatus& s) { s.outputDevice = 2; },
         [](const Raster&, const Raster& a) {
             return a.at(10, 10) == Rgb{sim::tv_assumption::kNoSignalRgb[0],
                                        sim::tv_assumption::kNoSignalRgb[1],
                                        sim::tv_assumption::kNoSignalRgb[2]};
         },
         TvInput::kSVideo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raster before = picture(c.input);
        TVOutStatus s{};
        s.resolution = 7;
        duvuzGetTVOutStatus(&s);
        c.change(s);
        duvuzSetTVOutStatus(&s);
        EXPECT_TRUE(c.seen(before, picture(c.input)));
    }
}

// vextsim tv show --frame: the picture the TV makes of a screen given as a PNG file, through the
// encoder as the driver programmed it (640x480 overscan on S-video and composite): a screen of
// 1-pixel stripes shows as a nearly flat grey, one of 8-pixel stripes at nearly full contrast.
TEST_F(TvFollowsTheEncoderTest, ShowsTheTelevisionsPictureOfAGivenScreen) {
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    writeTVOutSetting(nullptr, "DIZA2_TVOUT", 1);
    BoardInfo board = knownBoard();
    board.HWBaseAddr = sim::kBoardWindowAddress[0];
    ASSERT_EQ(duvuzInitMapBoard(&board), 1);
    VideoTimingInfo t = board.VideoTiming;
    t.ZizarResolution = 7;
    ASSERT_EQ(duvuzInitVideoTiming(&t), 1);
    ASSERT_EQ(duvuzInitSetVideo(&board), 1);
    sim::BoardSnapshot s;
    ASSERT_TRUE(sim::readBoard(0, &s));
    Registers r{};
    std::copy(s.encoder, s.encoder + r.size(), r.begin());
    const sim::TvMode m = sim::tvMode(r[kRegDisplayMode]);
    ASSERT_EQ(m.inputWidth, 640);

    const std::string vextsim = VEXTSIM_PATH;
    const std::string screen = root() + "/screen.png";
    const std::string shown = root() + "/tv.png";
    for (const char* input : {"svideo", "composite"}) {
        SCOPED_TRACE(input);
        const TvInput in = std::string(input) == "svideo" ? TvInput::kSVideo : TvInput::kComposite;
        double swing[2] = {};
        for (int i = 0; i < 2; ++i) {
            const int width = i == 0 ? 1 : 8;
            ASSERT_TRUE(sim::writePictureFile(screen, stripesOf(m, width, 2 * width)));
            ASSERT_EQ(std::system((vextsim + " tv show 0 " + shown + " --input " + input +
                                   " --frame " + screen + " >/dev/null")
                                      .c_str()),
                      0);
            Raster tv;
            std::string why;
            ASSERT_TRUE(sim::readPictureFile(shown, &tv, &why)) << why;
            // What the command wrote is the model's picture of that screen.
            EXPECT_EQ(tv.pixels(),
                      sim::tvPicture(r.data(), stripesOf(m, width, 2 * width), in).pixels());
            swing[i] = swingOf(tv, r, in);
        }
        EXPECT_LT(swing[0], 0.25);
        EXPECT_GT(swing[1], 0.7);
    }
    // A screen of another size than the mode's input is refused.
    ASSERT_TRUE(sim::writePictureFile(screen, Raster(800, 600, Rgb{})));
    EXPECT_NE(
        std::system(
            (vextsim + " tv show 0 " + shown + " --frame " + screen + " >/dev/null 2>&1").c_str()),
        0);
}

TEST_F(TvFollowsTheEncoderTest, BoardSendsWhatTheRunningTestPresents) {
    std::vector<uint16_t> pixels;
    int w = 0, h = 0;
    EXPECT_FALSE(sim::readBoardFrame(&pixels, &w, &h));  // no test runs

    std::vector<uint16_t> frame(1024 * 768, 0xF800);  // larger than the encoder takes
    sim::presentBoardFrame(frame.data(), 1024, 768);
    ASSERT_TRUE(sim::readBoardFrame(&pixels, &w, &h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(pixels[0], 0xF800);
    sim::endBoardFrames();
    EXPECT_FALSE(sim::readBoardFrame(&pixels, &w, &h));

    // A presenter that ends without saying so presents nothing any more.
    const pid_t child = fork();
    if (child == 0) {
        std::vector<uint16_t> f(640 * 480, 0x07E0);
        sim::presentBoardFrame(f.data(), 640, 480);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(sim::readBoardFrame(&pixels, &w, &h));
}

}  // namespace
}  // namespace vext::test
