// Encoder programming: the register image built from the live settings, the output-mode switch,
// the choice between two boards, and the wait before live reprogramming.
#pragma once

#include <cstdint>

#include "driver/encoder_image.h"
#include "driver/host_records.h"
#include "driver/shared_block.h"
#include "driver/tables.h"
#include "hardware/encoder_registers.h"
#include "platform/abi.h"

namespace vext {

// waitRegister0Clear gives up after this many reads of register 0x000 (some hundred
// milliseconds of bus time on the board), so that a status bit that never clears cannot hang
// the caller, which may be the settings panel's dialog.
constexpr uint32_t kRegister0ReadLimit = 1000000;

// Writes the image from the live block, then sets the output mode: controlTVOutput(1)
// while tvActive is set, else encoder register 14 = 9. Does nothing while the ignore switch is
// set. Returns 0. The caller has mapped the block and holds a live enable.
int32_t programTVEncoder();

// What became of one programming, for those who say whether a change reached the encoder.
struct Programming {
    enum class Outcome { Written, Ignored, NotRun } outcome = Outcome::NotRun;
    // Registers whose write did not end with code 1: the image's and the output mode's after it
    // (which also counts when it was not sent at all).
    int refused = 0;
};
// programTVEncoder's work, telling what it did.
Programming programEncoder();

// Switches TV output on (mode 1) or off (mode 2) through board register 0x210 and encoder
// register 14; returns 1, or 0 for any other mode or when the board cannot be reached from this
// process. The hardware part of duvuzControl: the caller has mapped the block and checked the
// live enable.
// *encoderCode, when given, receives the code of the output mode's write (0 when none was made).
uint32_t switchTVOutput(uint32_t mode, uint32_t* encoderCode = nullptr);

// duvuzControl's whole work, for the export and for programTVEncoder's switch-on alike: the
// "duvuzControlMode" trace heading, then, when the block is mapped and the live enable set,
// switchTVOutput. Returns what switchTVOutput returns, or 0.
uint32_t controlTVOutput(uint32_t mode, uint32_t* encoderCode = nullptr);

// The five transactions of the probe through the board that regBase holds. Returns the value
// read back from encoder register 16, or previous when the read fails.
uint8_t probeEncoder(uint8_t previous);

// Reads register 0x000 until bit 0x200 reads clear three times in a row. Gives up after
// kRegister0ReadLimit reads and returns false; the caller then programs all the same, since a
// late reprogramming is better than settings that never arrive.
bool waitRegister0Clear();

// The encoder-facing steps of duvuzInitSetVideo, run after its trace and mapSharedBlock: store
// the board's register window addresses, write register 14 = 12, and, while the live enable is
// set, choose the board whose bus reaches the encoder, set alternateSetup, switch on, program,
// and clear bit 0x200000 of register 0x244. Returns 1 when TV output was set up, else 0 (also
// when board is null or the block is not mapped).
int32_t setUpTVEncoder(const BoardInfo* board);

}  // namespace vext

extern "C" {
VEXT_EXPORT uint32_t VEXT_STDCALL duvuzControl(uint32_t mode);
}
