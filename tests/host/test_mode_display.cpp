// The test mode's display device and its on-screen menu objects on the simulated drivers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "panel/fullscreen/fullscreen_display.h"
#include "panel/fullscreen/menu_items.h"
#include "tests/host/test_mode_support.h"

namespace vext {
namespace {

using test::TestModeTest;

// Fixture around one test display. TearDown requires Close to return 1 and no simulated display
// device or surface to stay live, so every test must leave nothing open. Several tests call Close
// themselves, so a second Close must still succeed.
class Display : public TestModeTest {
  protected:
    // Close runs before the base TearDown, while the simulated drivers still exist to release
    // into.
    void TearDown() override {
        EXPECT_EQ(display.Close(), 1);
        EXPECT_EQ(sim::liveDisplayDevices(), 0);
        EXPECT_EQ(sim::liveDisplaySurfaces(), 0);
        TestModeTest::TearDown();
    }
    // Opens through the ordinary board finder, asking for a driver named exactly "VEXTA" at 16
    // bits per pixel. Returns 1 on success and 0 on failure, as the tests expect.
    int32_t open(int32_t width, int32_t height) {
        return display.Open(nullptr, FindBoardDevice, "VEXTA", width, height, 16);
    }
    // Counts display-log lines that begin with prefix. rfind(prefix, 0) can only match at position
    // 0, so it is a prefix test: "create VEXTA" counts a line starting "create VEXTA" but not one
    // starting "recreate VEXTA".
    int count(const std::string& prefix) const {
        const auto& log = sim::displayLog();
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    // Each test gets a fresh display object.
    TVOutTestDisplay display;
};

// A global, because countingFind is passed as a plain function pointer and cannot capture. Each
// user clears it first.
std::vector<std::string> offered;

// Records each driver description the display is offered, then lets the real finder decide.
int countingFind(void* id, char* description, char* name, void* context) {
    offered.push_back(description);
    return FindBoardDevice(id, description, name, context);
}

// Three drivers are listed. Enumeration stops at the first exact match, so "second" is never
// offered. The primary display driver's object is created and held as well, which makes two live
// devices.
TEST_F(Display, TakesTheFirstDriverNamedVextaAndOffersNoMore) {
    drivers("display \"primary\"\nVEXTA \"first\"\nVEXTA \"second\"\n");
    offered.clear();
    ASSERT_EQ(display.Open(nullptr, countingFind, "VEXTA", 640, 480, 16), 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"primary", "first"}));
    EXPECT_EQ(count("create VEXTA"), 1);
    EXPECT_EQ(count("create display"), 1);  // the primary display driver's object, held too
    EXPECT_EQ(sim::liveDisplayDevices(), 2);
}

// Matching is exact and case-sensitive. Each near miss makes open fail before any mode change,
// with directDraw left null. Close on that half-open display still returns 1 and frees every
// device.
TEST_F(Display, NamesThatOnlyLookAlikeAreNotTaken) {
    for (const char* name : {"vexta", "VEXTAX", "VEXT"}) {
        SCOPED_TRACE(name);
        drivers(std::string("display \"primary\"\n") + name + " \"board\"\n");
        sim::displayLog().clear();
        EXPECT_EQ(open(640, 480), 0);
        EXPECT_EQ(count("mode"), 0) << "no display mode may change";
        EXPECT_TRUE(display.directDraw == nullptr);
        EXPECT_EQ(display.Close(), 1);
        EXPECT_EQ(sim::liveDisplayDevices(), 0);
    }
}

// A mode the driver refuses fails open before any surface exists. Both device objects already
// exist at that point, and only Close releases them, once each.
TEST_F(Display, ARefusedModeFailsBeforeAnySurfaceAndCloseReleasesBothObjects) {
    drivers("display \"primary\"\nVEXTA \"board\" refuse=800x600x16\n");
    EXPECT_EQ(open(800, 600), 0);
    EXPECT_TRUE(logged(sim::displayLog(), "refuse VEXTA 800x600x16"));
    EXPECT_EQ(count("surface"), 0);
    display.Close();
    EXPECT_EQ(count("release VEXTA"), 1);
    EXPECT_EQ(count("release display"), 1);
}

// The driver starts at 1024x768, open switches it to 640x480, and Close puts the earlier mode
// back. Rectangles read as left, top, right, bottom, with right and bottom exclusive. So
// {639,479,640,480} is the single last pixel, and a right edge of 641 is one column past the
// surface and is refused.
TEST_F(Display, OpensFourSurfacesOfTheModeAndGivesTheEarlierModeBackOnClose) {
    drivers("display \"primary\"\nVEXTA \"board\" mode=1024x768x16\n");
    ASSERT_EQ(open(640, 480), 1);
    EXPECT_EQ(sim::displayMode("VEXTA").width, 640);
    EXPECT_EQ(count("surface VEXTA 640x480"), 4);  // primary, back buffer, background, sprites
    // Both off-screen surfaces take 16-bit pixels to their last row and column.
    EXPECT_EQ(display.background->fill({639, 479, 640, 480}, 0xF800), platform::kDisplayOk);
    EXPECT_EQ(display.sprites->fill({0, 0, 640, 480}, 0x001F), platform::kDisplayOk);
    EXPECT_NE(display.sprites->fill({0, 0, 641, 480}, 0), platform::kDisplayOk);
    display.Close();
    const sim::DisplayMode after = sim::displayMode("VEXTA");
    EXPECT_EQ(after.width, 1024);
    EXPECT_EQ(after.height, 768);
    EXPECT_EQ(sim::liveDisplaySurfaces(), 0);
}

// After loss, both flip and fill report kDisplaySurfaceLost. The background was filled with 0xFFFF
// before the loss but reads 0 after RestoreSurfaces: restoring gives memory back, not the picture.
TEST_F(Display, LostSurfacesAreReportedByTheFlipAndComeBackEmpty) {
    ASSERT_EQ(open(512, 384), 1);
    display.background->fill({0, 0, 512, 384}, 0xFFFF);
    sim::loseDisplaySurfaces();
    EXPECT_EQ(display.primary->flip(), platform::kDisplaySurfaceLost);
    EXPECT_EQ(display.backBuffer->fill({0, 0, 1, 1}, 0), platform::kDisplaySurfaceLost);
    EXPECT_EQ(display.RestoreSurfaces(), 1);
    std::vector<uint16_t> frame = show(display, display.background);
    EXPECT_EQ(pixel(frame, 512, 100, 100), 0) << "a restored surface holds no picture";
    EXPECT_EQ(display.primary->flip(), platform::kDisplayOk);
}

// The first fill makes sprite pixels 0 and 1 0x001F, and the second fill repaints pixel 1 to
// 0x07E0. The key is 31 (0x001F), so pixel 0 is skipped and (10,10) keeps the back buffer's
// 0xF800, while (11,10) takes 0x07E0.
TEST_F(Display, KeyedCopiesSkipTheSourceKey) {
    ASSERT_EQ(open(512, 384), 1);
    display.sprites->fill({0, 0, 2, 1}, 0x001F);
    display.sprites->fill({1, 0, 2, 1}, 0x07E0);
    display.backBuffer->fill({0, 0, 512, 384}, 0xF800);
    display.sprites->setSourceColourKey(31);
    display.backBuffer->copy({10, 10, 12, 11}, display.sprites, {0, 0, 2, 1}, true);
    display.primary->flip();
    const std::vector<uint16_t>& frame = sim::lastFrame(nullptr, nullptr);
    EXPECT_EQ(pixel(frame, 512, 10, 10), 0xF800);
    EXPECT_EQ(pixel(frame, 512, 11, 10), 0x07E0);
}

// Rows of many widths (whole groups of pixels and the rest), key pixels scattered among them,
// onto another surface and onto their own (overlapping): what was under a key pixel stays,
// every other pixel is the source's, and nothing beside the rectangle changes.
TEST_F(Display, KeyedCopiesOfWideRowsKeepWhatLiesUnderTheKey) {
    // Every fifth sprite pixel (i where i*7 % 5 == 0, that is i = 0, 5, 10…) is the key. The rest
    // are 0x8000 + i % 4096, which is at least 0x8000 and so can never equal 0x1234.
    ASSERT_EQ(open(512, 384), 1);
    constexpr uint16_t kKey = 0x1234;
    int sw = 0, sh = 0;
    uint16_t* sprites = sim::surfacePixels(display.sprites, &sw, &sh);
    for (int i = 0; i < sw * sh; ++i) {
        sprites[i] = (i * 7) % 5 == 0 ? kKey : static_cast<uint16_t>(0x8000 + i % 4096);
    }
    display.sprites->setSourceColourKey(kKey);
    // The widths run from a single pixel to widths above and below multiples of 8, so a copy that
    // works in wider runs is exercised both on whole runs and on leftovers.
    for (const int width : {1, 7, 8, 9, 16, 23, 64, 77}) {
        for (const bool ownSurface : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (ownSurface ? " onto its own surface" : ""));
            platform::DisplaySurface* target = ownSurface ? display.sprites : display.backBuffer;
            if (!ownSurface) {
                target->fill({0, 0, 512, 384}, 0x0F0F);
            }
            int tw = 0, th = 0;
            const uint16_t* pixels = sim::surfacePixels(target, &tw, &th);
            // The source is snapshotted before the copy. In the own-surface case the expected
            // picture is built from these unmodified pixels, so the copy must read each source
            // pixel before any overlapping write replaces it.
            const std::vector<uint16_t> source(sprites, sprites + sw * sh);
            const std::vector<uint16_t> before(pixels, pixels + tw * th);
            // The source rows are 2..4 and the destination rows 4..6. On its own surface, row 4 is
            // both read and written, so the rectangles overlap.
            const platform::Rect from{3, 2, 3 + width, 5};
            const platform::Rect to{5, 4, 5 + width, 7};
            ASSERT_EQ(target->copy(to, display.sprites, from, true), platform::kDisplayOk);
            // The pixel pointer is fetched again after the copy instead of reusing the one taken
            // before it.
            pixels = sim::surfacePixels(target, &tw, &th);
            std::vector<uint16_t> expected = before;
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint16_t s = source[(from.top + y) * sw + from.left + x];
                    if (s != kKey) {
                        expected[(to.top + y) * tw + to.left + x] = s;
                    }
                }
            }
            // The whole surface is compared, not just the rectangle, so a stray write outside it
            // fails too.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels));
        }
    }
}

