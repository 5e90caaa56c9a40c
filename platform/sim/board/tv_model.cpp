#include "platform/sim/board/tv_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "hardware/encoder_registers.h"
#include "platform/sim/board/tv_assumptions.h"

namespace vext::sim {

namespace a = tv_assumption;

// The picture's loops are compiled twice on x86-64, for processors with 256-bit vectors (wide) and
// for any, and picked when a picture is made; the wide one's busiest steps are written out for
// those vectors. Both work the same integers the same way (the set-up's floating point is shared):
// a picture is the same to the byte on every machine. The loops' helpers are inlined into each.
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

// After the lines' resampling the picture's levels are 16-bit fixed point, kFixedOne to the
// television's white (room for eight times white either way, for overshoot and colour), and
// weights and filter taps fractions of kWeightOne: a wide vector takes sixteen levels, and every
// product is rounded to the nearest level as integers round it, the same on every processor.
constexpr int kFixedOne = 4096;
constexpr int kWeightOne = 32768;

// level * weight / kWeightOne, rounded (half up).
VEXT_TV_INLINE int16_t times(int16_t level, int16_t weight) {
    return static_cast<int16_t>((((static_cast<int32_t>(level) * weight) >> 14) + 1) >> 1);
}

// A weight within (-1, 1) as a fraction of kWeightOne; 1 and beyond are taken as the nearest
// fraction below. The weight is opaque to the compiler: one that it knows it would fold into its
// multiplies, which then lose the processor's rounding multiply (slower, the same result).
VEXT_TV_INLINE int16_t weightOf(double w) {
    const long q = std::lround(w * kWeightOne);
    int16_t weight = static_cast<int16_t>(std::clamp(q, -(kWeightOne - 1L), kWeightOne - 1L));
    asm("" : "+r"(weight));
    return weight;
}

// A level (in the television's units, within eight times white) as fixed point, rounded: the
// shift keeps the truncation a floor.
VEXT_TV_INLINE int16_t fixedOf(float v) {
    return static_cast<int16_t>(static_cast<int>(v * kFixedOne + 32768.5f) - 32768);
}

// out[x] = the sum of taps[i] * in[x + i] over the taps, for x in [0, count). The television's
// filters are 2 * half + 1 long, known when compiled for its standards, so that the taps stay in
// registers and the loop over x is vectorised; the sum runs in the taps' order.
// The filters are symmetric: each pair of taps takes one multiply.
template <int N>
VEXT_TV_INLINE void firOf(const int16_t* __restrict in, const int16_t* __restrict taps,
                          int16_t* __restrict out, int count) {
    constexpr int kHalf = N / 2;
    int16_t t[kHalf + 1];
    for (int i = 0; i <= kHalf; ++i) {
        t[i] = taps[i];
    }
    for (int x = 0; x < count; ++x) {
        int16_t s = times(in[x + kHalf], t[kHalf]);
        for (int i = 0; i < kHalf; ++i) {
            s = static_cast<int16_t>(
                s + times(static_cast<int16_t>(in[x + i] + in[x + N - 1 - i]), t[i]));
        }
        out[x] = s;
    }
}
#if VEXT_TV_WIDE
__attribute__((target("avx2"))) VEXT_TV_INLINE __m256i sixteenAt(const int16_t* in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
}

// firOf, sixteen at a time (the same sums; in and out apart).
template <int N>
__attribute__((target("avx2"))) void firWideOf(const int16_t* in, const int16_t* taps, int16_t* out,
                                               int count) {
    constexpr int kHalf = N / 2;
    __m256i t[kHalf + 1];
    for (int i = 0; i <= kHalf; ++i) {
        t[i] = _mm256_set1_epi16(taps[i]);
    }
    if (count < 16) {
        return firOf<N>(in, taps, out, count);
    }
    // The last sixteen end at count, over some already made (the same sums again).
    for (int x = 0;; x += 16) {
        x = std::min(x, count - 16);
        __m256i sum = _mm256_mulhrs_epi16(sixteenAt(in + x + kHalf), t[kHalf]);
        for (int i = 0; i < kHalf; ++i) {
            sum = _mm256_add_epi16(
                sum,
                _mm256_mulhrs_epi16(
                    _mm256_add_epi16(sixteenAt(in + x + i), sixteenAt(in + x + N - 1 - i)), t[i]));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), sum);
        if (x + 16 >= count) {
            break;
        }
    }
}
#endif

template <bool kWide>
VEXT_TV_INLINE void fir(const int16_t* in, const std::vector<int16_t>& taps, int16_t* out,
                        int count) {
#if VEXT_TV_WIDE
    if (kWide) {
        switch (taps.size()) {
            case 9:
                return firWideOf<9>(in, taps.data(), out, count);
            case 11:
                return firWideOf<11>(in, taps.data(), out, count);
            case 13:
                return firWideOf<13>(in, taps.data(), out, count);
            case 15:
                return firWideOf<15>(in, taps.data(), out, count);
        }
    }
#endif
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
    std::fill(out, out + count, int16_t{0});
    for (size_t i = 0; i < taps.size(); ++i) {
        for (int x = 0; x < count; ++x) {
            out[x] = static_cast<int16_t>(out[x] + times(in[x + i], taps[i]));
        }
    }
}

