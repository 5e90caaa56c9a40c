#include "platform/sim/board/tv_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "hardware/encoder_registers.h"
#include "platform/sim/board/tv_assumptions.h"

namespace vext::sim {

namespace a = tv_assumption;

// The picture's loops are compiled twice on x86-64, for processors with 256-bit vectors (wide) and
// for any, and picked when a picture is made. Neither fuses a multiply with an add, and both sum
// the same products in the same order: a picture is the same to the bit on every machine. The
// loops' helpers are inlined into each.
#if defined(__GNUC__) && defined(__x86_64__)
#define VEXT_TV_WIDE 1
#else
#define VEXT_TV_WIDE 0
#endif
#define VEXT_TV_ALWAYS __attribute__((always_inline))
#define VEXT_TV_INLINE inline VEXT_TV_ALWAYS

namespace {

constexpr double kTwoPi = 6.283185307179586;

constexpr double kTwoTo32 = 4294967296.0;
// The luminance that an NTSC television resolves.
constexpr double kLumaBandNtscHz = 4.2e6;

// Register 0's fields.
constexpr int kInputWidths[] = {512, 720, 640, 640, 800};
constexpr int kInputHeights[] = {384, 400, 400, 480, 600};
constexpr int kRatios[][2] = {{5, 4}, {1, 1}, {7, 8}, {5, 6}, {3, 4}, {7, 10}};

// The encoder's table of modes: input resolution and scaling ratio (as register 0 numbers them),
// pixel clock, total pixels and lines.
struct ModeRow {
    int resolution, ratio;
    uint32_t clockKHz;
    int totalPixels, totalLines;
};
constexpr ModeRow kNtscModes[] = {
    {0, 0, 20140, 800, 420}, {0, 1, 24671, 784, 525},  {1, 0, 23790, 945, 420},
    {1, 1, 29455, 936, 525}, {2, 0, 21147, 840, 420},  {2, 1, 26434, 840, 525},
    {2, 2, 30210, 840, 600}, {3, 1, 24671, 784, 525},  {3, 2, 28196, 784, 600},
    {3, 3, 30210, 800, 630}, {4, 3, 39273, 1040, 630}, {4, 4, 43636, 1040, 700},
    {4, 5, 47832, 1064, 750}};
constexpr ModeRow kPalModes[] = {
    {0, 0, 21000, 840, 500},  {0, 1, 26250, 840, 625},  {1, 0, 28125, 1125, 500},
    {1, 1, 34875, 1116, 625}, {2, 0, 25000, 1000, 500}, {2, 1, 31500, 1008, 625},
    {3, 0, 21000, 840, 500},  {3, 1, 26250, 840, 625},  {3, 3, 31500, 840, 750},
    {4, 3, 36000, 960, 750},  {4, 4, 39000, 936, 836}};

// What the television knows of each standard.
struct Standard {
    int linesPerFrame;
    int activeLines;
    double activeMicroseconds;  // the active part of a line
    double blanking;            // volts above the sync tip
    double span;                // black to white, volts
    double black;               // nominal black, volts
    double subcarrierHz;
    bool alternatingV;  // the V component's sign changes from line to line
    double lumaBandHz;  // the luminance that a television of the standard resolves
};

Standard standardOf(TvStandard s) {
    switch (s) {
        case TvStandard::kPal:
            return {625,  a::kActiveLinesPal, 52.0, 0.300, 0.700, 0.300, 4433618.75,
                    true, a::kLumaBandPalHz};
        case TvStandard::kPalM:
            return {525,  a::kActiveLinesNtsc, 52.7, 0.286, 0.714, a::kBlackPalM, 3575611.49,
                    true, a::kLumaBandPalMHz};
        case TvStandard::kNtscJ:
            return {525,   a::kActiveLinesNtsc, 52.7,  0.286,          0.714,
                    0.286, 3579545.4545,        false, kLumaBandNtscHz};
        case TvStandard::kNtsc:
        default:
            return {525,   a::kActiveLinesNtsc, 52.7,  0.286,          0.714,
                    0.339, 3579545.4545,        false, kLumaBandNtscHz};
    }
}

int activeWidth(const Standard& s) {
    return static_cast<int>(std::lround(s.activeLines * 4.0 / 3.0));
}

uint16_t positionRegister(const uint8_t* r, uint8_t low, uint8_t highBit) {
    return static_cast<uint16_t>(r[low] | ((r[kRegHighBits] & highBit) != 0 ? 0x100 : 0));
}

// The geometry on the whole active area, before the television's own overscan.
struct Placement {
    Standard standard;
    int fullWidth, fullHeight;
    int cropX, cropY;
    double left, top;   // the input's active area
    double pixelWidth;  // one input pixel, in columns
    double lineHeight;  // one input line, in rows
    double horizontalStep, verticalStep;
};

Placement place(const uint8_t* r, const TvMode& mode) {
    Placement p{};
    p.standard = standardOf(mode.standard);
    p.fullHeight = p.standard.activeLines;
    p.fullWidth = activeWidth(p.standard);
    p.cropX = static_cast<int>(std::lround(p.fullWidth * a::kOverscanPerSide));
    p.cropY = static_cast<int>(std::lround(p.fullHeight * a::kOverscanPerSide));
    if (!mode.known) {
        return p;
    }
    p.lineHeight = static_cast<double>(p.standard.linesPerFrame) / mode.totalLines;
    if (mode.inputWidth * 3 == mode.inputHeight * 4) {
        // The encoder scales lines as well as the frame: a 4:3 input takes the same share of the
        // line's active part as of the active lines, and its pixels stay square.
        p.pixelWidth =
            p.fullWidth * (mode.inputHeight * p.lineHeight / p.fullHeight) / mode.inputWidth;
    } else {
        // A text-mode input: each input pixel lasts two pixel clocks on the TV's line.
        const double columnsPerMicrosecond = p.fullWidth / p.standard.activeMicroseconds;
        p.pixelWidth = a::kTextModePixelClocks / (mode.clockKHz / 1000.0) * columnsPerMicrosecond;
    }
    p.horizontalStep = a::kHorizontalStepPixels * p.pixelWidth;
    p.verticalStep = a::kVerticalStepFrameLines;
    int centreH = 0;
    int centreV = 0;
    for (const auto& c : a::kCentredPositions) {
        if (c.displayMode == r[kRegDisplayMode]) {
            centreH = c.horizontal;
            centreV = c.vertical;
        }
    }
    const int h = positionRegister(r, kRegHorizontalLow, kHighBitHorizontal);
    const int v = positionRegister(r, kRegVerticalLow, kHighBitVertical);
    p.left = (p.fullWidth - mode.inputWidth * p.pixelWidth) / 2 + (h - centreH) * p.horizontalStep;
    p.top = (p.fullHeight - mode.inputHeight * p.lineHeight) / 2 + (v - centreV) * p.verticalStep;
    return p;
}

// Taps of a triangle filter as wide as the coarser of the two grids, centred on source position u:
// (index, weight) pairs within [0, limit), weighted so that a whole set sums to 1 and a set cut by
// the edge fades to black.
struct Tap {
    int index;
    float weight;
};
void triangleTaps(double u, double scale, int limit, std::vector<Tap>* taps) {
    taps->clear();
    const double width = std::max(1.0, 1.0 / scale);
    const int first = static_cast<int>(std::ceil(u - width));
    const int last = static_cast<int>(std::floor(u + width));
    const double perWidth = 1 / width;
    double total = 0;
    for (int j = first; j <= last; ++j) {
        total += std::max(0.0, 1.0 - std::fabs(j - u) * perWidth);
    }
    if (total <= 0) {
        return;
    }
    const double perTotal = 1 / total;
    for (int j = first; j <= last; ++j) {
        const double w = std::max(0.0, 1.0 - std::fabs(j - u) * perWidth) * perTotal;
        if (w > 0 && j >= 0 && j < limit) {
            taps->push_back({j, static_cast<float>(w)});
        }
    }
}

// taps convolved with the flicker filter [f, 1 - 2f, f] over lines.
void flickerTaps(const std::vector<Tap>& taps, double f, int limit, std::vector<Tap>* out) {
    out->clear();
    auto add = [&](int index, double w) {
        if (w == 0 || index < 0 || index >= limit) {
            return;
        }
        for (Tap& t : *out) {
            if (t.index == index) {
                t.weight += static_cast<float>(w);
                return;
            }
        }
        out->push_back({index, static_cast<float>(w)});
    };
    for (const Tap& t : taps) {
        add(t.index - 1, f * t.weight);
        add(t.index, (1 - 2 * f) * t.weight);
        add(t.index + 1, f * t.weight);
    }
}

// A Hann window of 2n + 1 taps.
std::vector<float> hann(int n) {
    std::vector<float> w(2 * n + 1);
    for (int i = -n; i <= n; ++i) {
        w[i + n] = static_cast<float>(0.5 * (1 + std::cos(M_PI * i / (n + 1))));
    }
    return w;
}

Raster noSignal(int width, int height) {
    return Raster(width, height, Rgb{a::kNoSignalRgb[0], a::kNoSignalRgb[1], a::kNoSignalRgb[2]});
}

// One column's red, green and blue (0 to 255) in the lanes of a vector, the fourth lane unused;
// two columns side by side in a vector twice as wide: a pair of columns' taps over the input cost
// one multiply and add each.
typedef float Rgb4 __attribute__((vector_size(16)));
typedef float Rgb4Pair __attribute__((vector_size(32)));
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// A line's columns from its levels (three a pixel): column x takes taps pixels from the one whose
// levels start at levels[first[x]] (first: count rounded up to even entries), each by its weight
// (weights: per pair of columns, per tap, the two columns' weights in the halves), a pixel's three
// levels loaded as one vector (its fourth lane the next pixel's red, weighed and left unused).
// sums: each column's red, green, blue and the unused lane. T > 0: taps known when compiled. Wide:
// two columns at once in a 256-bit vector; otherwise one at a time.
template <int T, bool kWide>
VEXT_TV_INLINE void resampleOf(const float* levels, const int* first, const float* weights,
                               int taps, int count, float* sums) {
    const int n = T > 0 ? T : taps;
    if constexpr (!kWide) {
        for (int x = 0; x < count; ++x) {
            const float* in = levels + first[x];
            const float* w = weights + 8 * (static_cast<size_t>(x / 2) * n) + 4 * (x % 2);
            Rgb4 s = {};
            for (int k = 0; k < n; ++k) {
                Rgb4 pixel, weight;
                std::memcpy(&pixel, in + 3 * k, sizeof pixel);
                std::memcpy(&weight, w + 8 * k, sizeof weight);
                s = k == 0 ? weight * pixel : s + weight * pixel;
            }
            std::memcpy(sums + 4 * x, &s, sizeof s);
        }
        return;
    }
    for (int x = 0; x < count; x += 2, weights += 8 * n, sums += 8) {
        const float* a = levels + first[x];
        const float* b = levels + first[x + 1];
        Rgb4Pair s = {};
        for (int k = 0; k < n; ++k) {
            Rgb4 left, right;
            std::memcpy(&left, a + 3 * k, sizeof left);
            std::memcpy(&right, b + 3 * k, sizeof right);
            const Rgb4Pair pixels = __builtin_shufflevector(left, right, 0, 1, 2, 3, 4, 5, 6, 7);
            Rgb4Pair w;
            std::memcpy(&w, weights + 8 * k, sizeof w);
            s = k == 0 ? w * pixels : s + w * pixels;
        }
        std::memcpy(sums, &s, sizeof s);
    }
}
template <bool kWide>
VEXT_TV_INLINE void resample(const float* levels, const int* first, const float* weights, int taps,
                             int count, float* sums) {
    switch (taps) {
        case 2:
            return resampleOf<2, kWide>(levels, first, weights, taps, count, sums);
        case 3:
            return resampleOf<3, kWide>(levels, first, weights, taps, count, sums);
        case 4:
            return resampleOf<4, kWide>(levels, first, weights, taps, count, sums);
        case 5:
            return resampleOf<5, kWide>(levels, first, weights, taps, count, sums);
    }
    resampleOf<0, kWide>(levels, first, weights, taps, count, sums);
}

// out[x] = the sum of taps[i] * in[x + i] over the taps, for x in [0, count). The television's
// filters are 2 * half + 1 long, known when compiled for its standards, so that the taps stay in
// registers and the loop over x is vectorised; the sum runs in the taps' order.
// The filters are symmetric: each pair of taps takes one multiply.
template <int N>
VEXT_TV_INLINE void firOf(const float* __restrict in, const float* __restrict taps,
                          float* __restrict out, int count) {
    constexpr int kHalf = N / 2;
    for (int x = 0; x < count; ++x) {
        float s = taps[kHalf] * in[x + kHalf];
        for (int i = 0; i < kHalf; ++i) {
            s += taps[i] * (in[x + i] + in[x + N - 1 - i]);
        }
        out[x] = s;
    }
}
VEXT_TV_INLINE void fir(const float* in, const std::vector<float>& taps, float* out, int count) {
    switch (taps.size()) {
        case 9:
            return firOf<9>(in, taps.data(), out, count);
        case 11:
            return firOf<11>(in, taps.data(), out, count);
        case 13:
            return firOf<13>(in, taps.data(), out, count);
        case 15:
            return firOf<15>(in, taps.data(), out, count);
    }
    std::fill(out, out + count, 0.0f);
    for (size_t i = 0; i < taps.size(); ++i) {
        for (int x = 0; x < count; ++x) {
            out[x] += taps[i] * in[x + i];
        }
    }
}

// out[x] = the sum of weights[k] * base[offsets[k] + x] over k, for x in [0, count): the rows'
// filter over lines of one plane. K > 0: taps known when compiled, summed in registers.
template <int K>
VEXT_TV_INLINE void mixOf(const float* __restrict base, const size_t* offsets, const float* weights,
                          int taps, float* __restrict out, int count) {
    if constexpr (K > 0) {
        size_t o[K];
        float w[K];
        for (int k = 0; k < K; ++k) {
            o[k] = offsets[k];
            w[k] = weights[k];
        }
        for (int x = 0; x < count; ++x) {
            float s = 0;
            for (int k = 0; k < K; ++k) {
                s += w[k] * base[o[k] + x];
            }
            out[x] = s;
        }
    } else {
        std::fill(out, out + count, 0.0f);
        for (int k = 0; k < taps; ++k) {
            for (int x = 0; x < count; ++x) {
                out[x] += weights[k] * base[offsets[k] + x];
            }
        }
    }
}
VEXT_TV_INLINE void mix(const float* base, const size_t* offsets, const float* weights, int taps,
                        float* out, int count) {
    switch (taps) {
        case 1:
            return mixOf<1>(base, offsets, weights, taps, out, count);
        case 2:
            return mixOf<2>(base, offsets, weights, taps, out, count);
        case 3:
            return mixOf<3>(base, offsets, weights, taps, out, count);
        case 4:
            return mixOf<4>(base, offsets, weights, taps, out, count);
        case 5:
            return mixOf<5>(base, offsets, weights, taps, out, count);
        case 6:
            return mixOf<6>(base, offsets, weights, taps, out, count);
    }
    mixOf<0>(base, offsets, weights, taps, out, count);
}

// A level 0 (black) to 1 (white) as a byte, what the television clips above white shown as
// white; the clamp on the integer lets the loop vectorise.
VEXT_TV_INLINE int toLevel(float v) {
    constexpr int kClip = static_cast<int>(a::kClipAbove * 255);
    const int level = static_cast<int>(v * 255.0f + 0.5f);
    return std::min(std::max(level, 0), kClip);
}

}  // namespace

TvMode tvMode(uint8_t displayMode) {
    TvMode m;
    const int resolution = displayMode >> 5;
    const int standard = (displayMode >> 3) & 3;
    const int ratio = displayMode & 7;
    m.standard = static_cast<TvStandard>(standard);
    const bool pal = m.standard == TvStandard::kPal;
    const ModeRow* rows = pal ? kPalModes : kNtscModes;
    const size_t count = pal ? std::size(kPalModes) : std::size(kNtscModes);
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].resolution == resolution && rows[i].ratio == ratio) {
            m.known = true;
            m.inputWidth = kInputWidths[resolution];
            m.inputHeight = kInputHeights[resolution];
            m.ratioNumerator = kRatios[ratio][0];
            m.ratioDenominator = kRatios[ratio][1];
            m.clockKHz = rows[i].clockKHz;
            m.totalPixels = rows[i].totalPixels;
            m.totalLines = rows[i].totalLines;
        }
    }
    return m;
}

