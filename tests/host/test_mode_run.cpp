// The test screen and test runs on the simulation: the picture and the sprite sheet, the menu's
// layout, the keys of a run, how a run ends, and the Test button of the dialog.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "panel/fullscreen/fullscreen_screen.h"
#include "panel/fullscreen/fullscreen_window.h"
#include "panel/fullscreen/menu_items.h"
#include "platform/fullscreen_window.h"
#include "platform/registry.h"
#include "platform/sim/screen/dialog.h"
#include "tests/host/test_mode_support.h"

namespace vext {
namespace {

using test::TestModeTest;

// Resolution codes that ReadSettings takes to pick one resolution's stored settings. A run started
// from k640x480 logs "mode VEXTA 640x480x16", and a run from k512x384 asks for the 512x384x16 mode
// that ARefusedModeOrAnUnknownResolutionDoesNotStart makes the driver refuse.
constexpr uint16_t k512x384 = 3;
constexpr uint16_t k640x480 = 7;

// The cases cover the corners of the hue circle, level 0 giving black, and a level past the top
// (300) giving white. Hues 41 and 251 are segment ends, one short of 42 and 252. The strips below
// use hues 42 * j, so the six segments look 42 wide.
TEST(PatternColor, CornersRampsAndClamping) {
    struct Case {
        int32_t hue, level;
        uint16_t expected;
    } cases[] = {
        {0, 128, 0x001F},    // pure blue
        {84, 128, 0x07C0},   // green, without the low bit of the green field
        {168, 0, 0x0000},    // black
        {210, 300, 0xFFDF},  // white, without that bit
        {41, 128, 0x079F},   // the end of the blue to cyan segment: green only 246
        {251, 128, 0x081F},  // magenta's end: red has come down only to 9
    };
    // Streaming the hue and level names the failing case, since the message would otherwise show
    // only the two colours.
    for (const Case& c : cases) {
        EXPECT_EQ(PatternColor(c.hue, c.level), c.expected) << c.hue << ", " << c.level;
    }
}

// Builds the test screen on a display opened at a chosen size and keeps the menu objects in s.
// TearDown resets s before closing the display, because the items hold sprites whose surface
// points at the display's sheet.
class Screen : public TestModeTest {
  protected:
    void TearDown() override {
        s = TVOutMenuObjects();
        display.Close();
        TestModeTest::TearDown();
    }
    // The ASSERT only leaves this helper, not the calling test. The fourth argument 0 asks for a
    // first build. ARedrawKeepsTheMenuObjects passes 1 to rebuild over existing objects.
    void build(int32_t width, int32_t height) {
        ASSERT_EQ(display.Open(nullptr, FindBoardDevice, "VEXTA", width, height, 16), 1);
        EXPECT_EQ(BuildTestScreen(&display, &panel, platform::thisModule(), 0, &s), 1);
    }

