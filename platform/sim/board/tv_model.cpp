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

// Registers that only the TV reads (the driver writes them as its set-up pair and constants).
constexpr uint8_t kRegInputFormat = 4;  // bit 6: the DAC's larger range
constexpr uint8_t kDacGainBit = 0x40;
constexpr uint8_t kRegSubcarrierControl = 33;  // bit 0: the encoder computes the increment
constexpr uint8_t kAutomaticIncrementBit = 0x01;
constexpr double kTwoTo32 = 4294967296.0;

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
};

Standard standardOf(TvStandard s) {
    switch (s) {
        case TvStandard::kPal:
            return {625, a::kActiveLinesPal, 52.0, 0.300, 0.700, 0.300, 4433618.75, true};
        case TvStandard::kPalM:
            return {525, a::kActiveLinesNtsc, 52.7, 0.286, 0.714, a::kBlackPalM, 3575611.49, true};
        case TvStandard::kNtscJ:
            return {525, a::kActiveLinesNtsc, 52.7, 0.286, 0.714, 0.286, 3579545.4545, false};
        case TvStandard::kNtsc:
        default:
            return {525, a::kActiveLinesNtsc, 52.7, 0.286, 0.714, 0.339, 3579545.4545, false};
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
    const double columnsPerMicrosecond = p.fullWidth / p.standard.activeMicroseconds;
    const double clockMHz = mode.clockKHz / 1000.0;
    // The encoder plays a line out in two of its input line periods: each input pixel lasts two
    // pixel clocks on the TV's line.
    p.pixelWidth = 2.0 / clockMHz * columnsPerMicrosecond;
    p.lineHeight = static_cast<double>(p.standard.linesPerFrame) / mode.totalLines;
    p.horizontalStep = a::kHorizontalStepClocks / clockMHz * columnsPerMicrosecond;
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

// A level 0 (black) to 1 (white) as a byte; the clamp on the integer lets the loop vectorise.
VEXT_TV_INLINE int toLevel(float v) {
    const int level = static_cast<int>(v * 255.0f + 0.5f);
    return std::min(std::max(level, 0), 255);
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
    if ((mode & 0x08) == 0 || !tvMode(registers[kRegDisplayMode]).known) {
        return false;  // held in reset, or no mode to send
    }
    switch (mode & 0x07) {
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
    const int fullWidth = p.fullWidth;
    const int inW = std::min(mode.inputWidth, source.width());
    const int inH = std::min(mode.inputHeight, source.height());

    // Levels, in the television's units: 0 its black, 1 its white.
    const bool dacGain = (r[kRegInputFormat] & kDacGainBit) != 0;
    const double blackVolts = r[kRegBrightness] * (dacGain ? 0.00285 : 0.00267);
    const double tvSpan = st.blanking + st.span - st.black;
    const float offset = static_cast<float>((blackVolts - st.black) / tvSpan);
    const float gain = static_cast<float>(st.span / tvSpan);
    const float contrast =
        static_cast<float>(1 + ((r[kRegContrast] & 7) - a::kContrastNeutral) * a::kContrastStep);
    const double lumaFlicker = a::kFlickerWeight[(r[kRegFlicker] >> 2) & 3];
    const double chromaFlicker = a::kFlickerWeight[r[kRegFlicker] & 3];

    // The television's filters at its sampling of the line: one sample a column.
    const double sampleHz = fullWidth / (st.activeMicroseconds * 1e-6);
    const int half =
        std::max(1, static_cast<int>(std::lround(sampleHz / a::kChromaHalfBandHz / 2)));
    std::vector<float> lowPass = hann(half);
    std::vector<float> bandPass = lowPass;
    {
        double sum = 0;
        for (float w : lowPass) {
            sum += w;
        }
        const double f0 = st.subcarrierHz / sampleHz;
        for (int i = -half; i <= half; ++i) {
            bandPass[i + half] =
                static_cast<float>(2 * lowPass[i + half] * std::cos(kTwoPi * f0 * i) / sum);
            lowPass[i + half] = static_cast<float>(lowPass[i + half] / sum);
        }
    }

    // The columns worked out: those the screen shows and, for the separation and the colour's
    // low-pass, two filter halves beyond them each way; the television never looks further.
    const int c0 = std::max(0, p.cropX - 2 * half);
    const int c1 = std::min(fullWidth, p.cropX + width + 2 * half);

    // Columns: which input pixels each takes, as columnTaps weights from a first pixel (weight 0
    // where a column takes fewer). xb to xe: the columns that the input reaches; the rest are
    // the line's black.
    std::vector<Tap> taps;
    std::vector<Tap> columns;  // each column's taps, from columnStart[x - c0]
    std::vector<size_t> columnStart(c1 - c0 + 1, 0);
    int columnTaps = 1;
    int xb = c1, xe = c0;
    for (int x = c0; x < c1; ++x) {
        triangleTaps((x + 0.5 - p.left) / p.pixelWidth - 0.5, p.pixelWidth, inW, &taps);
        columns.insert(columns.end(), taps.begin(), taps.end());
        columnStart[x - c0 + 1] = columns.size();
        if (!taps.empty()) {
            columnTaps = std::max(columnTaps, taps.back().index - taps.front().index + 1);
            xb = std::min(xb, x);
            xe = x + 1;
        }
    }
    const int span = std::max(0, xe - xb);
    std::vector<int> first(span, 0);
    std::vector<float> weights(8 * static_cast<size_t>(columnTaps) * ((span + 1) / 2), 0.0f);
    const int lastFirst = std::max(0, inW - columnTaps);
    for (int x = 0; x < span; ++x) {
        const Tap* begin = columns.data() + columnStart[xb + x - c0];
        const Tap* end = columns.data() + columnStart[xb + x - c0 + 1];
        if (begin == end) {
            continue;
        }
        first[x] = std::min(begin->index, lastFirst);
        for (const Tap* t = begin; t != end; ++t) {
            const float w = t->weight;
            float* pair =
                &weights[8 * (static_cast<size_t>(x / 2) * columnTaps + t->index - first[x])];
            std::fill(pair + (x % 2) * 4, pair + (x % 2) * 4 + 4, w);
        }
    }

    // The rows' taps over the input's lines, luminance's and colour's.
    struct RowTaps {
        size_t luma, chroma, end;  // in rowTaps
    };
    std::vector<RowTaps> rows(height);
    std::vector<Tap> rowTaps, lumaTaps, chromaTaps;
    int ring = 1;  // the most lines that one row takes
    for (int row = 0; row < height; ++row) {
        triangleTaps((row + p.cropY + 0.5 - p.top) / p.lineHeight - 0.5, p.lineHeight, inH, &taps);
        flickerTaps(taps, lumaFlicker, inH, &lumaTaps);
        flickerTaps(taps, chromaFlicker, inH, &chromaTaps);
        rows[row].luma = rowTaps.size();
        rowTaps.insert(rowTaps.end(), lumaTaps.begin(), lumaTaps.end());
        rows[row].chroma = rowTaps.size();
        rowTaps.insert(rowTaps.end(), chromaTaps.begin(), chromaTaps.end());
        rows[row].end = rowTaps.size();
        int low = inH, high = -1;
        for (size_t k = rows[row].luma; k < rows[row].end; ++k) {
            low = std::min(low, rowTaps[k].index);
            high = std::max(high, rowTaps[k].index);
        }
        ring = std::max(ring, high - low + 1);
    }

    // Input lines as luminance and colour differences at the columns, made when first needed and
    // kept in a ring as long as rows may take them.
    const int iBegin = span > 0 ? first[0] : 0;
    const int iEnd = span > 0 ? first[span - 1] + columnTaps : 0;
    std::vector<float> sums(8 * static_cast<size_t>((span + 1) / 2));
    // The line's levels from its first pixel taken; beyond inW, black; one more for the vector of
    // the last pixel.
    std::vector<float> levels(3 * static_cast<size_t>(std::max(0, iEnd - iBegin)) + 1, 0.0f);
    // From here on: where each column's first pixel's levels start, for pairs of columns.
    for (int& f : first) {
        f = 3 * (f - iBegin);
    }
    first.push_back(first.empty() ? 0 : first.back());
    std::unique_ptr<float[]> lines(new float[static_cast<size_t>(ring) * span * 3]);
    std::vector<int> held(ring, -1);
    auto line = [&](int j) VEXT_TV_ALWAYS -> const float* {
        float* out = &lines[static_cast<size_t>(j % ring) * span * 3];
        if (held[j % ring] == j) {
            return out;
        }
        held[j % ring] = j;
        const uint8_t* px = &source.pixels()[static_cast<size_t>(j) * source.width() * 3];
        const int count = 3 * (std::min(iEnd, inW) - iBegin);
        for (int i = 0; i < count; ++i) {
            levels[i] = px[3 * iBegin + i];
        }
        resample<kWide>(levels.data(), first.data(), weights.data(), columnTaps, span, sums.data());
        // The columns' luminance and colour differences (BT.601).
        float* y = out;
        float* u = out + span;
        float* v = out + 2 * span;
        const float* sum = sums.data();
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
    };

    const TvSubcarrier carrier = tvSubcarrier(r);
    const double cyclesPerSample = carrier.hertz / sampleHz;
    const uint64_t clocksPerField = static_cast<uint64_t>(mode.totalPixels) * mode.totalLines;
    const double clocksPerLine = clocksPerField / (st.linesPerFrame / 2.0);
    const uint32_t fieldAdvance = static_cast<uint32_t>(clocksPerField * carrier.increment);
    const bool composite = input == TvInput::kComposite;

    Raster out(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3));
    // Padded by a filter half each way: the line's blanking around it (black, no colour). Columns
    // beyond the input's reach stay 0; those outside c0 to c1 are never read.
    const int pad = half;
    const int padded = fullWidth + 2 * pad;
    std::vector<float> luma(padded, offset), chroma(fullWidth), cu(padded, 0.0f), cv(padded, 0.0f);
    std::vector<float> rowY(fullWidth), colY(fullWidth), colU(fullWidth), colV(fullWidth);
    std::vector<float> sinP(fullWidth), cosP(fullWidth), u(width, 0.0f), v(width, 0.0f);
    std::vector<uint32_t> packed(width);
    std::vector<size_t> offsets(ring * 3);
    std::vector<float> mixWeights(ring * 3);
    // The subcarrier's turn from a line's first sample, the same on every line.
    std::vector<float> turnCos(fullWidth), turnSin(fullWidth);
    if (composite) {
        for (int x = c0; x < c1; ++x) {
            turnCos[x] = static_cast<float>(std::cos(kTwoPi * cyclesPerSample * x));
            turnSin[x] = static_cast<float>(std::sin(kTwoPi * cyclesPerSample * x));
        }
    }
    // The colour's columns: what the low-pass takes for the screen's columns.
    const int lo = std::max(0, p.cropX - half);
    const int hi = std::min(fullWidth, p.cropX + width + half);
    for (int row = 0; row < height; ++row) {
        const int rf = row + p.cropY;
        // Between lines (no taps: black); the columns beyond the input's reach stay 0.
        for (int plane = 0; plane < 3; ++plane) {
            const size_t begin = plane == 0 ? rows[row].luma : rows[row].chroma;
            const size_t end = plane == 0 ? rows[row].chroma : rows[row].end;
            const int count = static_cast<int>(end - begin);
            for (int k = 0; k < count; ++k) {
                const float* l = line(rowTaps[begin + k].index);
                offsets[k] =
                    static_cast<size_t>(l - lines.get()) + static_cast<size_t>(plane) * span;
                mixWeights[k] = rowTaps[begin + k].weight;
            }
            float* col = (plane == 0 ? colY : plane == 1 ? colU : colV).data() + xb;
            mix(lines.get(), offsets.data(), mixWeights.data(), count, col, span);
        }

        // The subcarrier's phase along this line: the field's start, then the line's.
        const uint64_t field = 2 * frame + static_cast<uint64_t>(rf & 1);
        const int lineInField = rf >> 1;
        const double fieldPhase = static_cast<uint32_t>(field * fieldAdvance) / kTwoTo32;
        double linePhase = lineInField * clocksPerLine * (carrier.increment / kTwoTo32);
        linePhase = fieldPhase + (linePhase - std::floor(linePhase));
        const float vSign =
            st.alternatingV && ((field * (st.linesPerFrame / 2 + 1) + lineInField) & 1) != 0 ? -1.0f
                                                                                             : 1.0f;
        if (composite) {
            const float c = static_cast<float>(std::cos(kTwoPi * linePhase));
            const float sn = static_cast<float>(std::sin(kTwoPi * linePhase));
            for (int x = c0; x < c1; ++x) {
                sinP[x] = sn * turnCos[x] + c * turnSin[x];
                cosP[x] = vSign * (c * turnCos[x] - sn * turnSin[x]);
            }
        }

        // The encoder's signal in the television's units, with the line's blanking around it.
        float* signal = luma.data() + pad;
        const float lumaGain = gain * contrast;
        for (int x = c0; x < c1; ++x) {
            signal[x] = offset + lumaGain * colY[x];
        }
        if (composite) {
            for (int x = c0; x < c1; ++x) {
                signal[x] += gain * (colU[x] * sinP[x] + colV[x] * cosP[x]);
            }
            // The plain separation: the band around the subcarrier is colour, the rest luminance.
            fir(luma.data() + lo, bandPass, chroma.data() + lo, hi - lo);
            for (int x = lo; x < hi; ++x) {
                cu[pad + x] = 2 * chroma[x] * sinP[x];
                cv[pad + x] = 2 * chroma[x] * cosP[x];
                rowY[x] = signal[x] - chroma[x];
            }
        } else {
            for (int x = lo; x < hi; ++x) {
                cu[pad + x] = gain * colU[x];
                cv[pad + x] = gain * colV[x];
                rowY[x] = signal[x];
            }
        }
        if (carrier.locked) {
            fir(cu.data() + p.cropX, lowPass, u.data(), width);
            fir(cv.data() + p.cropX, lowPass, v.data(), width);
        }
        const float* y = rowY.data() + p.cropX;
        // Each pixel's three bytes in one word, written a word at a time (its last byte overwritten
        // by the next pixel), the row's last pixel alone; wide, first four words' bytes at once by
        // a byte shuffle (which processors without it would do byte by byte).
        for (int x = 0; x < width; ++x) {
            packed[x] = static_cast<uint32_t>(toLevel(y[x] + 1.140f * v[x])) |
                        static_cast<uint32_t>(toLevel(y[x] - 0.395f * u[x] - 0.581f * v[x])) << 8 |
                        static_cast<uint32_t>(toLevel(y[x] + 2.032f * u[x])) << 16;
        }
        uint8_t* px = &out.pixels()[static_cast<size_t>(row) * width * 3];
        int x = 0;
        for (; kWide && x + 6 <= width; x += 4) {
            Bytes16 words;
            std::memcpy(&words, &packed[x], sizeof words);
            const Bytes16 bytes = __builtin_shufflevector(words, words, 0, 1, 2, 4, 5, 6, 8, 9, 10,
                                                          12, 13, 14, 3, 7, 11, 15);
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