// A copy of whole rows onto its own surface, downwards and upwards, moves each row unharmed.
TEST_F(Display, PlainCopiesOfWholeRowsWithinASurface) {
    // Pixel i holds value i. A 64x48 surface has 3072 pixels, so every value fits in 16 bits and
    // each row is distinguishable.
    ASSERT_EQ(open(64, 48), 1);
    for (const int shift : {5, -5}) {
        SCOPED_TRACE(shift);
        int w = 0, h = 0;
        uint16_t* pixels = sim::surfacePixels(display.background, &w, &h);
        for (int i = 0; i < w * h; ++i) {
            pixels[i] = static_cast<uint16_t>(i);
        }
        const std::vector<uint16_t> before(pixels, pixels + w * h);
        // With shift 5 the 40 rows move from 0 to 5, which is downward. With shift -5 they move
        // from 5 to 0, which is upward. The 35 shared rows make the copy direction matter both
        // times.
        const int from = shift > 0 ? 0 : -shift;
        const int to = shift > 0 ? shift : 0;
        ASSERT_EQ(display.background->copy({0, to, w, to + 40}, display.background,
                                           {0, from, w, from + 40}, false),
                  platform::kDisplayOk);
        pixels = sim::surfacePixels(display.background, &w, &h);
        for (int y = 0; y < 40; ++y) {
            // Each moved row is checked against its pre-copy contents, so a row overwritten before
            // it was read shows up.
            ASSERT_TRUE(std::equal(before.begin() + (from + y) * w,
                                   before.begin() + (from + y + 1) * w, pixels + (to + y) * w))
                << "row " << y;
        }
    }
}