// out[x] = the sum of weights[k] * base[offsets[k] + x] over k, for x in [0, count): the rows'
// filter over lines of one plane. K > 0: taps known when compiled, summed in registers.
template <int K>
VEXT_TV_INLINE void mixOf(const int16_t* __restrict base, const size_t* offsets,
                          const int16_t* weights, int taps, int16_t* __restrict out, int count) {
    if constexpr (K > 0) {
        size_t o[K];
        int16_t w[K];
        for (int k = 0; k < K; ++k) {
            o[k] = offsets[k];
            w[k] = weights[k];
        }
        for (int x = 0; x < count; ++x) {
            int16_t s = 0;
            for (int k = 0; k < K; ++k) {
                s = static_cast<int16_t>(s + times(base[o[k] + x], w[k]));
            }
            out[x] = s;
        }
    } else {
        std::fill(out, out + count, int16_t{0});
        for (int k = 0; k < taps; ++k) {
            for (int x = 0; x < count; ++x) {
                out[x] = static_cast<int16_t>(out[x] + times(base[offsets[k] + x], weights[k]));
            }
        }
    }
}
VEXT_TV_INLINE void mix(const int16_t* base, const size_t* offsets, const int16_t* weights,
                        int taps, int16_t* out, int count) {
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

// A level as a byte (perLevel: 255 / kFixedOne as a weight), what the television clips above
// white shown as white.
VEXT_TV_INLINE uint8_t toByte(int16_t level, int16_t perLevel) {
    constexpr int16_t kClip = static_cast<int16_t>(a::kClipAbove * 255);
    return static_cast<uint8_t>(std::min(std::max(times(level, perLevel), int16_t{0}), kClip));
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
    std::vector<int16_t> lumaPass;
    int half;
    std::vector<int16_t> lowPass, bandPass;
};

std::vector<int16_t> weightsOf(const std::vector<float>& taps, double scale) {
    std::vector<int16_t> out;
    for (float t : taps) {
        out.push_back(weightOf(t * scale));
    }
    return out;
}

Filters filtersOf(const uint8_t* r, const Standard& st, int fullWidth) {
    Filters f;
    f.sampleHz = fullWidth / (st.activeMicroseconds * 1e-6);
    const double band =
        std::min(st.lumaBandHz, a::kEncoderLumaBandHz[r[kRegBandwidth] & kBandwidthLumaBits]);
    f.lumaHalf = a::kLumaFilterHalf;
    std::vector<float> lumaPass = hann(f.lumaHalf);
    double lumaSum = 0;
    for (int i = -f.lumaHalf; i <= f.lumaHalf; ++i) {
        const double x = 2 * band / f.sampleHz * i;
        const double sinc = i == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        lumaPass[i + f.lumaHalf] = static_cast<float>(lumaPass[i + f.lumaHalf] * sinc);
        lumaSum += lumaPass[i + f.lumaHalf];
    }
    f.lumaPass = weightsOf(lumaPass, 1 / lumaSum);

    f.half = std::max(1, static_cast<int>(std::lround(f.sampleHz / a::kChromaHalfBandHz / 2)));
    std::vector<float> lowPass = hann(f.half);
    std::vector<float> bandPass = lowPass;
    double sum = 0;
    for (float w : lowPass) {
        sum += w;
    }
    const double f0 = st.subcarrierHz / f.sampleHz;
    for (int i = -f.half; i <= f.half; ++i) {
        bandPass[i + f.half] =
            static_cast<float>(2 * lowPass[i + f.half] * std::cos(kTwoPi * f0 * i));
    }
    f.lowPass = weightsOf(lowPass, 1 / sum);
    f.bandPass = weightsOf(bandPass, 1 / sum);
    return f;
}

// Which input pixels each column of c0 to c1 takes. xb to xb + span: the columns that the input
// reaches (the rest are the line's black); each takes taps pixels from its first (counted from
// the line's first pixel taken, begin), by its weights (fractions of 65536, 0 where a column
// takes fewer). A line's columns are kept stride apart (span rounded up to a wide vector's
// sixteen).
//
// Wide, eight columns at a time take their pixels from sixteen in a row (when every column's
// taps fit, as they do at the encoder's ratios): groupFirst is where those sixteen start, and for
// each two groups side by side (sixteen columns, a wide vector's two halves) and each tap the
// byte shuffle that picks each column's pixel, and the weights that go with them.
struct Columns {
    int xb = 0, span = 0, stride = 0;
    int taps = 1;
    int begin = 0, end = 0;  // the input's pixels that the columns take
    std::vector<int> first;
    std::vector<uint16_t> weights;  // taps a column
    bool grouped = false;
    std::vector<int> groupFirst;
    std::vector<uint8_t> shuffles;       // 32 bytes each sixteen columns and tap
    std::vector<uint16_t> groupWeights;  // 16 each sixteen columns and tap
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
    c.stride = (c.span + 15) / 16 * 16;
    c.first.assign(c.stride, 0);
    c.weights.assign(static_cast<size_t>(c.taps) * c.stride, 0);
    const int lastFirst = std::max(0, inW - c.taps);
    for (int x = 0; x < c.span; ++x) {
        const Tap* begin = all.data() + start[xb + x - c0];
        const Tap* end = all.data() + start[xb + x - c0 + 1];
        if (begin == end) {
            continue;
        }
        c.first[x] = std::min(begin->index, lastFirst);
        for (const Tap* t = begin; t != end; ++t) {
            c.weights[static_cast<size_t>(x) * c.taps + t->index - c.first[x]] =
                static_cast<uint16_t>(std::min(65535L, std::lround(t->weight * 65536.0)));
        }
    }
    c.begin = c.span > 0 ? c.first[0] : 0;
    c.end = c.span > 0 ? c.first[c.span - 1] + c.taps : 0;
    for (int x = 0; x < c.stride; ++x) {
        // Columns beyond the span: the last one's pixels, weighed 0.
        c.first[x] =
            (x < c.span ? c.first[x] : c.first[std::max(0, c.span - 1)] + c.begin) - c.begin;
    }

    constexpr int kGroup = 8, kPixels = 16;
    c.grouped = true;
    for (int g = 0; c.grouped && g < c.stride / kGroup; ++g) {
        const int base = c.first[g * kGroup];
        for (int x = g * kGroup; x < (g + 1) * kGroup; ++x) {
            c.grouped = c.grouped && c.first[x] >= base && c.first[x] - base + c.taps <= kPixels;
        }
        c.groupFirst.push_back(base);
    }
    if (!c.grouped) {
        return c;
    }
    c.shuffles.assign(static_cast<size_t>(c.stride) * 2 * c.taps, 0x80);
    c.groupWeights.assign(static_cast<size_t>(c.stride) * c.taps, 0);
    for (int x = 0; x < c.stride; ++x) {
        const int o = c.first[x] - c.groupFirst[x / kGroup];
        const size_t block = static_cast<size_t>(x / 16);
        for (int k = 0; k < c.taps; ++k) {
            // The pixel in a 16-bit lane's upper byte: 256 times its level.
            c.shuffles[(block * c.taps + k) * 32 + (x % 16) * 2 + 1] = static_cast<uint8_t>(o + k);
            c.groupWeights[(block * c.taps + k) * 16 + x % 16] =
                c.weights[static_cast<size_t>(x) * c.taps + k];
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
    std::vector<int16_t> weights;  // the taps' weights, fixed point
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
    for (const Tap& t : rows.taps) {
        rows.weights.push_back(weightOf(t.weight));
    }
    return rows;
}

// One plane of a line's columns from the plane's levels (0 to 255) at the input's pixels, each 128
// times its level: each tap's product of 256 times a level and its weight rounded down, the
// products summed, halved.
VEXT_TV_INLINE void resample(const uint8_t* plane, const Columns& c, int16_t* out) {
    const int taps = c.taps;
    for (int x = 0; x < c.stride; ++x) {
        const uint8_t* in = plane + c.first[x];
        const uint16_t* w = &c.weights[static_cast<size_t>(x) * taps];
        uint32_t sum = 0;
        for (int k = 0; k < taps; ++k) {
            sum += (static_cast<uint32_t>(in[k]) << 8) * w[k] >> 16;
        }
        out[x] = static_cast<int16_t>(sum >> 1);
    }
}

#if VEXT_TV_WIDE
// resample, sixteen columns at a time: each group of eight columns' sixteen pixels loaded at
// once, each tap's pixels picked by a byte shuffle and multiplied by their weights.
template <int T>
__attribute__((target("avx2"))) void resampleGroupedOf(const uint8_t* const* planes,
                                                       const Columns& c, const int16_t* k,
                                                       int16_t* out) {
    const int* groupFirst = c.groupFirst.data();
    const uint8_t* shuffles = c.shuffles.data();
    const uint16_t* weights = c.groupWeights.data();
    const int blocks = c.stride / 16;
    const size_t stride = static_cast<size_t>(c.stride);
    __m256i factors[9];
    for (int i = 0; i < 9; ++i) {
        factors[i] = _mm256_set1_epi16(k[i]);
    }
    for (int block = 0; block < blocks; ++block) {
        const int low = groupFirst[2 * block], high = groupFirst[2 * block + 1];
        __m256i pixels[3], sums[3];
        for (int p = 0; p < 3; ++p) {
            pixels[p] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(planes[p] + high),
                                            reinterpret_cast<const __m128i*>(planes[p] + low));
            sums[p] = _mm256_setzero_si256();
        }
        for (int t = 0; t < T; ++t) {
            const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                shuffles + (static_cast<size_t>(block) * T + t) * 32));
            const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                weights + (static_cast<size_t>(block) * T + t) * 16));
            for (int p = 0; p < 3; ++p) {
                sums[p] = _mm256_add_epi16(
                    sums[p], _mm256_mulhi_epu16(_mm256_shuffle_epi8(pixels[p], shuffle), weight));
            }
        }
        for (int p = 0; p < 3; ++p) {
            sums[p] = _mm256_srli_epi16(sums[p], 1);
        }
        for (int p = 0; p < 3; ++p) {
            const __m256i level =
                _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhrs_epi16(sums[0], factors[3 * p]),
                                                  _mm256_mulhrs_epi16(sums[1], factors[3 * p + 1])),
                                 _mm256_mulhrs_epi16(sums[2], factors[3 * p + 2]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + p * stride + 16 * block), level);
        }
    }
}