    TVOutPanel panel;
    TVOutTestDisplay display;
    TVOutMenuObjects s;  // what a run owns
};

// At 512x384 the images stack down the sheet's left edge and end exactly at its bottom: the arrows
// take rows 320 to 351 and 352 to 383.
TEST_F(Screen, TheSpriteStackFillsTheSmallestSheet) {
    build(512, 384);
    // pixel reads the copied surface with the row width passed, 512 here.
    const std::vector<uint16_t> sheet = show(display, display.sprites);
    EXPECT_EQ(pixel(sheet, 512, 0, 0), 0x001F) << "blue around the labels";
    // x 179 lies past the 160-wide labels, and y 287 is the row just above the bar segment, so
    // only the surrounding blue can be there.
    EXPECT_EQ(pixel(sheet, 512, 179, 287), 0x001F);
    // (5, 290) lies inside the 32 x 32 segment image at (0, 288).
    EXPECT_NE(pixel(sheet, 512, 5, 290), 0x001F) << "a grey bar segment at y 288";
    EXPECT_EQ(pixel(sheet, 512, 0, 320), 0x001F) << "the arrows at y 320";
    // The up arrow's image is (0, 320, 32, 32), so (16, 330) falls in its upper middle.
    EXPECT_NE(pixel(sheet, 512, 16, 320 + 10), 0x001F) << "the up arrow's head";
    // (63, 383) is the bottom right corner of the right arrow's image (32, 352, 32, 32). It is the
    // key colour, since 0x001F equals the colourKey 31 that expectKeyedImage checks.
    EXPECT_EQ(pixel(sheet, 512, 63, 383), 0x001F) << "the arrows' last row";
    // A white word on the label rows: "ON" in row 4.
    bool ink = false;
    // The scan covers the ON word's rectangle (0, 128, 45, 32), label row 4 at 32 rows per label.
    for (int x = 0; x < 45; ++x) {
        for (int y = 128; y < 160; ++y) {
            ink = ink || pixel(sheet, 512, x, y) == 0xF79E;
        }
    }
    EXPECT_TRUE(ink);
}

// The background at 640x480 is checked region by region: the grey ramp on the left, the white
// fill, the colour wheel on the right half, six colour strips, and the logo.
TEST_F(Screen, TheTestPictureAt640x480) {
    build(640, 480);
    const std::vector<uint16_t> picture = show(display, display.background);
    auto at = [&](int x, int y) { return pixel(picture, 640, x, y); };
    EXPECT_EQ(at(0, 300), 0x0000) << "the grey ramp starts black";
    // The ramp's last step matches PatternColor's white (0xFFDF), while the fill one pixel further
    // right is full 0xFFFF. The two are told apart by green's low bit.
    EXPECT_EQ(at(212, 300), 0xFFDF) << "and ends white at x 212";
    EXPECT_EQ(at(213, 300), 0xFFFF) << "the white fill between ramp and wheel";
    EXPECT_EQ(at(319, 479), 0xFFFF);
    // The wheel covers x 320 to 639, but for the logo: PatternColor never sets green's low
    // bit, the white fill does.
    int notWheel = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 320; x < 640; ++x) {
            // The logo is 93 wide and 26 high at (501, 26). Its white frame is the only place in
            // the wheel's half where bit 0x0020 may be set.
            const bool logo = x >= 501 && x < 501 + 93 && y >= 26 && y < 26 + 26;
            notWheel += !logo && (at(x, y) & 0x0020) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(notWheel, 0);
    // Six strips, 384 wide and 7 high, from y 14 in steps of 22.
    for (int j = 0; j < 6; ++j) {
        // The strip tops are 14, 36, 58, 80, 102 and 124. Each strip is 7 rows high, so top + 6 is
        // its last row.
        const int top = 14 + 22 * j;
        SCOPED_TRACE(top);
        // The level rises across a strip. The three checks fit 4 levels per 6 pixels: x 0 gives 0,
        // x 320 gives 4 * (320 / 6) = 212, and x 383 gives 4 * 63 = 252.
        EXPECT_EQ(at(0, top), PatternColor(42 * j, 0));
        EXPECT_EQ(at(383, top + 6), PatternColor(42 * j, 252));
        EXPECT_EQ(at(320, top), PatternColor(42 * j, 4 * 53)) << "drawn over the wheel";
        // At x 10 the ramp holds one unit in each colour field. Seeing that value just above and
        // below the strip shows the strip covers exactly its 7 rows.
        EXPECT_EQ(at(10, top - 1), 1 << 11 | 1 << 6 | 1) << "the grey ramp above the strip";
        EXPECT_EQ(at(10, top + 7), 1 << 11 | 1 << 6 | 1) << "and below it";
    }
    // The logo at (501, 26): its frame is white, its face dark grey.
    EXPECT_EQ(at(501, 26), 0xFFFF);
    // The face starts one pixel inside the frame at (502, 27) and reaches (592, 50). Column 500
    // and row 52 lie outside the logo and must differ.
    EXPECT_EQ(at(502, 27), 0x3186);
    EXPECT_EQ(at(592, 50), 0x3186);
    EXPECT_NE(at(500, 27), 0x3186);
    EXPECT_NE(at(502, 52), 0x3186);
}

// An image on the sprite sheet as the layout gives it: x, y, width, height.
struct SheetRect {
    int32_t x, y, width, height;
};

// Checks that a sprite refers to the given sheet at the given rectangle. SCOPED_TRACE tags every
// failure with what.
void expectImage(const TVOutSprite& sprite, TVOutSurface* sheet, SheetRect r, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(sprite.surface, sheet);
    EXPECT_EQ(sprite.x, r.x);
    EXPECT_EQ(sprite.y, r.y);
    EXPECT_EQ(sprite.width, r.width);
    EXPECT_EQ(sprite.height, r.height);
}

// Keyed images also carry colour key 31, the sheet's blue 0x001F, unlike the bar segment and the
// hint.
void expectKeyedImage(const TVOutSprite& sprite, TVOutSurface* sheet, SheetRect r,
                      const char* what) {
    expectImage(sprite, sheet, r, what);
    EXPECT_EQ(sprite.colourKey, 31) << what;
}

// In every row of the table below, items start at h / 3 and step by h / 12, with a double step
// before item 5. At 384 that gives 128, 160, 192, 224, then 288. The bar's length is w / 4: 128,
// 160, 160, 200.
TEST_F(Screen, TheMenuLayoutFollowsTheScreenSize) {
    // Per screen size: y of items 0 to 5 (item 0 lies under item 1) and the bar's full length.
    struct Size {
        int32_t w, h;
        int32_t y[6];
        int32_t bar;
    } sizes[] = {
        {512, 384, {128, 128, 160, 192, 224, 288}, 128},
        {640, 400, {133, 133, 166, 199, 232, 298}, 160},
        {640, 480, {160, 160, 200, 240, 280, 360}, 160},
        {800, 600, {200, 200, 250, 300, 350, 450}, 200},
    };
    // The items: label row of bitmap 106, flags and value at creation.
    struct Item {
        // labelRow counts 32-pixel rows down the sheet. Rows 4, 5, 7 and 9 hold the ON and OFF
        // words, the hint and the segment, so the labels skip them.
        int32_t labelRow, flags, value;
    } items[6] = {
        {0, ItemSkipped, 0},  {1, ItemVisible, 0}, {2, ItemVisible, 0},
        {3, ItemVisible, 90}, {6, ItemVisible, 0}, {8, ItemVisible, 0},
    };
    // The y values are label rows times 32: ON at row 4 (128), OFF at row 5 (160), the hint at row
    // 7 (224), the segment at row 9 (288).
    const SheetRect onWord{0, 128, 45, 32};
    const SheetRect offWord{0, 160, 56, 32};
    const SheetRect hint{0, 224, 160, 32};
    const SheetRect segment{0, 288, 32, 32};
    // The arrows: screen place from the centre, quarter of bitmap 115 and kick.
    struct Arrow {
        int32_t dx, dy;
        SheetRect image;
        int32_t kickX, kickY;
    } arrows[4] = {
        {-16, -48, {0, 320, 32, 32}, 0, -100},   // up
        {-16, 16, {0, 352, 32, 32}, 0, 100},     // down
        {-48, -16, {32, 320, 32, 32}, -100, 0},  // left
        {16, -16, {32, 352, 32, 32}, 100, 0},    // right
    };
    // Each size reuses the fixture, so the loop's end releases the objects and closes the display,
    // in TearDown's order, before the next build opens it again.
    for (const Size& c : sizes) {
        SCOPED_TRACE(c.w);
        build(c.w, c.h);
        TVOutSurface* sheet = display.sprites;
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            // menuItems owns its items; indices 0 to 5 are dereferenced without a check, so the
            // build must have made all six.
            const TVOutMenuItem& item = *s.menuItems[i];
            expectKeyedImage(item.label, sheet, {0, 32 * items[i].labelRow, 160, 32}, "label");
            EXPECT_EQ(item.x, 32);
            EXPECT_EQ(item.y, c.y[i]);
            EXPECT_EQ(item.flags, items[i].flags);
            EXPECT_EQ(item.value, items[i].value);
        }
        // Items 0 and 1 are plain ON/OFF items, neither bar nor action. ON is drawn 160 right of
        // the item and OFF at 210.
        for (int i : {0, 1}) {
            const TVOutMenuItem& item = *s.menuItems[i];
            EXPECT_EQ(dynamic_cast<const TVOutMenuBar*>(&item), nullptr);
            EXPECT_EQ(dynamic_cast<const TVOutMenuAction*>(&item), nullptr);
            expectKeyedImage(item.on, sheet, onWord, "ON");
            expectKeyedImage(item.off, sheet, offWord, "OFF");
            EXPECT_EQ(item.onOffset.x, 160);
            EXPECT_EQ(item.onOffset.y, 0);
            EXPECT_EQ(item.offOffset.x, 210);
            EXPECT_EQ(item.offOffset.y, 0);
        }
        // These limits match the run tests below. Contrast (item 2) moves 0 to 7 by 1; brightness
        // (item 3) moves 90 to 208 by 11 and starts at its minimum, 90.
        const struct {
            int index, minimum, maximum, step;
        } bars[] = {{2, 0, 7, 1}, {3, 90, 208, 11}};
        for (const auto& b : bars) {
            SCOPED_TRACE(b.index);
            auto* bar = dynamic_cast<TVOutMenuBar*>(s.menuItems[b.index].get());
            ASSERT_NE(bar, nullptr);
            // Bars draw segments, not words, so their ON and OFF sprites have no surface.
            EXPECT_EQ(bar->on.surface, nullptr);
            EXPECT_EQ(bar->off.surface, nullptr);
            expectImage(bar->segment, sheet, segment, "segment");
            EXPECT_EQ(bar->barOffset.x, 160);
            EXPECT_EQ(bar->barOffset.y, 0);
            EXPECT_EQ(bar->fullLength, c.bar);
            EXPECT_EQ(bar->minimum, b.minimum);
            EXPECT_EQ(bar->maximum, b.maximum);
            EXPECT_EQ(bar->step, b.step);
            // shownLength starts at 0, before the bar has been drawn to its value.
            EXPECT_EQ(bar->shownLength, 0);
        }
        // Item 4, "Position...", has a blinking hint with a half period of 10. Item 5, OK, has no
        // hint.
        auto* position = dynamic_cast<TVOutMenuAction*>(s.menuItems[4].get());
        auto* ok = dynamic_cast<TVOutMenuAction*>(s.menuItems[5].get());
        ASSERT_NE(position, nullptr);
        ASSERT_NE(ok, nullptr);
        expectImage(position->hint, sheet, hint, "hint");
        EXPECT_EQ(position->hintOffset.x, 160);
        EXPECT_EQ(position->hintOffset.y, 0);
        EXPECT_EQ(position->blinkHalfPeriod, 10);
        EXPECT_EQ(ok->hint.surface, nullptr);
        for (auto* action : {position, ok}) {
            EXPECT_EQ(action->on.surface, nullptr);
            EXPECT_EQ(action->off.surface, nullptr);
        }

        // The grid starts collapsed: it targets 11 columns and 11 rows and shows none until it
        // expands.
        const TVOutPositionGrid& grid = *s.positionGrid;
        EXPECT_EQ(grid.display, &display);
        EXPECT_EQ(grid.columnTarget, 11);
        EXPECT_EQ(grid.rowTarget, 11);
        EXPECT_EQ(grid.expanding, 0);
        EXPECT_EQ(grid.columnsShown, 0);
        EXPECT_EQ(grid.rowsShown, 0);
        // The arrows: a cross around an empty 32 x 32 square at the centre.
        for (int a = 0; a < 4; ++a) {
            SCOPED_TRACE(a);
            const TVOutPositionArrow& arrow = *s.positionArrows[a];
            expectKeyedImage(arrow.image, sheet, arrows[a].image, "arrow");
            // At 640x480 the centre is (320, 240). The up arrow sits at (304, 192) and the down
            // arrow at (304, 256), the left at (272, 224) and the right at (336, 224), leaving 304
            // to 335 by 224 to 255 empty.
            EXPECT_EQ(arrow.x, c.w / 2 + arrows[a].dx);
            EXPECT_EQ(arrow.y, c.h / 2 + arrows[a].dy);
            EXPECT_EQ(arrow.kickX, arrows[a].kickX);
            EXPECT_EQ(arrow.kickY, arrows[a].kickY);
            EXPECT_EQ(arrow.offsetX, 0);
            EXPECT_EQ(arrow.offsetY, 0);
            EXPECT_EQ(arrow.velocityX, 0);
            EXPECT_EQ(arrow.velocityY, 0);
        }
        // Same release order as TearDown; the next pass's build reopens the display.
        s = TVOutMenuObjects();
        display.Close();
    }
}

// The two ON/OFF settings set apart: each item shows the value of its own.
TEST_F(Screen, EachOnOffItemIsLoadedFromItsOwnSetting) {
    build(640, 480);
    // The record comes from the stored 640x480 settings, which LoadMenuValues copies into the
    // items.
    TVOutStatus record{};
    panel.ReadSettings(&record, k640x480);
    // BuildTestScreen fills this run's own objects, so LoadMenuValues acts on the items the run
    // will show.
    TVOutTestRun run(platform::thisModule(), &panel, &record);
    ASSERT_EQ(BuildTestScreen(&display, &panel, platform::thisModule(), 0, &run.objects), 1);
    // Each pass gives the two settings opposite values, so an item that read the other setting
    // would fail one of the two checks.
    for (uint16_t flicker : {0, 1}) {
        SCOPED_TRACE(flicker);
        record.flickerFilter = flicker;
        record.dotCrawl = flicker == 0 ? 1 : 0;
        run.LoadMenuValues(&record);
        EXPECT_EQ(run.objects.menuItems[kItemFlickerFilter]->value, record.flickerFilter);
        EXPECT_EQ(run.objects.menuItems[kItemDotCrawl]->value, record.dotCrawl);
    }
}

// With flag 1, BuildTestScreen repaints the picture but keeps the same item and grid objects and
// their values.
TEST_F(Screen, ARedrawKeepsTheMenuObjects) {
    build(640, 480);
    TVOutMenuItem* item = s.menuItems[3].get();
    TVOutPositionGrid* grid = s.positionGrid.get();
    item->SetValue(150);
    // Blacking out the background first makes the repaint visible at (213, 300).
    display.background->fill({0, 0, 640, 480}, 0);
    EXPECT_EQ(BuildTestScreen(&display, &panel, platform::thisModule(), 1, &s), 1);
    EXPECT_EQ(s.menuItems[3].get(), item);
    EXPECT_EQ(s.positionGrid.get(), grid);
    EXPECT_EQ(item->value, 150);
    EXPECT_EQ(pixel(show(display, display.background), 640, 213, 300), 0xFFFF);
}

// ---- test runs ----

class TestRun : public TestModeTest {
  protected:
    // Loads the stored settings for a resolution code into a zeroed record. stored does the same
    // read, used after a run to see what was applied.
    TVOutStatus start(uint16_t code) {
        TVOutStatus r{};
        panel.ReadSettings(&r, code);
        return r;
    }
    TVOutStatus stored(uint16_t code) { return start(code); }
    // Installs the key script that the simulated window plays, then runs the test mode. Its result
    // is 1 when the run took place and 0 when it could not start.
    int32_t run(TVOutStatus* record, const std::string& keys) {
        sim::setTestScript(script(keys));
        return TVOutTest(platform::thisModule(), record, &panel);
    }
    // Every test expects this false: the run must end through its own keys, not by the script
    // running out.
    bool endedByScript() const { return logged(sim::windowLog(), "script ended: close"); }

