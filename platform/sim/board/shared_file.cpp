#include "platform/sim/board/shared_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/diagnostics.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/windows/root.h"

namespace vext::sim {

std::atomic<const mapped::Seen*> mapped::gSeen{nullptr};
std::atomic<int32_t> mapped::gPid{0};
std::atomic<bool> mapped::gHolderStuck{false};

namespace {

constexpr uint32_t kMagic = 0x56424435;  // "VBD5"

// The mapping of the root's board file, per process, guarded by gMappingMutex.
struct Mapping {
    RootStamp stamp;
    std::string rootKey;
    BoardFile* file = nullptr;
};

std::mutex gMappingMutex;
Mapping gMapping;

using mapped::gSeen;
using mapped::Seen;
const Seen* gSeenNewest = nullptr;  // guarded by gMappingMutex

bool sameStamp(const RootStamp& a, const RootStamp& b) {
    return a.environment == b.environment && a.slot == b.slot && a.entry == b.entry;
}

// Called with gMappingMutex held, once gMapping is up to date.
void publishSeen() {
    const Seen* seen = gSeen.load(std::memory_order_relaxed);
    if (gMapping.file == nullptr) {
        gSeen.store(nullptr, std::memory_order_release);
        return;
    }
    if (seen != nullptr && seen->file == gMapping.file && sameStamp(seen->stamp, gMapping.stamp)) {
        return;
    }
    gSeenNewest = new Seen{gMapping.stamp, gMapping.file, gSeenNewest};
    gSeen.store(gSeenNewest, std::memory_order_release);
}

void refreshPid() {
    mapped::gPid.store(static_cast<int32_t>(getpid()), std::memory_order_relaxed);
}

std::string rootKey() {
    const char* env = std::getenv(kSimRootVariable);
    return env != nullptr ? env : "";
}

// Writes the file's zeros, so that each of its pages has its space on the disk.
bool fillWithZeros(int fd) {
    static const char zeros[65536] = {};
    for (size_t done = 0; done < sizeof(BoardFile);) {
        const size_t n = std::min(sizeof zeros, sizeof(BoardFile) - done);
        if (pwrite(fd, zeros, n, static_cast<off_t>(done)) != static_cast<ssize_t>(n)) {
            return false;
        }
        done += n;
    }
    return true;
}

BoardFile* mapFile(int fd) {
    void* p = mmap(nullptr, sizeof(BoardFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<BoardFile*>(p);
}

// Builds the file aside and moves it into place whole, so that no process maps a half-made one.
// The caller holds the root's "boards.lock".
bool makeFile(const std::string& path) {
    std::string temp = path + ".new";
    // A new file in place of whatever lay there (never written through a link), with its bytes on
    // the disk before it is mapped: a page without space behind it kills the process that first
    // stores into it.
    unlink(temp.c_str());
    int tfd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (tfd < 0) {
        return false;
    }
    int rc = posix_fallocate(tfd, 0, sizeof(BoardFile));
    if (rc == EOPNOTSUPP || rc == EINVAL) {
        rc = ftruncate(tfd, sizeof(BoardFile)) == 0 && fillWithZeros(tfd) ? 0 : ENOSPC;
    }
    if (rc != 0) {
        close(tfd);
        unlink(temp.c_str());
        return false;
    }
    BoardFile* f = mapFile(tfd);
    if (f == nullptr) {
        close(tfd);
        return false;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&f->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    f->size = sizeof(BoardFile);
    f->magic = kMagic;
    munmap(f, sizeof(BoardFile));
    close(tfd);
    return rename(temp.c_str(), path.c_str()) == 0;
}

// The file at path, mapped, when it is a board file of this layout; else nullptr, with *found
// telling a file that is there but is not one (of another size, or not a board file at all).
BoardFile* mapExisting(const std::string& path, std::string* found) {
    found->clear();
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO) {
            *found = "a link or a device, not a board file";
        }
        return nullptr;
    }
    struct stat st {};
    BoardFile* f = nullptr;
    if (fstat(fd, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            *found = "not a regular file";
        } else if (static_cast<size_t>(st.st_size) == sizeof(BoardFile)) {
            f = mapFile(fd);
        } else {
            *found = std::to_string(static_cast<long long>(st.st_size)) + " bytes, not " +
                     std::to_string(sizeof(BoardFile));
        }
    }
    close(fd);
    if (f != nullptr && (f->magic != kMagic || f->size != sizeof(BoardFile))) {
        munmap(f, sizeof(BoardFile));
        f = nullptr;
        *found = "not a board file of this build";
    }
    return f;
}

// ---- the lock's state in this process ----

uint32_t gLockWaitMs = kBoardLockWaitMs;
// Guarded by gTimeoutMutex: what the last acquisition that gave up found.
std::mutex gTimeoutMutex;
uint32_t gTimeouts = 0;
long gLastHolder = 0;
// Set once an acquisition of this process has waited out the bound, cleared by the next that
// gets the lock: meanwhile acquisitions do not wait for the holder that the wait ran out on
// (gStuckHolder), so a stopped holder costs each process one wait, not one per register access.
// Another holder is waited for as any.
using mapped::gHolderStuck;
std::atomic<long> gStuckHolder{0};

// The process that holds the lock now, as far as can be told. The holder names itself once it
// has the mutex; one stopped before it did is still named by the mutex itself (its owner's
// thread, which is the process for a single-threaded one).
long lockHolder(const BoardFile* f) {
    long holder = f->holder;
    if (holder <= 0) {
        holder = f->mutex.__data.__owner & 0x3FFFFFFF;
    }
    return holder;
}

}  // namespace

// Kept apart from boardFile, so that the look at the stamp that every register access makes is a
// few instructions with nothing to save and restore.
__attribute__((noinline)) BoardFile* mapped::mapBoardFile(bool create, std::string* replaced) {
    std::lock_guard<std::mutex> guard(gMappingMutex);
    const bool sameEntry = rootNameUnchanged(&gMapping.stamp);
    std::string key = rootKey();
    if (gMapping.file != nullptr && (sameEntry || gMapping.rootKey == key)) {
        publishSeen();
        return gMapping.file;
    }
    if (gMapping.file != nullptr) {
        munmap(gMapping.file, sizeof(BoardFile));
        gMapping.file = nullptr;
    }
    const std::string path = simPath("boards");
    std::string found;
    BoardFile* f = mapExisting(path, &found);
    if (f == nullptr && create) {
        // A file of another size or layout (an older build's, a damaged one) would refuse every
        // create for good: it is made anew, its boards gone as after a power cycle.
        RootFileLock turn("boards.lock");
        f = turn.held() ? mapExisting(path, &found) : nullptr;
        if (f == nullptr && turn.held() && makeFile(path)) {
            const std::string was = found;
            f = mapExisting(path, &found);
            if (f != nullptr && replaced != nullptr && !was.empty()) {
                *replaced = path + " was " + was + ": made anew";
            }
        }
    }
    gMapping.file = f;
    gMapping.rootKey = key;
    publishSeen();
    return f;
}

__attribute__((noinline)) int32_t mapped::learnPid() {
    static const bool registered = [] {
        refreshPid();
        pthread_atfork(nullptr, nullptr, refreshPid);
        return true;
    }();
    (void)registered;
    return gPid.load(std::memory_order_relaxed);
}

namespace {

// After a trylock that did not take the lock: waits for a held one at most the bound (not for the
// holder an earlier wait ran out on), and takes over one whose holder died. 0 when the lock is
// taken.
__attribute__((noinline)) int takeBusyBoardLock(BoardFile* f, int rc) {
    if (rc == EBUSY && (!gHolderStuck.load() || lockHolder(f) != gStuckHolder.load())) {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += gLockWaitMs / 1000;
        deadline.tv_nsec += static_cast<long>(gLockWaitMs % 1000) * 1000000;
        if (deadline.tv_nsec >= 1000000000) {
            ++deadline.tv_sec;
            deadline.tv_nsec -= 1000000000;
        }
        while ((rc = pthread_mutex_timedlock(&f->mutex, &deadline)) == EINTR) {
        }
    }
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(&f->mutex);
        rc = 0;
    }
    return rc;
}

void gaveUp(BoardFile* f) {
    const long holder = lockHolder(f);
    // Said once per stuck holder.
    const bool sameHolder = gStuckHolder.exchange(holder) == holder;
    const bool first = !gHolderStuck.exchange(true) || !sameHolder;
    std::lock_guard<std::mutex> guard(gTimeoutMutex);
    ++gTimeouts;
    gLastHolder = holder;
    if (first) {
        const std::string line = "vext board: " + boardLockHolderText(holder) + "\n";
        platform::writeDebuggerOutput(line.c_str());
    }
}

}  // namespace

__attribute__((noinline)) bool BoardFileLock::takeBusy(int rc) {
    if (takeBusyBoardLock(f_, rc) == 0) {
        return true;
    }
    gaveUp(f_);
    return false;
}

uint32_t boardLockTimeouts(long* holder) {
    std::lock_guard<std::mutex> guard(gTimeoutMutex);
    if (holder != nullptr) {
        *holder = gLastHolder;
    }
    return gTimeouts;
}

std::string boardLockHolderText(long holder) {
    const std::string wait = gLockWaitMs % 1000 == 0 ? std::to_string(gLockWaitMs / 1000) + " s"
                                                     : std::to_string(gLockWaitMs) + " ms";
    return simPath("boards") + " held by " +
           (holder > 0 ? "process " + std::to_string(holder) : std::string("another process")) +
           " for over " + wait;
}

void setBoardLockWaitForTesting(uint32_t ms) {
    gLockWaitMs = ms;
    gHolderStuck.store(false);
}

bool holdBoardLockForTesting() {
    BoardFile* f = boardFile(false);
    if (f == nullptr) {
        return false;
    }
    auto* lock = new BoardFileLock(f);  // never released while this process lives
    return lock->held();
}

bool cycleBoardMutexForBenchmark(uint64_t pairs) {
    BoardFile* f = boardFile(false);
    if (f == nullptr) {
        return false;
    }
    for (uint64_t i = 0; i < pairs; ++i) {
        if (pthread_mutex_lock(&f->mutex) == EOWNERDEAD) {
            pthread_mutex_consistent(&f->mutex);
        }
        pthread_mutex_unlock(&f->mutex);
    }
    return true;
}

}  // namespace vext::sim
