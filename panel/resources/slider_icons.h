// The icons beside dialog 101's contrast and brightness sliders, drawn by code:
//   icon 117 (contrast): a circle outlined in black with its right half filled black;
//   icon 116 (brightness): a sun, a black ring with eight black rays.
// Everything else is transparent. The Windows build writes them as .ico files for the resource
// compiler (make_icons); the simulation draws them when the library loads them.
// Stands alone: the generator is built for the build machine from this file and its source.
#pragma once

#include <string>
#include <vector>

namespace vext {

constexpr int kBrightnessIconId = 116;
constexpr int kContrastIconId = 117;
constexpr int kSliderIconSize = 32;

// kSliderIconSize rows of kSliderIconSize characters, top row first: '#' black, '.'
// transparent. Empty for a number that is neither icon.
std::vector<std::string> DrawSliderIcon(int resourceId);

}  // namespace vext
