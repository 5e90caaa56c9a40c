// A picture of pixels: 24-bit RGB, rows from the top. The one type that the screen's pictures
// and the board's TV share, so that neither room needs the other; it uses nothing of the
// simulation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vext::sim {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// Pixels [left, right) x [top, bottom).
struct Box {
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

class Raster {
  public:
    Raster() = default;
    Raster(int width, int height, Rgb background)
        : width_(std::max(0, width)), height_(std::max(0, height)) {
        pixels_.resize(static_cast<size_t>(width_) * height_ * 3);
        fill({0, 0, width_, height_}, background);
    }
    // Pixels of width x height as rows of RGB bytes; missing ones are black.
    Raster(int width, int height, std::vector<uint8_t> pixels)
        : width_(std::max(0, width)), height_(std::max(0, height)), pixels_(std::move(pixels)) {
        pixels_.resize(static_cast<size_t>(width_) * height_ * 3);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& pixels() { return pixels_; }

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    Rgb at(int x, int y) const {
        if (!contains(x, y)) {
            return Rgb{0, 0, 0};
        }
        const uint8_t* p = &pixels_[index(x, y)];
        return {p[0], p[1], p[2]};
    }
    void put(int x, int y, Rgb c) {
        if (contains(x, y)) {
            uint8_t* p = &pixels_[index(x, y)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    // c over the pixel with coverage 0 (none) to 255 (all).
    void blend(int x, int y, Rgb c, int coverage) {
        if (!contains(x, y) || coverage <= 0) {
            return;
        }
        if (coverage >= 255) {
            put(x, y, c);
            return;
        }
        const Rgb under = at(x, y);
        auto mix = [coverage](uint8_t a, uint8_t b) {
            return static_cast<uint8_t>((a * coverage + b * (255 - coverage) + 127) / 255);
        };
        put(x, y, {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b)});
    }
    void fill(const Box& b, Rgb c) {
        for (int y = std::max(0, b.top); y < std::min(height_, b.bottom); ++y) {
            for (int x = std::max(0, b.left); x < std::min(width_, b.right); ++x) {
                put(x, y, c);
            }
        }
    }
    void horizontal(int x0, int x1, int y, Rgb c) {  // [x0, x1)
        for (int x = x0; x < x1; ++x) {
            put(x, y, c);
        }
    }
    void vertical(int x, int y0, int y1, Rgb c) {  // [y0, y1)
        for (int y = y0; y < y1; ++y) {
            put(x, y, c);
        }
    }
    // A one-pixel outline of b, top and left in one colour, bottom and right in another.
    void frame(const Box& b, Rgb topLeft, Rgb bottomRight) {
        if (b.right <= b.left || b.bottom <= b.top) {
            return;
        }
        horizontal(b.left, b.right - 1, b.top, topLeft);
        vertical(b.left, b.top, b.bottom - 1, topLeft);
        horizontal(b.left, b.right, b.bottom - 1, bottomRight);
        vertical(b.right - 1, b.top, b.bottom, bottomRight);
    }
    void frame(const Box& b, Rgb c) { frame(b, c, c); }
    // Another picture with its top-left corner at x, y.
    void paste(const Raster& from, int x, int y) {
        for (int row = 0; row < from.height_; ++row) {
            for (int col = 0; col < from.width_; ++col) {
                put(x + col, y + row, from.at(col, row));
            }
        }
    }

  private:
    size_t index(int x, int y) const { return (static_cast<size_t>(y) * width_ + x) * 3; }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace vext::sim