const char* tvStandardName(TvStandard standard) {
    switch (standard) {
        case TvStandard::kPal:
            return "PAL";
        case TvStandard::kNtsc:
            return "NTSC";
        case TvStandard::kPalM:
            return "PAL-M";
        case TvStandard::kNtscJ:
            return "NTSC-J";
    }
    return "?";
}

TvGeometry tvGeometry(const uint8_t* registers) {
    TvGeometry g;
    g.mode = tvMode(registers[kRegDisplayMode]);
    const Placement p = place(registers, g.mode);
    g.width = p.fullWidth - 2 * p.cropX;
    g.height = p.fullHeight - 2 * p.cropY;
    if (g.mode.known) {
        g.left = p.left - p.cropX;
        g.top = p.top - p.cropY;
        g.right = g.left + g.mode.inputWidth * p.pixelWidth;
        g.bottom = g.top + g.mode.inputHeight * p.lineHeight;
        g.horizontalStep = p.horizontalStep;
        g.verticalStep = p.verticalStep;
    }
    return g;
}

bool tvInputHasSignal(const uint8_t* registers, TvInput input) {
    const uint8_t mode = registers[kRegOutputMode];
    if ((mode & kOutputResetBit) == 0 || !tvMode(registers[kRegDisplayMode]).known) {
        return false;  // held in reset, or no mode to send
    }
    switch (mode & kOutputPowerBits) {
        case 0:
            return input == TvInput::kSVideo;
        case 2:
            return input == TvInput::kComposite;
        case 3:
            return true;
        default:
            return false;
    }
}