    TVOutPanel panel;
};

// Selection starts on OK, so a single Enter ends the run with the record untouched and every
// window, class and display device released.
TEST_F(TestRun, EnterAtOnceEndsWithTheRecordAsItWas) {
    TVOutStatus record = start(k640x480);
    const TVOutStatus before = record;
    EXPECT_EQ(run(&record, "enter"), 1);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_FALSE(endedByScript());
    EXPECT_EQ(sim::liveTopLevelWindows(), 0);
    EXPECT_FALSE(sim::windowClassRegistered(kTestWindowClass));
    EXPECT_EQ(sim::liveDisplayDevices(), 0);
    EXPECT_TRUE(logged(sim::windowLog(), std::string("text ") + kTestNotice));
    // The notice's length is pinned at 53 characters, so a changed notice also shows up here.
    EXPECT_EQ(std::strlen(kTestNotice), 53u);
    EXPECT_TRUE(logged(sim::displayLog(), "mode VEXTA 640x480x16"));
}

// Selection moves with wrap-around and passes over item 0. From OK (5), "up up" reaches brightness
// (3), "up up up" reaches contrast (2), and "down" reaches the filter (1). Plain Left and Right
// move a bar by its step and Ctrl by one, both clamped. Held repeats are ignored, so 90 becomes
// 101, not 123.
TEST_F(TestRun, MenuKeysChangeTheRecordThatOkKeeps) {
    struct Case {
        const char* name;
        uint16_t brightness, contrast, flicker;
        const char* keys;
        uint16_t wantBrightness, wantContrast, wantFlicker;
    } cases[] = {
        {"held Right acts once", 90, 3, 0, "up up right held+right held+right down down enter", 101,
         3, 0},
        {"Ctrl+Right by one", 90, 3, 0, "up up ctrl+right down down enter", 91, 3, 0},
        {"at most the maximum", 200, 3, 0, "up up right right down down enter", 208, 3, 0},
        {"Right by the step", 150, 3, 0, "up up right down down enter", 161, 3, 0},
        {"Left by the step", 150, 3, 0, "up up left down down enter", 139, 3, 0},
        {"Ctrl+Left by one", 150, 3, 0, "up up ctrl+left down down enter", 149, 3, 0},
        {"Left to the minimum and at it", 96, 3, 0, "up up left left down down enter", 90, 3, 0},
        {"Ctrl+Right at the maximum", 208, 3, 0, "up up ctrl+right right down down enter", 208, 3,
         0},
        {"Ctrl+Left at the minimum", 90, 3, 0, "up up ctrl+left left down down enter", 90, 3, 0},
        {"contrast", 127, 3, 0, "up up up right right ctrl+left up up enter", 127, 4, 0},
        {"contrast at its limits", 127, 7, 0, "up up up right ctrl+right up up enter", 127, 7, 0},
        {"contrast at its minimum", 127, 0, 0, "up up up left ctrl+left up up enter", 127, 0, 0},
        {"the filter toggles", 127, 3, 0, "down right up enter", 127, 3, 1},
        {"Enter on a setting", 127, 3, 0, "down enter down enter down enter down down enter", 127,
         3, 0},
        {"Left and Right on OK", 127, 3, 0, "right left right enter", 127, 3, 0},
    };
    // The cases share one fixture: each reloads the stored record and sets only the fields it
    // checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVOutStatus record = start(k640x480);
        record.brightness = c.brightness;
        record.contrast = c.contrast;
        record.flickerFilter = c.flicker;
        EXPECT_EQ(run(&record, c.keys), 1);
        EXPECT_FALSE(endedByScript()) << "Enter on OK ends the run";
        EXPECT_EQ(record.brightness, c.wantBrightness);
        EXPECT_EQ(record.contrast, c.wantContrast);
        EXPECT_EQ(record.flickerFilter, c.wantFlicker);
        // Reading the store back shows each change was applied during the run, not only on OK.
        const TVOutStatus kept = stored(k640x480);
        EXPECT_EQ(kept.brightness, c.wantBrightness) << "applied as it was changed";
        // Clearing the log keeps endedByScript to this case's run.
        sim::windowLog().clear();
    }
}

