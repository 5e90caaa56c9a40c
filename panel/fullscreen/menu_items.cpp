/*
 * Draws the test mode's menu items, the selection, the position grid and the arrows into a target
 * surface, copying their pictures out of the sprite sheet. Each Draw call is one frame of
 * animation. beginDraw moves a selected item 8 pixels left and up or down by the wobble. ON/OFF
 * items slide a red highlight toward the image of their value, bars grow or shrink 2 pixels a
 * frame toward the length for their value, and action items blink a red box behind their hint. The
 * counters and the highlight are static members shared by the objects of a class. TVOutMenu only
 * moves the ItemSelected flag; the items' own Increase and Decrease change values, and a bar's
 * Draw then follows its value.
 */
#include "panel/fullscreen/menu_items.h"

#include <cmath>
#include <cstdlib>

#include "panel/fullscreen/fullscreen_display.h"

namespace vext {

namespace p = platform;

namespace {

// A keyed copy of an image to (toX, toY) at its size: the sheet's pixels equal to the sheet's
// source key are left out.
void keyedBlit(TVOutSurface* target, const TVOutSprite& image, int32_t toX, int32_t toY) {
    // Without a target or a sheet nothing is drawn. Both rectangles have the image's size, so the
    // copy is one to one.
    if (target == nullptr || image.surface == nullptr) {
        return;
    }
    target->copy({toX, toY, toX + image.width, toY + image.height}, image.surface,
                 {image.x, image.y, image.x + image.width, image.y + image.height}, true);
}

// A keyed copy of an image with its own colour key: the key becomes the sheet's source key.
void keyedBlitWithKey(TVOutSurface* target, const TVOutSprite& image, int32_t toX, int32_t toY) {
    // The key is set on the sheet itself and stays set after the copy, so a later keyedBlit of
    // another image from the same sheet uses this image's key.
    if (image.surface != nullptr) {
        image.surface->setSourceColourKey(static_cast<uint32_t>(image.colourKey));
    }
    keyedBlit(target, image, toX, toY);
}

// A plain copy of the left columns of an image.
void plainBlit(TVOutSurface* target, const TVOutSprite& image, int32_t columns, int32_t toX,
               int32_t toY) {
    // Only `columns` columns are copied, from the image's left edge, with no key. The bar's Draw
    // checks target and surface before calling it. Example: 5 columns of an image at sheet x 40
    // copies source columns 40 to 44.
    target->copy({toX, toY, toX + columns, toY + image.height}, image.surface,
                 {image.x, image.y, image.x + columns, image.y + image.height}, false);
}

void fill(TVOutSurface* target, int32_t left, int32_t top, int32_t right, int32_t bottom,
          uint32_t colour) {
    if (target != nullptr) {
        target->fill({left, top, right, bottom}, colour);
    }
}

int32_t atMost(int32_t value, int32_t maximum) {
    return value > maximum ? maximum : value;
}

int32_t atLeast(int32_t value, int32_t minimum) {
    return value < minimum ? minimum : value;
}

// One frame of the highlight's slide: a step of `step` toward target while they lie in different
// steps, then onto it.
void stepToward(int32_t* value, int32_t target, int32_t step) {
    // All three tests run in one call, so the step that brings value into target's step also snaps
    // it onto target. Example with step 8, value 40 and target 13: the value goes to 32, 24, 16,
    // and then 8, which lies in step 1 like 13, so it becomes 13 in that same fourth frame.
    if (*value / step > target / step) {
        *value -= step;
    }
    if (*value / step < target / step) {
        *value += step;
    }
    if (*value / step == target / step) {
        *value = target;
    }
}

}  // namespace

int32_t wobbleOffset(int32_t counter) {
    // The cast truncates toward zero, so for counters 0 to 30 the result lies from -3 to 3.
    // Example: counter 7 gives sin(1.466), about 0.994, times 4 is 3.98, so 3. Counter 22 gives -3
    // and counter 0 gives 0.
    return static_cast<int32_t>(std::sin(counter * 0.20943333333333333) * 4.0);
}

// ---- TVOutMenuItem ----

int32_t TVOutMenuItem::wobbleCounter = 0;
int32_t TVOutMenuItem::highlightOffset = 0;
int32_t TVOutMenuItem::highlightWidth = 0;

TVOutMenuItem::TVOutMenuItem(const TVOutSprite& label_, int32_t x_, int32_t y_, int32_t flags_,
                             int32_t value_)
    : label(label_), x(x_), y(y_), flags(flags_), value(value_) {}

int32_t TVOutMenuItem::SetOnOffImages(const TVOutSprite& on_, TVOutOffset onOffset_,
                                      const TVOutSprite& off_, TVOutOffset offOffset_) {
    on = on_;
    onOffset = onOffset_;
    off = off_;
    offOffset = offOffset_;
    return 1;
}

// Only the Draw of a selected item advances the counter passed in. It runs 1 to 30 and then back
// to 0, so one full wobble takes 31 frames.
bool TVOutMenuItem::beginDraw(int32_t* counter, int32_t* X, int32_t* Y) const {
    if ((flags & ItemVisible) == 0) {
        return false;
    }
    *X = x;
    *Y = y;
    if ((flags & ItemSelected) != 0) {
        *counter += 1;
        if (*counter > 30) {
            *counter = 0;
        }
        *X = x - 8;
        *Y = y + wobbleOffset(*counter);
    }
    return true;
}

void TVOutMenuItem::drawLabel(TVOutSurface* target, int32_t X, int32_t Y) const {
    keyedBlitWithKey(target, label, X, Y);
}

int32_t TVOutMenuItem::Draw(TVOutSurface* target) {
    int32_t X = 0;
    int32_t Y = 0;
    // Each item class passes its own static counter, so bars, actions and ON/OFF items wobble on
    // separate counters.
    if (!beginDraw(&wobbleCounter, &X, &Y)) {
        return 0;
    }
    drawLabel(target, X, Y);
    // Only bit 0 picks the image: a value of 3 shows ON and 2 shows OFF.
    const bool isOn = (value & 1) == 1;
    const TVOutOffset& chosen = isOn ? onOffset : offOffset;
    const int32_t OX = chosen.x;
    const int32_t OY = chosen.y;
    const int32_t W = isOn ? on.width : off.width;
    const int32_t H = isOn ? on.height : off.height;
    // An offset of 0 means the highlight has not been placed yet. The first item drawn then sets
    // offset and width at once instead of sliding from 0. Both values are shared by every ON/OFF
    // item; after that they move 8 and 2 pixels a frame toward the chosen image of the item being
    // drawn.
    if (highlightOffset == 0) {
        highlightOffset = OX;
        highlightWidth = W;
    }
    stepToward(&highlightOffset, OX, 8);
    stepToward(&highlightWidth, W, 2);
    // The box is filled before both images, so the keyed images land on top of it and the red
    // shows only through their keyed pixels.
    fill(target, X + highlightOffset, Y + OY, X + highlightOffset + highlightWidth, Y + OY + H,
         kRed565);
    keyedBlitWithKey(target, off, X + offOffset.x, Y + offOffset.y);
    keyedBlitWithKey(target, on, X + onOffset.x, Y + onOffset.y);
    return 1;
}

int32_t TVOutMenuItem::toggle() {
    // Any value other than 0, even 2 or -1, becomes 0.
    value = value == 0 ? 1 : 0;
    return value;
}

int32_t TVOutMenuItem::SetValue(int32_t v) {
    // Example: 2 gives 0, 3 gives 1 and -1 gives 1.
    value = v & 1;
    return value;
}

// All four moves toggle, so coarse and fine steps in either direction have the same effect on an
// ON/OFF item.
int32_t TVOutMenuItem::Increase() {
    return toggle();
}

int32_t TVOutMenuItem::Decrease() {
    return toggle();
}

int32_t TVOutMenuItem::IncreaseFine() {
    return toggle();
}

int32_t TVOutMenuItem::DecreaseFine() {
    return toggle();
}

// ---- TVOutMenuBar ----

int32_t TVOutMenuBar::wobbleCounter = 0;

TVOutMenuBar::TVOutMenuBar(const TVOutSprite& label_, int32_t x_, int32_t y_, int32_t flags_,
                           int32_t value_)
    : TVOutMenuItem(label_, x_, y_, flags_, value_),
      fullLength(0),
      shownLength(0),
      minimum(0),
      maximum(0),
      step(0) {}

int32_t TVOutMenuBar::SetBarImage(const TVOutSprite& segment_, TVOutOffset offset,
                                  int32_t fullLength_, int32_t minimum_, int32_t maximum_,
                                  int32_t step_) {
    segment = segment_;
    barOffset = offset;
    fullLength = fullLength_;
    minimum = minimum_;
    maximum = maximum_;
    step = step_;
    // The bar starts at the length for its value, so once the images are set it does not first
    // grow from 0.
    shownLength = targetLength();
    return 1;
}

int32_t TVOutMenuBar::targetLength() const {
    // An empty range would divide by zero: such a bar stays at length 0.
    if (maximum == minimum) {
        return 0;
    }
    // Multiplying before dividing keeps the precision. Example: minimum 0, maximum 100, fullLength
    // 200 and value 25 give 25 * 200 / 100 = 50.
    return (value - minimum) * fullLength / (maximum - minimum);
}

int32_t TVOutMenuBar::Draw(TVOutSurface* target) {
    int32_t X = 0;
    int32_t Y = 0;
    if (!beginDraw(&wobbleCounter, &X, &Y)) {
        return 0;
    }
    drawLabel(target, X, Y);
    const int32_t T = targetLength();
    // The bar moves 2 pixels a frame toward the target. Example: from 40 toward 50 it shows 42,
    // 44, 46, 48 and then 50, over five frames.
    if (shownLength < T) {
        shownLength += 2;
    }
    if (shownLength > T) {
        shownLength -= 2;
    }
    if (segment.width <= 0 || segment.surface == nullptr || target == nullptr) {
        return 1;  // no segment image: nothing to repeat
    }
    // The bar is drawn as n whole segments and then the remainder. Example: shownLength 50 and a
    // 12-wide segment give 4 copies at left, left+12, left+24 and left+36, then a 2-column piece
    // at left+48.
    const int32_t n = shownLength / segment.width;
    const int32_t left = X + barOffset.x;
    const int32_t top = Y + barOffset.y;
    for (int32_t g = 0; g < n; ++g) {
        plainBlit(target, segment, segment.width, left + g * segment.width, top);
    }
    // The cut-off piece, copied even when it has no columns.
    plainBlit(target, segment, shownLength % segment.width, left + n * segment.width, top);
    return 1;
}

int32_t TVOutMenuBar::SetValue(int32_t v) {
    value = v;
    return limit();
}

int32_t TVOutMenuBar::limit() {
    // atLeast is applied last, so when maximum is below minimum the value ends at minimum. Example
    // for the range 0 to 100: 150 gives 100 and -5 gives 0.
    value = atLeast(atMost(value, maximum), minimum);
    return value;
}

int32_t TVOutMenuBar::Increase() {
    // Example: step 10, maximum 100 and value 95 give 100, not 105.
    value = atMost(value + step, maximum);
    return value;
}

int32_t TVOutMenuBar::Decrease() {
    value = atLeast(value - step, minimum);
    return value;
}

int32_t TVOutMenuBar::IncreaseFine() {
    value = atMost(value + 1, maximum);
    return value;
}

int32_t TVOutMenuBar::DecreaseFine() {
    value = atLeast(value - 1, minimum);
    return value;
}

// ---- TVOutMenuAction ----

int32_t TVOutMenuAction::wobbleCounter = 0;
int32_t TVOutMenuAction::blinkCounter = 0;

TVOutMenuAction::TVOutMenuAction(const TVOutSprite& label_, int32_t x_, int32_t y_, int32_t flags_,
                                 int32_t value_)
    : TVOutMenuItem(label_, x_, y_, flags_, value_), blinkHalfPeriod(0) {}

int32_t TVOutMenuAction::SetHintImage(const TVOutSprite& hint_, TVOutOffset offset,
                                      int32_t blinkHalfPeriod_) {
    hint = hint_;
    hintOffset = offset;
    blinkHalfPeriod = blinkHalfPeriod_;
    return 1;
}

int32_t TVOutMenuAction::Draw(TVOutSurface* target) {
    int32_t X = 0;
    int32_t Y = 0;
    if (!beginDraw(&wobbleCounter, &X, &Y)) {
        return 0;
    }
    // The hint shows only while the action is selected and its value is 0. The label is drawn
    // after the hint, so the label lies on top.
    if ((flags & ItemSelected) != 0 && hint.surface != nullptr && value == 0) {
        const int32_t left = X + hintOffset.x;
        const int32_t top = Y + hintOffset.y;
        blinkCounter += 1;
        // With blinkHalfPeriod 15 the counter runs 1 to 29 and then 0. The red box shows for
        // counters 0 to 14, which is 15 frames on and 15 off. A half period of 0 resets the
        // counter every frame, so the box never shows.
        if (blinkCounter >= 2 * blinkHalfPeriod) {
            blinkCounter = 0;
        }
        if (blinkCounter < blinkHalfPeriod) {
            fill(target, left, top, left + hint.width, top + hint.height, kRed565);
        }
        // The hint has no key of its own: the sheet keeps the last key set.
        keyedBlit(target, hint, left, top);
    }
    drawLabel(target, X, Y);
    return 1;
}

// ---- TVOutMenu ----

TVOutMenu::TVOutMenu(const TVOutMenuItemPtr* items_, int32_t count_, int32_t start)
    : current(start), count(count_), items(items_) {
    // A start outside the items leaves nothing selected, and select then returns current
    // unchanged.
    if (items != nullptr && start >= 0 && start < count) {
        items[start]->flags |= ItemSelected;
    }
}

int32_t TVOutMenu::select(int32_t direction) {
    if (items == nullptr || count <= 0 || current < 0 || current >= count) {
        return current;
    }
    // The flag comes off the current item first and is set again on whichever item is current at
    // the end, so it moves instead of being copied.
    items[current]->flags &= ~ItemSelected;
    // At most one round: with every item skipped the selection stays where it is.
    int32_t index = current;
    for (int32_t tried = 0; tried < count; ++tried) {
        // The index wraps at both ends. With 5 items, forward from 4 gives 0 and back from 0 gives
        // 4. Skipped items are passed over, so forward from 1 past a skipped item 2 gives 3.
        index += direction;
        if (index >= count) {
            index = 0;
        }
        if (index < 0) {
            index = count - 1;
        }
        if ((items[index]->flags & ItemSkipped) == 0) {
            current = index;
            break;
        }
    }
    items[current]->flags |= ItemSelected;
    return current;
}

int32_t TVOutMenu::SelectNext() {
    return select(1);
}

int32_t TVOutMenu::SelectPrevious() {
    return select(-1);
}

// ---- TVOutPositionGrid ----

TVOutPositionGrid::TVOutPositionGrid(TVOutTestDisplay* display_, int32_t columnTarget_,
                                     int32_t rowTarget_, int32_t expanding_)
    : columnsShown(0),
      rowsShown(0),
      expanding(expanding_),
      columnTarget(columnTarget_),
      rowTarget(rowTarget_),
      display(display_) {}

int32_t TVOutPositionGrid::IsComplete() const {
    return columnsShown == columnTarget && rowsShown == rowTarget ? 1 : 0;
}

void TVOutPositionGrid::Draw(TVOutSurface* target) {
    // Each Draw takes one step. Expanding adds columns one at a time up to columnTarget, then
    // rows; collapsing removes columns first, then rows. Any other value of expanding leaves the
    // counts as they are.
    if (expanding == 1) {
        if (columnsShown < columnTarget) {
            ++columnsShown;
        } else if (rowsShown < rowTarget) {
            ++rowsShown;
        }
    } else if (expanding == 0) {
        if (columnsShown > 0) {
            --columnsShown;
        } else if (rowsShown > 0) {
            --rowsShown;
        }
    }
    if ((columnsShown <= 0 && rowsShown <= 0) || display == nullptr) {
        return;
    }
    const int32_t width = display->width;
    const int32_t height = display->height;
    // Targets of 1 or less have no spacing to divide by: their lines all lie at 0.
    const int32_t columnSpacing = columnTarget > 1 ? width / (columnTarget - 1) : 0;
    const int32_t rowSpacing = rowTarget > 1 ? height / (rowTarget - 1) : 0;
    if (columnsShown != 0) {
        for (int32_t i = 0; i <= columnsShown; ++i) {
            int32_t lineX = i * columnSpacing;
            if (lineX > width - 1) {
                lineX = width - 1;
            }
            fill(target, lineX, 1, lineX + 1, height - 1,
                 i == 0 || i == columnsShown ? kRed565 : kBlue565);
        }
    }
    if (rowsShown != 0) {
        for (int32_t i = 0; i <= rowsShown; ++i) {
            // Rows are drawn the same way, after the columns, so they lie over them where they
            // cross.
            int32_t lineY = i * rowSpacing;
            if (lineY > height - 1) {
                lineY = height - 1;
            }
            fill(target, 1, lineY, width - 1, lineY + 1,
                 i == 0 || i == rowsShown ? kRed565 : kBlue565);
        }
    }
}

// ---- TVOutPositionArrow ----

TVOutPositionArrow::TVOutPositionArrow(const TVOutSprite& image_, int32_t x_, int32_t y_,
                                       int32_t kickX_, int32_t kickY_)
    : image(image_),
      x(x_),
      y(y_),
      kickX(kickX_),
      kickY(kickY_),
      offsetX(0),
      offsetY(0),
      velocityX(0),
      velocityY(0) {}

void TVOutPositionArrow::Kick(int32_t strength) {
    // Strength is divided by 100. Example: kickX 100 and strength 20 give velocity 20, and the
    // arrow jumps out to offset 20 at once.
    velocityX = kickX * strength / 100;
    offsetX = velocityX;
    velocityY = kickY * strength / 100;
    offsetY = velocityY;
}

void TVOutPositionArrow::Draw(TVOutSurface* target) {
    // Each frame moves the offset back by a fifth of the velocity, truncated toward zero; the
    // velocity itself stays until the reset. Example with velocity 20: the offset goes 16, 12, 8,
    // 4, 0, and once the two offsets add up to less than 3 the arrow is at rest.
    offsetX += (-100 * velocityX) / 500;
    offsetY += (-100 * velocityY) / 500;
    if (std::abs(offsetX) + std::abs(offsetY) < 3) {
        offsetX = 0;
        offsetY = 0;
        velocityX = 0;
        velocityY = 0;
    }
    keyedBlitWithKey(target, image, x + offsetX, y + offsetY);
}

}  // namespace vext