// ---- menu items ----

// The slot of a virtual operation in its class's table, read from a pointer to it as the C++ ABI
// of both our compilers lays it out (the slot's byte offset plus 1); -1 for an operation that is
// not virtual.
template <typename Member>
std::ptrdiff_t slotOf(Member member) {
    // Mirrors the two-word pointer-to-member: a function word and a this-adjustment.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    } raw;
    // Guarantees the memcpy fills raw exactly and reads no more than the member pointer holds.
    static_assert(sizeof member == sizeof raw);
    std::memcpy(&raw, &member, sizeof raw);
    // An even function word is taken as a plain function address, meaning the operation is not
    // virtual. For a virtual operation at slot 2 with 8-byte pointers, ptr is 2*8+1 = 17, which is
    // odd, and (17-1)/8 gives 2.
    if ((raw.ptr & 1) == 0) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>((raw.ptr - 1) / sizeof(void*));
}

// Overrides in the bar and the action keep the base's slot numbers. Each class's own image setter
// takes slot 7, just after the base's seven operations at slots 0 through 6.
TEST(MenuItem, OperationsKeepTheirSlots) {
    // A virtual destructor would take slots of its own after the base's seven operations.
    static_assert(!std::has_virtual_destructor_v<TVOutMenuItem>);
    static_assert(!std::has_virtual_destructor_v<TVOutMenuBar>);
    static_assert(!std::has_virtual_destructor_v<TVOutMenuAction>);
    const struct {
        const char* name;
        std::ptrdiff_t slot, expected;
    } cases[] = {
        {"SetOnOffImages", slotOf(&TVOutMenuItem::SetOnOffImages), 0},
        {"Draw", slotOf(&TVOutMenuItem::Draw), 1},
        {"SetValue", slotOf(&TVOutMenuItem::SetValue), 2},
        {"Increase", slotOf(&TVOutMenuItem::Increase), 3},
        {"Decrease", slotOf(&TVOutMenuItem::Decrease), 4},
        {"IncreaseFine", slotOf(&TVOutMenuItem::IncreaseFine), 5},
        {"DecreaseFine", slotOf(&TVOutMenuItem::DecreaseFine), 6},
        {"bar Draw", slotOf(&TVOutMenuBar::Draw), 1},
        {"bar DecreaseFine", slotOf(&TVOutMenuBar::DecreaseFine), 6},
        {"SetBarImage", slotOf(&TVOutMenuBar::SetBarImage), 7},
        {"action Draw", slotOf(&TVOutMenuAction::Draw), 1},
        {"SetHintImage", slotOf(&TVOutMenuAction::SetHintImage), 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.slot, c.expected) << c.name;
    }
}