// "up enter" opens position mode on item 4. There, held repeats do count: right and held+right add
// 2 to horizontal, and down, up, held+up net -1 in vertical. Only the pair that underscan selects
// may change.
TEST_F(TestRun, PositionKeysMoveThePairOfTheScanMode) {
    for (uint16_t underscan : {0, 1}) {
        SCOPED_TRACE(underscan);
        TVOutStatus record = start(k640x480);
        record.underscan = underscan;
        record.position[0] = {100, 100};
        record.position[1] = {50, 60};
        const TVOutPosition inForce = record.position[underscan];
        const TVOutPosition other = record.position[1 - underscan];
        // "Position...", then right twice, down once, up twice; Esc leaves; OK.
        EXPECT_EQ(run(&record, "up enter right held+right down up held+up esc down enter"), 1);
        EXPECT_EQ(record.position[underscan].horizontal, inForce.horizontal + 2);
        EXPECT_EQ(record.position[underscan].vertical, inForce.vertical - 1);
        EXPECT_EQ(record.position[1 - underscan].horizontal, other.horizontal);
        EXPECT_EQ(record.position[1 - underscan].vertical, other.vertical);
        const TVOutStatus kept = stored(k640x480);
        EXPECT_EQ(kept.position[underscan].horizontal, inForce.horizontal + 2);
    }
}

