/*
 * Wraps a named shared memory section in a move-only SectionHandle. create makes a section backed
 * by the paging file, or reuses an existing one of that name; open finds an existing one; mapView
 * maps all of it read-write; close or the destructor releases the handle. The Impl pointer is the
 * Win32 HANDLE itself, and asHandle casts it back. Each create or open records, in a thread-local
 * string, why it failed, and sectionFailure returns that reason until the next create or open on
 * the same thread.
 */
#include "platform/shared_section.h"

#include <windows.h>

#include <string>
#include <utility>

namespace vext::platform {

namespace {

HANDLE asHandle(SectionHandle::Impl* impl) {
    return reinterpret_cast<HANDLE>(impl);
}

thread_local std::string tFailure;

// A section that does not exist is no failure worth a reason: nobody holds it.
void noteFailure(HANDLE h, const char* call) {
    const DWORD error = GetLastError();
    // Cleared first, so a successful call leaves no reason behind from an earlier one.
    tFailure.clear();
    if (h == nullptr && error != ERROR_FILE_NOT_FOUND) {
        tFailure = std::string(call) + " failed with error " + std::to_string(error);
    }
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
    // Backed by the paging file; an existing section of that name comes back as it is.
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    noteFailure(h, "CreateFileMappingA");
    return SectionHandle(reinterpret_cast<Impl*>(h));
}

SectionHandle SectionHandle::open(const char* name) {
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    noteFailure(h, "OpenFileMappingA");
    return SectionHandle(reinterpret_cast<Impl*>(h));
}

void* SectionHandle::mapView() const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    // Offset 0 and size 0 map the section from its start to its end.
    return MapViewOfFile(asHandle(handle_), FILE_MAP_ALL_ACCESS, 0, 0, 0);
}

void SectionHandle::close() {
    if (handle_ != nullptr) {
        CloseHandle(asHandle(handle_));
        handle_ = nullptr;
    }
}

std::string sectionFailure() {
    return tFailure;
}

void unmapSectionView(void* view) {
    if (view != nullptr) {
        UnmapViewOfFile(view);
    }
}

}  // namespace vext::platform
