// The host's whole sequence through vextlink's 16 exports, written once for both platforms: the
// host tests run it on the simulated board with libvextlink.so, where an encoder answers on the
// bus; the Win32 tests on a memory window with vextlink.dll, where nothing answers. It uses only
// what both test harnesses name alike (EXPECT_EQ, EXPECT_TRUE, ...).
//
// Exports: one member per export, named and called as the function (vext::HostBindings, or an
// adapter that checks each call). Rig, the platform's side:
//   uint32_t windowAddress();                 where the board's register window lies
//   uint32_t reg(uint32_t offset);            a register of the window as it stands
//   void setReg(uint32_t offset, uint32_t value);
//   bool encoderAnswers();                    whether an encoder is on the bus
//   void expectEncoder(uint8_t reg, uint8_t value);  what the encoder holds, where one answers
//   void afterModeSet();                      the platform's own checks after the mode set
#pragma once

// The harness of the test that runs it: GoogleTest on the host, its namesake on Win32.
#if defined(_WIN32)
#include "tests/win/wintest.h"
#else
#include <gtest/gtest.h>
#endif

#include <cstdint>
#include <string>

#include "driver/host_records.h"
#include "driver/settings.h"
#include "hardware/board_registers.h"
#include "hardware/encoder_registers.h"

namespace vext::scenario {

constexpr uint16_t k640x480 = 7;

template <typename Exports, typename Rig>
void driveHostSequence(const Exports& x, Rig& rig) {
    // TV output on for 640x480, as the panel stores it.
    TVOutStatus settings{};
    settings.resolution = k640x480;
    x.duvuzGetTVOutStatus(&settings);
    settings.enable = 1;
    x.duvuzSetTVOutStatus(&settings);

    BoardInfo board{};
    board.Version = 0x00010000;
    board.HWBaseAddr = rig.windowAddress();
    board.VideoTiming.ZizarResolution = k640x480;
    board.VideoTiming.ClkFreq16bpp = 20.14f;
    board.VideoTiming.ClkFreq24bpp = 24.671f;
    // Cleared by the mode set once the encoder is programmed.
    rig.setReg(kBoardBusClock, rig.reg(kBoardBusClock) | kBusClockTVBit);

    EXPECT_EQ(x.duvuzInitMapBoard(&board), 1);
    VideoTimingInfo t = board.VideoTiming;
    EXPECT_EQ(x.duvuzInitVideoTiming(&t), 1);
    EXPECT_EQ(t.HSyncOff, 686u);
    EXPECT_EQ(t.VSyncOff, 523u);
    EXPECT_TRUE(t.ClkFreq16bpp == 24.671f);

    EXPECT_EQ(x.duvuzInitSetVideo(&board), 1);
    EXPECT_EQ(rig.reg(kBoardBusClock) & kBusClockTVBit, 0u);
    EXPECT_EQ(rig.reg(kBoardOutput) & kOutputMonitorBit, 1u);  // TV output on beside the monitor
    rig.expectEncoder(kRegDisplayMode, 121);                   // 640x480 overscan
    rig.expectEncoder(kRegStartLow, 142);
    rig.expectEncoder(kRegBrightness, 127);    // default brightness
    rig.expectEncoder(kRegHorizontalLow, 32);  // default overscan position
    rig.expectEncoder(kRegOutputMode, 11);     // S-video and composite
    rig.expectEncoder(kRegContrast, 3);
    rig.afterModeSet();
    uint32_t words[2] = {0xAA, 0xAA};
    EXPECT_EQ(x.duvuzGet(2, 8, words), 8u);
    EXPECT_EQ(words[1], rig.windowAddress());

    EXPECT_EQ(x.duvuzControl(2), 1u);
    EXPECT_EQ(rig.reg(kBoardOutput) & kOutputMonitorBit, 0u);
    rig.expectEncoder(kRegOutputMode, 9);
    EXPECT_EQ(x.duvuzControl(1), 1u);
    EXPECT_EQ(rig.reg(kBoardOutput) & kOutputMonitorBit, 1u);
    rig.expectEncoder(kRegOutputMode, 11);
    EXPECT_EQ(x.duvuzControl(3), 0u);
    EXPECT_EQ(x.duvuzGetStatus(), 0);

    uint32_t timing[6] = {};
    EXPECT_EQ(x.duvuzGetTiming(timing), 0);
    EXPECT_EQ(timing[1], 686u);
    EXPECT_EQ(x.duvuzSetTiming(timing), 0);
    EXPECT_EQ(rig.reg(kBoardHorizontalSync), (686u << 16) | 96u);
    // The host's own offsets, as it passes them: the window's size masks the top half.
    EXPECT_EQ(x.duvuzGetMMIO(0x10224), (523u << 16) | 2u);
    EXPECT_EQ(x.duvuzSetMMIO(0x20A, 0x1234), 0u);
    EXPECT_EQ(rig.reg(0x208), 0x1234u);

    // A transaction of the host's own: done where the encoder answers, else its device address
    // is never acknowledged.
    const bool answers = rig.encoderAnswers();
    EXPECT_EQ(x.vdoSetDac(0xEC, 14, 9) & 0xFFFFu, answers ? 1u : 2u);
    rig.expectEncoder(kRegOutputMode, 9);
    uint8_t value = 0x5A;
    EXPECT_EQ(x.vdoGetDac(0xEC, 9, &value) & 0xFFFFu, answers ? 1u : 2u);
    EXPECT_EQ(value, answers ? 127 : 0x5A);

    EXPECT_EQ(x.duvuzSet(), 0);  // programs the live record again, which switches on
    rig.expectEncoder(kRegOutputMode, 11);
    EXPECT_EQ(x.duvuzRestoreVideo(&board), 1);
    EXPECT_EQ(x.duvuzRestoreVideo(&board), 1);
    rig.expectEncoder(kRegOutputMode, 11);   // restoring leaves TV output as it is
    EXPECT_EQ(x.duvuzGet(1, 4, words), 4u);  // the view still serves
    EXPECT_EQ(words[0], 1u);
}

// The trace of that sequence (GDBG_LEVEL 80), read once the module is unloaded.
inline void expectHostSequenceTrace(const std::string& trace) {
    const auto count = [&trace](const std::string& part) {
        size_t n = 0;
        for (size_t at = trace.find(part); at != std::string::npos; at = trace.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(trace.rfind("duvuzInitMapBoard: \r\n\tVersion:      1.0\r\n", 0), 0u);
    EXPECT_EQ(count("duvuzInitSetVideo: \r\n"), 1u);
    // Three calls, and the switch-on that ends each programming: the mode set's and duvuzSet's.
    EXPECT_EQ(count("duvuzControlMode: \r\n\r\n"), 5u);
    EXPECT_EQ(count("duvuzRestoreVideo: \r\n"), 2u);
    // Map, timing, mode set and the two restores.
    EXPECT_EQ(count("VideoTimingInfo:\r\n"), 5u);
    EXPECT_EQ(count("\n"), count("\r\n"));
}

}  // namespace vext::scenario