// The limits are 0 and 255 on both axes. Left and up lower a value, and right and down raise it.
TEST_F(TestRun, PositionsStayWithinTheirLimits) {
    // Both sides of both limits: at a limit the key keeps the value, one inside it moves it.
    struct Case {
        TVOutPosition from;
        const char* keys;  // in position mode
        TVOutPosition expected;
    } cases[] = {
        {{0, 255}, "left held+left down held+down", {0, 255}},
        {{255, 0}, "right held+right up held+up", {255, 0}},
        {{1, 254}, "left left down down", {0, 255}},
        {{254, 1}, "right right up up", {255, 0}},
    };
    // Every case enters position mode, plays its keys, leaves with Esc, then reaches OK with "down
    // enter".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TVOutStatus record = start(k640x480);
        record.underscan = 0;
        record.position[0] = c.from;
        EXPECT_EQ(run(&record, std::string("up enter ") + c.keys + " esc down enter"), 1);
        EXPECT_EQ(record.position[0].horizontal, c.expected.horizontal);
        EXPECT_EQ(record.position[0].vertical, c.expected.vertical);
        sim::windowLog().clear();
    }
}

// The first Esc in position mode returns to menu mode and keeps the one step right. The held Escs
// that follow must not end the run.
TEST_F(TestRun, EscInPositionModeOnlyLeavesIt) {
    TVOutStatus record = start(k640x480);
    const TVOutStatus before = record;
    // Held Esc after leaving position mode is ignored in menu mode; Right then still counts.
    EXPECT_EQ(run(&record, "up enter right esc held+esc held+esc down enter"), 1);
    EXPECT_FALSE(endedByScript());
    EXPECT_EQ(record.position[0].horizontal, before.position[0].horizontal + 1);

    // A second Esc ends the run and gives the driver the starting settings again.
    sim::windowLog().clear();
    // Here the run starts again from the starting settings, so the second Esc's restore can be
    // compared to them.
    record = before;
    EXPECT_EQ(run(&record, "up enter right esc esc"), 1);
    EXPECT_FALSE(endedByScript());
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(stored(k640x480).position[0].horizontal, before.position[0].horizontal);
}

