// The simulated TV encoder as a two-wire slave: it follows the clock and data lines edge by edge,
// acknowledges, holds its register file and logs each transaction. It knows the lines, not the
// board registers that drive them (register_window.cpp maps those). Its state lives in the
// root's board file, so that every process drives the same encoder.
#pragma once

#include <cstdint>

#include "platform/sim/board/control.h"

namespace vext::sim {

constexpr uint32_t kEncoderLogSize = 256;

// One transaction as logged; the shared-memory form of EncoderTransaction.
struct EncoderLogEntry {
    uint8_t read, whole, device, reg, value, bytes, nakAt, readAddress;
};

struct EncoderModel {
    // Behaviour, from BoardConfig.
    uint32_t present;
    uint32_t address;  // write form
    uint32_t acknowledgeEverything;
    uint32_t nakAtByte;
    int32_t probeReadback;
    uint32_t television;  // kTelevision...: which outputs a television loads
    uint8_t sensed;       // kRegProbe's kSense...Unloaded bits from the last sensing
    uint32_t silentAfter;
    uint32_t answered;  // transactions whose device address it acknowledged
    // The lines as they stand: clock, data, whether the encoder pulls data low, and whether a
    // fault holds it low (BoardConfig::dataLineHeldLow).
    uint8_t scl, sda, slaveLow, heldLow;
    // The register file.
    uint8_t registers[kEncoderRegisterCount];
    uint32_t writes[kEncoderRegisterCount];
    // The bus state machine.
    uint32_t state;
    uint32_t bitCount;
    uint32_t shift;
    uint32_t pendingValid;
    uint32_t pendingBit;
    uint32_t clockSeen;  // the clock rose during an acknowledge or a sent bit
    uint32_t inTransaction;
    uint32_t bytesInTransaction;
    uint32_t bytesSinceStart;
    uint32_t readMode;
    uint32_t regPointer;
    uint32_t sendByte;
    int32_t owner;  // the process that opened the transaction
    EncoderLogEntry current;
    // What went wrong, and the log.
    uint32_t protocolErrors;
    char lastError[96];
    uint32_t interleaved;
    uint64_t transactionCount;
    EncoderLogEntry log[kEncoderLogSize];
};

// The encoder at power-on with config's behaviour: the bus at rest, every register 0.
void resetEncoder(EncoderModel& m, const BoardConfig& config);

// What the master does to the lines after one board register write.
struct MasterLines {
    bool clockHigh;
    bool drivesData;
    bool dataHigh;  // the level it drives, when it does
};

// Brings the lines up to what the master now drives (and the encoder pulls), and lets the encoder
// react to each edge. writer is the process that made the change; now the board's access count,
// which dates a protocol error. Returns whether a line changed.
bool followLines(EncoderModel& m, const MasterLines& master, int32_t writer, uint64_t now);

// Forgets the transaction log and the error counts.
void clearEncoderLog(EncoderModel& m);

}  // namespace vext::sim
