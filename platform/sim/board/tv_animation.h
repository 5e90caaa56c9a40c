// Pictures of the simulated TV as files: one picture as PNG, a few frames as an animated PNG or a
// GIF, written here over zlib (no image library keeps animation).
#pragma once

#include <string>
#include <vector>

#include "platform/sim/picture.h"

namespace vext::sim {

// One picture as a PNG file; false when it cannot be written.
bool writePictureFile(const std::string& path, const Raster& picture);

// The largest picture that readPictureFile takes, each way.
constexpr int kMaxPictureSide = 4096;
// A PNG file as a picture (any colour type, alpha dropped, 16-bit channels cut to 8); false, with
// *why, when it cannot be read, is not a PNG, or is larger than kMaxPictureSide either way.
bool readPictureFile(const std::string& path, Raster* picture, std::string* why);

enum class AnimationFormat { kApng, kGif };
// The format a file name asks for: ".gif" a GIF, ".apng" or ".png" an animated PNG; false for
// another name.
bool animationFormatOf(const std::string& path, AnimationFormat* format);

// Frames of one size, each shown for frameMs, repeated forever; false when they cannot be written
// (none, sizes that differ, a file that cannot be made). A GIF has 256 colours: a fixed palette,
// dithered.
bool writeAnimationFile(const std::string& path, AnimationFormat format,
                        const std::vector<Raster>& frames, int frameMs);

}  // namespace vext::sim
