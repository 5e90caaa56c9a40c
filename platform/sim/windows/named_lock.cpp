// Named locks of the simulation: an exclusive file lock on "locks/NAME" in the simulation root.
// The kernel drops a file lock when its holder ends, so a process that dies holding the lock
// never blocks the others. Recursion within a thread is counted here.
//
// The file also says who holds the lock: its holder writes its process id into it on taking it
// and blanks it out before letting go. A process that takes the lock and finds an id there knows
// that the holder before it ended without letting go, as a Win32 mutex tells its next owner. Where
// the file cannot be written (a read-only root) nothing is recorded and nothing is told.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/named_lock.h"
#include "platform/sim/windows/root.h"

namespace vext::platform {

namespace {

struct Held {
    int fd;
    int depth;
    bool recorded;  // this process's id is in the file
};

// The holder's record: its process id, padded with blanks to a fixed size, so that taking and
// letting go of the lock rewrite the same bytes and never change the file's size.
constexpr size_t kRecordSize = 12;
constexpr const char kNoHolder[kRecordSize + 1] = "           \n";

// Per thread: the locks this thread holds, by path.
thread_local std::map<std::string, Held> tHeld;

// Opens the lock file, creating it; never through a link, and only a regular file, so that the
// holder's record is never written anywhere but into the root. *writable is false when only a
// read-only open worked (a file lock needs no write access).
int openLockFile(const std::string& path, bool* writable) {
    *writable = true;
    constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | kFlags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        *writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The process id in the holder's record, 0 when it is blank or unreadable.
long recordedHolder(int fd) {
    char record[kRecordSize + 1] = {};
    if (pread(fd, record, kRecordSize, 0) <= 0) {
        return 0;
    }
    const long pid = std::strtol(record, nullptr, 10);
    return pid > 0 ? pid : 0;
}

// Who holds the lock on fd: the kernel's list of locks tells; the record is the fallback.
long holderOf(int fd) {
    const long holder = sim::flockHolder(fd);
    return holder > 0 ? holder : recordedHolder(fd);
}

uint64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

NamedLock::NamedLock(const char* name, uint32_t timeoutMs) {
    if (name == nullptr || *name == '\0' || std::string(name).find('/') != std::string::npos) {
        unavailable_ = true;
        return;
    }
    std::string path = sim::simPath(std::string("locks/") + name);
    auto it = tHeld.find(path);
    if (it != tHeld.end()) {
        ++it->second.depth;
        handle_ = &it->second;
        return;
    }
    // "locks" must be the root's own directory: through a link there the lock file would lie
    // outside the root.
    std::string why;
    if (!sim::rootDirectory("locks", &why)) {
        // The first lock of a root, or a root removed and named again: make its directories.
        sim::makeSimRoot();
        if (!sim::rootDirectory("locks", &why)) {
            unavailable_ = true;
            return;
        }
    }
    bool writable = true;
    int fd = openLockFile(path, &writable);
    if (fd < 0) {
        unavailable_ = true;
        return;
    }
    const uint64_t deadline = nowMs() + timeoutMs;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            unavailable_ = true;
            close(fd);
            return;
        }
        if (nowMs() >= deadline) {
            holder_ = holderOf(fd);
            close(fd);
            return;
        }
        // Waiters poll, so that a holder that never lets go costs at most the timeout.
        timespec pause{0, 20000};
        nanosleep(&pause, nullptr);
    }
    if (writable) {
        char previous = ' ';
        abandoned_ = pread(fd, &previous, 1, 0) == 1 && previous != ' ';
        char self[kRecordSize + 1];
        std::snprintf(self, sizeof self, "%-*ld\n", static_cast<int>(kRecordSize - 1),
                      static_cast<long>(getpid()));
        writable = pwrite(fd, self, kRecordSize, 0) == static_cast<ssize_t>(kRecordSize);
    }
    auto inserted = tHeld.emplace(path, Held{fd, 1, writable});
    handle_ = &inserted.first->second;
}

NamedLock::~NamedLock() {
    if (handle_ == nullptr) {
        return;
    }
    Held* held = static_cast<Held*>(handle_);
    if (--held->depth > 0) {
        return;
    }
    for (auto it = tHeld.begin(); it != tHeld.end(); ++it) {
        if (&it->second == held) {
            if (held->recorded) {
                // A clean release: nothing left half done.
                (void)!pwrite(held->fd, kNoHolder, kRecordSize, 0);
            }
            flock(held->fd, LOCK_UN);
            close(held->fd);
            tHeld.erase(it);
            break;
        }
    }
}

}  // namespace vext::platform

namespace vext::platform {

long namedLockHolder(const char* name) {
    if (name == nullptr || *name == '\0' || std::string(name).find('/') != std::string::npos) {
        return 0;
    }
    const std::string path = sim::simPath(std::string("locks/") + name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat st {};
    // The kernel's list of locks alone: a dead holder's record stays until the next holder.
    const long holder = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? sim::flockHolder(fd) : 0;
    close(fd);
    return holder;
}

}  // namespace vext::platform
