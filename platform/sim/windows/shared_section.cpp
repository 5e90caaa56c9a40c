// Named sections of the simulation: a file "sections/NAME" in the simulation root that every
// process maps shared, so that all processes of one root see the same bytes.
//
// Windows destroys a section when its last handle and view are gone. The simulation follows that
// with a holder count kept by the kernel: every handle and every view holds a shared file lock on
// "sections/NAME.holders". A create that finds no holder starts a fresh zero-filled section; an
// open that finds none fails, as OpenFileMappingA does. A process that ends drops its locks, so
// the section goes away with its last process, whatever way that process ended.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/shared_section.h"
#include "platform/sim/windows/root.h"

namespace vext::platform {

struct SectionHandle::Impl {
    std::string dataPath;
    int holderFd;
};

namespace {

struct ViewRecord {
    size_t size;
    int holderFd;
};

std::mutex& viewsMutex() {
    static std::mutex m;
    return m;
}

std::map<void*, ViewRecord>& views() {
    static std::map<void*, ViewRecord> v;
    return v;
}

bool validName(const char* name) {
    if (name == nullptr || *name == '\0') {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            return false;
        }
    }
    return std::string(name) != "." && std::string(name) != "..";
}

int lockRetrying(int fd, int operation) {
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

thread_local std::string tFailure;

SectionHandle::Impl* failed(const std::string& why, int fd = -1, int holderFd = -1) {
    tFailure = why;
    if (fd >= 0) {
        ::close(fd);
    }
    if (holderFd >= 0) {
        ::close(holderFd);
    }
    return nullptr;
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Opens a file of the section, never through a link, and only a regular file; *st, when given,
// is what fstat told of it.
int openSectionFile(const std::string& path, int flags, struct stat* st = nullptr) {
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat own {};
    if (st == nullptr) {
        st = &own;
    }
    if (fd >= 0 && (fstat(fd, st) != 0 || !S_ISREG(st->st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Gives the new data file its bytes on the disk before anyone maps it: a page of a mapping that
// has no space behind it kills the process that first stores into it.
bool reserve(int fd, uint32_t size) {
    int rc = posix_fallocate(fd, 0, size);
    if (rc == EOPNOTSUPP || rc == EINVAL) {
        // A file system without allocation: the zeros written stand for it.
        std::string zeros(size, '\0');
        rc = pwrite(fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(size) ? 0 : errno;
    }
    if (rc != 0) {
        errno = rc;
        return false;
    }
    return true;
}

// Opens the section and takes a holder lock. Creates it (size bytes) when create is set and no
// process holds it; an open that finds no holder fails. A failure for any other reason is told by
// sectionFailure().
SectionHandle::Impl* acquire(const char* name, bool create, uint32_t size) {
    tFailure.clear();
    if (!validName(name)) {
        return nullptr;
    }
    std::string why;
    if (!sim::rootDirectory("sections", &why)) {
        return failed(why);
    }
    std::string base = sim::simPath(std::string("sections/") + name);
    // Creators and openers take turns, so that the holder test below and the change of the
    // holder lock from exclusive to shared are not torn apart by another process.
    sim::RootFileLock turn("sections.lock");
    if (!turn.held()) {
        return failed(turn.failure());
    }
    int holderFd = openSectionFile(base + ".holders", O_RDWR | O_CREAT);
    if (holderFd < 0) {
        return failed(errnoText("cannot open " + base + ".holders"));
    }
    bool unheld = lockRetrying(holderFd, LOCK_EX | LOCK_NB) == 0;
    if (unheld) {
        // What a section left when its last holder went is gone with it.
        unlink(base.c_str());
        if (!create) {
            ::close(holderFd);
            return nullptr;
        }
        // A new file in place of whatever lay there: never written through a link.
        int fd = ::open(base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            return failed(errnoText("cannot create " + base), -1, holderFd);
        }
        if (!reserve(fd, size)) {
            const std::string text = errnoText("cannot make " + base);
            unlink(base.c_str());
            return failed(text, fd, holderFd);
        }
        ::close(fd);
    }
    if (lockRetrying(holderFd, LOCK_SH | LOCK_NB) != 0) {
        return failed(errnoText("cannot hold " + base), -1, holderFd);
    }
    return new SectionHandle::Impl{base, holderFd};
}

}  // namespace

SectionHandle::~SectionHandle() {
    close();
}

SectionHandle::SectionHandle(SectionHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SectionHandle& SectionHandle::operator=(SectionHandle&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SectionHandle SectionHandle::create(const char* name, uint32_t size) {
    return SectionHandle(acquire(name, true, size));
}

SectionHandle SectionHandle::open(const char* name) {
    return SectionHandle(acquire(name, false, 0));
}

void* SectionHandle::mapView() const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    struct stat st {};
    int fd = openSectionFile(handle_->dataPath, O_RDWR, &st);
    if (fd < 0) {
        return nullptr;
    }
    if (st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    size_t size = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        return nullptr;
    }
    // The view holds the section on its own, past the handle's close.
    int holderFd = fcntl(handle_->holderFd, F_DUPFD_CLOEXEC, 0);
    if (holderFd < 0) {
        munmap(view, size);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(viewsMutex());
    views()[view] = {size, holderFd};
    return view;
}

void SectionHandle::close() {
    if (handle_ != nullptr) {
        ::close(handle_->holderFd);
        delete handle_;
        handle_ = nullptr;
    }
}

std::string sectionFailure() {
    return tFailure;
}

void unmapSectionView(void* view) {
    std::lock_guard<std::mutex> lock(viewsMutex());
    auto it = views().find(view);
    if (it == views().end()) {
        return;
    }
    munmap(view, it->second.size);
    close(it->second.holderFd);
    views().erase(it);
}

}  // namespace vext::platform
