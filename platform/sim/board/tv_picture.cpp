/*
 * Draws a test card into a new raster of the given size: colour bars over the top 11/20 of the
 * height, a six-step grey scale down to 14/20, vertical stripes to 17/20 and horizontal lines
 * below, then a white-and-black outline and a black cross centred on the bars.
 */
#include "platform/sim/board/tv_picture.h"

namespace vext::sim {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

Raster tvStillPicture(int width, int height) {
    Raster r(width, height, kBlack);
    if (width <= 0 || height <= 0) {
        return r;
    }
    constexpr uint8_t k75 = 191;
    const Rgb bars[] = {{k75, k75, k75}, {k75, k75, 0}, {0, k75, k75}, {0, k75, 0},
                        {k75, 0, k75},   {k75, 0, 0},   {0, 0, k75}};
    // For height 480 the bands end at 264, 336 and 408; the same fractions keep them in order at
    // any height.
    const int barsBottom = height * 11 / 20;
    for (int i = 0; i < 7; ++i) {
        r.fill({width * i / 7, 0, width * (i + 1) / 7, barsBottom}, bars[i]);
    }
    const int greyBottom = height * 14 / 20;
    for (int i = 0; i < 6; ++i) {
        const uint8_t v = static_cast<uint8_t>(255 * i / 5);
        r.fill({width * i / 6, barsBottom, width * (i + 1) / 6, greyBottom}, {v, v, v});
    }
    // Stripes of 1 to 4 pixels on a quarter of the width each, then lines of 1 and 2.
    const int stripesBottom = height * 17 / 20;
    for (int group = 0; group < 4; ++group) {
        const int period = 2 * (group + 1);
        for (int x = width * group / 4; x < width * (group + 1) / 4; ++x) {
            // With period 2(group + 1) a column is white when x mod period lies in its first half,
            // so stripes are group + 1 pixels wide; x counts from the picture's left edge, not the
            // group's.
            if (x % period < period / 2) {
                r.vertical(x, greyBottom, stripesBottom, kWhite);
            }
        }
    }
    for (int half = 0; half < 2; ++half) {
        const int period = 2 * (half + 1);
        for (int y = stripesBottom; y < height; ++y) {
            if ((y - stripesBottom) % period < period / 2) {
                r.horizontal(width * half / 2, width * (half + 1) / 2, y, kWhite);
            }
        }
    }
    r.frame({0, 0, width, height}, kWhite);
    r.frame({1, 1, width - 1, height - 1}, kBlack);
    const int cx = width / 2;
    const int cy = barsBottom / 2;
    r.fill({cx - 20, cy - 1, cx + 20, cy + 1}, kBlack);
    r.fill({cx - 1, cy - 20, cx + 1, cy + 20}, kBlack);
    return r;
}

}  // namespace vext::sim
