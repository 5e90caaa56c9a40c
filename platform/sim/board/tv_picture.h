// The still picture that the simulated board sends when no test run presents one: colour bars
// over a grey scale and a resolution chart, drawn at the encoder's input size.
#pragma once

#include "platform/sim/picture.h"

namespace vext::sim {

// Top to bottom: seven 75 % colour bars (white, yellow, cyan, green, magenta, red, blue); a grey
// scale from black to white in six steps; a resolution chart of vertical stripes 1, 2, 3 and 4
// pixels wide and of horizontal stripes 1 and 2 lines high. A white outline marks the picture's
// edges, and a cross its middle.
Raster tvStillPicture(int width, int height);

}  // namespace vext::sim