// A window closed mid-run keeps in the store what was applied, but returns the caller's record
// unchanged. The run object itself is left in position mode.
TEST_F(TestRun, AClosedRunKeepsWhatWasAppliedAndTheNextStartsInMenuMode) {
    TVOutStatus record = start(k640x480);
    const TVOutStatus before = record;
    sim::setTestScript(script("up enter right close"));
    TVOutTestRun closed(platform::thisModule(), &panel, &record);
    EXPECT_EQ(closed.run(), 1);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "the caller's record unchanged";
    EXPECT_EQ(stored(k640x480).position[0].horizontal, before.position[0].horizontal + 1);
    EXPECT_EQ(closed.positionMode, 1);
    // Menu mode again: Right on "OK" only toggles it, and Enter ends the run.
    sim::windowLog().clear();
    // A fresh run starts in menu mode on OK: Right there changes no position, and Enter ends the
    // run.
    EXPECT_EQ(run(&record, "right enter"), 1);
    EXPECT_FALSE(endedByScript());
    EXPECT_EQ(record.position[0].horizontal, before.position[0].horizontal);
}

// Without the board's driver the run returns 0. Running twice shows the first failure leaves no
// window, class or device behind to trouble the second.
TEST_F(TestRun, WithoutTheBoardsDriverNothingIsLeftBehindTwice) {
    drivers("display \"Primary display driver\"\n");
    TVOutStatus record = start(k640x480);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(run(&record, "enter"), 0);
        EXPECT_EQ(sim::liveTopLevelWindows(), 0);
        EXPECT_FALSE(sim::windowClassRegistered(kTestWindowClass));
        EXPECT_EQ(sim::liveDisplayDevices(), 0);
    }
    EXPECT_FALSE(logged(sim::displayLog(), "mode VEXTA 640x480x16"));
}

