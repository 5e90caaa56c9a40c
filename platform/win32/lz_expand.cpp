// LZ expansion on Win32: our SZDD reader first checks that a compressed source is sound, since
// LZCopy expands whatever the data holds and does not tell a damaged length; then LZ32 expands
// into a temporary file beside the target, which then replaces the target, so that a failed
// expansion never leaves a partial file.
#include "platform/lz_expand.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <lzexpand.h>

#include <cstring>

#include "platform/system_facts.h"
#include "platform/szdd.h"

namespace vext::platform {

namespace {

// Closes an LZ handle on every path.
struct LzFile {
    INT handle = -1;
    ~LzFile() {
        if (handle >= 0) {
            LZClose(handle);
        }
    }
};

// The source as our reader finds it: missing, plain, sound (with the header's length) or damaged.
enum class Source { Missing, Plain, Compressed, Corrupt };

Source examine(const char* path, DWORD* expandedLength) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Source::Missing;
    }
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if (size == 0 && high == 0) {
        CloseHandle(file);
        return Source::Plain;  // nothing to map: an empty file is copied as it is
    }
    // Mapped, not read into memory: the header's word decides no allocation.
    HANDLE mapping = high == 0 && size != INVALID_FILE_SIZE
                         ? CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr)
                         : nullptr;
    CloseHandle(file);
    if (mapping == nullptr) {
        return Source::Corrupt;
    }
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (view == nullptr) {
        return Source::Corrupt;
    }
    uint32_t length = 0;
    SzddStatus status = checkSzdd(static_cast<const uint8_t*>(view), size, &length);
    UnmapViewOfFile(view);
    switch (status) {
        case SzddStatus::NotCompressed:
            return Source::Plain;
        case SzddStatus::Expanded:
            *expandedLength = length;
            return Source::Compressed;
        case SzddStatus::Corrupt:
            break;
    }
    return Source::Corrupt;
}

// The header's length is the file's: a compressor may fill up the last group, which LZCopy
// expands too.
bool cutTo(const char* path, DWORD length) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool done = SetFilePointer(file, static_cast<LONG>(length), nullptr, FILE_BEGIN) == length &&
                SetEndOfFile(file);
    CloseHandle(file);
    return done;
}

// The directory part of path, its last backslash kept, into dir; false when it does not fit. A
// backslash that is the second byte of a double-byte character is no separator.
bool directoryOf(const char* path, char* dir, size_t size) {
    size_t length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (isLeadByte(path[i]) && path[i + 1] != '\0') {
            ++i;
        } else if (path[i] == '\\') {
            length = i + 1;
        }
    }
    if (length == 0 || length >= size) {
        return false;
    }
    std::memcpy(dir, path, length);
    dir[length] = '\0';
    return true;
}

}  // namespace

ExpandResult expandFile(const char* source, const char* target) {
    char sourcePath[MAX_PATH];
    char targetDir[MAX_PATH];
    char temporary[MAX_PATH];
    if (std::strlen(source) >= sizeof sourcePath) {
        return ExpandResult::SourceMissing;
    }
    std::strcpy(sourcePath, source);

    DWORD expandedLength = 0;
    Source kind = examine(sourcePath, &expandedLength);
    if (kind == Source::Missing) {
        return ExpandResult::SourceMissing;
    }
    if (kind == Source::Corrupt) {
        return ExpandResult::SourceCorrupt;
    }

    OFSTRUCT ofs{};
    LzFile in;
    in.handle = LZOpenFileA(sourcePath, &ofs, OF_READ);
    if (in.handle < 0) {
        return in.handle == LZERROR_BADINHANDLE ? ExpandResult::SourceMissing
                                                : ExpandResult::SourceCorrupt;
    }
    if (!directoryOf(target, targetDir, sizeof targetDir) ||
        GetTempFileNameA(targetDir, "vxs", 0, temporary) == 0) {
        return ExpandResult::TargetFailed;
    }
    LONG copied;
    {
        OFSTRUCT outOfs{};
        LzFile out;
        out.handle = LZOpenFileA(temporary, &outOfs, OF_CREATE);
        if (out.handle < 0) {
            DeleteFileA(temporary);
            return ExpandResult::TargetFailed;
        }
        copied = LZCopy(in.handle, out.handle);
    }
    ExpandResult result = ExpandResult::Done;
    if (copied == LZERROR_WRITE || copied == LZERROR_BADOUTHANDLE) {
        result = ExpandResult::TargetFailed;
    } else if (copied < 0 ||
               (kind == Source::Compressed && static_cast<DWORD>(copied) < expandedLength)) {
        result = ExpandResult::SourceCorrupt;
    } else if (kind == Source::Compressed && static_cast<DWORD>(copied) > expandedLength &&
               !cutTo(temporary, expandedLength)) {
        result = ExpandResult::TargetFailed;
    } else if (!MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING)) {
        result = ExpandResult::TargetFailed;
    }
    if (result != ExpandResult::Done) {
        DeleteFileA(temporary);
    }
    return result;
}

}  // namespace vext::platform