// The three planes' columns, resampled as resample does, turned into luminance and colour
// differences by the factors k as LineRing does it; false where the taps are too many.
__attribute__((target("avx2"))) bool resampleGrouped(const uint8_t* const* planes, const Columns& c,
                                                     const int16_t* k, int16_t* out) {
    switch (c.taps) {
        case 1:
            resampleGroupedOf<1>(planes, c, k, out);
            return true;
        case 2:
            resampleGroupedOf<2>(planes, c, k, out);
            return true;
        case 3:
            resampleGroupedOf<3>(planes, c, k, out);
            return true;
        case 4:
            resampleGroupedOf<4>(planes, c, k, out);
            return true;
    }
    return false;
}
#endif

#if VEXT_TV_WIDE
// The first pixels of count (a multiple of 32) as red, green and blue apart, 32 at a time: each
// half of a vector takes sixteen pixels' 48 bytes from three loads, each colour picked from
// each by a byte shuffle.
__attribute__((target("avx2"))) int splitColoursWide(const uint8_t* px, int count, uint8_t* red,
                                                     uint8_t* green, uint8_t* blue) {
    alignas(32) uint8_t masks[3][3][32];  // per colour, per load
    for (int colour = 0; colour < 3; ++colour) {
        for (int load = 0; load < 3; ++load) {
            for (int i = 0; i < 32; ++i) {
                const int at = 3 * (i % 16) + colour;
                masks[colour][load][i] = at / 16 == load ? static_cast<uint8_t>(at % 16) : 0x80;
            }
        }
    }
    uint8_t* planes[3] = {red, green, blue};
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const uint8_t* in = px + 3 * x;
        __m256i loads[3];
        for (int load = 0; load < 3; ++load) {
            loads[load] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 48 + 16 * load),
                                              reinterpret_cast<const __m128i*>(in + 16 * load));
        }
        for (int colour = 0; colour < 3; ++colour) {
            __m256i picked = _mm256_setzero_si256();
            for (int load = 0; load < 3; ++load) {
                picked = _mm256_or_si256(
                    picked,
                    _mm256_shuffle_epi8(
                        loads[load],
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[colour][load]))));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[colour] + x), picked);
        }
    }
    return x;
}
#endif

