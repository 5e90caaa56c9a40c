#include "platform/named_lock.h"

#include <windows.h>

#include <string>
#include <vector>

namespace vext::platform {

namespace {

// The process keeps one handle of each named mutex open from its first use to its end. A named
// mutex lives only while some process has it open: were each acquisition to close its handle, a
// holder that died while no other process had the mutex open would take the mutex with it, and
// the next process would make a new one instead of being told that the old one was abandoned.
class OpenMutexes {
  public:
    OpenMutexes() { InitializeCriticalSection(&guard_); }
    ~OpenMutexes() {
        for (const Entry& e : entries_) {
            CloseHandle(e.handle);
        }
        DeleteCriticalSection(&guard_);
    }
    OpenMutexes(const OpenMutexes&) = delete;
    OpenMutexes& operator=(const OpenMutexes&) = delete;

    // nullptr when the mutex cannot be created; a later call tries again.
    HANDLE get(const char* name) {
        EnterCriticalSection(&guard_);
        HANDLE mutex = nullptr;
        for (const Entry& e : entries_) {
            if (e.name == name) {
                mutex = e.handle;
                break;
            }
        }
        if (mutex == nullptr) {
            mutex = CreateMutexA(nullptr, FALSE, name);
            if (mutex != nullptr) {
                entries_.push_back(Entry{name, mutex});
            }
        }
        LeaveCriticalSection(&guard_);
        return mutex;
    }

  private:
    struct Entry {
        std::string name;
        HANDLE handle;
    };
    CRITICAL_SECTION guard_;
    std::vector<Entry> entries_;
};

OpenMutexes& openMutexes() {
    static OpenMutexes mutexes;
    return mutexes;
}

}  // namespace

NamedLock::NamedLock(const char* name, uint32_t timeoutMs, Abandoned abandoned) {
    if (abandoned == Abandoned::Leave) {
        return;  // a wait that finds the mutex abandoned would take it, and be the only one told
    }
    HANDLE mutex = openMutexes().get(name);
    if (mutex == nullptr) {
        unavailable_ = true;
        return;
    }
    // A mutex whose owner died comes back abandoned: the caller owns it then, as after a normal
    // release, and is the only one told.
    DWORD rc = WaitForSingleObject(mutex, timeoutMs);
    if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) {
        handle_ = mutex;
        abandoned_ = rc == WAIT_ABANDONED;
    } else {
        unavailable_ = rc == WAIT_FAILED;
    }
}

NamedLock::~NamedLock() {
    if (handle_ != nullptr) {
        ReleaseMutex(static_cast<HANDLE>(handle_));
    }
}

}  // namespace vext::platform

namespace vext::platform {

// A mutex does not tell who owns it.
long namedLockHolder(const char*) {
    return 0;
}

bool namedLockNestsFrom(const void*) {
    return true;
}

}  // namespace vext::platform