// Both a mode the driver refuses and a resolution code (12) outside the table stop the run before
// any window or device stays alive.
TEST_F(TestRun, ARefusedModeOrAnUnknownResolutionDoesNotStart) {
    drivers("display \"primary\"\nVEXTA \"board\" refuse=512x384x16\n");
    TVOutStatus record = start(k512x384);
    EXPECT_EQ(run(&record, "enter"), 0);
    record.resolution = 12;
    EXPECT_EQ(run(&record, "enter"), 0);
    EXPECT_EQ(sim::liveTopLevelWindows(), 0);
    EXPECT_EQ(sim::liveDisplayDevices(), 0);
}

// The script shows 3 frames, loses the surfaces, shows 2 more and saves one frame. The saved
// picture must again hold the logo face and the white fill.
TEST_F(TestRun, LostSurfacesAreRestoredAndRepainted) {
    TVOutStatus record = start(k640x480);
    const std::string frame = root() + "/after-loss.png";
    EXPECT_EQ(run(&record, "frames 3 lose frames 2 png " + frame + " enter"), 1);
    ASSERT_EQ(sim::savedFrames().size(), 1u);
    int w = 0;
    const std::vector<uint16_t>& shown = sim::lastFrame(&w, nullptr);
    ASSERT_EQ(w, 640);
    EXPECT_EQ(pixel(shown, 640, 502, 27), 0x3186) << "the test picture is back";
    EXPECT_EQ(pixel(shown, 640, 213, 300), 0xFFFF);
}

// The menu frame is saved after 40 frames and the grid frame after 30 frames in position mode, so
// the last frame shown holds the grid.
TEST_F(TestRun, FramesShowTheMenuAndThePositionGrid) {
    TVOutStatus record = start(k640x480);
    record.flickerFilter = 1;
    const std::string menuFrame = root() + "/menu.png";
    const std::string gridFrame = root() + "/grid.png";
    EXPECT_EQ(run(&record, "frames 40 png " + menuFrame + " up enter frames 30 png " + gridFrame +
                               " esc down enter"),
              1);
    EXPECT_EQ(sim::savedFrames(), (std::vector<std::string>{menuFrame, gridFrame}));
    int w = 0;
    const std::vector<uint16_t>& shown = sim::lastFrame(&w, nullptr);
    EXPECT_EQ(pixel(shown, 640, 0, 200), 0xF800) << "the grid's first column";
    EXPECT_EQ(pixel(shown, 640, 64, 200), 0x001F);
}

// The flicker filter and dot crawl are both ON/OFF settings, one item each (dot crawl's is not
// shown). Set apart, an item that stored the other's value would be seen: the filter's item
// toggles from the filter's value and leaves dot crawl as it was.
TEST_F(TestRun, TheFilterItemShowsAndStoresTheFilterNotDotCrawl) {
    // In the third case two Rights toggle the filter twice, back to its starting value of 1.
    struct Case {
        uint16_t flicker, dotCrawl;
        const char* keys;
        uint16_t wantFlicker;
    } cases[] = {
        {0, 1, "down right up enter", 1},
        {1, 0, "down right up enter", 0},
        {1, 0, "down right right up enter", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "filter " << c.flicker << ", dot crawl " << c.dotCrawl << ": " << c.keys);
        TVOutStatus record = start(k640x480);
        record.flickerFilter = c.flicker;
        record.dotCrawl = c.dotCrawl;
        EXPECT_EQ(run(&record, c.keys), 1);
        EXPECT_EQ(record.flickerFilter, c.wantFlicker);
        EXPECT_EQ(record.dotCrawl, c.dotCrawl);
        const TVOutStatus kept = stored(k640x480);
        EXPECT_EQ(kept.flickerFilter, c.wantFlicker) << "applied as it was changed";
        EXPECT_EQ(kept.dotCrawl, c.dotCrawl);
    }
}

// ---- the Test button ----

class TestButton : public TestModeTest {
  protected:
    // Common controls are registered before the dialog is created. The driver value "VEXTA" is
    // written with length 6, its 5 letters and a terminator, under the panel's driver key.
    void SetUp() override {
        TestModeTest::SetUp();
        platform::registerCommonControls();
        TVOutPanel panel;
        platform::RegKey k =
            platform::RegKey::create(platform::RegRoot::LocalMachine, panel.driverKeyPath);
        ASSERT_TRUE(k);
        ASSERT_TRUE(k.setString(panel.driverValueName, "VEXTA", 6));
    }
    // Clearing the dialog user keeps this test's callback from running in a later test.
    void TearDown() override {
        sim::setDialogUser(nullptr);
        TestModeTest::TearDown();
    }
    // The callback drives the dialog while TVOutControl runs it, and TVOutControl's result is
    // returned.
    static int32_t runDialog(std::function<void(sim::SimDialog&)> user) {
        sim::setDialogUser(std::move(user));
        return TVOutControl(nullptr);
    }
};