// The input's lines as luminance and colour differences at the columns xb to xb + stride (three
// planes of stride), made when a row first needs them and kept in a ring as long as rows may.
template <bool kWide>
class LineRing {
  public:
    // lumaGain, chromaGain: black to white of the encoder's luminance and colour differences.
    LineRing(const Raster& source, int inW, const Columns& columns, int ring, double lumaGain,
             double chromaGain)
        : source_(source), inW_(inW), c_(columns), ring_(ring), held_(ring, -1) {
        const double luma = lumaGain / 255 / 128 * kFixedOne;  // a level times 128
        const double chroma = chromaGain / 255 / 128 * kFixedOne;
        const double factors[9] = {0.299 * luma,
                                   0.587 * luma,
                                   0.114 * luma,
                                   -0.492 * 0.299 * chroma,
                                   -0.492 * 0.587 * chroma,
                                   0.492 * (1 - 0.114) * chroma,
                                   0.877 * (1 - 0.299) * chroma,
                                   -0.877 * 0.587 * chroma,
                                   -0.877 * 0.114 * chroma};
        for (int i = 0; i < 9; ++i) {
            k_[i] = weightOf(factors[i]);
        }
        // The line's levels from its first pixel taken; beyond inW, black; sixteen more for the
        // last group's load.
        const size_t length = static_cast<size_t>(std::max(0, c_.end - c_.begin)) + 16;
        for (auto& plane : planes_) {
            plane.assign(length, 0);
        }
        lines_.reset(new int16_t[static_cast<size_t>(ring) * c_.stride * 3]);
    }

    const int16_t* base() const { return lines_.get(); }

