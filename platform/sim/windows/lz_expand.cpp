// LZ expansion on the simulation: our SZDD reader over files of the simulated drives.
#include "platform/lz_expand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"
#include "platform/szdd.h"

namespace vext::platform {

namespace {

// Reads and expands the source into data; SourceMissing or SourceCorrupt when it cannot.
ExpandResult readSource(const std::string& from, std::string* data) {
    // Only a file can be opened for reading, as on Windows: a directory reads as empty here. A
    // medium's file is bounded by the memory there is alone (see expandFile).
    struct stat st;
    if (from.empty() || stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !sim::readWholeFile(from, data, UINT64_MAX)) {
        return ExpandResult::SourceMissing;
    }
    std::vector<uint8_t> expanded;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->data());
    switch (expandSzdd(bytes, data->size(), &expanded)) {
        case SzddStatus::Expanded:
            data->assign(expanded.begin(), expanded.end());
            break;
        case SzddStatus::NotCompressed:
            break;  // copied as it is
        case SzddStatus::Corrupt:
            return ExpandResult::SourceCorrupt;
    }
    return ExpandResult::Done;
}

}  // namespace

ExpandResult expandFile(const char* source, const char* target) {
    std::string data;
    ExpandResult read;
    try {
        read = readSource(sim::hostPath(source), &data);
    } catch (const std::bad_alloc&) {
        // More than this machine can hold: a file that cannot be expanded, like a damaged one.
        read = ExpandResult::SourceCorrupt;
    }
    if (read != ExpandResult::Done) {
        return read;
    }
    // The whole file or nothing: a reader never sees a half-written target.
    std::string to = sim::hostPath(target);
    if (to.empty() || !sim::replaceFileAtomically(to, data)) {
        return ExpandResult::TargetFailed;
    }
    return ExpandResult::Done;
}

}  // namespace vext::platform
