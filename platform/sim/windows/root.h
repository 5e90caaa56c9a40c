// platform/sim/windows/: the simulated Windows services that the driver, the panel and setup reach
// through platform/*.h: the registry and its store, sections, named locks, processes, modules,
// this root, the machine's facts, the restart, LZ expansion and the debugger output. They use one
// another and nothing else of the simulation: never the screen nor the board.
//
// The simulation root: the directory that stands for one simulated Windows machine with its
// boards. Every process that uses the same root sees the same registry, sections and boards.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vext::sim {

// Environment variable that names the root.
constexpr const char* kSimRootVariable = "VEXT_SIM_ROOT";

// The root directory: $VEXT_SIM_ROOT, or $HOME/.vext-sim when it is unset, or /tmp/vext-sim
// without a home directory. It is created when the process first names it, and again whenever
// the variable changes; a root removed while its name stays is made again by makeSimRoot().
std::string simRoot();

// Where the environment held VEXT_SIM_ROOT when last looked at. Register accesses ask for the
// root thousands of times a run; comparing the variable's entry by address spares them a search
// of the environment, as setenv and putenv put a new entry there for a new value.
struct RootStamp {
    char** environment = nullptr;
    size_t slot = 0;
    const char* entry = nullptr;
};

// True when the variable's entry is still the one stamp saw; false otherwise (and always when the
// variable is unset), with stamp taken anew.
bool rootNameUnchanged(RootStamp* stamp);
// The same test, leaving the stamp as it is: for readers that share one and do not write it.
// Inline: every register access makes it.
inline bool rootStampHolds(const RootStamp& stamp) {
    char** environment = environ;
    return stamp.entry != nullptr && environment == stamp.environment &&
           environment[stamp.slot] == stamp.entry;
}

// Creates the root's directories (all that are missing) and returns it.
std::string makeSimRoot();

// Makes the root's directory name (one level, "locks", "sections") when it is missing. False, with
// the reason in *why, when something else lies there, a link included: the root's files are
// never made outside it.
bool rootDirectory(const std::string& name, std::string* why);

// A path inside the root.
std::string simPath(const std::string& name);

// The process that holds the exclusive file lock (flock) on the open file fd; 0 when not known.
long flockHolder(int fd);

// Takes the exclusive flock on fd, the open lock file called name, waiting at most waitMs while
// another process holds it. The wait is made once per process and holder: after one has run out,
// the lock is taken only when that holder does not hold it, until this process has had it again;
// another holder is waited for as any. Held: another process holds it (*holder its id, 0 when not
// known), HeldStill: the holder that an earlier wait ran out on holds it still, Failed: it cannot
// be locked at all (errno says why).
enum class BoundedLock { Taken, Held, HeldStill, Failed };
BoundedLock lockWithinBound(int fd, const std::string& name, long waitMs, long* holder);
// "process N", or "another process" for a holder 0.
std::string holderText(long holder);

// How long a RootFileLock waits for a holder that stays alive but never lets go (stopped by
// SIGSTOP or a debugger).
constexpr uint32_t kRootLockWaitMs = 2000;

// An exclusive advisory lock on a lock file inside the root, held for the object's lifetime.
// The kernel drops it when the holder dies, so a crashed process never blocks the others. A live
// holder is waited for at most kRootLockWaitMs; then held() is false, the debugger output names
// the holder, and the caller fails what it was doing. That wait is made once per process, lock
// file and holder: until the process has the lock again, that holder is not waited for. The file
// is never opened through a link.
class RootFileLock {
  public:
    explicit RootFileLock(const std::string& name);
    ~RootFileLock();
    RootFileLock(const RootFileLock&) = delete;
    RootFileLock& operator=(const RootFileLock&) = delete;
    bool held() const { return fd_ >= 0; }
    // Why the lock is not held: the file and its holder, or why it could not be opened.
    const std::string& failure() const { return failure_; }

  private:
    int fd_ = -1;
    std::string failure_;
};

// Writes a file so that readers see either the old or the new contents, never a torn one: into a
// new file beside it, created exclusively (never through a link), then renamed over it.
bool replaceFileAtomically(const std::string& path, const std::string& contents);

// Why the root's lock files or file replacements of this process failed since the last call (the
// first failure: a lock's holder, a full disk), empty when none did. Clears it.
std::string takeRootFailure();

// Appends text to a log file of the root in one write, so that lines of several processes never
// mix; creates it. Never through a link, and only to a regular file (a FIFO there is not waited
// on). False when it could not.
bool appendToRootFile(const std::string& name, const std::string& text);

// The most that readWholeFile reads of the root's own small files (the machine's facts, the
// answers).
constexpr uint64_t kMaxRootFileSize = 16u << 20;

// Reads a whole file; false when it does not exist or cannot be read, is not a regular file (a
// FIFO is not waited on) or holds more than maxSize bytes.
bool readWholeFile(const std::string& path, std::string* contents,
                   uint64_t maxSize = kMaxRootFileSize);

// Appends one line to the root's "screen.log": what the simulated machine showed its user, and
// every answer taken.
void logScreen(const std::string& line);

}  // namespace vext::sim
