// The root's board file: the simulated boards, their registers, encoders and line captures, in
// one file of the simulation root ("boards") that every process of the root maps shared, and the
// lock that makes each register access whole across processes.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/sim/board/bus_capture.h"
#include "platform/sim/board/control.h"
#include "platform/sim/board/encoder_model.h"
#include "platform/sim/windows/root.h"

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

// What every register access looks at, inline: the mapped file and the stamp of the root it
// belongs to, and this process's id. Defined in shared_file.cpp, which keeps them.
namespace mapped {

// The mapped file as the root's stamp found it: while the stamp holds, the file is found without a
// lock or a look at the environment. Each is published whole and never changed. Replaced ones are
// kept, chained from the newest, and never freed: an access in another thread, or one made while
// the process exits, may still be reading one.
struct Seen {
    RootStamp stamp;
    BoardFile* file = nullptr;
    const Seen* older = nullptr;
};
extern std::atomic<const Seen*> gSeen;
// 0 until learnt; renewed in a child after fork.
extern std::atomic<int32_t> gPid;
// Set while an acquisition of this process has waited out the bound and none has had the lock
// since (shared_file.cpp).
extern std::atomic<bool> gHolderStuck;

// The file looked up and mapped anew: the root was named again, or no file was mapped yet.
BoardFile* mapBoardFile(bool create, std::string* replaced);
int32_t learnPid();

}  // namespace mapped

// The board file of the current root, mapped in this process; created when create is set, and
// then made anew when the file there is not one (*replaced, when given, says what it was).
// nullptr when there is none (or it cannot be made).
inline BoardFile* boardFile(bool create, std::string* replaced = nullptr) {
    const mapped::Seen* seen = mapped::gSeen.load(std::memory_order_acquire);
    if (seen != nullptr && rootStampHolds(seen->stamp)) {
        return seen->file;
    }
    return mapped::mapBoardFile(create, replaced);
}

// This process's id, kept across calls (and renewed in a child after fork).
inline int32_t currentProcessId() {
    const int32_t pid = mapped::gPid.load(std::memory_order_relaxed);
    return pid != 0 ? pid : mapped::learnPid();
}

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
// Inline: every register access takes it; a free lock is taken at once, and only a held one goes
// out of line (for the clock of the bound, or the holder that died).
class BoardFileLock {
  public:
    explicit BoardFileLock(BoardFile* f) : f_(f) {
        const int rc = pthread_mutex_trylock(&f->mutex);
        if (__builtin_expect(rc != 0, 0) && !takeBusy(rc)) {
            return;
        }
        held_ = true;
        f->holder = currentProcessId();
        // Read first: a store on every access would be a full barrier each time.
        if (__builtin_expect(mapped::gHolderStuck.load(std::memory_order_relaxed), 0)) {
            mapped::gHolderStuck.store(false);
        }
    }
    ~BoardFileLock() {
        if (held_) {
            f_->holder = 0;
            pthread_mutex_unlock(&f_->mutex);
        }
    }
    BoardFileLock(const BoardFileLock&) = delete;
    BoardFileLock& operator=(const BoardFileLock&) = delete;

    bool held() const { return held_; }

  private:
    // After a trylock that did not take the lock (rc): true once it is taken, false when the
    // wait gave up.
    bool takeBusy(int rc);

    BoardFile* f_;
    bool held_ = false;
};

}  // namespace vext::sim
