#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "driver/tables.h"

namespace vext {
namespace {

TEST(Tables, ResolutionNames) {
    // Every row in order: its code and its name.
    const char* const names[16] = {"320x200",  "320x240",   "400x256",   "512x384",
                                   "640x200",  "640x350",   "640x400",   "640x480",
                                   "800x600",  "960x720",   "856x480",   "512x256",
                                   "1024x768", "1280x1024", "1600x1200", "400x300"};
    for (uint32_t code = 0; code < 16; ++code) {
        EXPECT_EQ(ResolutionNameTable[code].code, code);
        EXPECT_STREQ(ResolutionNameTable[code].name, names[code]) << code;
        EXPECT_STREQ(resolutionName(code), names[code]) << code;
    }
    EXPECT_STREQ(resolutionName(0x87), "Unknown");  // the defaults-only flag is not part of a code
    EXPECT_STREQ(resolutionName(16), "Unknown");
    EXPECT_STREQ(resolutionName(0x10007), "Unknown");  // all 32 bits must match
}

TEST(Tables, RefreshRateNames) {
    // The codes do not rise with the rate: 6 is 100 and 7 is 85.
    const char* const names[9] = {"60", "70", "72", "75", "80", "90", "100", "85", "120"};
    for (uint32_t code = 0; code < 9; ++code) {
        EXPECT_STREQ(refreshRateName(code), names[code]) << code;
    }
    EXPECT_STREQ(refreshRateName(9), "Unknown");
    EXPECT_STREQ(refreshRateName(0xFF), "Unknown");
    EXPECT_STREQ(refreshRateName(0xFFFFFFFF), "Unknown");
}

TEST(Tables, ScanNames) {
    EXPECT_STREQ(scanName(0), "OverScan");
    EXPECT_STREQ(scanName(1), "UnderScan");
}

TEST(Tables, ModeIndexOfEveryCodeAndScan) {
    // All 32 bytes: only the four TV resolutions have entries, and 800x600 underscan is 24.
    uint8_t expected[32];
    std::memset(expected, 255, sizeof expected);
    expected[3 * 2] = 2;
    expected[3 * 2 + 1] = 3;
    expected[6 * 2] = 11;
    expected[6 * 2 + 1] = 12;
    expected[7 * 2] = 16;
    expected[7 * 2 + 1] = 17;
    expected[8 * 2] = 22;
    expected[8 * 2 + 1] = 24;
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(ModeIndexTable[i], expected[i]) << i;
        EXPECT_EQ(tvTimingIndex(i / 2, i % 2), expected[i]) << i;
    }
    struct Case {
        uint32_t code, scan;
    } outside[] = {{3, 2}, {16, 0}, {0xFFFFFFFF, 0}, {7, 0xFFFFFFFF}, {0x87, 0}};
    for (const Case& c : outside) {
        EXPECT_EQ(tvTimingIndex(c.code, c.scan), 255u) << c.code << "/" << c.scan;
    }
}

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// One row of the timing table as written down by hand: the clocks as decimal text, so that the
// comparison goes through the nearest float of the decimal, not through the product's literal.
struct TimingRow {
    uint32_t index;
    uint32_t hSyncOn, hSyncOff, vSyncOn, vSyncOff, hBackPorch, vBackPorch;
    const char* clock16;
    const char* clock24;
    unsigned encoderMode, startValue, defaultHorizontal, defaultVertical;
};

const TimingRow kFilledRows[] = {
    {2, 55, 743, 3, 417, 130, 30, "20.14", "40.28", 24, 200, 27, 0},
    {3, 55, 727, 3, 522, 150, 90, "24.671", "49.342", 25, 220, 46, 3},
    {11, 96, 742, 2, 523, 70, 84, "26.434", "52.868", 89, 182, 52, 2},
    {12, 96, 742, 2, 598, 70, 138, "30.21", "60.42", 90, 182, 70, 8},
    {16, 96, 686, 2, 523, 30, 25, "24.671", "49.342", 121, 142, 32, 0},
    {17, 96, 686, 2, 598, 30, 84, "28.196", "56.392", 122, 142, 48, 2},
    {22, 127, 911, 4, 626, 72, 25, "39.273", "78.546", 155, 214, 36, 0},
    {24, 127, 935, 4, 746, 76, 106, "47.832", "95.664", 157, 220, 62, 2},
};

// The entries that no lookup reaches: only their encoder mode byte, the rest zero and 16/16.
const struct {
    uint32_t index;
    unsigned encoderMode;
} kUnreachedRows[] = {
    {0, 16},   {1, 17},   {4, 48},   {5, 49},   {6, 56},   {7, 57},
    {8, 80},   {9, 81},   {10, 88},  {13, 112}, {14, 113}, {15, 115},
    {18, 123}, {19, 145}, {20, 147}, {21, 148}, {23, 156},
};

void expectRow(const TimingRow& row) {
    SCOPED_TRACE(row.index);
    ASSERT_LT(row.index, static_cast<uint32_t>(kTVTimingCount));
    const TVTimingEntry& e = TVTimingTable[row.index];
    EXPECT_EQ(e.hSyncOn, row.hSyncOn);
    EXPECT_EQ(e.hSyncOff, row.hSyncOff);
    EXPECT_EQ(e.vSyncOn, row.vSyncOn);
    EXPECT_EQ(e.vSyncOff, row.vSyncOff);
    EXPECT_EQ(e.hBackPorch, row.hBackPorch);
    EXPECT_EQ(e.vBackPorch, row.vBackPorch);
    EXPECT_EQ(bits(e.clock16bpp), bits(std::strtof(row.clock16, nullptr)));
    EXPECT_EQ(bits(e.clock24bpp), bits(std::strtof(row.clock24, nullptr)));
    EXPECT_EQ(e.encoderMode, row.encoderMode);
    EXPECT_EQ(e.startValue, row.startValue);
    EXPECT_EQ(e.defaultHorizontal, row.defaultHorizontal);
    EXPECT_EQ(e.defaultVertical, row.defaultVertical);
}

TEST(Tables, EveryTimingEntryWhole) {
    for (const TimingRow& row : kFilledRows) {
        expectRow(row);
    }
    for (const auto& row : kUnreachedRows) {
        expectRow({row.index, 0, 0, 0, 0, 0, 0, "0", "0", row.encoderMode, 0, 16, 16});
    }
    EXPECT_EQ(std::size(kFilledRows) + std::size(kUnreachedRows), 25u);
    EXPECT_EQ(kTVTimingCount, 25);
}

TEST(Tables, ClocksAreTheNearestFloats) {
    EXPECT_EQ(bits(TVTimingTable[2].clock16bpp), 0x41A11EB8u);  // 20.14
    for (const TimingRow& row : kFilledRows) {
        const TVTimingEntry& e = TVTimingTable[row.index];
        // Twice the 16 bpp clock: the same bits with the exponent one higher.
        EXPECT_EQ(bits(e.clock24bpp), bits(e.clock16bpp) + (1u << 23)) << row.index;
    }
}

}  // namespace
}  // namespace vext