    VEXT_TV_INLINE const int16_t* line(int j) {
        const int stride = c_.stride;
        int16_t* out = &lines_[static_cast<size_t>(j % ring_) * stride * 3];
        if (held_[j % ring_] == j) {
            return out;
        }
        held_[j % ring_] = j;
        const uint8_t* px = &source_.pixels()[(static_cast<size_t>(j) * source_.width() +
                                               static_cast<size_t>(c_.begin)) *
                                              3];
        const int count = std::min(c_.end, inW_) - c_.begin;
        // The pixels' red, green and blue apart.
        uint8_t* __restrict red = planes_[0].data();
        uint8_t* __restrict green = planes_[1].data();
        uint8_t* __restrict blue = planes_[2].data();
        int i = 0;
#if VEXT_TV_WIDE
        if (kWide) {
            i = splitColoursWide(px, count / 32 * 32, red, green, blue);
        }
#endif
        for (; i < count; ++i) {
            red[i] = px[3 * i];
            green[i] = px[3 * i + 1];
            blue[i] = px[3 * i + 2];
        }
#if VEXT_TV_WIDE
        const uint8_t* planes[3] = {red, green, blue};
        if (kWide && c_.grouped && resampleGrouped(planes, c_, k_, out)) {
            return out;
        }
#endif
        for (int plane = 0; plane < 3; ++plane) {
            resample(planes_[plane].data(), c_, out + plane * stride);
        }
        // The columns' luminance and colour differences (BT.601), in their place, as the
        // encoder sends them.
        const int16_t yR = k_[0], yG = k_[1], yB = k_[2], uR = k_[3], uG = k_[4], uB = k_[5],
                      vR = k_[6], vG = k_[7], vB = k_[8];
        int16_t* __restrict y = out;
        int16_t* __restrict u = out + stride;
        int16_t* __restrict v = out + 2 * stride;
        for (int x = 0; x < stride; ++x) {
            const int16_t r = y[x], g = u[x], b = v[x];
            y[x] = static_cast<int16_t>(times(r, yR) + times(g, yG) + times(b, yB));
            u[x] = static_cast<int16_t>(times(r, uR) + times(g, uG) + times(b, uB));
            v[x] = static_cast<int16_t>(times(r, vR) + times(g, vG) + times(b, vB));
        }
        return out;
    }

  private:
    const Raster& source_;
    int inW_;
    const Columns& c_;
    int ring_;
    std::vector<int> held_;
    int16_t k_[9];  // the levels' factors: luminance's, then U's, then V's
    std::vector<uint8_t> planes_[3];
    std::unique_ptr<int16_t[]> lines_;
};

// BT.601's colour differences back to red, green and blue (the factors beyond 1 as 1 or 2 and
// the rest), and a level as a byte, as weights.
struct RgbFactors {
    int16_t redV = weightOf(0.140);
    int16_t greenU = weightOf(0.395);
    int16_t greenV = weightOf(0.581);
    int16_t blueU = weightOf(0.032);
    int16_t perLevel = weightOf(255.0 / kFixedOne);
};

#if VEXT_TV_WIDE
// writeRow's pixels from..to (a multiple of sixteen), sixteen at a time: the same sums, the
// bytes saturated as toByte clamps them, and shuffled into place eight pixels to a half.
__attribute__((target("avx2"))) void writeRowWide(const int16_t* y, const int16_t* u,
                                                  const int16_t* v, int count, const RgbFactors& k,
                                                  uint8_t* px) {
    const __m256i redV = _mm256_set1_epi16(k.redV);
    const __m256i greenU = _mm256_set1_epi16(k.greenU);
    const __m256i greenV = _mm256_set1_epi16(k.greenV);
    const __m256i blueU = _mm256_set1_epi16(k.blueU);
    const __m256i perLevel = _mm256_set1_epi16(k.perLevel);
    const __m256i clip =
        _mm256_set1_epi8(static_cast<char>(static_cast<uint8_t>(a::kClipAbove * 255)));
    // Each half: reds then greens (from the first), blues twice (from the second); the first 16
    // bytes of its eight pixels, then the last 8.
    alignas(32) uint8_t masks[4][32];
    for (int half = 0; half < 2; ++half) {
        for (int j = 0; j < 16; ++j) {
            for (int part = 0; part < 2; ++part) {
                const int at = part * 16 + j;  // byte of the eight pixels
                const int pixel = at / 3, channel = at % 3;
                const bool inPart = at < 24;
                masks[part * 2][half * 16 + j] =
                    inPart && channel < 2 ? static_cast<uint8_t>(channel * 8 + pixel) : 0x80;
                masks[part * 2 + 1][half * 16 + j] =
                    inPart && channel == 2 ? static_cast<uint8_t>(pixel) : 0x80;
            }
        }
    }
    const __m256i firstRg = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[0]));
    const __m256i firstB = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[1]));
    const __m256i lastRg = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[2]));
    const __m256i lastB = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[3]));
    for (int x = 0; x < count; x += 16) {
        const __m256i ys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x));
        const __m256i us = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x));
        const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x));
        const __m256i red =
            _mm256_add_epi16(_mm256_add_epi16(ys, vs), _mm256_mulhrs_epi16(vs, redV));
        const __m256i green = _mm256_sub_epi16(
            _mm256_sub_epi16(ys, _mm256_mulhrs_epi16(us, greenU)), _mm256_mulhrs_epi16(vs, greenV));
        const __m256i blue = _mm256_add_epi16(_mm256_add_epi16(ys, _mm256_add_epi16(us, us)),
                                              _mm256_mulhrs_epi16(us, blueU));
        const __m256i rg =
            _mm256_min_epu8(_mm256_packus_epi16(_mm256_mulhrs_epi16(red, perLevel),
                                                _mm256_mulhrs_epi16(green, perLevel)),
                            clip);
        const __m256i bb = _mm256_min_epu8(_mm256_packus_epi16(_mm256_mulhrs_epi16(blue, perLevel),
                                                               _mm256_mulhrs_epi16(blue, perLevel)),
                                           clip);
        const __m256i first =
            _mm256_or_si256(_mm256_shuffle_epi8(rg, firstRg), _mm256_shuffle_epi8(bb, firstB));
        const __m256i last =
            _mm256_or_si256(_mm256_shuffle_epi8(rg, lastRg), _mm256_shuffle_epi8(bb, lastB));
        uint8_t* out = px + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(last, 1));
    }
}
#endif

