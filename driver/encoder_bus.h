// The encoder's two-wire bus, driven bit by bit through two board registers (kBoardBusClock and
// kBoardBusData of hardware/board_registers.h). Framing as on any two-wire bus; no delays, the
// bus runs as fast as the register accesses go.
#pragma once

#include <cstdint>

#include "platform/abi.h"

namespace vext {

// Result codes in the low 16 bits of a transaction's result word; the upper 16 bits are bits
// 31..16 of register 0x244 after the stop condition. A whole word of 0: the shared block could
// not be mapped and no register was touched.
constexpr uint32_t kBusDone = 1;
constexpr uint32_t kBusNoAckDevice = 2;
constexpr uint32_t kBusNoAckRegister = 3;
constexpr uint32_t kBusNoAckThirdByte = 4;
// The transaction was not made: the bus lock could not be had (another process held it past the
// bound, or it cannot be opened), and no register was touched. It is no answer of the encoder's,
// so it is told apart from the codes of the bytes.
constexpr uint32_t kBusNotTaken = 5;

// Reads of the data line while waiting for an acknowledge before giving up.
constexpr int kAckPollLimit = 5000;
// Clock pulses that a bus clear gives the encoder to let the data line go: the rest of a byte
// and its acknowledge.
constexpr int kBusClearPulseLimit = 9;

}  // namespace vext

extern "C" {
// Both transactions expect the bus at rest (clock high, data driven high) and leave it so, with
// the stop sent, whatever their outcome: a byte that is not acknowledged ends the transaction
// there. Neither touches a register when the block cannot be mapped (result 0) or the board
// cannot be reached from this process (kBusNoAckDevice), or the bus lock cannot be had
// (kBusNotTaken). Both hold the bus lock throughout; when they took it from a holder that died
// holding it, they clear the bus before their start. A board that cannot be reached any longer
// in the middle of a transaction (on Windows NT, another process took the windows) reads as an
// open bus (kOpenBusRead, shared_block.h): no byte after that is acknowledged, and a read that
// loses the board in its data byte ends with kBusNoAckDevice; never with kBusDone.

// Writes value into register reg of bus device device (write-form address). Low 8 bits are sent.
VEXT_EXPORT uint32_t VEXT_STDCALL vdoSetDac(uint32_t device, uint32_t reg, uint32_t value);
// Reads register reg of bus device device into *out; *out is written only on success.
VEXT_EXPORT uint32_t VEXT_STDCALL vdoGetDac(uint32_t device, uint32_t reg, uint8_t* out);
}
