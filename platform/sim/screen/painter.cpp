// Painting on the simulation: each call is recorded on the dialog model and drawn onto its
// canvas with the colours and patterns of the classic Windows look.
#include "platform/painter.h"

#include <algorithm>

#include "platform/sim/screen/dialog.h"

namespace vext::platform {

// Drawing state kept between calls. dialog is null when the handle is not a simulated dialog, and
// then every shape is skipped.
struct Painter::Impl {
    sim::SimDialog* dialog = nullptr;
    PenKind pen = PenKind::Black;
    BrushKind brush = BrushKind::ButtonFace;
    bool transparent = false;
};

namespace {

struct Rgb {
    uint8_t r, g, b;
};

Rgb brushColour(BrushKind brush) {
    switch (brush) {
        case BrushKind::Gray:
            return {128, 128, 128};
        case BrushKind::LightGray:
            return {192, 192, 192};
        case BrushKind::Hatched:
            return {0, 0, 0};
        case BrushKind::ButtonFace:
        default:
            return {192, 192, 192};  // the classic look's button face
    }
}

// Pixels off the canvas are dropped. Each pixel takes three bytes, row by row. For example, at
// width 10, pixel (2, 1) starts at byte (1 × 10 + 2) × 3 = 36.
void put(std::vector<uint8_t>& canvas, int width, int height, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    size_t at = (static_cast<size_t>(y) * width + x) * 3;
    canvas[at] = c.r;
    canvas[at + 1] = c.g;
    canvas[at + 2] = c.b;
}

// Inside a rectangle [left, right) x [top, bottom) whose corners are quarter ellipses of the
// given size.
bool inside(const sim::PaintCall& call, int x, int y) {
    const Rect& r = call.rect;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
        return false;
    }
    const double rx = call.ellipseWidth / 2.0;
    const double ry = call.ellipseHeight / 2.0;
    if (rx <= 0 || ry <= 0) {
        return true;
    }
    const double px = x + 0.5;
    const double py = y + 0.5;
    // The nearest point of the inner rectangle left when the corner radii are taken off. Pixels
    // away from the corners fall on it, so dx and dy are 0.
    const double cx = std::clamp(px, r.left + rx, r.right - rx);
    const double cy = std::clamp(py, r.top + ry, r.bottom - ry);
    const double dx = (px - cx) / rx;
    const double dy = (py - cy) / ry;
    // For example, a rectangle from 0 to 10 with a 4 by 4 ellipse has rx = 2. Pixel (0, 0) has
    // centre 0.5, clamped to 2, so dx = dy = −0.75 and the sum is 1.125: outside. Pixel (1, 1) has
    // 0.125: inside.
    return dx * dx + dy * dy <= 1.0;
}

void draw(sim::SimDialog& dialog, const sim::PaintCall& call) {
    std::vector<uint8_t>& canvas = dialog.canvasPixels();
    const int w = dialog.width();
    const int h = dialog.height();
    const Rect& r = call.rect;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (!inside(call, x, y)) {
                continue;
            }
            // A pixel is on the outline when any of its four neighbours is outside the shape.
            const bool edge = !inside(call, x - 1, y) || !inside(call, x + 1, y) ||
                              !inside(call, x, y - 1) || !inside(call, x, y + 1);
            // With the Null pen, outline pixels are filled with the brush like the inside.
            if (edge && call.pen != PenKind::Null) {
                // PS_DOT: one pixel on, one off along the outline.
                if (call.pen == PenKind::Black || (x + y) % 2 == 0) {
                    put(canvas, w, h, x, y, {0, 0, 0});
                } else if (!call.transparentBackground) {
                    put(canvas, w, h, x, y, {255, 255, 255});
                }
                continue;
            }
            if (call.brush == BrushKind::Hatched) {
                // HS_BDIAGONAL: lines rising to the right every 8 pixels.
                if ((x + y) % 8 == 0) {
                    put(canvas, w, h, x, y, {0, 0, 0});
                } else if (!call.transparentBackground) {
                    put(canvas, w, h, x, y, {255, 255, 255});
                }
            } else {
                // The hatched brush never reaches this line, because it is drawn as the pattern
                // above.
                put(canvas, w, h, x, y, brushColour(call.brush));
            }
        }
    }
}

}  // namespace

Painter::Painter(WindowHandle window) : impl_(std::make_unique<Impl>()) {
    // beginPaint is called once for each Painter made for a simulated dialog.
    impl_->dialog = sim::simDialog(window);
    if (impl_->dialog != nullptr) {
        impl_->dialog->beginPaint();
    }
}

Painter::~Painter() = default;

void Painter::usePen(PenKind pen) {
    impl_->pen = pen;
}
void Painter::useBrush(BrushKind brush) {
    impl_->brush = brush;
}
void Painter::setTransparentBackground() {
    impl_->transparent = true;
}

void Painter::rectangle(int left, int top, int right, int bottom) {
    roundRect(left, top, right, bottom, 0, 0);
}

void Painter::roundRect(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight) {
    if (impl_->dialog == nullptr) {
        return;
    }
    // Recorded as a plain rectangle only when both ellipse sizes are 0. The call is recorded
    // before it is drawn.
    sim::PaintCall call{ellipseWidth == 0 && ellipseHeight == 0 ? sim::PaintCall::Shape::Rectangle
                                                                : sim::PaintCall::Shape::RoundRect,
                        impl_->pen,
                        impl_->brush,
                        impl_->transparent,
                        {left, top, right, bottom},
                        ellipseWidth,
                        ellipseHeight};
    impl_->dialog->record(call);
    draw(*impl_->dialog, call);
}

}  // namespace vext::platform
