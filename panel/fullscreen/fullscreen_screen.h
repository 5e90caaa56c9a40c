// The test screen: the test picture in background, the menu images on the sprite sheet, and the
// menu objects of a test run laid out for the screen's size.
#pragma once

#include <cstdint>
#include <memory>

#include "panel/fullscreen/fullscreen_display.h"
#include "panel/fullscreen/menu_items.h"
#include "panel/tvout_panel.h"
#include "platform/module.h"

namespace vext {

// Menu item indices.
constexpr int32_t kItemDotCrawl = 0;
constexpr int32_t kItemFlickerFilter = 1;
constexpr int32_t kItemContrast = 2;
constexpr int32_t kItemBrightness = 3;
constexpr int32_t kItemPosition = 4;
constexpr int32_t kItemOk = 5;
constexpr int32_t kMenuItemCount = 6;

// Position arrow indices.
constexpr int32_t kArrowUp = 0;
constexpr int32_t kArrowDown = 1;
constexpr int32_t kArrowLeft = 2;
constexpr int32_t kArrowRight = 3;
constexpr int32_t kArrowCount = 4;

// The menu objects of one test run, laid out for its screen.
struct TVOutMenuObjects {
    // Whether every object is there.
    bool complete() const;

    TVOutMenuItemPtr menuItems[kMenuItemCount];
    std::unique_ptr<TVOutPositionGrid> positionGrid;
    std::unique_ptr<TVOutPositionArrow> positionArrows[kArrowCount];  // up, down, left, right
};

// Paints both surfaces from the bitmaps of module; with redrawOnly 0 it also creates the menu
// items, the grid and the arrows into objects. Always 1: where memory for them cannot be had,
// objects is left as it was, and the caller sees that they are not all there (complete()).
int32_t BuildTestScreen(TVOutTestDisplay* display, const TVOutPanel* panel,
                        platform::ModuleHandle module, int32_t redrawOnly,
                        TVOutMenuObjects* objects);
// The quarter wheel, the grey ramp, the six colour ramps and the logo of module.
void DrawTestPattern(TVOutTestDisplay* display, platform::ModuleHandle module,
                     TVOutSurface* surface);
// A hue from 0 to 251 at a level (128 pure, 0 black for the corners, 256 white) in 5-6-5.
uint16_t PatternColor(int32_t hue, int32_t level);

// Where the images lie on the sprite sheet.
constexpr int32_t kLabelRowHeight = 32;
constexpr int32_t kMenuColourKey = 31;

}  // namespace vext
