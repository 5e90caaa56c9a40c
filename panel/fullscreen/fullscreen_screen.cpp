#include "panel/fullscreen/fullscreen_screen.h"

#include <cmath>
#include <cstdlib>

#include "panel/fullscreen/menu_items.h"
#include "panel/fullscreen/owned.h"
#include "panel/resources/fullscreen_bitmaps.h"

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

// The images of bitmap 106, one a row of kLabelRowHeight pixels, each from the left edge.
constexpr int32_t kRowFreezeDotCrawl = 0;
constexpr int32_t kRowFlickerFilter = 1;
constexpr int32_t kRowContrast = 2;
constexpr int32_t kRowBrightness = 3;
constexpr int32_t kRowOn = 4;
constexpr int32_t kRowOff = 5;
constexpr int32_t kRowPosition = 6;
constexpr int32_t kRowHint = 7;
constexpr int32_t kRowOk = 8;

constexpr int32_t kLabelWidth = 160;  // of the labels and the hint
constexpr int32_t kOnWidth = 45;
constexpr int32_t kOffWidth = 56;

// The menu's layout on the screen: every label at x 32, the second images to its right.
constexpr int32_t kMenuLeft = 32;
constexpr TVOutOffset kBesideLabel{160, 0};  // the ON word, the bar and the hint
constexpr TVOutOffset kOffWordPlace{210, 0};
constexpr int32_t kHintBlinkHalfPeriod = 10;
constexpr int32_t kGridLines = 11;  // columns and rows: a tenth of the screen apart
constexpr int32_t kKickOut = 100;   // an arrow's direction, in hundredths

// The image of a row of bitmap 106 on the sheet.
TVOutSprite labelRow(TVOutSurface* sheet, int32_t row, int32_t width) {
    return {sheet, 0, row * kLabelRowHeight, width, kLabelRowHeight, kMenuColourKey};
}

}  // namespace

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
    sheet->drawBitmap(module, kLabelBitmapId, 0, 0, &w106, &h106);
    sheet->drawBitmap(module, kBarBitmapId, 0, h106, &w107, &h107);
    sheet->drawBitmap(module, kArrowBitmapId, 0, h106 + h107, &w115, &h115);

    if (redrawOnly == 1) {
        return 1;
    }

    TVOutMenuObjects made;
    const int32_t u = H / 2 / 6;
    const int32_t t = H / 3;

    const TVOutSprite on = labelRow(sheet, kRowOn, kOnWidth);
    const TVOutSprite off = labelRow(sheet, kRowOff, kOffWidth);
    for (int32_t i : {kItemDotCrawl, kItemFlickerFilter}) {
        const int32_t row = i == kItemDotCrawl ? kRowFreezeDotCrawl : kRowFlickerFilter;
        const int32_t flags = i == kItemDotCrawl ? ItemSkipped : ItemVisible;
        auto item =
            makeOwnedItem<TVOutMenuItem>(labelRow(sheet, row, kLabelWidth), kMenuLeft, t, flags, 0);
        if (item) {
            item->SetOnOffImages(on, kBesideLabel, off, kOffWordPlace);
        }
        made.menuItems[i] = std::move(item);
    }

    // The bar segment lies below the labels, copied whole.
    const TVOutSprite segment{sheet, 0, h106, w107, h107, 0};
    const struct {
        int32_t index, row, y;
        const SliderLimits& limits;
    } bars[] = {{kItemContrast, kRowContrast, t + u, panel->contrastLimits},
                {kItemBrightness, kRowBrightness, t + 2 * u, panel->brightnessLimits}};
    for (const auto& b : bars) {
        auto bar = makeOwnedItem<TVOutMenuBar>(labelRow(sheet, b.row, kLabelWidth), kMenuLeft, b.y,
                                               ItemVisible, b.limits.minimum);
        if (bar) {
            bar->SetBarImage(segment, kBesideLabel, W / 4, b.limits.minimum, b.limits.maximum,
                             b.limits.tickFrequency);
        }
        made.menuItems[b.index] = std::move(bar);
    }

    auto position = makeOwnedItem<TVOutMenuAction>(labelRow(sheet, kRowPosition, kLabelWidth),
                                                   kMenuLeft, t + 3 * u, ItemVisible, 0);
    if (position) {
        position->SetHintImage(labelRow(sheet, kRowHint, kLabelWidth), kBesideLabel,
                               kHintBlinkHalfPeriod);
    }
    made.menuItems[kItemPosition] = std::move(position);
    // A row of height u is left free above "OK".
    made.menuItems[kItemOk] = makeOwnedItem<TVOutMenuAction>(labelRow(sheet, kRowOk, kLabelWidth),
                                                             kMenuLeft, t + 5 * u, ItemVisible, 0);

    made.positionGrid = makeOwned<TVOutPositionGrid>(display, kGridLines, kGridLines, 0);
    // The four arrows of bitmap 115, one a quarter of it, below the bar segment; on the screen a
    // cross around an empty square at the centre, each pointing away from it.
    const int32_t aw = w115;
    const int32_t ah = h115;
    const int32_t top = h106 + h107;
    auto arrow = [&](int32_t sx, int32_t sy) {
        return TVOutSprite{sheet, sx, sy, aw / 2, ah / 2, kMenuColourKey};
    };
    made.positionArrows[kArrowUp] = makeOwned<TVOutPositionArrow>(arrow(0, top), W / 2 - aw / 4,
                                                                  H / 2 - 3 * ah / 4, 0, -kKickOut);
    made.positionArrows[kArrowDown] = makeOwned<TVOutPositionArrow>(
        arrow(0, top + ah / 2), W / 2 - aw / 4, H / 2 + ah / 4, 0, kKickOut);
    made.positionArrows[kArrowLeft] = makeOwned<TVOutPositionArrow>(
        arrow(aw / 2, top), W / 2 - 3 * aw / 4, H / 2 - ah / 4, -kKickOut, 0);
    made.positionArrows[kArrowRight] = makeOwned<TVOutPositionArrow>(
        arrow(aw / 2, top + ah / 2), W / 2 + aw / 4, H / 2 - ah / 4, kKickOut, 0);

    if (made.complete()) {
        *objects = std::move(made);
    }
    return 1;
}

bool TVOutMenuObjects::complete() const {
    for (const auto& item : menuItems) {
        if (!item) {
            return false;
        }
    }
    for (const auto& arrow : positionArrows) {
        if (!arrow) {
            return false;
        }
    }
    return positionGrid != nullptr;
}

}  // namespace vext