TvSubcarrier tvSubcarrier(const uint8_t* registers) {
    TvSubcarrier s;
    const TvMode mode = tvMode(registers[kRegDisplayMode]);
    if (!mode.known) {
        return s;
    }
    const Standard standard = standardOf(mode.standard);
    const double clock = mode.clockKHz * 1000.0;
    if ((registers[kRegSubcarrierControl] & kAutomaticIncrementBit) != 0 &&
        a::kAutomaticIncrementIsNominal) {
        s.increment = static_cast<uint32_t>(std::llround(standard.subcarrierHz / clock * kTwoTo32));
    } else {
        for (int i = 0; i < kDotCrawlRegisterCount; ++i) {
            s.increment = s.increment << 4 | (registers[kRegDotCrawl + i] & 0x0F);
        }
    }
    s.hertz = s.increment / kTwoTo32 * clock;
    s.locked = std::fabs(s.hertz - standard.subcarrierHz) <= a::kColourLockRangeHz;
    return s;
}

namespace {

// Levels, in the television's units: 0 its black, 1 its white.
struct Levels {
    float offset;                       // the encoder's black
    float gain;                         // the encoder's black to white
    float contrast;                     // on the luminance above black
    double lumaFlicker, chromaFlicker;  // the flicker filter's weight between lines
};

Levels levelsOf(const uint8_t* r, const Standard& st) {
    const bool dacGain = (r[kRegSetUpA] & kDacGainBit) != 0;
    const double blackVolts = r[kRegBrightness] * (dacGain ? 0.00285 : 0.00267);
    const double tvSpan = st.blanking + st.span - st.black;
    Levels l;
    l.offset = static_cast<float>((blackVolts - st.black) / tvSpan);
    l.gain = static_cast<float>(st.span / tvSpan);
    l.contrast =
        static_cast<float>(1 + ((r[kRegContrast] & 7) - a::kContrastNeutral) * a::kContrastStep);
    l.lumaFlicker = a::kFlickerWeight[(r[kRegFlicker] >> 2) & 3];
    l.chromaFlicker = a::kFlickerWeight[r[kRegFlicker] & 3];
    return l;
}

// The filters along a line, at the television's sampling of it (one sample a column): the
// luminance's low-pass (lumaHalf taps each side), which the encoder's own filter and the
// television's bandwidth leave; the composite decoder's band split at the subcarrier and the
// colour's low-pass (half taps each side).
struct Filters {
    double sampleHz;
    int lumaHalf;
    std::vector<float> lumaPass;
    int half;
    std::vector<float> lowPass, bandPass;
};

Filters filtersOf(const uint8_t* r, const Standard& st, int fullWidth) {
    Filters f;
    f.sampleHz = fullWidth / (st.activeMicroseconds * 1e-6);
    const double band =
        std::min(st.lumaBandHz, a::kEncoderLumaBandHz[r[kRegBandwidth] & kBandwidthLumaBits]);
    f.lumaHalf = a::kLumaFilterHalf;
    f.lumaPass = hann(f.lumaHalf);
    double lumaSum = 0;
    for (int i = -f.lumaHalf; i <= f.lumaHalf; ++i) {
        const double x = 2 * band / f.sampleHz * i;
        const double sinc = i == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        f.lumaPass[i + f.lumaHalf] = static_cast<float>(f.lumaPass[i + f.lumaHalf] * sinc);
        lumaSum += f.lumaPass[i + f.lumaHalf];
    }
    for (float& w : f.lumaPass) {
        w = static_cast<float>(w / lumaSum);
    }

    f.half = std::max(1, static_cast<int>(std::lround(f.sampleHz / a::kChromaHalfBandHz / 2)));
    f.lowPass = hann(f.half);
    f.bandPass = f.lowPass;
    double sum = 0;
    for (float w : f.lowPass) {
        sum += w;
    }
    const double f0 = st.subcarrierHz / f.sampleHz;
    for (int i = -f.half; i <= f.half; ++i) {
        f.bandPass[i + f.half] =
            static_cast<float>(2 * f.lowPass[i + f.half] * std::cos(kTwoPi * f0 * i) / sum);
        f.lowPass[i + f.half] = static_cast<float>(f.lowPass[i + f.half] / sum);
    }
    return f;
}

// Which input pixels each column of c0 to c1 takes. xb to xb + span: the columns that the input
// reaches (the rest are the line's black); each takes taps pixels from its first, by weights (per
// pair of columns, per tap, the two columns' weights in the halves of 8; 0 where a column takes
// fewer).
struct Columns {
    int xb = 0, span = 0;
    int taps = 1;
    std::vector<int> first;
    std::vector<float> weights;
};

Columns columnsOf(const Placement& p, int inW, int c0, int c1) {
    Columns c;
    std::vector<Tap> taps;
    std::vector<Tap> all;  // each column's taps, from start[x - c0]
    std::vector<size_t> start(std::max(0, c1 - c0) + 1, 0);
    int xb = c1, xe = c0;
    for (int x = c0; x < c1; ++x) {
        triangleTaps((x + 0.5 - p.left) / p.pixelWidth - 0.5, p.pixelWidth, inW, &taps);
        all.insert(all.end(), taps.begin(), taps.end());
        start[x - c0 + 1] = all.size();
        if (!taps.empty()) {
            c.taps = std::max(c.taps, taps.back().index - taps.front().index + 1);
            xb = std::min(xb, x);
            xe = x + 1;
        }
    }
    c.xb = xb;
    c.span = std::max(0, xe - xb);
    c.first.assign(c.span, 0);
    c.weights.assign(8 * static_cast<size_t>(c.taps) * ((c.span + 1) / 2), 0.0f);
    const int lastFirst = std::max(0, inW - c.taps);
    for (int x = 0; x < c.span; ++x) {
        const Tap* begin = all.data() + start[xb + x - c0];
        const Tap* end = all.data() + start[xb + x - c0 + 1];
        if (begin == end) {
            continue;
        }
        c.first[x] = std::min(begin->index, lastFirst);
        for (const Tap* t = begin; t != end; ++t) {
            float* pair =
                &c.weights[8 * (static_cast<size_t>(x / 2) * c.taps + t->index - c.first[x])];
            std::fill(pair + (x % 2) * 4, pair + (x % 2) * 4 + 4, t->weight);
        }
    }
    return c;
}

// Each row's taps over the input's lines, the luminance's and the colour's (the flicker filter
// differs), and the most lines that one row takes.
struct Rows {
    struct Range {
        size_t luma, chroma, end;  // in taps
    };
    std::vector<Range> ranges;
    std::vector<Tap> taps;
    int ring = 1;
};

Rows rowsOf(const Placement& p, int height, int inH, const Levels& levels) {
    Rows rows;
    rows.ranges.resize(height);
    std::vector<Tap> taps, lumaTaps, chromaTaps;
    for (int row = 0; row < height; ++row) {
        triangleTaps((row + p.cropY + 0.5 - p.top) / p.lineHeight - 0.5, p.lineHeight, inH, &taps);
        flickerTaps(taps, levels.lumaFlicker, inH, &lumaTaps);
        flickerTaps(taps, levels.chromaFlicker, inH, &chromaTaps);
        Rows::Range& range = rows.ranges[row];
        range.luma = rows.taps.size();
        rows.taps.insert(rows.taps.end(), lumaTaps.begin(), lumaTaps.end());
        range.chroma = rows.taps.size();
        rows.taps.insert(rows.taps.end(), chromaTaps.begin(), chromaTaps.end());
        range.end = rows.taps.size();
        int low = inH, high = -1;
        for (size_t k = range.luma; k < range.end; ++k) {
            low = std::min(low, rows.taps[k].index);
            high = std::max(high, rows.taps[k].index);
        }
        rows.ring = std::max(rows.ring, high - low + 1);
    }
    return rows;
}

// The input's lines as luminance and colour differences at the columns xb to xb + span (three
// planes of span), made when a row first needs them and kept in a ring as long as rows may.
template <bool kWide>
class LineRing {
  public:
    LineRing(const Raster& source, int inW, Columns* columns, int ring)
        : source_(source), inW_(inW), c_(*columns), ring_(ring), held_(ring, -1) {
        const int span = c_.span;
        begin_ = span > 0 ? c_.first[0] : 0;
        end_ = span > 0 ? c_.first[span - 1] + c_.taps : 0;
        sums_.resize(8 * static_cast<size_t>((span + 1) / 2));
        // The line's levels from its first pixel taken; beyond inW, black; one more for the
        // vector of the last pixel.
        levels_.assign(3 * static_cast<size_t>(std::max(0, end_ - begin_)) + 1, 0.0f);
        // From here on: where each column's first pixel's levels start, for pairs of columns.
        for (int& f : c_.first) {
            f = 3 * (f - begin_);
        }
        c_.first.push_back(c_.first.empty() ? 0 : c_.first.back());
        lines_.reset(new float[static_cast<size_t>(ring) * span * 3]);
    }

