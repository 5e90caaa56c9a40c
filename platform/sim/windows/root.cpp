#include "platform/sim/windows/root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/diagnostics.h"
#include "platform/sim/windows/control_hooks.h"

namespace vext::sim {

static void makeDirectories(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (!partial.empty()) {
            mkdir(partial.c_str(), 0777);
        }
    }
}

namespace {

std::string rootFromEnvironment(const char* env, const char* home) {
    std::string root;
    if (env != nullptr && *env != '\0') {
        root = env;
    } else {
        root =
            (home != nullptr && *home != '\0') ? std::string(home) + "/.vext-sim" : "/tmp/vext-sim";
    }
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

bool sameText(const char* value, bool had, const std::string& cached) {
    return value != nullptr ? had && cached == value : !had;
}

// The root as last named, and the variables it came from: every register access and bus lock
// asks for it, so the directories are made once per name rather than on every call.
struct RootCache {
    std::mutex mutex;
    RootStamp stamp;
    bool valid = false;
    bool hadEnv = false;
    bool hadHome = false;
    std::string env;
    std::string home;
    std::string root;
};

RootCache& rootCache() {
    static RootCache cache;
    return cache;
}

}  // namespace

bool rootNameUnchanged(RootStamp* stamp) {
    if (rootStampHolds(*stamp)) {
        return true;
    }
    char** environment = environ;
    const size_t length = std::strlen(kSimRootVariable);
    *stamp = RootStamp{environment, 0, nullptr};
    for (size_t i = 0; environment != nullptr && environment[i] != nullptr; ++i) {
        if (std::strncmp(environment[i], kSimRootVariable, length) == 0 &&
            environment[i][length] == '=') {
            stamp->slot = i;
            stamp->entry = environment[i];
            break;
        }
    }
    return false;
}

std::string simRoot() {
    RootCache& c = rootCache();
    std::lock_guard<std::mutex> guard(c.mutex);
    if (c.valid && rootNameUnchanged(&c.stamp)) {
        return c.root;
    }
    const char* env = std::getenv(kSimRootVariable);
    const char* home = std::getenv("HOME");
    if (c.valid && sameText(env, c.hadEnv, c.env) && sameText(home, c.hadHome, c.home)) {
        return c.root;
    }
    c.root = rootFromEnvironment(env, home);
    makeDirectories(c.root);
    c.hadEnv = env != nullptr;
    c.env = env != nullptr ? env : "";
    c.hadHome = home != nullptr;
    c.home = home != nullptr ? home : "";
    c.valid = true;
    return c.root;
}

std::string makeSimRoot() {
    std::string root = rootFromEnvironment(std::getenv(kSimRootVariable), std::getenv("HOME"));
    makeDirectories(root);
    return root;
}

bool rootDirectory(const std::string& name, std::string* why) {
    const std::string path = simPath(name);
    struct stat st {};
    int rc = lstat(path.c_str(), &st);
    if (rc != 0 && errno == ENOENT) {
        mkdir(path.c_str(), 0777);
        rc = lstat(path.c_str(), &st);
    }
    if (rc != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = path + " is not a directory" + (S_ISLNK(st.st_mode) ? " (a link)" : "");
        return false;
    }
    return true;
}

std::string simPath(const std::string& name) {
    return simRoot() + "/" + name;
}

namespace {

uint32_t gRootLockWaitMs = kRootLockWaitMs;

// Guards the marks of stuck locks, as this copy of the code sets them, and the first failure.
std::mutex gStuckMutex;

// The root lock files whose last wait in this process ran out, each with the process that held
// it then (0: not known), marked in the process's environment rather than in this copy's
// memory: the driver library and the program that loads it (the panel's launcher, the demo's
// host) each carry a copy of this code, and a process waits for a stuck holder once, whichever
// copy meets it. Each mark names the process, so that a child, which inherits the environment,
// does not take its parent's marks for its own: "<PID:NAME=HOLDER>".
constexpr const char* kStuckLocksVariable = "VEXT_SIM_STUCK_LOCKS";

std::string ownMarkStart() {
    return "<" + std::to_string(getpid()) + ":";
}

// The first failure since the last takeRootFailure.
std::string gRootFailure;

void noteRootFailure(const std::string& what) {
    std::lock_guard<std::mutex> guard(gStuckMutex);
    if (gRootFailure.empty()) {
        gRootFailure = what;
    }
}

// The holder that the last wait for name ran out on; false when none did.
bool lockStuck(const std::string& name, long* holder) {
    std::lock_guard<std::mutex> guard(gStuckMutex);
    const char* marks = std::getenv(kStuckLocksVariable);
    const std::string start = ownMarkStart() + name + "=";
    const char* at = marks != nullptr ? std::strstr(marks, start.c_str()) : nullptr;
    if (at == nullptr) {
        return false;
    }
    *holder = std::strtol(at + start.size(), nullptr, 10);
    return true;
}

void setLockStuck(const std::string& name, bool stuck, long holder = 0) {
    std::lock_guard<std::mutex> guard(gStuckMutex);
    const char* now = std::getenv(kStuckLocksVariable);
    const std::string mine = ownMarkStart();
    const std::string start = mine + name + "=";
    // This process's other marks; those inherited from a parent are dropped.
    std::string marks;
    for (const char* at = now != nullptr ? std::strstr(now, mine.c_str()) : nullptr; at != nullptr;
         at = std::strstr(at + 1, mine.c_str())) {
        const char* end = std::strchr(at, '>');
        if (end == nullptr) {
            break;
        }
        const std::string one(at, static_cast<size_t>(end - at + 1));
        if (one.compare(0, start.size(), start) != 0) {
            marks += one;
        }
    }
    if (stuck) {
        marks += start + std::to_string(holder) + ">";
    }
    // Emptied rather than removed: a variable that stays is replaced in place, while one added
    // again may move the environment under another thread's getenv.
    setenv(kStuckLocksVariable, marks.c_str(), 1);
}

}  // namespace

long flockHolder(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return 0;
    }
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->".
        char kind[16] = {};
        long pid = 0;
        char where[64] = {};
        if (line.find("->") == std::string::npos &&
            std::sscanf(line.c_str(), "%*d: %15s %*s %*s %ld %63s", kind, &pid, where) == 3 &&
            std::strcmp(kind, "FLOCK") == 0 && std::strcmp(where, id) == 0) {
            return pid;
        }
    }
    return 0;
}

