/*
 * Shares the simulated board's latest frame between processes through a root file that each side
 * maps with MAP_SHARED. The presenting process copies a frame in at most once per
 * kBoardOutputIntervalMs, bracketing each write with two increments of a sequence counter that
 * leave it odd while the write is under way. A reader maps the file read-only and retries while
 * the counter is odd or changes during its copy. It takes a frame only when the magic matches and
 * the process named as presenter still exists. endBoardFrames withdraws the frame by clearing the
 * presenter field.
 */
#include "platform/sim/board/board_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/sim/windows/root.h"

namespace vext::sim {

namespace {

constexpr const char* kOutputFile = "board-output";
// Written by every presentation; a reader refuses a file without it, such as a newly created
// all-zero one.
constexpr uint32_t kMagic = 0x56545631;  // "VTV1"

struct OutputFile {
    uint32_t magic;
    uint32_t sequence;  // odd while a frame is being written
    int32_t presenter;  // the process whose test shows the frame; 0 for none
    int32_t width, height;
    uint32_t pad[3];
    // Rows are packed at the kept width, not at the caller's width.
    uint16_t pixels[kBoardOutputMaxWidth * kBoardOutputMaxHeight];
};

struct Mapping {
    std::string path;
    OutputFile* file = nullptr;
};

// Maps the whole record or nothing. A file of another size is resized only when writing. A reader
// gets nullptr for it, so it never maps past the end of a short file. The descriptor can be closed
// once mmap has succeeded, because the mapping stays valid.
OutputFile* mapFile(const std::string& path, bool write) {
    const int fd =
        ::open(path.c_str(), write ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && static_cast<size_t>(st.st_size) != sizeof(OutputFile)) {
        ok = write && ::ftruncate(fd, sizeof(OutputFile)) == 0;
    }
    void* p = ok ? ::mmap(nullptr, sizeof(OutputFile), write ? PROT_READ | PROT_WRITE : PROT_READ,
                          MAP_SHARED, fd, 0)
                 : MAP_FAILED;
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<OutputFile*>(p);
}

// This process's view for presenting, remade when the root changes.
OutputFile* presenterView() {
    static Mapping mapping;
    const std::string path = simPath(kOutputFile);
    // A changed simPath result, such as a new root, unmaps the old view and maps the new file.
    if (mapping.file == nullptr || mapping.path != path) {
        if (mapping.file != nullptr) {
            ::munmap(mapping.file, sizeof(OutputFile));
        }
        mapping.path = path;
        mapping.file = mapFile(path, true);
    }
    return mapping.file;
}

using Clock = std::chrono::steady_clock;
// Per-process state: whether a run is presenting, and the time of its last attempt, used for the
// throttle.
bool presenting = false;
Clock::time_point lastPresent;

void bump(OutputFile* f) {
    __atomic_add_fetch(&f->sequence, 1, __ATOMIC_SEQ_CST);
}

bool alive(int32_t pid) {
    // Signal 0 only checks that the process exists; EPERM means it exists under another user. A
    // pid of 0 or less is never alive, so presenter 0 means no frame.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

void presentBoardFrame(const uint16_t* pixels, int width, int height) {
    const Clock::time_point now = Clock::now();
    // The first frame of a run passes at once; later ones are dropped if they come within the
    // interval of the last attempt.
    if (presenting && now - lastPresent < std::chrono::milliseconds(kBoardOutputIntervalMs)) {
        return;
    }
    presenting = true;
    lastPresent = now;  // a root that cannot be written is tried again only as often
    OutputFile* f = presenterView();
    if (f == nullptr || pixels == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // A 1024x768 frame is cut to 800x600: the first 800 pixels of each of the first 600 rows.
    const int w = std::min(width, kBoardOutputMaxWidth);
    const int h = std::min(height, kBoardOutputMaxHeight);
    // Makes the sequence odd before any field changes; the bump at the end makes it even again, so
    // a reader that saw the same even value before and after its copy saw no write.
    bump(f);
    f->magic = kMagic;
    f->presenter = static_cast<int32_t>(::getpid());
    f->width = w;
    f->height = h;
    for (int y = 0; y < h; ++y) {
        // The destination stride is w and the source stride is width.
        std::memcpy(&f->pixels[static_cast<size_t>(y) * w], pixels + static_cast<size_t>(y) * width,
                    static_cast<size_t>(w) * sizeof(uint16_t));
    }
    bump(f);
}

void endBoardFrames() {
    if (!presenting) {
        return;
    }
    presenting = false;
    OutputFile* f = presenterView();
    // Clears the field only if this process is still the presenter, so a later presenter's frame
    // is not hidden.
    if (f != nullptr && f->presenter == static_cast<int32_t>(::getpid())) {
        bump(f);
        f->presenter = 0;
        bump(f);
    }
}

bool readBoardFrame(std::vector<uint16_t>* pixels, int* width, int* height) {
    OutputFile* f = mapFile(simPath(kOutputFile), false);
    if (f == nullptr) {
        return false;
    }
    bool got = false;
    // At most 100 tries. Each odd counter costs a 1 ms sleep, and a counter that changed during
    // the copy retries at once.
    for (int attempt = 0; attempt < 100 && !got; ++attempt) {
        const uint32_t before = __atomic_load_n(&f->sequence, __ATOMIC_SEQ_CST);
        if ((before & 1) != 0) {
            ::usleep(1000);
            continue;
        }
        const int32_t presenter = f->presenter;
        const int w = f->width;
        const int h = f->height;
        // Bad contents or a dead presenter end the search rather than being retried: there is no
        // frame.
        if (f->magic != kMagic || !alive(presenter) || w <= 0 || h <= 0 ||
            w > kBoardOutputMaxWidth || h > kBoardOutputMaxHeight) {
            break;
        }
        pixels->assign(f->pixels, f->pixels + static_cast<size_t>(w) * h);
        // Equal before and after means no write overlapped the copy of the fields and pixels.
        if (__atomic_load_n(&f->sequence, __ATOMIC_SEQ_CST) == before) {
            *width = w;
            *height = h;
            got = true;
        }
    }
    ::munmap(f, sizeof(OutputFile));
    return got;
}

}  // namespace vext::sim