    const float* base() const { return lines_.get(); }

    VEXT_TV_INLINE const float* line(int j) {
        const int span = c_.span;
        float* out = &lines_[static_cast<size_t>(j % ring_) * span * 3];
        if (held_[j % ring_] == j) {
            return out;
        }
        held_[j % ring_] = j;
        const uint8_t* px = &source_.pixels()[static_cast<size_t>(j) * source_.width() * 3];
        const int count = 3 * (std::min(end_, inW_) - begin_);
        for (int i = 0; i < count; ++i) {
            levels_[i] = px[3 * begin_ + i];
        }
        resample<kWide>(levels_.data(), c_.first.data(), c_.weights.data(), c_.taps, span,
                        sums_.data());
        // The columns' luminance and colour differences (BT.601).
        float* y = out;
        float* u = out + span;
        float* v = out + 2 * span;
        const float* sum = sums_.data();
        for (int x = 0; x < span; ++x) {
            const float red = sum[4 * x] * (1.0f / 255);
            const float green = sum[4 * x + 1] * (1.0f / 255);
            const float blue = sum[4 * x + 2] * (1.0f / 255);
            const float luma = 0.299f * red + 0.587f * green + 0.114f * blue;
            y[x] = luma;
            u[x] = 0.492f * (blue - luma);
            v[x] = 0.877f * (red - luma);
        }
        return out;
    }

