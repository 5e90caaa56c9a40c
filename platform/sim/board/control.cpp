// The control side of the simulated boards, for the vextsim command and the tests: make, reset
// and remove a board, and read what it holds. The board file and its lock are in shared_file.cpp,
// the encoder's bus state machine in encoder_model.cpp, the line capture and its VCD writer in
// bus_capture.cpp, the register window that the driver reaches in register_window.cpp.
#include "platform/sim/board/control.h"

#include <cstring>

#include "hardware/board_registers.h"
#include "platform/sim/board/shared_file.h"
#include "platform/sim/windows/root.h"

namespace vext::sim {

namespace {

// Power-on value of the bus clock register: the clock high, and the bits that the driver clears
// at the start of a transaction and after programming set. The data register starts at 0, the
// line released and so high: the bus at rest.
constexpr uint32_t kBusClockReset =
    kBusPrepareBit27 | kBusClockTVBit | kBusPrepareBit4 | kBusClockBit;
// Fixes the combined bits to this one register value, so a change to any of the bit constants
// fails to compile.
static_assert(kBusClockReset == 0x08200018u);

// Must run under the board file lock. It zeroes the whole record (registers, encoder, capture and
// counts) before setting the power-on values.
void resetBoard(Board& b, int index, const BoardConfig& config) {
    std::memset(static_cast<void*>(&b), 0, sizeof(Board));
    b.exists = 1;
    b.address = kBoardWindowAddress[index];
    // A longer pattern is cut to the array's size; the length is kept beside it because the array
    // holds no terminator.
    size_t n = config.reg0Pattern.size();
    if (n > sizeof b.reg0Pattern) {
        n = sizeof b.reg0Pattern;
    }
    std::memcpy(b.reg0Pattern, config.reg0Pattern.data(), n);
    b.reg0PatternLength = static_cast<uint32_t>(n);
    b.reg214Bit = config.reg214Bit ? 1 : 0;
    b.regs[kBoardBusClock / 4] = kBusClockReset;
    b.regs[kBoardStrap / 4] = config.reg214Bit ? kStrapStandardSetUpBit : 0;
    resetEncoder(b.encoder, config);
    // Runs after resetEncoder, so the capture starts at time 0 from the encoder's reset line
    // levels.
    restartCapture(b.capture, 0, b.encoder.scl, b.encoder.sda);
}

bool validIndex(int index) {
    return index >= 0 && index < kBoardCount;
}

}  // namespace

bool createBoard(int index, const BoardConfig& config, std::string* replaced) {
    // Only '0' and '1' are allowed in the pattern; an empty pattern passes.
    if (!validIndex(index) || config.reg0Pattern.find_first_not_of("01") != std::string::npos) {
        return false;
    }
    // The only caller that passes true, so only board creation may create or replace the file; the
    // others fail if it is missing.
    BoardFile* f = boardFile(true, replaced);
    if (f == nullptr) {
        return false;
    }
    BoardFileLock lock(f);
    if (!lock.held()) {
        return false;
    }
    resetBoard(f->boards[index], index, config);
    return true;
}

bool removeBoard(int index) {
    BoardFile* f = validIndex(index) ? boardFile(false) : nullptr;
    if (f == nullptr) {
        return false;
    }
    BoardFileLock lock(f);
    if (!lock.held()) {
        return false;
    }
    // Only the flag is cleared; the rest of the record stays until createBoard resets it.
    f->boards[index].exists = 0;
    return true;
}

bool connectTelevision(int index, uint32_t television) {
    // Values from 0 to kTelevisionBoth (3) are accepted: any mix of the two jack bits.
    BoardFile* f = validIndex(index) && television <= kTelevisionBoth ? boardFile(false) : nullptr;
    if (f == nullptr) {
        return false;
    }
    BoardFileLock lock(f);
    if (!lock.held() || f->boards[index].exists == 0) {
        return false;
    }
    f->boards[index].encoder.television = television;
    return true;
}

bool boardExists(int index) {
    BoardFile* f = validIndex(index) ? boardFile(false) : nullptr;
    if (f == nullptr) {
        return false;
    }
    BoardFileLock lock(f);
    if (!lock.held()) {
        return false;
    }
    return f->boards[index].exists != 0;
}

// Everything is copied under one lock, so the snapshot shows a single moment, not a mix of
// accesses.
bool readBoard(int index, BoardSnapshot* s) {
    BoardFile* f = validIndex(index) ? boardFile(false) : nullptr;
    if (f == nullptr) {
        return false;
    }
    BoardFileLock lock(f);
    if (!lock.held()) {
        return false;
    }
    const Board& b = f->boards[index];
    if (b.exists == 0) {
        return false;
    }
    const EncoderModel& m = b.encoder;
    s->config.encoderPresent = m.present != 0;
    s->config.encoderAddress = static_cast<uint8_t>(m.address);
    s->config.acknowledgeEverything = m.acknowledgeEverything != 0;
    s->config.nakAtByte = m.nakAtByte;
    s->config.probeReadback = m.probeReadback;
    s->config.television = m.television;
    s->config.silentAfter = m.silentAfter;
    s->config.dataLineHeldLow = m.heldLow != 0;
    s->config.reg0Pattern.assign(b.reg0Pattern, b.reg0PatternLength);
    s->config.reg214Bit = b.reg214Bit != 0;
    s->address = b.address;
    std::memcpy(s->encoder, m.registers, sizeof s->encoder);
    std::memcpy(s->encoderWrites, m.writes, sizeof s->encoderWrites);
    s->accesses = b.accesses;
    s->protocolErrors = m.protocolErrors;
    s->lastProtocolError = m.lastError;
    s->interleavedWrites = m.interleaved;
    s->transactionCount = m.transactionCount;
    s->transactions.clear();
    // The log is a ring of kEncoderLogSize entries. With a count five past that size, first is 5
    // and the five oldest entries are gone; the rest are copied oldest first.
    uint64_t first =
        m.transactionCount > kEncoderLogSize ? m.transactionCount - kEncoderLogSize : 0;
    for (uint64_t i = first; i < m.transactionCount; ++i) {
        const EncoderLogEntry& e = m.log[i % kEncoderLogSize];
        EncoderTransaction t;
        t.read = e.read != 0;
        t.whole = e.whole != 0;
        t.device = e.device;
        t.reg = e.reg;
        t.value = e.value;
        t.bytes = e.bytes;
        t.nakAt = e.nakAt;
        t.readAddress = e.readAddress;
        s->transactions.push_back(t);
    }
    // The total since the capture restarted; it can exceed what the ring still holds.
    s->lineChanges = b.capture.count;
    return true;
}

bool peekBoardRegister(int index, uint32_t offset, uint32_t* value) {
    BoardFile* f = validIndex(index) ? boardFile(false) : nullptr;
    // Offsets are checked against the window size only; offset / 4 rounds an unaligned offset
    // down, so offset 6 reads word 1.
    if (f == nullptr || offset >= kBoardWindowSize) {
        return false;
    }
    BoardFileLock lock(f);
    if (!lock.held()) {
        return false;
    }
    const Board& b = f->boards[index];
    if (b.exists == 0) {
        return false;
    }
    *value = b.regs[offset / 4];
    return true;
}

bool clearBoardLog(int index) {
    BoardFile* f = validIndex(index) ? boardFile(false) : nullptr;
    if (f == nullptr) {
        return false;
    }
    BoardFileLock lock(f);
    if (!lock.held()) {
        return false;
    }
    Board& b = f->boards[index];
    if (b.exists == 0) {
        return false;
    }
    clearEncoderLog(b.encoder);
    // Restarts the capture at the current access count with the current line levels, so the next
    // VCD starts now from the right levels.
    restartCapture(b.capture, b.accesses, b.encoder.scl, b.encoder.sda);
    return true;
}

bool writeBoardCapture(int index, const std::string& path) {
    BoardFile* f = validIndex(index) ? boardFile(false) : nullptr;
    if (f == nullptr) {
        return false;
    }
    // The text is built while the lock is held, and the file is written after the lock is
    // released, so other processes do not wait on the file write.
    std::string text;
    {
        BoardFileLock lock(f);
        if (!lock.held()) {
            return false;
        }
        const Board& b = f->boards[index];
        if (b.exists == 0) {
            return false;
        }
        // Ending one step past the last access makes the final levels visible for a step.
        text = captureAsVcd(b.capture, index, b.accesses + 1);
    }
    return replaceFileAtomically(path, text);
}

}  // namespace vext::sim