// The slider reads 138 after the test: the script's one brightness step of 11 was kept by OK and
// shown in the dialog.
TEST_F(TestButton, TestsTheCurrentSettingsAndShowsWhatOkKept) {
    int brightnessAfter = 0;
    bool enabledAfter = false;
    sim::setTestScript(script("up up right down down enter"));
    EXPECT_EQ(runDialog([&](sim::SimDialog& d) {
                  d.slide(ctl::kContrast, 5);
                  ASSERT_TRUE(d.click(ctl::kTest));
                  brightnessAfter = d.control(ctl::kBrightness)->position;
                  enabledAfter = sim::windowEnabled(d.handle());
                  d.click(ctl::kOk);
              }),
              1);
    EXPECT_EQ(brightnessAfter, 138);
    EXPECT_TRUE(enabledAfter);
    EXPECT_TRUE(sim::messageBoxes().empty());
    const auto& log = sim::windowLog();
    // Gives the first position of a log line, or -1 when it is absent.
    auto index = [&](const std::string& line) {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i] == line) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // The dialog is disabled before the test window exists, enabled only after its class is
    // unregistered, and activated last.
    EXPECT_LT(index("disable"), index("create TVOUTTEST"));
    EXPECT_GT(index("enable"), index("unregister TVOUTTEST"));
    EXPECT_GT(index("activate"), index("enable"));
    TVOutPanel panel;
    TVOutStatus kept{};
    panel.ReadSettings(&kept, k640x480);
    EXPECT_EQ(kept.brightness, 138);
    // The dialog's contrast reaches the store before the test runs, which is why the test window
    // starts from 5.
    EXPECT_EQ(kept.contrast, 5) << "the dialog's value, stored before the test";
}

TEST_F(TestButton, CancelAfterATestStoresAgainWhatWasRead) {
    TVOutPanel panel;
    // A snapshot of all four resolutions' stored settings, to compare after Cancel.
    TVOutStatus before[4];
    for (int i = 0; i < 4; ++i) {
        panel.ReadSettings(&before[i], panel.resolutions[i].code);
    }
    // The test stores the dialog's edits, then brightness + 11 on "OK".
    sim::setTestScript(script("up up right down down enter"));
    EXPECT_EQ(runDialog([&](sim::SimDialog& d) {
                  d.slide(ctl::kContrast, 6);
                  d.click(ctl::kUnderscan);
                  d.slide(ctl::kHorizontal, 100);
                  ASSERT_TRUE(d.click(ctl::kTest));
                  TVOutStatus tested{};
                  // During the dialog, the store holds the edits made before the test plus the
                  // test's own brightness step.
                  panel.ReadSettings(&tested, k640x480);
                  EXPECT_EQ(tested.contrast, 6);
                  EXPECT_EQ(tested.brightness, 138);
                  EXPECT_EQ(tested.position[1].horizontal, 100);
                  d.click(ctl::kCancel);
              }),
              1);
    // Cancel writes back what was first read for every resolution, undoing both the dialog's edits
    // and the test's.
    for (int i = 0; i < 4; ++i) {
        TVOutStatus after{};
        panel.ReadSettings(&after, panel.resolutions[i].code);
        EXPECT_EQ(std::memcmp(&after, &before[i], sizeof after), 0) << panel.resolutions[i].code;
    }
}

// With only the primary display driver the Test button cannot start a run. It shows one "ERROR"
// box, leaves the contrast slider at 6, and leaves no window behind.
TEST_F(TestButton, ATestThatCannotStartShowsError) {
    drivers("display \"Primary display driver\"\n");
    int contrastAfter = -1;
    EXPECT_EQ(runDialog([&](sim::SimDialog& d) {
                  d.slide(ctl::kContrast, 6);
                  d.click(ctl::kTest);
                  contrastAfter = d.control(ctl::kContrast)->position;
                  d.click(ctl::kCancel);
              }),
              1);
    ASSERT_EQ(sim::messageBoxes().size(), 1u);
    EXPECT_EQ(sim::messageBoxes()[0].text, "ERROR");
    EXPECT_EQ(sim::messageBoxes()[0].caption, "ERROR");
    EXPECT_EQ(contrastAfter, 6);
    EXPECT_EQ(sim::liveTopLevelWindows(), 0);
}

}  // namespace
}  // namespace vext