  private:
    const Raster& source_;
    int inW_;
    Columns& c_;
    int ring_;
    std::vector<int> held_;
    int begin_ = 0, end_ = 0;
    std::vector<float> sums_, levels_;
    std::unique_ptr<float[]> lines_;
};

// A row's pixels as bytes from its luminance and colour differences: each pixel's three bytes in
// one word, written a word at a time (its last byte overwritten by the next pixel), the row's last
// pixel alone; wide, four words' bytes at once by a byte shuffle (which processors without it
// would do byte by byte).
template <bool kWide>
VEXT_TV_INLINE void writeRow(const float* y, const float* u, const float* v, int width,
                             uint32_t* packed, uint8_t* px) {
    for (int x = 0; x < width; ++x) {
        packed[x] = static_cast<uint32_t>(toLevel(y[x] + 1.140f * v[x])) |
                    static_cast<uint32_t>(toLevel(y[x] - 0.395f * u[x] - 0.581f * v[x])) << 8 |
                    static_cast<uint32_t>(toLevel(y[x] + 2.032f * u[x])) << 16;
    }
    int x = 0;
    for (; kWide && x + 6 <= width; x += 4) {
        Bytes16 words;
        std::memcpy(&words, &packed[x], sizeof words);
        const Bytes16 bytes = __builtin_shufflevector(words, words, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12,
                                                      13, 14, 3, 7, 11, 15);
        std::memcpy(px + 3 * x, &bytes, sizeof bytes);
    }
    for (; x + 1 < width; ++x) {
        std::memcpy(px + 3 * x, &packed[x], 4);
    }
    if (width > 0) {
        const uint32_t last = packed[width - 1];
        const uint8_t bytes[3] = {static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8),
                                  static_cast<uint8_t>(last >> 16)};
        std::memcpy(px + 3 * (width - 1), bytes, 3);
    }
}

