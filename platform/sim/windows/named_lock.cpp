// Named locks of the simulation: an exclusive file lock on "locks/NAME" in the simulation root.
// The kernel drops a file lock when its holder ends, so a process that dies holding the lock
// never blocks the others. Recursion within a thread is counted here.
//
// The file also says who holds the lock: its holder writes its process id into it on taking it
// and blanks it out before letting go. A process that takes the lock and finds an id there knows
// that the holder before it ended without letting go, as a Win32 mutex tells its next owner. Where
// the file cannot be written (a read-only root) nothing is recorded and nothing is told.
//
// The record is read and written through a shared mapping of the file's first bytes, made once
// per opened file, so that taking and letting go of a free lock costs the two file-lock calls
// alone; what is on the disk and what other processes read of it is the same as through the file.
// Where the mapping cannot be made (no space for the record's bytes, a file system that cannot
// reserve them), the record is read and written through the file, as before.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/named_lock.h"
#include "platform/sim/windows/root.h"

namespace vext::platform {

namespace {

// A lock file as this thread has it open. The file is opened, and the root's "locks" directory
// and the file itself checked (no link, a regular file), once per thread, root and process: the
// handle stays open after the lock is let go, as a Win32 process keeps its mutex handle, so that
// taking the lock again costs the lock and the holder's record alone.
// The holder's record: its process id, padded with blanks to a fixed size, so that taking and
// letting go of the lock rewrite the same bytes and never change the file's size. A file made
// for the mapping starts as zeros, which name no holder either.
constexpr size_t kRecordSize = 12;
constexpr const char kNoHolder[kRecordSize + 1] = "           \n";

struct Held {
    int fd;
    int depth;               // this thread's acquisitions now (0: not held)
    bool writable;           // the holder's record can be written
    bool recorded;           // this process's id is in the file
    uint64_t forks;          // the process it was opened in (forksSeen() then)
    char* record;            // the record, mapped shared; nullptr: read and written through fd
    char self[kRecordSize];  // this process's record
};

// This process's id and how many forks led to it: a child made by fork inherits the parent's
// open lock files, which share the parent's file locks, so it opens its own.
std::atomic<uint64_t> gForks{0};
std::atomic<long> gPid{0};

void forked() {
    gForks.fetch_add(1);
    gPid.store(static_cast<long>(getpid()));
}

uint64_t forksSeen() {
    static const bool registered = [] {
        gPid.store(static_cast<long>(getpid()));
        pthread_atfork(nullptr, nullptr, forked);
        return true;
    }();
    (void)registered;
    return gForks.load(std::memory_order_relaxed);
}

// Per thread: the lock files of one root that this thread has opened, by path.
struct LockFiles {
    std::string root;
    uint64_t forks = 0;
    std::map<std::string, Held> files;

    ~LockFiles() {
        for (auto& entry : files) {
            if (entry.second.depth == 0) {
                release(entry.second);
            }
        }
    }

    // Closes the file and unmaps its record.
    static void release(Held& file) {
        if (file.record != nullptr) {
            munmap(file.record, kRecordSize);
        }
        close(file.fd);
    }

