// The simulation's one PNG writer: the pictures of dialogs and of test-mode frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vext::sim {

// 24-bit RGB rows from the top, width x height, as a PNG file; false when it cannot be written
// (the file then may exist in part).
bool writeRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace vext::sim