// A row's pixels as bytes from its luminance and colour differences.
template <bool kWide>
VEXT_TV_INLINE void writeRow(const int16_t* __restrict y, const int16_t* __restrict u,
                             const int16_t* __restrict v, int width, const RgbFactors& k,
                             uint8_t* __restrict px) {
    int x = 0;
#if VEXT_TV_WIDE
    if (kWide) {
        x = width / 16 * 16;
        writeRowWide(y, u, v, x, k, px);
    }
#endif
    for (; x < width; ++x) {
        const int16_t red = static_cast<int16_t>(y[x] + v[x] + times(v[x], k.redV));
        const int16_t green =
            static_cast<int16_t>(y[x] - times(u[x], k.greenU) - times(v[x], k.greenV));
        const int16_t blue = static_cast<int16_t>(y[x] + 2 * u[x] + times(u[x], k.blueU));
        px[3 * x] = toByte(red, k.perLevel);
        px[3 * x + 1] = toByte(green, k.perLevel);
        px[3 * x + 2] = toByte(blue, k.perLevel);
    }
}

// The subcarrier along the lines: its phase at each line's start from the field's, and its turn
// from a line's first sample, the same on every line.
struct Carrier {
    TvSubcarrier subcarrier;
    double clocksPerLine;
    uint32_t fieldAdvance;
    std::vector<int16_t> turnCos, turnSin;  // as weights
    std::vector<double> lineCos, lineSin;   // each frame row's phase at its start in its field
};

Carrier carrierOf(const uint8_t* r, const TvMode& mode, const Standard& st, double sampleHz,
                  int fullWidth, int c0, int c1, bool composite) {
    Carrier c;
    c.subcarrier = tvSubcarrier(r);
    const uint64_t clocksPerField = static_cast<uint64_t>(mode.totalPixels) * mode.totalLines;
    c.clocksPerLine = clocksPerField / (st.linesPerFrame / 2.0);
    c.fieldAdvance = static_cast<uint32_t>(clocksPerField * c.subcarrier.increment);
    c.turnCos.assign(fullWidth, 0);
    c.turnSin.assign(fullWidth, 0);
    if (composite) {
        for (int rf = 0; rf < st.linesPerFrame; ++rf) {
            const double phase = (rf >> 1) * c.clocksPerLine * (c.subcarrier.increment / kTwoTo32);
            c.lineCos.push_back(std::cos(kTwoPi * (phase - std::floor(phase))));
            c.lineSin.push_back(std::sin(kTwoPi * (phase - std::floor(phase))));
        }
    }
    if (composite && c0 < c1) {
        // Turned a sample at a time from c0's angle.
        const double step = kTwoPi * c.subcarrier.hertz / sampleHz;
        const double stepCos = std::cos(step), stepSin = std::sin(step);
        double cs = std::cos(step * c0), sn = std::sin(step * c0);
        for (int x = c0; x < c1; ++x) {
            c.turnCos[x] = weightOf(cs);
            c.turnSin[x] = weightOf(sn);
            const double next = cs * stepCos - sn * stepSin;
            sn = sn * stepCos + cs * stepSin;
            cs = next;
        }
    }
    return c;
}

// The subcarrier at the start of each field of frame: its phase's cosine and sine, for the
// field of even rows and of odd ones.
struct FieldPhase {
    uint64_t frame = ~uint64_t{0};
    double cos[2], sin[2];
};