// The image operations return a 32-bit 1 like the rest, so that a caller through the table of
// operations finds a result in its register, not whatever was left there.
TEST(MenuItem, ImageOperationsReturnOne) {
    // Each item is built with an empty sprite. Only the return value of its image setter is
    // examined.
    TVOutMenuItem item(TVOutSprite{}, 0, 0, ItemVisible, 0);
    TVOutMenuBar bar(TVOutSprite{}, 0, 0, ItemVisible, 90);
    TVOutMenuAction action(TVOutSprite{}, 0, 0, ItemVisible, 0);
    const int32_t results[] = {
        item.SetOnOffImages(TVOutSprite{}, {160, 0}, TVOutSprite{}, {160, 0}),
        bar.SetBarImage(TVOutSprite{}, {160, 0}, 160, 90, 208, 11),
        action.SetHintImage(TVOutSprite{}, {160, 0}, 10),
    };
    for (int32_t result : results) {
        EXPECT_EQ(result, 1);
    }
}

// Items made for a run are freed as what they are, through the base they are held by.
TEST(MenuItem, OwnedItemsAreFreedThroughTheirOwnTypes) {
    // Every item is held through the base pointer type. The deleter records which concrete type to
    // destroy it as.
    TVOutMenuItemPtr items[] = {
        makeOwnedItem<TVOutMenuItem>(TVOutSprite{}, 0, 0, ItemVisible, 0),
        makeOwnedItem<TVOutMenuBar>(TVOutSprite{}, 0, 0, ItemVisible, 90),
        makeOwnedItem<TVOutMenuAction>(TVOutSprite{}, 0, 0, ItemVisible, 0),
    };
    for (const auto& item : items) {
        ASSERT_TRUE(item);
    }
    // Only the two derived items are checked. Their deleters must name the derived type, not the
    // base.
    EXPECT_EQ(items[1].get_deleter().destroy, &TVOutMenuItemDelete::destroyAs<TVOutMenuBar>);
    EXPECT_EQ(items[2].get_deleter().destroy, &TVOutMenuItemDelete::destroyAs<TVOutMenuAction>);
    // Freed here; the sanitizer build reports a mismatched free.
}

