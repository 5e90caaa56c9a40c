#include "driver/encoder_bus.h"

#include <string>

#include "driver/bus_lock.h"
#include "driver/control_hooks.h"
#include "driver/no_exceptions.h"
#include "driver/shared_block.h"
#include "driver/trace.h"
#include "hardware/board_registers.h"

namespace vext {

namespace {

bool gBusClearEnabled = true;
void (*gTransactionOpenHook)() = nullptr;

// The lines, as the board drives them:
//   clock: kBusClockBit of register kBoardBusClock;
//   data: kBoardBusData; driven at kBusDataLevelBit while kBusDataDriveBit is set, released
//   (left to the encoder, pulled high) while it is clear; a read shows the line in
//   kBusDataLevelBit.
// "Bus at rest" below: clock high, data driven high, no transaction open.

// ---- line operations: each one read and one write of the changed value, except dataIsLow.
// Each keeps every bit it does not name, and expects nothing of the lines on entry.

// Leaves the clock low; data as it was.
void clockLow() {
    writeBoardRegister(kBoardBusClock, readBoardRegister(kBoardBusClock) & ~kBusClockBit);
}

// Leaves the clock high; data as it was.
void clockHigh() {
    writeBoardRegister(kBoardBusClock, readBoardRegister(kBoardBusClock) | kBusClockBit);
}

// The data-line operations also set kBusDataSetBit and clear kBusDataClearBit.

// Leaves data driven low; clock as it was.
void dataLow() {
    uint32_t v = readBoardRegister(kBoardBusData);
    writeBoardRegister(kBoardBusData, (v & ~(kBusDataClearBit | kBusDataLevelBit)) |
                                          kBusDataDriveBit | kBusDataSetBit);
}

// Leaves data driven high; clock as it was.
void dataHigh() {
    uint32_t v = readBoardRegister(kBoardBusData);
    writeBoardRegister(kBoardBusData, (v & ~kBusDataClearBit) | kBusDataLevelBit |
                                          kBusDataDriveBit | kBusDataSetBit);
}

// Leaves data released, so that the encoder can pull it low; clock as it was.
void releaseData() {
    uint32_t v = readBoardRegister(kBoardBusData);
    writeBoardRegister(kBoardBusData, (v & ~(kBusDataClearBit | kBusDataDriveBit)) |
                                          kBusDataLevelBit | kBusDataSetBit);
}

// True when the data line is low. One read, no line changes; meaningful only with data released.
bool dataIsLow() {
    return (readBoardRegister(kBoardBusData) & kBusDataLevelBit) == 0;
}

// ---- protocol steps ----

// Expects: nothing. Leaves: the lines as they were, with kBusPrepareBit27 and kBusPrepareBit4 of
// kBoardBusClock cleared (nothing sets them again).
void prepare() {
    writeBoardRegister(kBoardBusClock, readBoardRegister(kBoardBusClock) & kBusPrepareMask);
}

// Start condition, or repeated start. Expects: any line state; inside a transaction, the clock
// low after an acknowledge. Leaves: clock high, data driven low (a transaction open).
void start() {
    dataHigh();
    clockHigh();
    dataHigh();
    dataLow();
}

// Stop condition. Expects: any line state. Leaves: the bus at rest (clock high, data driven
// high), the transaction closed.
void stop() {
    dataLow();
    clockHigh();
    dataLow();
    dataHigh();
}

// Sends the low 8 bits of value, most significant first. Expects: a transaction open, clock high
// (after a start) or low (after an acknowledge). Leaves: clock high after the last bit, data
// driven at its level; the acknowledge clock is the caller's next step.
void writeByte(uint32_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        clockLow();
        if ((value >> bit) & 1) {
            dataHigh();
        } else {
            dataLow();
        }
        clockHigh();
    }
}

// One acknowledge clock after writeByte. Expects: clock high after a byte's last bit. Senses the
// data line at most kAckPollLimit times. Leaves, acknowledged or not: clock low, data driven
// high, the transaction still open. Sends no stop: on false the caller must (finish does).
bool waitAck() {
    clockLow();
    releaseData();
    clockHigh();
    bool acked = false;
    for (int i = 0; i < kAckPollLimit; ++i) {
        if (dataIsLow()) {
            acked = true;
            break;
        }
    }
    clockLow();
    dataHigh();
    return acked;
}

// Reads eight bits, most significant first, and answers them with a not-acknowledge, which ends
// the read. Expects: clock low after the read address's acknowledge. Leaves: clock low, data
// driven high; the caller sends the stop. Returns false when the board could not be reached at
// its end: the bits are then the open bus's, not the encoder's.
bool readByte(uint8_t* byte) {
    *byte = 0;
    releaseData();
    for (int i = 0; i < 8; ++i) {
        *byte = static_cast<uint8_t>(*byte << 1);
        clockHigh();
        const bool low = dataIsLow();
        clockLow();
        if (!low) {
            *byte = static_cast<uint8_t>(*byte | 1);
        }
    }
    dataHigh();
    clockHigh();
    clockLow();
    return boardReachable();
}

// Ends every transaction that got past its checks, whatever its outcome. Expects: a transaction
// open. Sends the stop (the bus at rest), then reads kBoardBusClock for the result word.
uint32_t finish(uint32_t code) {
    stop();
    return (readBoardRegister(kBoardBusClock) & 0xFFFF0000u) | code;
}

// The address phase both transactions share: preparation, start, the device's write address and
// the register number, each acknowledged. Expects: the bus at rest. Leaves: clock low, data
// driven high, the transaction open, with or without success. Returns 0, or the code of the
// byte that was not acknowledged (the rest is not sent); either way the stop is the caller's.
uint32_t addressRegister(uint32_t device, uint32_t reg) {
    prepare();
    start();
    if (gTransactionOpenHook != nullptr) {
        gTransactionOpenHook();
    }
    writeByte(device & 0xFF);
    if (!waitAck()) {
        return kBusNoAckDevice;
    }
    writeByte(reg & 0xFF);
    return waitAck() ? 0 : kBusNoAckRegister;
}

// Clears the bus after a holder of the bus lock died in the middle of a transaction, as two-wire
// masters do after a fault. The encoder may have been left inside a byte or its acknowledge,
// pulling the data line low at each bit that it still owes; a start condition then goes unseen,
// and the next address byte would be taken as the rest of the old transaction (as a register
// number, or as a value written into a register). So: data released, the clock pulsed until the
// encoder lets the data line go (at most the nine clocks of a byte and its acknowledge), then a
// stop, which sends it back to waiting for its address. Expects: any line state. Leaves: the bus
// at rest.
void clearBus() {
    releaseData();
    clockHigh();
    int pulses = 0;
    bool stuck = dataIsLow();
    while (stuck && pulses < kBusClearPulseLimit) {
        clockLow();
        clockHigh();
        ++pulses;
        stuck = dataIsLow();
    }
    // With the clock high, the stop's first step is a start condition: with it, the encoder is
    // reset however far into a byte it was.
    stop();
    const unsigned long board = static_cast<unsigned long>(sharedBlock()->regBase);
    if (stuck) {
        traceDiagnostic(
            "bus lock: %s abandoned by its holder; bus of board 0x%08lX: data line still low "
            "after %d clock pulses, stop sent\n",
            kBusLockName, board, pulses);
    } else {
        traceDiagnostic(
            "bus lock: %s abandoned by its holder; bus of board 0x%08lX cleared with "
            "%d clock pulses and a stop\n",
            kBusLockName, board, pulses);
    }
}

// The bus as a transaction expects it: at rest, cleared first when the lock was abandoned.
void takeBus(BusLock& lock) {
    if (gBusClearEnabled && lock.busClearDue(sharedBlock()->regBase)) {
        clearBus();
    }
}

// Nothing can answer on a bus whose register window is not known yet, or not mapped in this
// process: the transaction touches no register and reports that the device did not answer. The
// reason, for the trace, in *why.
bool noBus(const char** why) {
    if (boardReachable()) {
        return false;
    }
    *why = sharedBlock()->regBase == 0 ? "no register window stored yet"
                                       : "the board is not reachable from this process";
    return true;
}

// Says what a transaction got when it did not end with code 1: which device and register, and
// the code (0: the shared block could not be mapped; 2 also when the board cannot be reached
// from this process).
// A transaction that sent nothing says why, so that its code 2 is not read as an encoder that did
// not answer. One left undone for the bus lock (code 5) is not traced one by one: the lock says
// so once for all of them.
uint32_t traced(uint32_t result, const char* nothingSent, const char* name, uint32_t device,
                uint32_t reg, const uint32_t* value) {
    const unsigned long code = result & 0xFFFFu;
    if (code == kBusDone || code == kBusNotTaken) {
        return result;
    }
    const std::string why =
        nothingSent != nullptr ? std::string(", nothing sent: ") + nothingSent : std::string();
    if (value != nullptr) {
        traceDiagnostic("%s: device 0x%02lX register %lu value %lu: code %lu%s\n", name,
                        static_cast<unsigned long>(device & 0xFF),
                        static_cast<unsigned long>(reg & 0xFF),
                        static_cast<unsigned long>(*value & 0xFF), code, why.c_str());
    } else {
        traceDiagnostic("%s: device 0x%02lX register %lu: code %lu%s\n", name,
                        static_cast<unsigned long>(device & 0xFF),
                        static_cast<unsigned long>(reg & 0xFF), code, why.c_str());
    }
    return result;
}

// One transaction, as both kinds run it: the checks that leave every register alone (result 0,
// kBusNoAckDevice with *nothingSent saying why, kBusNotTaken), the bus taken, the address phase,
// then body, run only when the device and the register were acknowledged and returning its code;
// whatever the code, it always ends with the stop and the result word.
template <typename Body>
uint32_t transaction(uint32_t device, uint32_t reg, const char** nothingSent, Body body) {
    if (mapSharedBlock() == 0) {
        return 0;
    }
    if (noBus(nothingSent)) {
        return kBusNoAckDevice;
    }
    BusLock lock;
    if (!lock.held()) {
        return kBusNotTaken;
    }
    takeBus(lock);
    uint32_t code = addressRegister(device, reg);
    if (code == 0) {
        code = body();
    }
    return finish(code);
}

uint32_t setDac(uint32_t device, uint32_t reg, uint32_t value, const char** nothingSent) {
    return transaction(device, reg, nothingSent, [&]() -> uint32_t {
        writeByte(value & 0xFF);
        return waitAck() ? kBusDone : kBusNoAckThirdByte;
    });
}

uint32_t getDac(uint32_t device, uint32_t reg, uint8_t* out, const char** nothingSent) {
    return transaction(device, reg, nothingSent, [&]() -> uint32_t {
        start();
        writeByte((device + 1) & 0xFF);
        if (!waitAck()) {
            return kBusNoAckThirdByte;
        }
        uint8_t byte = 0;
        if (!readByte(&byte)) {
            return kBusNoAckDevice;  // nothing sits on the bus any longer
        }
        if (out != nullptr) {
            *out = byte;
        }
        return kBusDone;
    });
}

}  // namespace

void setBusClearEnabledForTesting(bool enabled) {
    gBusClearEnabled = enabled;
}

void setTransactionOpenHookForTesting(void (*hook)()) {
    gTransactionOpenHook = hook;
}

}  // namespace vext

using namespace vext;

extern "C" uint32_t VEXT_STDCALL vdoSetDac(uint32_t device, uint32_t reg, uint32_t value) {
    return withoutExceptions<uint32_t>(0, [&]() -> uint32_t {
        const char* nothingSent = nullptr;
        const uint32_t result = setDac(device, reg, value, &nothingSent);
        return traced(result, nothingSent, "vdoSetDac", device, reg, &value);
    });
}

extern "C" uint32_t VEXT_STDCALL vdoGetDac(uint32_t device, uint32_t reg, uint8_t* out) {
    return withoutExceptions<uint32_t>(0, [&]() -> uint32_t {
        const char* nothingSent = nullptr;
        const uint32_t result = getDac(device, reg, out, &nothingSent);
        return traced(result, nothingSent, "vdoGetDac", device, reg, nullptr);
    });
}