// The subcarrier along the lines: its phase at each line's start from the field's, and its turn
// from a line's first sample, the same on every line.
struct Carrier {
    TvSubcarrier subcarrier;
    double clocksPerLine;
    uint32_t fieldAdvance;
    std::vector<float> turnCos, turnSin;
};

Carrier carrierOf(const uint8_t* r, const TvMode& mode, const Standard& st, double sampleHz,
                  int fullWidth, int c0, int c1, bool composite) {
    Carrier c;
    c.subcarrier = tvSubcarrier(r);
    const uint64_t clocksPerField = static_cast<uint64_t>(mode.totalPixels) * mode.totalLines;
    c.clocksPerLine = clocksPerField / (st.linesPerFrame / 2.0);
    c.fieldAdvance = static_cast<uint32_t>(clocksPerField * c.subcarrier.increment);
    c.turnCos.assign(fullWidth, 0.0f);
    c.turnSin.assign(fullWidth, 0.0f);
    if (composite) {
        const double cyclesPerSample = c.subcarrier.hertz / sampleHz;
        for (int x = c0; x < c1; ++x) {
            c.turnCos[x] = static_cast<float>(std::cos(kTwoPi * cyclesPerSample * x));
            c.turnSin[x] = static_cast<float>(std::sin(kTwoPi * cyclesPerSample * x));
        }
    }
    return c;
}