// Only the low bit of the value is kept: 2 becomes 0 and 3 becomes 1. Each step in either
// direction and at either size toggles that bit. A stored -1 has its low bit set, so Increase
// toggles it to 0. The action starting from -1 goes to 0 on Decrease, then to 1 on Increase.
TEST(MenuItem, OnOffValuesToggleAndKeepOneBit) {
    TVOutMenuItem item({nullptr, 0, 0, 160, 32, 31}, 32, 160, ItemVisible, 0);
    EXPECT_EQ(item.SetValue(2), 0);
    EXPECT_EQ(item.SetValue(3), 1);
    EXPECT_EQ(item.Increase(), 0);
    EXPECT_EQ(item.Decrease(), 1);
    EXPECT_EQ(item.IncreaseFine(), 0);
    EXPECT_EQ(item.DecreaseFine(), 1);
    item.value = -1;
    EXPECT_EQ(item.Increase(), 0);
    TVOutMenuAction action({nullptr, 0, 0, 160, 32, 31}, 32, 160, ItemVisible, -1);
    EXPECT_EQ(action.Decrease(), 0);
    EXPECT_EQ(action.Increase(), 1);
}

// Bounds are 90 to 208 with a coarse step of 11 and a fine step of 1. Each step clamps at a bound:
// 200+11 stops at 208, and 95-11 stops at 90. SetValue clamps too, so 300 becomes 208 and -1
// becomes 90.
TEST(MenuBar, StepsAwayFromAndAtTheLimits) {
    // Brightness: 90 to 208 in steps of 11, so a coarse and a fine step differ everywhere.
    TVOutMenuBar bar({nullptr, 0, 0, 160, 32, 31}, 32, 160, ItemVisible, 90);
    bar.SetBarImage({nullptr, 0, 288, 32, 32, 0}, {160, 0}, 160, 90, 208, 11);
    using Op = int32_t (TVOutMenuBar::*)();
    const Op increase = &TVOutMenuBar::Increase;
    const Op decrease = &TVOutMenuBar::Decrease;
    const Op increaseFine = &TVOutMenuBar::IncreaseFine;
    const Op decreaseFine = &TVOutMenuBar::DecreaseFine;
    struct Case {
        const char* name;
        Op op;
        int32_t from, expected;
    } cases[] = {
        {"Increase", increase, 150, 161},         {"Increase", increase, 90, 101},
        {"Increase", increase, 200, 208},         {"Increase", increase, 208, 208},
        {"Decrease", decrease, 150, 139},         {"Decrease", decrease, 208, 197},
        {"Decrease", decrease, 95, 90},           {"Decrease", decrease, 90, 90},
        {"IncreaseFine", increaseFine, 150, 151}, {"IncreaseFine", increaseFine, 90, 91},
        {"IncreaseFine", increaseFine, 207, 208}, {"IncreaseFine", increaseFine, 208, 208},
        {"DecreaseFine", decreaseFine, 150, 149}, {"DecreaseFine", decreaseFine, 208, 207},
        {"DecreaseFine", decreaseFine, 91, 90},   {"DecreaseFine", decreaseFine, 90, 90},
    };
    for (const Case& c : cases) {
        bar.value = c.from;
        // Each result must be both returned and stored in value.
        EXPECT_EQ((bar.*c.op)(), c.expected) << c.name << " from " << c.from;
        EXPECT_EQ(bar.value, c.expected) << c.name << " from " << c.from;
    }
    const struct {
        int32_t v, expected;
    } set[] = {{300, 208}, {209, 208}, {208, 208}, {150, 150},
               {90, 90},   {89, 90},   {0, 90},    {-1, 90}};
    for (const auto& c : set) {
        EXPECT_EQ(bar.SetValue(c.v), c.expected) << "SetValue(" << c.v << ")";
    }
}