// The subcarrier's sine and (V's sign applied) cosine along frame row rf, from c0 to c1, as
// weights: the field's phase turned by the line's.
VEXT_TV_INLINE void carrierRow(const Carrier& c, const Standard& st, FieldPhase* f, uint64_t frame,
                               int rf, int c0, int c1, int16_t* __restrict sinP,
                               int16_t* __restrict cosP) {
    if (f->frame != frame) {
        f->frame = frame;
        for (int parity = 0; parity < 2; ++parity) {
            const uint64_t field = 2 * frame + static_cast<uint64_t>(parity);
            const double phase = static_cast<uint32_t>(field * c.fieldAdvance) / kTwoTo32;
            f->cos[parity] = std::cos(kTwoPi * phase);
            f->sin[parity] = std::sin(kTwoPi * phase);
        }
    }
    const uint64_t field = 2 * frame + static_cast<uint64_t>(rf & 1);
    const int lineInField = rf >> 1;
    const double vSign =
        st.alternatingV && ((field * (st.linesPerFrame / 2 + 1) + lineInField) & 1) != 0 ? -1.0
                                                                                         : 1.0;
    // A little short of a whole, so that the rounded sums stay within one.
    constexpr double kWithin = 1 - 1.0 / 4096;
    const double fc = f->cos[rf & 1], fs = f->sin[rf & 1];
    const double cs = (fc * c.lineCos[rf] - fs * c.lineSin[rf]) * kWithin;
    const double sn = (fs * c.lineCos[rf] + fc * c.lineSin[rf]) * kWithin;
    const int16_t sinOfCos = weightOf(sn), sinOfSin = weightOf(cs);
    const int16_t cosOfCos = weightOf(vSign * cs), cosOfSin = weightOf(-vSign * sn);
    const int16_t* turnCos = c.turnCos.data();
    const int16_t* turnSin = c.turnSin.data();
    for (int x = c0; x < c1; ++x) {
        sinP[x] = static_cast<int16_t>(times(turnCos[x], sinOfCos) + times(turnSin[x], sinOfSin));
        cosP[x] = static_cast<int16_t>(times(turnCos[x], cosOfCos) + times(turnSin[x], cosOfSin));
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
        : f_(f),
          reach_(reach),
          st_(st),
          carrier_(carrier),
          composite_(composite),
          offset_(fixedOf(levels.offset)),
          pad_(f.half),
          // Padded by a filter half each way: the line's blanking around it (black, no colour).
          luma_(fullWidth + 2 * f.half, offset_),
          chroma_(fullWidth),
          cu_(fullWidth + 2 * f.half, 0),
          cv_(fullWidth + 2 * f.half, 0),
          colY_(fullWidth + 2 * f.lumaHalf, 0),
          colU_(fullWidth),
          colV_(fullWidth),
          rowY_(fullWidth),
          sinP_(fullWidth),
          cosP_(fullWidth),
          u_(reach.width, 0),
          v_(reach.width, 0),
          offsets_(ring * 3),
          mixWeights_(ring * 3) {}

    // Frame row rf, made of the input's lines by the row's taps, as bytes at px.
    VEXT_TV_INLINE void paint(LineRing<kWide>& lines, const Rows& rows, const Rows::Range& range,
                              const Columns& columns, uint64_t frame, int rf, uint8_t* px) {
        mixLines(lines, rows, range, columns);
        encode(frame, rf);
        decode();
        writeRow<kWide>(rowY_.data() + reach_.x0, u_.data(), v_.data(), reach_.width, rgb_, px);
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
                const int16_t* l = lines.line(rows.taps[begin + k].index);
                offsets_[k] = static_cast<size_t>(l - lines.base()) +
                              static_cast<size_t>(plane) * columns.stride;
                mixWeights_[k] = rows.weights[begin + k];
            }
            int16_t* col = plane == 0   ? colY_.data() + f_.lumaHalf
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
        int16_t* signal = luma_.data() + pad_;
        fir<kWide>(colY_.data() + s0, f_.lumaPass, signal + s0, s1 - s0);
        const int16_t offset = offset_;
        if (!composite_) {
            for (int x = s0; x < s1; ++x) {
                signal[x] = static_cast<int16_t>(signal[x] + offset);
            }
            return;
        }
        carrierRow(carrier_, st_, &field_, frame, rf, s0, s1, sinP_.data(), cosP_.data());
        for (int x = s0; x < s1; ++x) {
            signal[x] = static_cast<int16_t>(signal[x] + offset + times(colU_[x], sinP_[x]) +
                                             times(colV_[x], cosP_[x]));
        }
    }

    // What the television takes from the signal: on composite the plain separation (the band
    // around the subcarrier is colour, the rest luminance) and the colour demodulated; then the
    // colour's low-pass, when its decoder locks.
    VEXT_TV_INLINE void decode() {
        const int lo = reach_.lo;
        const int hi = reach_.hi;
        const int16_t* signal = luma_.data() + pad_;
        if (composite_) {
            fir<kWide>(luma_.data() + lo, f_.bandPass, chroma_.data() + lo, hi - lo);
            for (int x = lo; x < hi; ++x) {
                cu_[pad_ + x] = static_cast<int16_t>(2 * times(chroma_[x], sinP_[x]));
                cv_[pad_ + x] = static_cast<int16_t>(2 * times(chroma_[x], cosP_[x]));
                rowY_[x] = static_cast<int16_t>(signal[x] - chroma_[x]);
            }
        } else {
            for (int x = lo; x < hi; ++x) {
                cu_[pad_ + x] = colU_[x];
                cv_[pad_ + x] = colV_[x];
                rowY_[x] = signal[x];
            }
        }
        if (carrier_.subcarrier.locked) {
            fir<kWide>(cu_.data() + reach_.x0, f_.lowPass, u_.data(), reach_.width);
            fir<kWide>(cv_.data() + reach_.x0, f_.lowPass, v_.data(), reach_.width);
        }
    }

    const Filters& f_;
    const Reach& reach_;
    const Standard& st_;
    const Carrier& carrier_;
    bool composite_;
    int16_t offset_;
    int pad_;
    std::vector<int16_t> luma_, chroma_, cu_, cv_;
    std::vector<int16_t> colY_, colU_, colV_, rowY_;
    std::vector<int16_t> sinP_, cosP_, u_, v_;
    std::vector<size_t> offsets_;
    std::vector<int16_t> mixWeights_;
    RgbFactors rgb_;
    FieldPhase field_;
};