// The subcarrier's sine and (V's sign applied) cosine along frame row rf, from c0 to c1.
void carrierRow(const Carrier& c, const Standard& st, uint64_t frame, int rf, int c0, int c1,
                float* sinP, float* cosP) {
    const uint64_t field = 2 * frame + static_cast<uint64_t>(rf & 1);
    const int lineInField = rf >> 1;
    const double fieldPhase = static_cast<uint32_t>(field * c.fieldAdvance) / kTwoTo32;
    double linePhase = lineInField * c.clocksPerLine * (c.subcarrier.increment / kTwoTo32);
    linePhase = fieldPhase + (linePhase - std::floor(linePhase));
    const float vSign =
        st.alternatingV && ((field * (st.linesPerFrame / 2 + 1) + lineInField) & 1) != 0 ? -1.0f
                                                                                         : 1.0f;
    const float cs = static_cast<float>(std::cos(kTwoPi * linePhase));
    const float sn = static_cast<float>(std::sin(kTwoPi * linePhase));
    for (int x = c0; x < c1; ++x) {
        sinP[x] = sn * c.turnCos[x] + cs * c.turnSin[x];
        cosP[x] = vSign * (cs * c.turnCos[x] - sn * c.turnSin[x]);
    }
}

// The columns that a row works out: the screen's (x0 to x0 + width) and, for the colour's
// low-pass, a filter half beyond them each way (lo to hi), one more for composite's separation
// (s0 to s1); the input's columns a luminance filter half further (c0 to c1). The television
// never looks further.
struct Reach {
    int x0, width;
    int lo, hi;
    int s0, s1;
    int c0, c1;
};

Reach reachOf(const Placement& p, const Filters& f, int width, bool composite) {
    Reach r;
    r.x0 = p.cropX;
    r.width = width;
    r.lo = std::max(0, p.cropX - f.half);
    r.hi = std::min(p.fullWidth, p.cropX + width + f.half);
    const int beyond = composite ? 2 * f.half : f.half;
    r.s0 = std::max(0, p.cropX - beyond);
    r.s1 = std::min(p.fullWidth, p.cropX + width + beyond);
    r.c0 = std::max(0, r.s0 - f.lumaHalf);
    r.c1 = std::min(p.fullWidth, r.s1 + f.lumaHalf);
    return r;
}

// One row of the picture after another: the rows' taps over the input's lines, the encoder's
// signal, what the television takes from it, and the row's bytes.
template <bool kWide>
class RowPainter {
  public:
    RowPainter(const Levels& levels, const Filters& f, const Reach& reach, const Standard& st,
               const Carrier& carrier, int fullWidth, int ring, bool composite)
        : levels_(levels),
          f_(f),
          reach_(reach),
          st_(st),
          carrier_(carrier),
          composite_(composite),
          pad_(f.half),
          // Padded by a filter half each way: the line's blanking around it (black, no colour).
          luma_(fullWidth + 2 * f.half, levels.offset),
          chroma_(fullWidth),
          cu_(fullWidth + 2 * f.half, 0.0f),
          cv_(fullWidth + 2 * f.half, 0.0f),
          colY_(fullWidth + 2 * f.lumaHalf, 0.0f),
          colU_(fullWidth),
          colV_(fullWidth),
          bandY_(fullWidth),
          rowY_(fullWidth),
          sinP_(fullWidth),
          cosP_(fullWidth),
          u_(reach.width, 0.0f),
          v_(reach.width, 0.0f),
          packed_(reach.width),
          offsets_(ring * 3),
          mixWeights_(ring * 3) {}

    // Frame row rf, made of the input's lines by the row's taps, as bytes at px.
    VEXT_TV_INLINE void paint(LineRing<kWide>& lines, const Rows& rows, const Rows::Range& range,
                              const Columns& columns, uint64_t frame, int rf, uint8_t* px) {
        mixLines(lines, rows, range, columns);
        encode(frame, rf);
        decode();
        writeRow<kWide>(rowY_.data() + reach_.x0, u_.data(), v_.data(), reach_.width,
                        packed_.data(), px);
    }

  private:
    // The row's luminance and colour differences at the columns, from the lines its taps take
    // (no taps: black); the columns beyond the input's reach stay 0.
    VEXT_TV_INLINE void mixLines(LineRing<kWide>& lines, const Rows& rows, const Rows::Range& range,
                                 const Columns& columns) {
        for (int plane = 0; plane < 3; ++plane) {
            const size_t begin = plane == 0 ? range.luma : range.chroma;
            const size_t end = plane == 0 ? range.chroma : range.end;
            const int count = static_cast<int>(end - begin);
            for (int k = 0; k < count; ++k) {
                const float* l = lines.line(rows.taps[begin + k].index);
                offsets_[k] = static_cast<size_t>(l - lines.base()) +
                              static_cast<size_t>(plane) * columns.span;
                mixWeights_[k] = rows.taps[begin + k].weight;
            }
            float* col = plane == 0   ? colY_.data() + f_.lumaHalf
                         : plane == 1 ? colU_.data()
                                      : colV_.data();
            mix(lines.base(), offsets_.data(), mixWeights_.data(), count, col + columns.xb,
                columns.span);
        }
    }

