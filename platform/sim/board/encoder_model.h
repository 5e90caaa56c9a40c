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

// The bus state machine's states (EncoderModel::state).
namespace encoder_state {
enum SlaveState : uint32_t {
    kIdle,           // no transaction
    kReceiving,      // taking bits from the master
    kAcknowledging,  // pulling data low for one clock
    kSending,        // driving the bits of a register read
    kMasterAck,      // waiting for the master's answer to a byte it read
    kIgnoring,       // not addressed or refused: waiting for a start or stop
};
}  // namespace encoder_state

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

// The encoder's reactions that followLines calls, out of line: a falling clock, a start or stop
// condition (the data line moved to sda while the clock stayed high), and a master that drives
// the data line while the encoder sends a bit (a protocol error).
namespace lines {
void clockFell(EncoderModel& m, uint64_t now);
void startOrStop(EncoderModel& m, uint8_t sda, int32_t writer, uint64_t now);
void masterDrivesDuringEncoderBit(EncoderModel& m, uint64_t now);
}  // namespace lines

// Brings the lines up to what the master now drives (and the encoder pulls), and lets the encoder
// react to each edge. writer is the process that made the change; now the board's access count,
// which dates a protocol error. Returns whether a line changed. Inline: every write of a bus
// register makes one.
inline bool followLines(EncoderModel& m, const MasterLines& master, int32_t writer, uint64_t now) {
    using namespace encoder_state;
    const uint8_t scl = master.clockHigh ? 1 : 0;
    const uint8_t hostSda = !master.drivesData || master.dataHigh;
    const uint8_t oldScl = m.scl;
    const uint8_t oldSda = m.sda;
    if (m.inTransaction != 0 && writer != m.owner && (scl != oldScl || hostSda != oldSda)) {
        ++m.interleaved;
    }
    if (scl != oldScl) {
        m.scl = scl;
        if (scl == 0) {
            lines::clockFell(m, now);
        } else if (m.state == kReceiving || m.state == kMasterAck) {
            m.pendingBit = m.sda;  // sampled while the clock is high, taken when it falls
            m.pendingValid = 1;
        } else if (m.state == kAcknowledging || m.state == kSending) {
            m.clockSeen = 1;
        }
    }
    uint8_t sda = hostSda && m.slaveLow == 0 && m.heldLow == 0;
    if (sda != m.sda) {
        const bool edgeWithClockHigh = m.scl != 0 && scl == oldScl;
        m.sda = sda;
        if (edgeWithClockHigh && m.slaveLow == 0) {
            lines::startOrStop(m, sda, writer, now);
            sda = hostSda && m.slaveLow == 0 && m.heldLow == 0;
            m.sda = sda;
        }
    }
    // During the encoder's own bits (its acknowledge, the bits of a byte it sends) the master
    // must have let go of the data line while the clock is high. A master that still drives it
    // would hide the encoder's answer, or, as after an acknowledge without its clock pulse, lose
    // its stop condition under the encoder's low level.
    if (m.scl != 0 && (m.state == kAcknowledging || m.state == kSending) && master.drivesData) {
        lines::masterDrivesDuringEncoderBit(m, now);
    }
    return m.scl != oldScl || m.sda != oldSda;
}

// Forgets the transaction log and the error counts.
void clearEncoderLog(EncoderModel& m);

}  // namespace vext::sim