    // Closes the files opened in another root or another process, except those held.
    void forget(const std::string& now, uint64_t processForks) {
        const std::string prefix = now + "/locks/";
        for (auto it = files.begin(); it != files.end();) {
            const bool stale = it->first.compare(0, prefix.size(), prefix) != 0 ||
                               it->second.forks != processForks;
            if (stale && it->second.depth == 0) {
                release(it->second);
                it = files.erase(it);
            } else {
                ++it;
            }
        }
        root = now;
        forks = processForks;
    }
};

thread_local LockFiles tFiles;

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

// The holder's record mapped shared, with the file's first kRecordSize bytes given their space on
// the disk first (they keep what they held; a shorter file grows with zeros): a store into a page
// without space behind it would kill the process. nullptr when that cannot be done.
char* mapRecord(int fd) {
    if (fallocate(fd, 0, 0, kRecordSize) != 0) {
        return nullptr;
    }
    void* p = mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// The record as it stands, through the mapping where there is one.
bool readRecord(const Held& file, char (&record)[kRecordSize + 1]) {
    std::memset(record, 0, sizeof record);
    if (file.record != nullptr) {
        std::memcpy(record, file.record, kRecordSize);
        return true;
    }
    return pread(file.fd, record, kRecordSize, 0) > 0;
}

bool writeRecord(const Held& file, const char* record) {
    if (file.record != nullptr) {
        std::memcpy(file.record, record, kRecordSize);
        return true;
    }
    return pwrite(file.fd, record, kRecordSize, 0) == static_cast<ssize_t>(kRecordSize);
}

// The process id in the holder's record, 0 when it is blank or unreadable.
long recordedHolder(const Held& file) {
    char record[kRecordSize + 1];
    if (!readRecord(file, record)) {
        return 0;
    }
    const long pid = std::strtol(record, nullptr, 10);
    return pid > 0 ? pid : 0;
}

// Who holds the lock: the kernel's list of locks tells; the record is the fallback.
long holderOf(const Held& file) {
    const long holder = sim::flockHolder(file.fd);
    return holder > 0 ? holder : recordedHolder(file);
}

uint64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

NamedLock::NamedLock(const char* name, uint32_t timeoutMs, Abandoned abandoned) {
    if (name == nullptr || *name == '\0' || std::string(name).find('/') != std::string::npos) {
        unavailable_ = true;
        return;
    }
    const uint64_t forks = forksSeen();
    const std::string root = sim::simRoot();
    const std::string path = root + "/locks/" + name;
    if (root != tFiles.root || forks != tFiles.forks) {
        tFiles.forget(root, forks);
    }
    auto it = tFiles.files.find(path);
    if (it != tFiles.files.end() && it->second.depth == 0 && it->second.forks != forks) {
        // Inherited from the parent, whose file lock it shares: this process opens its own.
        LockFiles::release(it->second);
        tFiles.files.erase(it);
        it = tFiles.files.end();
    }
    if (it != tFiles.files.end() && it->second.depth > 0) {
        ++it->second.depth;
        handle_ = &it->second;
        return;
    }
    if (it == tFiles.files.end()) {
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
        const int fd = openLockFile(path, &writable);
        if (fd < 0) {
            unavailable_ = true;
            return;
        }
        Held held{fd, 0, writable, false, forks, writable ? mapRecord(fd) : nullptr, {}};
        char self[kRecordSize + 1];
        std::snprintf(self, sizeof self, "%-*ld\n", static_cast<int>(kRecordSize - 1),
                      gPid.load(std::memory_order_relaxed));
        std::memcpy(held.self, self, kRecordSize);
        it = tFiles.files.emplace(path, held).first;
    }
    Held& file = it->second;
    bool waiting = false;  // the clock is read only once the lock is found held
    uint64_t deadline = 0;
    while (flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            unavailable_ = true;
            LockFiles::release(file);
            tFiles.files.erase(it);  // opened and checked again by the next acquisition
            return;
        }
        if (!waiting) {
            waiting = true;
            deadline = nowMs() + timeoutMs;
        }
        if (nowMs() >= deadline) {
            holder_ = holderOf(file);
            return;
        }
        // Waiters poll, so that a holder that never lets go costs at most the timeout.
        timespec pause{0, 20000};
        nanosleep(&pause, nullptr);
    }
    file.recorded = false;
    if (file.writable) {
        char previous[kRecordSize + 1];
        abandoned_ = readRecord(file, previous) && previous[0] != ' ' && previous[0] != '\0';
        if (abandoned_ && abandoned == Abandoned::Leave) {
            // The dead holder's record stays, for the next acquisition to find; abandoned() says
            // why this one did not take it.
            flock(file.fd, LOCK_UN);
            return;
        }
        file.recorded = writeRecord(file, file.self);
    }
    file.depth = 1;
    handle_ = &file;
}

NamedLock::~NamedLock() {
    if (handle_ == nullptr) {
        return;
    }
    Held* held = static_cast<Held*>(handle_);
    if (--held->depth > 0) {
        return;
    }
    if (held->recorded) {
        // A clean release: nothing left half done.
        (void)writeRecord(*held, kNoHolder);
    }
    flock(held->fd, LOCK_UN);  // the file stays open for the next acquisition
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

bool namedLockNestsFrom(const void* address) {
    Dl_info there{};
    Dl_info here{};
    return dladdr(address, &there) != 0 &&
           dladdr(reinterpret_cast<const void*>(&namedLockNestsFrom), &here) != 0 &&
           there.dli_fbase == here.dli_fbase;
}

}  // namespace vext::platform