// What a picture is made by, from the registers, the input and the size of the screen sent: the
// same for every frame while they stay. A thread keeps the last, since the television mostly
// shows frame after frame of one mode.
struct Setup {
    std::array<uint8_t, kTvRegisterCount> registers{};
    int sourceWidth = 0, sourceHeight = 0;
    bool composite = false;

    int inW = 0, width = 0, height = 0;
    Placement p{};
    Levels levels{};
    Filters f;
    Reach reach{};
    Columns columns;
    Rows rows;
    Carrier carrier;
};

const Setup& setupOf(const uint8_t* r, const Raster& source, bool composite) {
    thread_local std::unique_ptr<Setup> last;
    if (last != nullptr && std::equal(r, r + kTvRegisterCount, last->registers.begin()) &&
        last->sourceWidth == source.width() && last->sourceHeight == source.height() &&
        last->composite == composite) {
        return *last;
    }
    auto s = std::make_unique<Setup>();
    std::copy(r, r + kTvRegisterCount, s->registers.begin());
    s->sourceWidth = source.width();
    s->sourceHeight = source.height();
    s->composite = composite;
    const TvMode mode = tvMode(r[kRegDisplayMode]);
    s->p = place(r, mode);
    const Placement& p = s->p;
    s->width = p.fullWidth - 2 * p.cropX;
    s->height = p.fullHeight - 2 * p.cropY;
    s->inW = std::min(mode.inputWidth, source.width());
    const int inH = std::min(mode.inputHeight, source.height());
    s->levels = levelsOf(r, p.standard);
    s->f = filtersOf(r, p.standard, p.fullWidth);
    s->reach = reachOf(p, s->f, s->width, composite);
    s->columns = columnsOf(p, s->inW, s->reach.c0, s->reach.c1);
    s->rows = rowsOf(p, s->height, inH, s->levels);
    s->carrier = carrierOf(r, mode, p.standard, s->f.sampleHz, p.fullWidth, s->reach.s0,
                           s->reach.s1, composite);
    last = std::move(s);
    return *last;
}

template <bool kWide>
VEXT_TV_INLINE Raster paint(const uint8_t* r, const Raster& source, TvInput input, uint64_t frame) {
    if (!tvInputHasSignal(r, input)) {
        return tvNoSignalPicture(r);
    }
    const bool composite = input == TvInput::kComposite;
    const Setup& s = setupOf(r, source, composite);
    const Levels& levels = s.levels;
    const Rows& rows = s.rows;
    LineRing<kWide> lines(source, s.inW, s.columns, rows.ring, levels.gain * levels.contrast,
                          levels.gain);
    Raster out(s.width, s.height,
               std::vector<uint8_t>(static_cast<size_t>(s.width) * s.height * 3));
    RowPainter<kWide> painter(levels, s.f, s.reach, s.p.standard, s.carrier, s.p.fullWidth,
                              rows.ring, composite);
    for (int row = 0; row < s.height; ++row) {
        painter.paint(lines, rows, rows.ranges[row], s.columns, frame, row + s.p.cropY,
                      &out.pixels()[static_cast<size_t>(row) * s.width * 3]);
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

Raster tvPictureOnAnyProcessor(const uint8_t* r, const Raster& source, TvInput input,
                               uint64_t frame) {
    return paintNarrow(r, source, input, frame);
}

}  // namespace vext::sim
