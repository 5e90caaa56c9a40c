// The root's board file: the simulated boards, their registers, encoders and line captures, in
// one file of the simulation root ("boards") that every process of the root maps shared, and the
// lock that makes each register access whole across processes.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

#include "platform/sim/board/bus_capture.h"
#include "platform/sim/board/control.h"
#include "platform/sim/board/encoder_model.h"

namespace vext::sim {

struct Board {
    uint32_t exists;
    uint32_t address;
    // The board's own behaviour; the encoder's is in encoder.
    uint32_t reg0PatternLength;
    char reg0Pattern[64];
    uint32_t reg214Bit;
    // Registers, as last written.
    uint32_t regs[kBoardWindowSize / 4];
    uint64_t reg0Reads;
    uint64_t accesses;  // register accesses since the board was created or reset
    EncoderModel encoder;
    LineCapture capture;
};

struct BoardFile {
    uint32_t magic;
    uint32_t size;
    pthread_mutex_t mutex;
    int32_t holder;  // the process that holds mutex, 0 for none
    Board boards[kBoardCount];
};

// The board file of the current root, mapped in this process; created when create is set, and
// then made anew when the file there is not one (*replaced, when given, says what it was).
// nullptr when there is none (or it cannot be made).
BoardFile* boardFile(bool create, std::string* replaced = nullptr);

// This process's id, kept across calls (and renewed in a child after fork).
int32_t currentProcessId();

// The board whose window holds address, with the word's offset in it; nullptr for none.
inline Board* boardAt(BoardFile* f, uint32_t address, uint32_t* offset) {
    for (Board& b : f->boards) {
        if (b.exists != 0 && address - b.address < kBoardWindowSize) {
            *offset = (address - b.address) & ~3u;
            return &b;
        }
    }
    return nullptr;
}

// Holds the board file's lock. A process that died holding it leaves the boards as its last
// complete register access left them; the next holder takes over. One that stays alive but never
// lets go (stopped by SIGSTOP or a debugger) is waited for at most kBoardLockWaitMs (control.h):
// the access then fails, and held() is false.
class BoardFileLock {
  public:
    explicit BoardFileLock(BoardFile* f);
    ~BoardFileLock();
    BoardFileLock(const BoardFileLock&) = delete;
    BoardFileLock& operator=(const BoardFileLock&) = delete;

    bool held() const { return held_; }

  private:
    void gaveUp();

    BoardFile* f_;
    bool held_ = false;
};

}  // namespace vext::sim