std::string takeRootFailure() {
    std::lock_guard<std::mutex> guard(gStuckMutex);
    std::string failure;
    failure.swap(gRootFailure);
    return failure;
}

void setRootLockWaitForTesting(uint32_t ms) {
    gRootLockWaitMs = ms;
    std::lock_guard<std::mutex> guard(gStuckMutex);
    setenv(kStuckLocksVariable, "", 1);
}

std::string holderText(long holder) {
    return holder > 0 ? "process " + std::to_string(holder) : "another process";
}

BoundedLock lockWithinBound(int fd, const std::string& name, long waitMs, long* holder) {
    long stuckHolder = 0;
    const bool wasStuck = lockStuck(name, &stuckHolder);
    bool stuck = wasStuck;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pause = 20000;  // ns, doubling up to 2 ms
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return BoundedLock::Failed;
        }
        if (stuck) {
            // Only the holder that the wait ran out on is not waited for again: another one,
            // there for a moment as any writer, is waited for as any.
            *holder = flockHolder(fd);
            if (*holder == stuckHolder) {
                return BoundedLock::HeldStill;
            }
            stuck = false;
            clock_gettime(CLOCK_MONOTONIC, &start);
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long waitedMs =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waitedMs >= waitMs) {
            *holder = flockHolder(fd);
            setLockStuck(name, true, *holder);
            return BoundedLock::Held;
        }
        timespec t{0, pause};
        nanosleep(&t, nullptr);
        pause = pause < 2000000 ? pause * 2 : pause;
    }
    if (wasStuck) {
        setLockStuck(name, false);
    }
    return BoundedLock::Taken;
}

RootFileLock::RootFileLock(const std::string& name) {
    const std::string path = simPath(name);
    // Never through a link, nor a FIFO: nothing but the lock file in the root is opened.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        failure_ = path + " cannot be opened: " + std::strerror(errno);
        platform::writeDebuggerOutput(("vext: " + failure_ + "\n").c_str());
        noteRootFailure(failure_);
        return;
    }
    long holder = 0;
    switch (lockWithinBound(fd_, name, gRootLockWaitMs, &holder)) {
        case BoundedLock::Taken:
            return;
        case BoundedLock::Held:
            failure_ = path + " held by " + holderText(holder) + " for over " +
                       std::to_string(gRootLockWaitMs) + " ms";
            platform::writeDebuggerOutput(("vext: " + failure_ + "\n").c_str());
            break;
        case BoundedLock::HeldStill:
            failure_ = path + " held by " + holderText(holder) + " (waited for once already)";
            break;
        case BoundedLock::Failed:
            failure_ = path + " cannot be locked: " + std::strerror(errno);
            break;
    }
    noteRootFailure(failure_);
    close(fd_);
    fd_ = -1;
}

RootFileLock::~RootFileLock() {
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
    }
}

bool replaceFileAtomically(const std::string& path, const std::string& contents) {
    std::string temp = path + ".tmp." + std::to_string(getpid());
    auto failed = [&](const char* what, int fd) {
        const std::string why = std::string(what) + " " + temp + ": " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        unlink(temp.c_str());
        noteRootFailure(why);
        return false;
    };
    // Whatever lies under the temporary name goes first: the new file is made, never a link
    // followed.
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return failed("cannot create", -1);
    }
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed("cannot write", fd);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) {
        return failed("cannot write", fd);
    }
    if (close(fd) != 0) {
        return failed("cannot write", -1);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        return failed("cannot rename", -1);
    }
    return true;
}

bool appendToRootFile(const std::string& name, const std::string& text) {
    const int fd = open(simPath(name).c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    return ok;
}

bool readWholeFile(const std::string& path, std::string* contents, uint64_t maxSize) {
    // Never waits on a FIFO, reads only a regular file, and none past the bound.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxSize;
    contents->clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        contents->append(buffer, static_cast<size_t>(n));
        ok = contents->size() <= maxSize;
    }
    close(fd);
    if (!ok) {
        contents->clear();
    }
    return ok;
}

void logScreen(const std::string& line) {
    appendToRootFile("screen.log", line + "\n");
}

}  // namespace vext::sim
