// Where a picture of the simulated screen holds text: the pixels that differ between the picture
// with its texts and the same picture without them. Tests compare these regions with the places
// that the layout gives the texts, never the glyphs' own pixels.
#pragma once

#include <utility>
#include <vector>

#include "platform/sim/screen/classic_look.h"

namespace vext::test {

inline bool inside(const sim::Box& b, int x, int y) {
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

// A box of a window's client area in the coordinates of the window's picture.
inline sim::Box onWindow(const sim::FramedWindow& w, const sim::Box& client) {
    return {client.left + w.clientLeft, client.top + w.clientTop, client.right + w.clientLeft,
            client.bottom + w.clientTop};
}

inline std::vector<std::pair<int, int>> textPixels(const sim::FramedWindow& with,
                                                   const sim::FramedWindow& without) {
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < with.raster.height(); ++y) {
        for (int x = 0; x < with.raster.width(); ++x) {
            if (with.raster.at(x, y) != without.raster.at(x, y)) {
                pixels.emplace_back(x, y);
            }
        }
    }
    return pixels;
}

// For each box, the number of text pixels in it; the text pixels in none of them are counted in
// stray.
inline std::vector<int> inkPerBox(const std::vector<std::pair<int, int>>& pixels,
                                  const std::vector<sim::Box>& boxes, int* stray) {
    std::vector<int> ink(boxes.size(), 0);
    *stray = 0;
    for (const auto& [x, y] : pixels) {
        bool placed = false;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (inside(boxes[i], x, y)) {
                ++ink[i];
                placed = true;
            }
        }
        *stray += placed ? 0 : 1;
    }
    return ink;
}

}  // namespace vext::test