// Opens 640x480 for every drawing test and draws into the back buffer, so a flip shows the result.
class MenuDrawing : public Display {
  protected:
    void SetUp() override {
        Display::SetUp();
        ASSERT_EQ(open(640, 480), 1);
        target = display.backBuffer;
    }
    TVOutSurface* target = nullptr;
};

// A full value (7 of 0..7) on a 160-pixel bar grows the shown length 2 pixels per Draw. After 79
// draws it is at 158, the 80th reaches 160, and it then stays there.
TEST_F(MenuDrawing, ABarGrowsTwoPixelsAFrameToItsLength) {
    TVOutMenuBar bar({display.sprites, 0, 64, 160, 32, 31}, 32, 160, ItemVisible, 0);
    bar.SetBarImage({display.sprites, 0, 288, 32, 32, 0}, {160, 0}, 160, 0, 7, 1);
    EXPECT_EQ(bar.shownLength, 0);
    bar.SetValue(7);
    for (int frame = 1; frame <= 79; ++frame) {
        bar.Draw(target);
    }
    EXPECT_EQ(bar.shownLength, 158);
    bar.Draw(target);
    EXPECT_EQ(bar.shownLength, 160);
    bar.Draw(target);
    EXPECT_EQ(bar.shownLength, 160);

    // A target an odd distance away is approached to one pixel short.
    TVOutMenuBar odd({display.sprites, 0, 64, 160, 32, 31}, 32, 200, ItemVisible, 0);
    odd.SetBarImage({display.sprites, 0, 288, 32, 32, 0}, {160, 0}, 161, 0, 7, 1);
    odd.SetValue(7);
    for (int frame = 0; frame < 100; ++frame) {
        odd.Draw(target);
    }
    EXPECT_EQ(odd.shownLength, 160);
}

TEST_F(MenuDrawing, TheBarIsWholeSegmentsAndACutOffOne) {
    display.sprites->fill({0, 288, 32, 320}, 0x07E0);
    display.backBuffer->fill({0, 0, 640, 480}, 0xFFFF);
    // The bar is built with no flags and made visible afterwards, so the flags set later are what
    // Draw sees.
    TVOutMenuBar bar({display.sprites, 0, 64, 160, 32, 31}, 32, 160, 0, 7);
    bar.SetBarImage({display.sprites, 0, 288, 32, 32, 0}, {160, 0}, 160, 0, 7, 1);
    bar.flags = ItemVisible;
    bar.shownLength = 70;  // comes down to two segments and 4 columns
    bar.value = 3;         // target 68
    // One Draw brings the shown length from 70 down to the target of 68. The sprite's segments are
    // 32 wide, so 68 is drawn as two whole segments and four columns cut from a third.
    bar.Draw(target);
    display.primary->flip();
    const std::vector<uint16_t>& frame = sim::lastFrame(nullptr, nullptr);
    EXPECT_EQ(bar.shownLength, 68);
    // Columns 192 through 192+67 carry the segment colour. Column 192+68 keeps the white
    // background, which shows the cut-off segment stops exactly at 68.
    EXPECT_EQ(pixel(frame, 640, 192, 170), 0x07E0);
    EXPECT_EQ(pixel(frame, 640, 192 + 67, 170), 0x07E0);
    EXPECT_EQ(pixel(frame, 640, 192 + 68, 170), 0xFFFF);
}

