/*
 * Paints the test mode's background and builds its menu objects. DrawTestPattern fills a surface
 * with a colour wheel, a grey ramp, six colour ramps and the logo, using PatternColor for 16-bit
 * colours. BuildTestScreen repaints the background, loads the label, bar and arrow bitmaps into
 * the sprite sheet one under another, and then creates the items, the grid and the four arrows. It
 * places every menu object from the sheet offsets and sizes those loads return.
 */
#include "panel/testmode/testmode_screen.h"

#include <cmath>
#include <cstdlib>

#include "panel/resources/testmode_bitmaps.h"
#include "panel/testmode/menu_items.h"
#include "panel/testmode/owned.h"

namespace vext {

namespace {

struct Rgb {
    int32_t r, g, b;
};

// The six corners of the hue circle: blue, cyan, green, yellow, red, magenta.
const Rgb kCorners[6] = {{0, 0, 255},   {0, 255, 255}, {0, 255, 0},
                         {255, 255, 0}, {255, 0, 0},   {255, 0, 255}};

int32_t clamp255(int32_t v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

void fillRect(TVOutSurface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint32_t colour) {
    surface->fill({left, top, right, bottom}, colour);
}

// Whether every object of a run could be made.
bool complete(const TVOutMenuObjects& objects) {
    for (const auto& item : objects.menuItems) {
        if (!item) {
            return false;
        }
    }
    for (const auto& arrow : objects.positionArrows) {
        if (!arrow) {
            return false;
        }
    }
    return objects.positionGrid != nullptr;
}

// Label rows of bitmap 106.
constexpr int32_t kRowOn = 4;
constexpr int32_t kRowOff = 5;
constexpr int32_t kRowHint = 7;

}  // namespace

// The hue picks sector k of the six corners and a step f from 0 to 41 toward the next corner, and
// level shifts all channels by 2*level-256. For example, hue 63 and level 128 give k=1 (cyan),
// f=21 and shift 0; green stays 255 and blue is 255+21*(-255/42) = 255-126 = 129.
uint16_t PatternColor(int32_t hue, int32_t level) {
    // Hues outside 0 to 251 would index past the table: they wrap around the circle.
    int32_t k = hue / 42;
    const int32_t f = hue % 42;
    if (k < 0 || k > 5) {
        k = ((k % 6) + 6) % 6;
    }
    const int32_t next = k + 1 > 5 ? 0 : k + 1;
    const int32_t b = 2 * level - 256;
    const Rgb& c = kCorners[k];
    const Rgb& n = kCorners[next];
    const int32_t red = clamp255(c.r + f * ((n.r - c.r) / 42) + b);
    const int32_t green = clamp255(c.g + f * ((n.g - c.g) / 42) + b);
    const int32_t blue = clamp255(c.b + f * ((n.b - c.b) / 42) + b);
    // Each channel is cut to 5 bits, with red at bit 11, green at bit 6 and blue at bit 0.
    return static_cast<uint16_t>((red / 8) << 11 | (green / 8) << 6 | blue / 8);
}

void DrawTestPattern(TVOutTestDisplay* display, platform::ModuleHandle module,
                     TVOutSurface* surface) {
    const int32_t W = display->width;
    const int32_t H = display->height;

    // The quarter wheel around the bottom right corner.
    for (int32_t y = 0; y < H; y += 4) {
        const int32_t dy = H - y;
        int32_t dx = W / 2;
        for (int32_t x = W - W / 2; x < W; x += 4, dx -= 4) {
            const double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
            int32_t hue = static_cast<int32_t>(std::fabs(angle * 160.43291421295558));
            if (hue > 252) {
                hue -= 252;
            }
            const int32_t level = static_cast<int32_t>(
                std::sqrt(static_cast<double>(dx * dx + dy * dy)) * (256.0 / (W / 2)));
            fillRect(surface, x, y, x + 4, y + 4, PatternColor(hue, level));
        }
    }

    // The grey ramp on the left third.
    const int32_t s = W / 3;
    // Thirty-two grey bands share the left third. With W=640, s=213, so band 1 spans x 6 to 13
    // with 1 in all three fields.
    for (int32_t i = 0; i < 32; ++i) {
        fillRect(surface, i * s / 32, 0, (i * s + s) / 32, H,
                 static_cast<uint32_t>(i << 11 | i << 6 | i));
    }

    // Six colour ramps over it.
    const int32_t q = (2 * W / 3) / 64;
    const int32_t strip = H / 3 / 7;
    int32_t top = 2 * strip / 3;
    int32_t bottom = strip / 3 + 2 * strip / 3;
    for (int32_t j = 0; j < 6; ++j) {
        for (int32_t m = 0; m < 64; ++m) {
            fillRect(surface, m * q, top, m * q + q, bottom, PatternColor(42 * j, 4 * m));
        }
        top += strip;
        bottom += strip;
    }

    // The logo, one logo height below the top and half a logo width in from the right.
    int lw = 0;
    int lh = 0;
    platform::bitmapSize(module, kLogoBitmapId, &lw, &lh);
    surface->drawBitmap(module, kLogoBitmapId, W - lw / 2 - lw, lh, &lw, &lh);
}

int32_t BuildTestScreen(TVOutTestDisplay* display, const TVOutPanel* panel,
                        platform::ModuleHandle module, int32_t redrawOnly,
                        TVOutMenuObjects* objects) {
    const int32_t W = display->width;
    const int32_t H = display->height;
    TVOutSurface* sheet = display->sprites;

    fillRect(display->background, 0, 0, W, H, 0x1FFFF);  // the surface takes the low 16 bits
    DrawTestPattern(display, module, display->background);

    int w106 = 0, h106 = 0, w107 = 0, h107 = 0, w115 = 0, h115 = 0;
    // The three bitmaps are stacked on the sheet: labels at y 0, the bar at h106, the arrows at
    // h106+h107. Their sizes come back for the placement below.
    sheet->drawBitmap(module, kLabelBitmapId, 0, 0, &w106, &h106);
    sheet->drawBitmap(module, kBarBitmapId, 0, h106, &w107, &h107);
    sheet->drawBitmap(module, kArrowBitmapId, 0, h106 + h107, &w115, &h115);

    // A redraw only refreshes the images and leaves *objects as it was.
    if (redrawOnly == 1) {
        return 1;
    }

    // Objects are built here and moved out only when all were made, so a failed run leaves
    // *objects untouched.
    TVOutMenuObjects made;
    const int32_t u = H / 2 / 6;
    const int32_t t = H / 3;
    const int32_t k = kMenuColourKey;
    const int32_t row = kLabelRowHeight;

    // The item index is also the label row. The dot-crawl item is flagged ItemSkipped instead of
    // ItemVisible.
    for (int32_t i : {kItemDotCrawl, kItemFlickerFilter}) {
        auto item = makeOwned<TVOutMenuItem>(sheet, 0, i * row, 160, 32, k, 32, t,
                                             i == kItemDotCrawl ? ItemSkipped : ItemVisible, 0);
        if (item) {
            item->SetOnOffImages(sheet, 0, kRowOn * row, 45, 32, k, 160, 0, sheet, 0, kRowOff * row,
                                 56, 32, k, 210, 0);
        }
        made.menuItems[i] = std::move(item);
    }
    // Bars start at their minimum, and their full length is a quarter of the screen width.
    auto contrast = makeOwned<TVOutMenuBar>(sheet, 0, 2 * row, 160, 32, k, 32, t + u, ItemVisible,
                                            panel->contrastLimits.minimum);
    if (contrast) {
        contrast->SetBarImage(sheet, 0, h106, w107, h107, 160, 0, W / 4,
                              panel->contrastLimits.minimum, panel->contrastLimits.maximum,
                              panel->contrastLimits.tickFrequency);
    }
    made.menuItems[kItemContrast] = std::move(contrast);
    auto brightness = makeOwned<TVOutMenuBar>(sheet, 0, 3 * row, 160, 32, k, 32, t + 2 * u,
                                              ItemVisible, panel->brightnessLimits.minimum);
    if (brightness) {
        brightness->SetBarImage(sheet, 0, h106, w107, h107, 160, 0, W / 4,
                                panel->brightnessLimits.minimum, panel->brightnessLimits.maximum,
                                panel->brightnessLimits.tickFrequency);
    }
    made.menuItems[kItemBrightness] = std::move(brightness);
    auto position =
        makeOwned<TVOutMenuAction>(sheet, 0, 6 * row, 160, 32, k, 32, t + 3 * u, ItemVisible, 0);
    if (position) {
        position->SetHintImage(sheet, 0, kRowHint * row, 160, 32, 160, 0, 10);
    }
    made.menuItems[kItemPosition] = std::move(position);
    // The OK item is a row below the others, with t+4u left empty, and has no hint image.
    made.menuItems[kItemOk] =
        makeOwned<TVOutMenuAction>(sheet, 0, 8 * row, 160, 32, k, 32, t + 5 * u, ItemVisible, 0);

    made.positionGrid = makeOwned<TVOutPositionGrid>(display, 11, 11, 0);
    const int32_t aw = w115;
    const int32_t ah = h115;
    const int32_t top = h106 + h107;
    // The arrow bitmap holds four quarters: up top-left, down bottom-left, left top-right, right
    // bottom-right. Each arrow sits a quarter of its size off the centre in its own direction.
    made.positionArrows[kArrowUp] = makeOwned<TVOutPositionArrow>(
        sheet, 0, top, aw / 2, ah / 2, k, W / 2 - aw / 4, H / 2 - 3 * ah / 4, 0, -100);
    made.positionArrows[kArrowDown] = makeOwned<TVOutPositionArrow>(
        sheet, 0, top + ah / 2, aw / 2, ah / 2, k, W / 2 - aw / 4, H / 2 + ah / 4, 0, 100);
    made.positionArrows[kArrowLeft] = makeOwned<TVOutPositionArrow>(
        sheet, aw / 2, top, aw / 2, ah / 2, k, W / 2 - 3 * aw / 4, H / 2 - ah / 4, -100, 0);
    made.positionArrows[kArrowRight] = makeOwned<TVOutPositionArrow>(
        sheet, aw / 2, top + ah / 2, aw / 2, ah / 2, k, W / 2 + aw / 4, H / 2 - ah / 4, 100, 0);

    if (!complete(made)) {
        return 0;
    }
    *objects = std::move(made);
    return 1;
}

}  // namespace vext
