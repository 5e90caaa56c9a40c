// platform/sim/board/: the simulated board, the hardware that the driver reaches through its
// register windows (platform/board_window.h): the board file shared by every process, the
// register windows, the encoder model, the line capture, and the control side below. It uses the
// simulation root and its locks (platform/sim/windows/root.h), and names a stuck lock holder in
// the debugger output as the root's own lock does; never the screen nor the dialogs.
//
// The simulated boards of a simulation root: one or two register windows at fixed 32-bit
// addresses, in a file of the root that every process maps, each with a bit-level model of the TV
// encoder as a two-wire slave. The driver reaches them through platform/board_window.h; this is
// the control side for the vextsim command and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/encoder_registers.h"

namespace vext::sim {

constexpr int kBoardCount = 2;
// Where the boards' register windows lie, as a host would pass them in BoardInfo.
constexpr uint32_t kBoardWindowAddress[kBoardCount] = {0xE0000000u, 0xE1000000u};
constexpr uint32_t kBoardWindowSize = 0x10000;
// The size of the encoder's register file.
constexpr int kEncoderRegisterCount = 64;

// Where a television is connected to a board's outputs: bits of the jacks whose cable leads to
// one (a television with both cables shows S-video while it has a signal, else composite).
constexpr uint32_t kTelevisionNone = 0;
constexpr uint32_t kTelevisionSVideo = 1;
constexpr uint32_t kTelevisionComposite = 2;
constexpr uint32_t kTelevisionBoth = kTelevisionSVideo | kTelevisionComposite;

struct BoardConfig {
    bool encoderPresent = true;
    // The encoder's bus address, write form.
    uint8_t encoderAddress = kEncoderAddress;
    // In place of the encoder, a device that acknowledges every byte at any address and sends
    // nothing (reads give 0xFF): shows what a master puts on the bus past the first bytes.
    bool acknowledgeEverything = false;
    // 0: every byte is acknowledged; n: the encoder does not acknowledge the n-th byte of a
    // transaction (1 the device address, 2 the register number, 3 the value or read address).
    uint32_t nakAtByte = 0;
    // 0: the encoder answers every transaction; n: it answers the first n after the board was
    // created, then none, as an encoder whose connection came loose in the middle of a run.
    uint32_t silentAfter = 0;
    // -1: kRegProbe reads back the result of the encoder's last sensing of its outputs (which
    // sees the television below) and bit 0 as written; else this value, whatever is connected.
    int probeReadback = -1;
    // The jacks that lead to a television (kTelevision...).
    uint32_t television = kTelevisionBoth;
    // kStatusBusyBit of kBoardStatus on successive reads, repeating: '1' set, '0' clear. Empty:
    // clear.
    std::string reg0Pattern;
    // kStrapStandardSetUpBit of kBoardStrap.
    bool reg214Bit = true;
    // A fault on the bus holds the data line low: every read of it is low whatever the master or
    // the encoder do, so no start or stop reaches the encoder, and a bus clear cannot free it.
    bool dataLineHeldLow = false;
};

// One bus transaction as the encoder saw it, logged at its stop condition.
struct EncoderTransaction {
    bool read = false;   // a register read (write address, register, repeated start, read address)
    bool whole = false;  // every byte of a full write or read arrived and was acknowledged
    uint8_t device = 0;  // the first address byte
    uint8_t reg = 0;     // the register number, when it arrived
    uint8_t value = 0;   // the value written or sent back
    uint8_t readAddress = 0;  // the address byte after the repeated start of a read
    uint8_t bytes = 0;        // bytes that the master sent
    uint8_t nakAt = 0;        // the byte that was not acknowledged, 0 for none
};

struct BoardSnapshot {
    BoardConfig config;
    uint32_t address = 0;
    uint8_t encoder[kEncoderRegisterCount] = {};
    uint32_t encoderWrites[kEncoderRegisterCount] = {};
    uint64_t accesses = 0;           // register accesses since the board was created or reset
    uint32_t protocolErrors = 0;     // framing that a two-wire slave cannot accept
    std::string lastProtocolError;   // what the last one was
    uint32_t interleavedWrites = 0;  // line changes by another process inside a transaction
    uint64_t transactionCount = 0;   // transactions since the log was cleared
    std::vector<EncoderTransaction> transactions;  // the latest ones, oldest first
    uint64_t lineChanges = 0;                      // recorded line changes since cleared
};

// Creates a board, or resets an existing one to its power-on state, with the given behaviour. A
// root file "boards" that is no board file of this build is made anew first, every board in it
// gone; *replaced (when given) then says what the file was.
bool createBoard(int index, const BoardConfig& config, std::string* replaced = nullptr);
// Removes a board: its window reads as open bus (all ones) afterwards.
bool removeBoard(int index);
// Moves the television's cables to the jacks given (kTelevision...), as a user plugs them; the
// encoder sees it at its next sensing, the TV at once.
bool connectTelevision(int index, uint32_t television);
bool boardExists(int index);
bool readBoard(int index, BoardSnapshot* snapshot);
// Reads a register as it stands, without the side effects of a driver's read.
bool peekBoardRegister(int index, uint32_t offset, uint32_t* value);
// Forgets the transaction log, the line capture and the error counts.
bool clearBoardLog(int index);
// Writes the recorded clock and data levels as a VCD file (signals scl and sda).
bool writeBoardCapture(int index, const std::string& path);

// How long an access waits for the lock that makes each access to the boards whole. A holder that
// died releases it at once; one that is stopped (SIGSTOP, a debugger) is waited for this long,
// and then the access fails: a register read gives all ones, a write is dropped, and the
// functions above return false. Later accesses of the process do not wait for that holder, until
// one gets the lock, so a stopped holder costs a process one wait; another holder is waited for
// as any.
constexpr uint32_t kBoardLockWaitMs = 2000;
// How many accesses of this process gave up so; *holder (when given) is the process that held
// the lock the last time (0 when not known).
uint32_t boardLockTimeouts(long* holder);
// "ROOT/boards held by process N for over 2 s": what a command that gave up says.
std::string boardLockHolderText(long holder);

}  // namespace vext::sim
