// The encoder's bus state machine. It samples a data bit while the clock is high and takes it
// when the clock falls, so a start or stop condition in between cancels the bit, as on a real
// two-wire slave. Like one, it knows nothing of who drives the clock: left inside a byte or an
// acknowledge by a master that stopped, it goes on at each clock, pulling the data line low for
// its acknowledge and the zero bits that it sends, until the byte is done; and while it pulls the
// line low, no start or stop condition can reach it.
#include "platform/sim/board/encoder_model.h"

#include <cstdio>
#include <cstring>

#include "hardware/encoder_registers.h"

namespace vext::sim {

namespace {

using namespace encoder_state;

// Counts every protocol error but keeps only the latest message, truncated to fit lastError; now
// is the board's access count that followLines passes in, so the message dates the error by access
// rather than by time.
void protocolError(EncoderModel& m, uint64_t now, const char* what) {
    ++m.protocolErrors;
    std::snprintf(m.lastError, sizeof m.lastError, "%s (at access %llu)", what,
                  static_cast<unsigned long long>(now));
}

// The probe register reads the configured probeReadback when it is 0 or more; otherwise it reads
// the stored byte with its sense bits replaced by those of the last sensing. Any other register
// index wraps modulo kEncoderRegisterCount.
uint8_t encoderRead(const EncoderModel& m, uint32_t reg) {
    if (reg == kRegProbe) {
        if (m.probeReadback >= 0) {
            return static_cast<uint8_t>(m.probeReadback);
        }
        return static_cast<uint8_t>((m.registers[reg] & ~kProbeNoTelevision) | m.sensed);
    }
    return m.registers[reg % kEncoderRegisterCount];
}

// The encoder tests its outputs: an output that is powered and terminated by a television reads 0,
// any other 1 (an unpowered output drives nothing that a load could pull down).
uint8_t senseOutputs(const EncoderModel& m) {
    // An output counts as driven only while kOutputResetBit is set and the power bits select that
    // output alone or both.
    const uint8_t power = m.registers[kRegOutputMode];
    const bool running = (power & kOutputResetBit) != 0;
    const uint8_t outputs = power & kOutputPowerBits;
    const bool svideo = running && (outputs == (kOutputSVideo & kOutputPowerBits) ||
                                    outputs == (kOutputBoth & kOutputPowerBits));
    const bool composite = running && (outputs == (kOutputComposite & kOutputPowerBits) ||
                                       outputs == (kOutputBoth & kOutputPowerBits));
    // Starts with every unloaded bit set and clears one per driven output that the television
    // loads; for example, with both outputs driven and only a composite television, just
    // kSenseCompositeUnloaded is cleared.
    uint8_t sensed = kProbeNoTelevision;
    if (svideo && (m.television & kTelevisionSVideo) != 0) {
        sensed &= static_cast<uint8_t>(~kSenseSVideoUnloaded);
    }
    if (composite && (m.television & kTelevisionComposite) != 0) {
        sensed &= static_cast<uint8_t>(~kSenseCompositeUnloaded);
    }
    return sensed;
}

// Only a transaction that carried a byte is logged; the log is a ring, so entry kEncoderLogSize
// overwrites entry 0 while transactionCount keeps counting. The transaction state is cleared
// either way.
void endTransaction(EncoderModel& m) {
    if (m.bytesInTransaction > 0) {
        EncoderLogEntry& e = m.current;
        e.bytes = static_cast<uint8_t>(m.bytesInTransaction);
        m.log[m.transactionCount % kEncoderLogSize] = e;
        ++m.transactionCount;
    }
    m.inTransaction = 0;
    m.bytesInTransaction = 0;
    m.current = EncoderLogEntry{};
}

// A byte has arrived from the master; returns whether the encoder acknowledges it.
bool byteReceived(EncoderModel& m, uint64_t now, uint8_t byte) {
    // bytesInTransaction runs across repeated starts, while bytesSinceStart restarts at each
    // start; in a register read the bytes are device, register, then device with the read bit, so
    // n is 3 while bytesSinceStart is 1.
    ++m.bytesInTransaction;
    ++m.bytesSinceStart;
    EncoderLogEntry& e = m.current;
    const uint32_t n = m.bytesInTransaction;
    // In this mode every byte is acknowledged and the first three are logged, but no register is
    // written and no read is ever served.
    if (m.acknowledgeEverything != 0) {
        if (n == 1) {
            e.device = byte;
        } else if (n == 2) {
            e.reg = byte;
        } else if (n == 3) {
            e.readAddress = byte;
            e.value = byte;
        }
        m.readMode = 0;
        return true;
    }
    // The first byte after any start is an address, compared with its read bit masked off.
    // silentAfter applies only to a transaction's first byte: with silentAfter 2, the first two
    // transactions are answered and later ones are refused.
    if (m.bytesSinceStart == 1) {
        bool addressed = m.present != 0 && (byte & 0xFE) == m.address;
        if (addressed && n == 1 && m.silentAfter != 0) {
            addressed = m.answered < m.silentAfter;
            m.answered += addressed ? 1 : 0;
        }
        if (n == 1) {
            e.device = byte;
        } else {
            e.readAddress = byte;
        }
        if (!addressed) {
            e.nakAt = static_cast<uint8_t>(n);
            return false;
        }
        // A read address is only expected as the third byte of a transaction; elsewhere it is
        // reported but still acknowledged and served.
        m.readMode = byte & 1;
        if (m.readMode != 0 && n != 3) {
            protocolError(m, now, "read address outside a register read");
        }
    } else if (m.readMode == 0 && m.bytesSinceStart == 2) {
        m.regPointer = byte % kEncoderRegisterCount;
        e.reg = byte;
    } else if (m.readMode == 0 && m.bytesSinceStart == 3) {
        // Taken only if acknowledged, below.
    } else {
        protocolError(m, now, "more bytes than one register write");
        return false;
    }
    // nakAtByte counts bytes of the whole transaction; 0 never matches, because n is at least 1.
    if (m.nakAtByte == n) {
        e.nakAt = static_cast<uint8_t>(n);
        return false;
    }
    if (m.readMode == 0 && m.bytesSinceStart == 3) {
        // Sensing runs when a write clears a kSenseStart bit that was set, and it uses the output
        // registers as they stood before this write.
        if (m.regPointer == kRegProbe && (m.registers[kRegProbe] & kSenseStart) != 0 &&
            (byte & kSenseStart) == 0) {
            m.sensed = senseOutputs(m);
        }
        m.registers[m.regPointer] = byte;
        ++m.writes[m.regPointer];
        e.value = byte;
        // whole is set only when device, register and value came under one start; after a repeated
        // start, n exceeds 3.
        e.whole = n == 3;
    }
    return true;
}

void driveSendBit(EncoderModel& m) {
    // Most significant bit first: bitCount 0 sends bit 7, and only a 0 bit pulls the line low.
    m.slaveLow = ((m.sendByte >> (7 - m.bitCount)) & 1) == 0;
}

void onClockFall(EncoderModel& m, uint64_t now) {
    switch (m.state) {
        case kReceiving:
            // A fall counts as a bit only when the clock rose since the last one (pendingValid),
            // so a fall that merely ends an acknowledge takes no bit.
            if (m.pendingValid == 0) {
                break;
            }
            m.pendingValid = 0;
            m.shift = ((m.shift << 1) | m.pendingBit) & 0xFF;
            if (++m.bitCount < 8) {
                break;
            }
            if (byteReceived(m, now, static_cast<uint8_t>(m.shift))) {
                m.state = kAcknowledging;
                // Clearing clockSeen makes the acknowledge last until the fall after the next
                // rise, not end at this fall.
                m.clockSeen = 0;
                m.slaveLow = 1;
            } else {
                m.state = kIgnoring;
            }
            break;
        case kAcknowledging:
            if (m.clockSeen == 0) {
                break;
            }
            m.slaveLow = 0;
            m.bitCount = 0;
            m.shift = 0;
            if (m.readMode != 0) {
                m.sendByte = encoderRead(m, m.regPointer);
                m.current.value = static_cast<uint8_t>(m.sendByte);
                m.state = kSending;
                m.clockSeen = 0;
                // The first bit is driven at once, so it is steady before the master raises the
                // clock.
                driveSendBit(m);
            } else {
                m.state = kReceiving;
            }
            break;
        case kSending:
            if (m.clockSeen == 0) {
                break;
            }
            m.clockSeen = 0;
            if (++m.bitCount < 8) {
                driveSendBit(m);
            } else {
                m.slaveLow = 0;
                m.pendingValid = 0;
                m.state = kMasterAck;
            }
            break;
        case kMasterAck:
            if (m.pendingValid == 0) {
                break;
            }
            m.pendingValid = 0;
            m.current.read = 1;
            m.current.whole = m.bytesInTransaction == 3;
            // A low level is the master's acknowledge; a high level ends the read and ignores the
            // bus until a start or stop.
            if (m.pendingBit == 0) {
                // Acknowledged: as any slave, the encoder goes on with the next register's byte.
                protocolError(m, now, "master acknowledged a read byte: only one register is read");
                // The pointer wraps, and the logged value stays that of the first byte read.
                m.regPointer = (m.regPointer + 1) % kEncoderRegisterCount;
                m.sendByte = encoderRead(m, m.regPointer);
                m.bitCount = 0;
                m.clockSeen = 0;
                m.state = kSending;
                driveSendBit(m);
                break;
            }
            m.state = kIgnoring;
            break;
        default:
            break;
    }
}

// A receiving machine with no bits taken is between bytes, so a start or stop there is not
// reported.
bool insideByte(const EncoderModel& m) {
    return (m.state == kReceiving && m.bitCount > 0) || m.state == kAcknowledging ||
           m.state == kSending;
}

void onStart(EncoderModel& m, int32_t writer, uint64_t now) {
    if (insideByte(m)) {
        protocolError(m, now, "start condition inside a byte");
    }
    if (m.inTransaction == 0) {
        m.inTransaction = 1;
        m.owner = writer;
        m.current = EncoderLogEntry{};
    } else if (m.state == kReceiving && m.bitCount == 0 && m.bytesSinceStart != 2 &&
               m.acknowledgeEverything == 0) {
        protocolError(m, now, "repeated start outside a register read");
    }
    // Every start, even one reported as wrong, resets the byte machine to take a fresh address.
    m.state = kReceiving;
    m.bitCount = 0;
    m.shift = 0;
    m.pendingValid = 0;
    m.bytesSinceStart = 0;
    m.readMode = 0;
    m.slaveLow = 0;
}

void onStop(EncoderModel& m, uint64_t now) {
    if (insideByte(m)) {
        protocolError(m, now, "stop condition inside a byte");
    }
    // A transaction that was neither refused nor completed as a whole write or read is reported
    // before it is logged.
    if (m.inTransaction != 0 && m.current.nakAt == 0 && m.current.whole == 0 &&
        m.bytesInTransaction > 0 && m.acknowledgeEverything == 0) {
        protocolError(m, now, "transaction ended before its last byte");
    }
    endTransaction(m);
    m.state = kIdle;
    m.pendingValid = 0;
    m.slaveLow = 0;
}

}  // namespace

void resetEncoder(EncoderModel& m, const BoardConfig& config) {
    // Zeroing the whole model also empties the log and the register file.
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.present = config.encoderPresent ? 1 : 0;
    m.address = config.encoderAddress & 0xFEu;
    m.acknowledgeEverything = config.acknowledgeEverything ? 1 : 0;
    m.nakAtByte = config.nakAtByte;
    m.probeReadback = config.probeReadback;
    m.television = config.television;
    m.silentAfter = config.silentAfter;
    m.heldLow = config.dataLineHeldLow ? 1 : 0;
    m.scl = 1;
    // With the held-low fault, the data line starts low, so it never rests high.
    m.sda = m.heldLow == 0 ? 1 : 0;
    m.state = kIdle;
}

namespace lines {

void clockFell(EncoderModel& m, uint64_t now) {
    onClockFall(m, now);
}

void startOrStop(EncoderModel& m, uint8_t sda, int32_t writer, uint64_t now) {
    // The data line moved while the clock stayed high: a fall is a start and a rise is a stop.
    if (sda == 0) {
        onStart(m, writer, now);
    } else {
        onStop(m, now);
    }
}

void masterDrivesDuringEncoderBit(EncoderModel& m, uint64_t now) {
    protocolError(m, now, "master drives the data line during the encoder's bit");
}

}  // namespace lines

void clearEncoderLog(EncoderModel& m) {
    // Only the counts and the error message are cleared; registers, the bus state and any open
    // transaction are left as they are.
    m.transactionCount = 0;
    m.protocolErrors = 0;
    m.lastError[0] = '\0';
    m.interleaved = 0;
}

}  // namespace vext::sim
