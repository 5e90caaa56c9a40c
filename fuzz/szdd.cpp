// The SZDD expander against a second decoder of the format, written here from its description
// (platform/szdd.h): both must give the same bytes, or both call the input damaged, or both see
// no compressed file. The check without expanding must agree as well.
//
// The second decoder differs in how it works: it first cuts the whole input into groups and
// items, then expands the items, finding each window byte in the output written so far (the
// window is the last 4096 bytes written, from position 4096 - 16 on, and spaces before them).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/szdd.h"

namespace {

using vext::platform::SzddStatus;

enum class Verdict { Expanded, NotCompressed, Damaged };

struct Item {
    size_t offset;  // of the item's first byte in the input
    size_t end;     // offset after the item's bytes (after the first byte of a cut match)
    bool literal;
    bool whole;  // all its bytes are in the input
};

struct Group {
    size_t flagOffset;
    size_t end;  // where the group ends when all eight items are whole
    std::vector<Item> items;
};

// Every group and item the bytes after the header hold, the last ones possibly cut short.
std::vector<Group> cutIntoGroups(const uint8_t* data, size_t size, size_t from) {
    std::vector<Group> groups;
    size_t at = from;
    while (at < size) {
        Group group{at, at + 1, {}};
        const uint8_t flags = data[at++];
        for (int bit = 0; bit < 8; ++bit) {
            const bool literal = (flags & (1u << bit)) != 0;
            const size_t bytes = literal ? 1 : 2;
            group.end += bytes;
            if (at < size) {
                const size_t end = std::min(at + bytes, size);
                group.items.push_back({at, end, literal, end == at + bytes});
                at = end;
            }
        }
        groups.push_back(group);
    }
    return groups;
}

uint8_t windowByte(const std::vector<uint8_t>& out, size_t position) {
    // Output byte k went to window position (4080 + k) mod 4096; the byte at a position is the
    // latest one written there, or a space when none was.
    const int64_t written = static_cast<int64_t>(out.size());
    const int64_t back =
        ((written - 1 - (static_cast<int64_t>(position) - 4080)) % 4096 + 4096) % 4096;
    const int64_t k = written - 1 - back;
    return k < 0 ? ' ' : out[static_cast<size_t>(k)];
}

Verdict decode(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    static const uint8_t kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
    // A file of at least the four letters that is the magic, or its start, is meant to be one.
    if (size < 4 || !std::equal(data, data + std::min<size_t>(size, 8), kMagic)) {
        return Verdict::NotCompressed;
    }
    if (size < 14 || data[8] != 'A') {
        return Verdict::Damaged;
    }
    uint32_t length = 0;
    for (int i = 3; i >= 0; --i) {
        length = length << 8 | data[10 + i];
    }
    const std::vector<Group> groups = cutIntoGroups(data, size, 14);
    out->clear();
    if (length == 0) {
        // An empty file's stream may still carry one group.
        return groups.size() <= 1 ? Verdict::Expanded : Verdict::Damaged;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const Item& item : groups[g].items) {
            if (!item.whole) {
                return Verdict::Damaged;
            }
            if (item.literal) {
                out->push_back(data[item.offset]);
            } else {
                const uint8_t b0 = data[item.offset];
                const uint8_t b1 = data[item.offset + 1];
                const size_t from = b0 | (b1 & 0xF0u) << 4;
                const size_t count = (b1 & 0x0Fu) + 3;
                for (size_t i = 0; i < count && out->size() < length; ++i) {
                    out->push_back(windowByte(*out, (from + i) % 4096));
                }
            }
            if (out->size() == length) {
                // Reached: what follows may only be the rest of this group, whole or cut.
                return size <= groups[g].end ? Verdict::Expanded : Verdict::Damaged;
            }
        }
    }
    return Verdict::Damaged;  // the data ended before the length
}

[[noreturn]] void disagree(const char* what) {
    std::fprintf(stderr, "SZDD readers disagree: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> want;
    const Verdict verdict = decode(data, size, &want);
    std::vector<uint8_t> got;
    const SzddStatus status = vext::platform::expandSzdd(data, size, &got);
    uint32_t length = 0;
    const SzddStatus checked = vext::platform::checkSzdd(data, size, &length);
    if (checked != status) {
        disagree("the check and the expansion");
    }
    switch (verdict) {
        case Verdict::NotCompressed:
            if (status != SzddStatus::NotCompressed) {
                disagree("the reference sees no compressed file");
            }
            break;
        case Verdict::Damaged:
            if (status != SzddStatus::Corrupt) {
                disagree("the reference calls the file damaged");
            }
            break;
        case Verdict::Expanded:
            if (status != SzddStatus::Expanded) {
                disagree("the reference expands the file");
            }
            if (got != want) {
                disagree("the expanded bytes");
            }
            if (length != got.size()) {
                disagree("the checked length");
            }
            break;
    }
    return 0;
}
