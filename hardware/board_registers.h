// The board's registers that the TV-out driver touches: 32-bit words named by their byte offset
// in the board's register window, and their bits. The one place where they are written out: the
// driver, the simulated board, the tools and the tests that check what the driver does take them
// from here. The simulated board shares them rather than keeping a copy, so a wrong value here
// would go unnoticed by the driver and the board alike; the tests at the board's edge therefore
// spell the numbers out on their own, as the board's documentation gives them: the bus traffic
// register by register (tests/host/test_encoder_bus.cpp), the encoder model driven line by line
// (test_encoder_model.cpp), and the host's own register offsets (test_shared_block.cpp,
// test_entry_points.cpp).
#pragma once

#include <cstdint>

namespace vext {

// 0x000: status. The driver waits for kStatusBusyBit to read clear before it reprograms the
// encoder.
constexpr uint32_t kBoardStatus = 0x000;
constexpr uint32_t kStatusBusyBit = 0x200;

// 0x208, 0x220, 0x224: the video timing, two 16-bit halves each.
constexpr uint32_t kBoardBackPorch = 0x208;       // horizontal low, vertical high
constexpr uint32_t kBoardHorizontalSync = 0x220;  // on low, off high
constexpr uint32_t kBoardVerticalSync = 0x224;    // on low, off high

// 0x210: the output. Set, the picture also goes to the monitor beside the TV.
constexpr uint32_t kBoardOutput = 0x210;
constexpr uint32_t kOutputMonitorBit = 0x1;

// 0x214: straps. Set, the encoder takes the standard set-up; clear, the alternate one.
constexpr uint32_t kBoardStrap = 0x214;
constexpr uint32_t kStrapStandardSetUpBit = 0x400000;

// 0x244: the encoder bus's clock line, and bits that go with TV output. Bits 31..16 end every
// bus transaction's result word.
constexpr uint32_t kBoardBusClock = 0x244;
constexpr uint32_t kBusClockBit = 0x8;             // the clock line: set high, clear low
constexpr uint32_t kBusClockTVBit = 0x200000;      // cleared once the encoder is programmed
constexpr uint32_t kBusPrepareBit27 = 0x08000000;  // both cleared at the start of every
constexpr uint32_t kBusPrepareBit4 = 0x10;         // transaction, and never set again
constexpr uint32_t kBusPrepareMask = ~(kBusPrepareBit27 | kBusPrepareBit4);
static_assert(kBusPrepareMask == 0xF7FFFFEFu);

// 0x248: the encoder bus's data line.
constexpr uint32_t kBoardBusData = 0x248;
constexpr uint32_t kBusDataLevelBit = 0x200;   // written: the level driven; read: the line
constexpr uint32_t kBusDataDriveBit = 0x400;   // set: the board drives the line
constexpr uint32_t kBusDataSetBit = 0x800;     // set by every data-line operation
constexpr uint32_t kBusDataClearBit = 0x1000;  // cleared by every data-line operation

}  // namespace vext
