// The on-screen menu of the test mode: ON/OFF items, value bars, action items with a blinking
// hint, the selection over them, the position grid and the position arrows. All draw into the
// back buffer from the sprite sheet, which they use but do not own.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/display_device.h"

namespace vext {

class TVOutTestDisplay;

using TVOutSurface = platform::DisplaySurface;

// Flags of a menu item.
constexpr int32_t ItemVisible = 0x1;
constexpr int32_t ItemSelected = 0x2;  // set and cleared only by TVOutMenu
constexpr int32_t ItemSkipped = 0x4;

// An image on a surface (the sprite sheet): its rectangle there, and the colour of it that a
// keyed copy leaves out.
struct TVOutSprite {
    TVOutSurface* surface = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colourKey = 0;
};

// Where an item's second image goes, from the item's own position.
struct TVOutOffset {
    int32_t x = 0;
    int32_t y = 0;
};

// The base class; its own objects are the ON/OFF items (value 1 ON, 0 OFF).
class TVOutMenuItem {
  public:
    TVOutMenuItem(const TVOutSprite& label, int32_t x, int32_t y, int32_t flags, int32_t value);

    // The operations in their fixed order; the derived classes add theirs after them.
    // Each Set...Image operation returns 1, as the others return their 32-bit results.
    virtual int32_t SetOnOffImages(const TVOutSprite& on, TVOutOffset onOffset,
                                   const TVOutSprite& off, TVOutOffset offOffset);
    virtual int32_t Draw(TVOutSurface* target);  // 1 if drawn, 0 if not visible
    virtual int32_t SetValue(int32_t v);         // value AND 1
    virtual int32_t Increase();                  // toggles
    virtual int32_t Decrease();
    virtual int32_t IncreaseFine();
    virtual int32_t DecreaseFine();
    // No virtual destructor: it would take the slots after these seven, before each derived
    // class's own. An item is freed through the type it was made with (TVOutMenuItemPtr).

    TVOutSprite label;
    int32_t x, y;
    int32_t flags;
    int32_t value;
    TVOutSprite on;  // no surface until SetOnOffImages
    TVOutSprite off;
    TVOutOffset onOffset;
    TVOutOffset offOffset;

    // Class-wide animation state: zero at load, kept from one test run to the next.
    static int32_t wobbleCounter;
    static int32_t highlightOffset;  // 0: not placed yet
    static int32_t highlightWidth;

  protected:
    int32_t toggle();
    // The wobble of a selected item; false when the item is not visible. X and Y come back as
    // the position in use this frame.
    bool beginDraw(int32_t* counter, int32_t* X, int32_t* Y) const;
    void drawLabel(TVOutSurface* target, int32_t X, int32_t Y) const;
};

// An item with a value bar; its value lies between minimum and maximum.
class TVOutMenuBar final : public TVOutMenuItem {
  public:
    TVOutMenuBar(const TVOutSprite& label, int32_t x, int32_t y, int32_t flags, int32_t value);

    int32_t Draw(TVOutSurface* target) override;
    int32_t SetValue(int32_t v) override;  // limited to the range
    int32_t Increase() override;           // + step, at most the maximum
    int32_t Decrease() override;           // - step, at least the minimum
    int32_t IncreaseFine() override;       // + 1
    int32_t DecreaseFine() override;       // - 1
    // segment: one piece of the bar, repeated along it and copied whole (its key is not used);
    // fullLength: the bar's length at the maximum.
    virtual int32_t SetBarImage(const TVOutSprite& segment, TVOutOffset offset, int32_t fullLength,
                                int32_t minimum, int32_t maximum, int32_t step);

    // The bar's length for the value now.
    int32_t targetLength() const;

    TVOutSprite segment;
    TVOutOffset barOffset;
    int32_t fullLength;
    int32_t shownLength;
    int32_t minimum, maximum, step;

    static int32_t wobbleCounter;

  private:
    int32_t limit();
};

// An item with a blinking hint, shown while it is selected and its value is 0.
class TVOutMenuAction final : public TVOutMenuItem {
  public:
    TVOutMenuAction(const TVOutSprite& label, int32_t x, int32_t y, int32_t flags, int32_t value);

    int32_t Draw(TVOutSurface* target) override;
    // The hint is copied with the sheet's source key as the last drawer set it.
    virtual int32_t SetHintImage(const TVOutSprite& hint, TVOutOffset offset,
                                 int32_t blinkHalfPeriod);

    TVOutSprite hint;  // no surface: no hint
    TVOutOffset hintOffset;
    int32_t blinkHalfPeriod;

    static int32_t wobbleCounter;
    static int32_t blinkCounter;
};

// Frees an item through the type it was made with.
struct TVOutMenuItemDelete {
    void (*destroy)(TVOutMenuItem*) = nullptr;
    void operator()(TVOutMenuItem* item) const {
        if (destroy != nullptr) {
            destroy(item);
        }
    }
    template <typename T>
    static void destroyAs(TVOutMenuItem* item) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
        delete static_cast<T*>(item);  // T is the type the item was made with
#pragma GCC diagnostic pop
    }
};

// A menu item owned through its base, freed as what it is.
using TVOutMenuItemPtr = std::unique_ptr<TVOutMenuItem, TVOutMenuItemDelete>;

// Makes an item of type T without exceptions (a failed allocation gives null), as makeOwned; it
// becomes a TVOutMenuItemPtr by a move.
template <typename T, typename... Args>
std::unique_ptr<T, TVOutMenuItemDelete> makeOwnedItem(Args&&... args) {
    static_assert(std::is_base_of_v<TVOutMenuItem, T>);
    return std::unique_ptr<T, TVOutMenuItemDelete>(
        new (std::nothrow) T(std::forward<Args>(args)...),
        TVOutMenuItemDelete{&TVOutMenuItemDelete::destroyAs<T>});
}

// The selection over an array of items that it does not own.
class TVOutMenu {
  public:
    TVOutMenu(const TVOutMenuItemPtr* items, int32_t count, int32_t start);
    int32_t SelectNext();
    int32_t SelectPrevious();

    int32_t current;
    int32_t count;
    const TVOutMenuItemPtr* items;

  private:
    int32_t select(int32_t direction);
};

// The grid of position mode: grows column by column, then row by row, and shrinks the same way.
class TVOutPositionGrid {
  public:
    TVOutPositionGrid(TVOutTestDisplay* display, int32_t columnTarget, int32_t rowTarget,
                      int32_t expanding);
    void Expand() { expanding = 1; }
    void Collapse() { expanding = 0; }
    int32_t IsComplete() const;
    void Draw(TVOutSurface* target);  // one step of animation, then the lines

    int32_t columnsShown;
    int32_t rowsShown;
    int32_t expanding;
    int32_t columnTarget;
    int32_t rowTarget;
    TVOutTestDisplay* display;
};

// One of the four arrows around the centre; a kick makes it jump out and come back.
class TVOutPositionArrow {
  public:
    TVOutPositionArrow(const TVOutSprite& image, int32_t x, int32_t y, int32_t kickX,
                       int32_t kickY);
    void Kick(int32_t strength);
    void Draw(TVOutSurface* target);

    TVOutSprite image;
    int32_t x, y;
    int32_t kickX, kickY;  // hundredths: -100, 0 or 100
    int32_t offsetX, offsetY;
    int32_t velocityX, velocityY;
};

// The vertical step of the wobble for a counter value from 0 to 30.
int32_t wobbleOffset(int32_t counter);

}  // namespace vext