TEST_F(MenuDrawing, TheHighlightSlidesToTheChosenWord) {
    TVOutMenuItem item({display.sprites, 0, 32, 160, 32, 31}, 32, 160, ItemVisible, 0);
    item.SetOnOffImages({display.sprites, 0, 128, 45, 32, 31}, {160, 0},
                        {display.sprites, 0, 160, 56, 32, 31}, {210, 0});
    // highlightOffset and highlightWidth are static, shared by every item, so they are reset to a
    // known start.
    TVOutMenuItem::highlightOffset = 0;
    // Value 0 selects the second word, at 210 and 56 wide. The first Draw jumps straight there
    // instead of sliding.
    item.Draw(target);
    EXPECT_EQ(TVOutMenuItem::highlightOffset, 210);
    EXPECT_EQ(TVOutMenuItem::highlightWidth, 56);
    item.SetValue(1);
    // After SetValue(1) the highlight slides toward 160 at 8 pixels a frame and narrows by 2
    // toward width 45. The last step lands on its target directly: offset goes 170 to 160 and
    // width 46 to 45.
    const int32_t offsets[] = {202, 194, 186, 178, 170, 160};
    const int32_t widths[] = {54, 52, 50, 48, 46, 45};
    for (int frame = 0; frame < 6; ++frame) {
        item.Draw(target);
        EXPECT_EQ(TVOutMenuItem::highlightOffset, offsets[frame]) << "frame " << frame;
        EXPECT_EQ(TVOutMenuItem::highlightWidth, widths[frame]) << "frame " << frame;
    }
}

TEST_F(MenuDrawing, OnlyVisibleSelectedItemsWobbleAndOnlyAtZeroTheHintBlinks) {
    // Selected but not visible: Draw returns 0 and leaves the shared wobbleCounter alone.
    TVOutMenuItem hidden({display.sprites, 0, 0, 160, 32, 31}, 32, 160, ItemSelected, 0);
    const int32_t before = TVOutMenuItem::wobbleCounter;
    EXPECT_EQ(hidden.Draw(target), 0);
    EXPECT_EQ(TVOutMenuItem::wobbleCounter, before);

    TVOutMenuAction action({display.sprites, 0, 192, 160, 32, 31}, 32, 280,
                           ItemVisible | ItemSelected, 1);
    action.SetHintImage({display.sprites, 0, 224, 160, 32, 31}, {160, 0}, 10);
    // A value of 1 or -1 draws without advancing blinkCounter. The hint blinks only at value 0.
    for (int32_t value : {1, -1}) {
        action.value = value;
        const int32_t blink = TVOutMenuAction::blinkCounter;
        EXPECT_EQ(action.Draw(target), 1);
        EXPECT_EQ(TVOutMenuAction::blinkCounter, blink) << "value " << value;
    }
    action.value = 0;
    TVOutMenuAction::blinkCounter = 0;
    // Twenty draws at value 0 bring the blink counter back to 0.
    for (int frame = 0; frame < 20; ++frame) {
        action.Draw(target);
    }
    EXPECT_EQ(TVOutMenuAction::blinkCounter, 0) << "a full blink period is 20 frames";
}

TEST(MenuWobble, NeverMovesByFour) {
    // The offsets rise to 3 and fall back to 0 by counter 15, then mirror below 0. Their magnitude
    // never exceeds 3.
    const int32_t expected[31] = {0, 0,  1,  2,  2,  3,  3,  3,  3,  3,  3,  2,  2,  1, 0, 0,
                                  0, -1, -2, -2, -3, -3, -3, -3, -3, -3, -2, -2, -1, 0, 0};
    for (int32_t counter = 0; counter <= 30; ++counter) {
        EXPECT_EQ(wobbleOffset(counter), expected[counter]) << "counter " << counter;
    }
}

