// The capture of a simulated board's bus lines, and the VCD writer that turns it into a waveform
// file for GTKWave or PulseView. Time is counted in board register accesses. The capture lives
// in the root's board file beside the board it records.
#pragma once

#include <cstdint>
#include <string>

namespace vext::sim {

constexpr uint32_t kCaptureSize = 1u << 16;

// One change, in one word: the time above the two lines' levels (clock, then data). A programming
// run makes thousands of changes, each written under the board file's lock: half the cache lines
// of the board file that a record of separate fields would fill.
struct LineEvent {
    uint64_t word;

    uint64_t time() const { return word >> 2; }
    uint8_t scl() const { return static_cast<uint8_t>((word >> 1) & 1); }
    uint8_t sda() const { return static_cast<uint8_t>(word & 1); }
};

// A ring of the latest kCaptureSize line changes, and the levels when it began.
struct LineCapture {
    uint64_t count;  // changes recorded since the capture began
    uint64_t start;  // when it began
    uint8_t startScl, startSda, pad[6];
    LineEvent events[kCaptureSize];
};

// Starts the capture afresh at time with the lines at these levels.
void restartCapture(LineCapture& c, uint64_t time, uint8_t scl, uint8_t sda);

// Records the lines after a change at time. Inline: most writes of a bus register make one.
inline void recordLines(LineCapture& c, uint64_t time, uint8_t scl, uint8_t sda) {
    c.events[c.count % kCaptureSize].word = time << 2 | (scl != 0 ? 2u : 0u) | (sda != 0 ? 1u : 0u);
    ++c.count;
}

// The capture as VCD text with the signals scl and sda, in the scope of board boardIndex, ending
// at endTime. When the ring has overrun, it begins at the oldest change kept.
std::string captureAsVcd(const LineCapture& c, int boardIndex, uint64_t endTime);

}  // namespace vext::sim
