/*
 * Keeps a board's bus-line changes in a ring and renders them as VCD text. restartCapture sets the
 * ring's count to zero and records the starting time and levels. captureAsVcd starts from those
 * levels, or from the oldest kept change once the ring has overrun, then emits a time stamp and
 * the levels that differ for each later change.
 */
#include "platform/sim/board/bus_capture.h"

#include <cstdio>

namespace vext::sim {

void restartCapture(LineCapture& c, uint64_t time, uint8_t scl, uint8_t sda) {
    c.count = 0;
    c.start = time;
    c.startScl = scl;
    c.startSda = sda;
}

std::string captureAsVcd(const LineCapture& c, int boardIndex, uint64_t endTime) {
    // With count 70000, first is 70000 - 65536 = 4464. Slot 4464 gives the starting levels and is
    // skipped by ++first, so the loop emits changes 4465 to 69999.
    uint64_t first = c.count > kCaptureSize ? c.count - kCaptureSize : 0;
    uint64_t startTime = c.start;
    uint8_t scl = c.startScl;
    uint8_t sda = c.startSda;
    if (first > 0) {
        // The oldest kept change gives the levels at the start of what is kept.
        const LineEvent& e = c.events[first % kCaptureSize];
        startTime = e.time();
        scl = e.scl();
        sda = e.sda();
        ++first;
    }
    std::string text;
    char line[96];
    text += "$comment vextsim board " + std::to_string(boardIndex) +
            ": encoder bus lines; one time step per board register access $end\n";
    text += "$timescale 10ns $end\n$scope module board" + std::to_string(boardIndex) + " $end\n";
    text += "$var wire 1 ! scl $end\n$var wire 1 \" sda $end\n$upscope $end\n";
    text += "$enddefinitions $end\n";
    // The initial dump gives both levels at the start time.
    std::snprintf(line, sizeof line, "#%llu\n$dumpvars\n%d!\n%d\"\n$end\n",
                  static_cast<unsigned long long>(startTime), scl, sda);
    text += line;
    uint64_t lastTime = startTime;
    for (uint64_t i = first; i < c.count; ++i) {
        const LineEvent& e = c.events[i % kCaptureSize];
        // Changes at the same time share one stamp. A stamp is written even when neither level
        // differs.
        if (e.time() != lastTime) {
            std::snprintf(line, sizeof line, "#%llu\n", static_cast<unsigned long long>(e.time()));
            text += line;
            lastTime = e.time();
        }
        // Only a level that differs from the last one written is emitted.
        if (e.scl() != scl) {
            text += e.scl() ? "1!\n" : "0!\n";
            scl = e.scl();
        }
        if (e.sda() != sda) {
            text += e.sda() ? "1\"\n" : "0\"\n";
            sda = e.sda();
        }
    }
    // A final stamp at endTime makes viewers draw the last levels up to it.
    std::snprintf(line, sizeof line, "#%llu\n", static_cast<unsigned long long>(endTime));
    text += line;
    return text;
}

}  // namespace vext::sim