    // The encoder's signal in the television's units, with the line's blanking around it: the
    // luminance as the encoder's filter and the television's bandwidth leave it, and on
    // composite the colour on the subcarrier.
    VEXT_TV_INLINE void encode(uint64_t frame, int rf) {
        const int s0 = reach_.s0;
        const int s1 = reach_.s1;
        fir(colY_.data() + s0, f_.lumaPass, bandY_.data() + s0, s1 - s0);
        float* signal = luma_.data() + pad_;
        const float lumaGain = levels_.gain * levels_.contrast;
        for (int x = s0; x < s1; ++x) {
            signal[x] = levels_.offset + lumaGain * bandY_[x];
        }
        if (composite_) {
            carrierRow(carrier_, st_, frame, rf, s0, s1, sinP_.data(), cosP_.data());
            for (int x = s0; x < s1; ++x) {
                signal[x] += levels_.gain * (colU_[x] * sinP_[x] + colV_[x] * cosP_[x]);
            }
        }
    }

    // What the television takes from the signal: on composite the plain separation (the band
    // around the subcarrier is colour, the rest luminance) and the colour demodulated; then the
    // colour's low-pass, when its decoder locks.
    VEXT_TV_INLINE void decode() {
        const int lo = reach_.lo;
        const int hi = reach_.hi;
        const float* signal = luma_.data() + pad_;
        if (composite_) {
            fir(luma_.data() + lo, f_.bandPass, chroma_.data() + lo, hi - lo);
            for (int x = lo; x < hi; ++x) {
                cu_[pad_ + x] = 2 * chroma_[x] * sinP_[x];
                cv_[pad_ + x] = 2 * chroma_[x] * cosP_[x];
                rowY_[x] = signal[x] - chroma_[x];
            }
        } else {
            for (int x = lo; x < hi; ++x) {
                cu_[pad_ + x] = levels_.gain * colU_[x];
                cv_[pad_ + x] = levels_.gain * colV_[x];
                rowY_[x] = signal[x];
            }
        }
        if (carrier_.subcarrier.locked) {
            fir(cu_.data() + reach_.x0, f_.lowPass, u_.data(), reach_.width);
            fir(cv_.data() + reach_.x0, f_.lowPass, v_.data(), reach_.width);
        }
    }

    const Levels& levels_;
    const Filters& f_;
    const Reach& reach_;
    const Standard& st_;
    const Carrier& carrier_;
    bool composite_;
    int pad_;
    std::vector<float> luma_, chroma_, cu_, cv_;
    std::vector<float> colY_, colU_, colV_, bandY_, rowY_;
    std::vector<float> sinP_, cosP_, u_, v_;
    std::vector<uint32_t> packed_;
    std::vector<size_t> offsets_;
    std::vector<float> mixWeights_;
};

template <bool kWide>
VEXT_TV_INLINE Raster paint(const uint8_t* r, const Raster& source, TvInput input, uint64_t frame) {
    const TvMode mode = tvMode(r[kRegDisplayMode]);
    const Placement p = place(r, mode);
    const int width = p.fullWidth - 2 * p.cropX;
    const int height = p.fullHeight - 2 * p.cropY;
    if (!tvInputHasSignal(r, input)) {
        return noSignal(width, height);
    }
    const Standard& st = p.standard;
    const int inW = std::min(mode.inputWidth, source.width());
    const int inH = std::min(mode.inputHeight, source.height());
    const bool composite = input == TvInput::kComposite;
    const Levels levels = levelsOf(r, st);
    const Filters f = filtersOf(r, st, p.fullWidth);
    const Reach reach = reachOf(p, f, width, composite);
    Columns columns = columnsOf(p, inW, reach.c0, reach.c1);
    const Rows rows = rowsOf(p, height, inH, levels);
    LineRing<kWide> lines(source, inW, &columns, rows.ring);
    const Carrier carrier =
        carrierOf(r, mode, st, f.sampleHz, p.fullWidth, reach.s0, reach.s1, composite);

    Raster out(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3));
    RowPainter<kWide> painter(levels, f, reach, st, carrier, p.fullWidth, rows.ring, composite);
    for (int row = 0; row < height; ++row) {
        painter.paint(lines, rows, rows.ranges[row], columns, frame, row + p.cropY,
                      &out.pixels()[static_cast<size_t>(row) * width * 3]);
    }
    return out;
}

#if VEXT_TV_WIDE
__attribute__((target("avx2"))) Raster paintWide(const uint8_t* r, const Raster& source,
                                                 TvInput input, uint64_t frame) {
    return paint<true>(r, source, input, frame);
}
#endif
Raster paintNarrow(const uint8_t* r, const Raster& source, TvInput input, uint64_t frame) {
    return paint<false>(r, source, input, frame);
}

}  // namespace

Raster tvNoSignalPicture(const uint8_t* r) {
    const Placement p = place(r, tvMode(r[kRegDisplayMode]));
    return noSignal(p.fullWidth - 2 * p.cropX, p.fullHeight - 2 * p.cropY);
}

Raster tvPicture(const uint8_t* r, const Raster& source, TvInput input, uint64_t frame) {
#if VEXT_TV_WIDE
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        return paintWide(r, source, input, frame);
    }
#endif
    return paintNarrow(r, source, input, frame);
}

}  // namespace vext::sim
