// The picture that the simulated board sends to its TV encoder: what a test run shows on the
// board's own display driver, kept in the root's file "board-output" so that another process (a
// vextsim tv command) sees it while the test runs. Without a running test, there is none.
#pragma once

#include <cstdint>
#include <vector>

namespace vext::sim {

// The display driver that is the board's own output; its flips are what the board sends.
constexpr const char* kBoardDisplayDriverName = "VEXTA";
// The largest picture the encoder takes; a larger one is kept cut to this.
constexpr int kBoardOutputMaxWidth = 800;
constexpr int kBoardOutputMaxHeight = 600;

// A flip of the board's display: 5-6-5 pixels in rows of width from the top. Kept at most every
// kBoardOutputIntervalMs (the first of a run at once), so that the test mode's frame loop pays
// for a copy a few times a second, not at every frame.
constexpr int kBoardOutputIntervalMs = 40;
void presentBoardFrame(const uint16_t* pixels, int width, int height);
// The run ends: the board sends nothing any more (as when the presenting process ends).
void endBoardFrames();

// The picture a running test presents now; false when none does.
bool readBoardFrame(std::vector<uint16_t>* pixels, int* width, int* height);

}  // namespace vext::sim