TEST(Menu, TheSelectionPassesOverSkippedItems) {
    TVOutMenuItemPtr items[6];
    for (int i = 0; i < 6; ++i) {
        items[i] = makeOwnedItem<TVOutMenuItem>(TVOutSprite{nullptr, 0, 0, 160, 32, 31}, 32, 0,
                                                i == 0 ? ItemSkipped : ItemVisible, 0);
    }
    // Six items, starting with item 5 selected. Item 0 is skipped.
    TVOutMenu menu(items, 6, 5);
    EXPECT_NE(items[5]->flags & ItemSelected, 0);
    // From 5 the selection wraps to 0, which is skipped, and lands on 1. SelectPrevious from 1
    // passes 0 the same way and wraps back to 5.
    EXPECT_EQ(menu.SelectNext(), 1);
    EXPECT_EQ(items[5]->flags & ItemSelected, 0);
    EXPECT_NE(items[1]->flags & ItemSelected, 0);
    EXPECT_EQ(menu.SelectPrevious(), 5);

    // With every item skipped the selection stays: the search ends after one round.
    for (const auto& item : items) {
        item->flags = ItemSkipped;
    }
    // With nothing selectable, both directions give 5 back unchanged.
    EXPECT_EQ(menu.SelectNext(), 5);
    EXPECT_EQ(menu.SelectPrevious(), 5);
}

TEST_F(MenuDrawing, TheGridGrowsToATenthOfTheScreen) {
    // Neither the grid nor the arrow moves anything until its own operation (Expand, Kick,
    // Collapse) is called.
    TVOutPositionGrid grid(&display, 11, 11, 0);
    grid.Expand();
    for (int frame = 0; frame < 21; ++frame) {
        grid.Draw(target);
    }
    // Twenty-one draws are not enough. The 22nd completes the grid, and the back buffer is
    // whitened just before it so that only the final frame's lines show.
    EXPECT_EQ(grid.IsComplete(), 0);
    display.backBuffer->fill({0, 0, 640, 480}, 0xFFFF);
    grid.Draw(target);
    EXPECT_EQ(grid.IsComplete(), 1);
    display.primary->flip();
    const std::vector<uint16_t> frame = sim::lastFrame(nullptr, nullptr);
    // On 640x480 the inner lines sit a tenth in from each edge: x = 64 and 576, y = 48 and 432.
    // These are drawn blue, the outermost lines at 0 and 639 or 479 are red, and the points
    // between them stay white, including 577 just past a line.
    struct Point {
        int x, y;
        uint16_t colour;
    } points[] = {
        {0, 200, 0xF800}, {64, 200, 0x001F}, {576, 200, 0x001F}, {639, 200, 0xF800},
        {200, 0, 0xF800}, {200, 48, 0x001F}, {200, 432, 0x001F}, {200, 479, 0xF800},
        {0, 0, 0xFFFF},   {639, 0, 0xFFFF},  {100, 100, 0xFFFF}, {577, 200, 0xFFFF},
    };
    for (const Point& p : points) {
        EXPECT_EQ(pixel(frame, 640, p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
    // Collapsing takes 22 draws to bring both shown counts back to 0.
    grid.Collapse();
    for (int step = 0; step < 22; ++step) {
        grid.Draw(target);
    }
    EXPECT_EQ(grid.columnsShown, 0);
    EXPECT_EQ(grid.rowsShown, 0);
}

TEST_F(MenuDrawing, AKickedArrowComesBackThreePixelsAFrame) {
    TVOutPositionArrow arrow({display.sprites, 32, 320, 32, 32, 31}, 272, 224, -100, 0);
    // Each Draw moves offsetX 3 pixels back toward 0: -13, -10, -7, -4. The last step goes from -4
    // straight to 0 instead of to -1, which leaves the velocity at 0 and the vertical offset
    // untouched.
    arrow.Kick(16);
    std::vector<int32_t> offsets;
    for (int frame = 0; frame < 5; ++frame) {
        arrow.Draw(target);
        offsets.push_back(arrow.offsetX);
    }
    EXPECT_EQ(offsets, (std::vector<int32_t>{-13, -10, -7, -4, 0}));
    EXPECT_EQ(arrow.velocityX, 0);
    EXPECT_EQ(arrow.offsetY, 0);
}

}  // namespace
}  // namespace vext
