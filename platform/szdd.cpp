#include "platform/szdd.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vext::platform {

namespace {

constexpr uint8_t kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr size_t kWindowSize = 4096;
constexpr size_t kWindowStart = kWindowSize - 16;
// The most one byte of input can give: a match of 18 bytes from two bytes and an eighth of a flag.
constexpr size_t kMostOutputPerInputByte = 9;

bool isLiteral(uint8_t flags, int bit) {
    return ((flags >> bit) & 1) != 0;
}

// The bytes that the items from bit on of a group take.
size_t restOfGroup(uint8_t flags, int bit) {
    size_t bytes = 0;
    for (; bit < 8; ++bit) {
        bytes += isLiteral(flags, bit) ? 1 : 2;
    }
    return bytes;
}

// Reads the stream; with out, expands it as well.
SzddStatus readStream(const uint8_t* data, size_t size, std::vector<uint8_t>* out,
                      uint32_t* lengthOut) {
    if (out != nullptr) {
        out->clear();
    }
    // A file cut inside the magic still shows what it was meant to be.
    if (size < 4 || std::memcmp(data, kMagic, std::min(size, sizeof kMagic)) != 0) {
        return SzddStatus::NotCompressed;
    }
    if (size < kSzddHeaderSize || data[8] != 'A') {
        return SzddStatus::Corrupt;
    }
    const uint32_t length = static_cast<uint32_t>(data[10]) | static_cast<uint32_t>(data[11]) << 8 |
                            static_cast<uint32_t>(data[12]) << 16 |
                            static_cast<uint32_t>(data[13]) << 24;
    // A header that claims more than the data can hold is corrupt; saying so now spares the work.
    if (length / kMostOutputPerInputByte > size - kSzddHeaderSize) {
        return SzddStatus::Corrupt;
    }

    std::array<uint8_t, kWindowSize> window;
    window.fill(' ');
    size_t position = kWindowStart;
    auto put = [&](uint8_t b) {
        out->push_back(b);
        window[position] = b;
        position = (position + 1) % kWindowSize;
    };

    size_t in = kSzddHeaderSize;
    size_t produced = 0;
    // An empty file's stream may still carry one group, as compressors write it.
    size_t allowedAfterLength = size - in > 0 ? 1 + restOfGroup(data[in], 0) : 0;
    while (produced < length) {
        if (in >= size) {
            return SzddStatus::Corrupt;
        }
        const uint8_t flags = data[in++];
        int bit = 0;
        for (; bit < 8 && produced < length; ++bit) {
            if (isLiteral(flags, bit)) {
                if (in >= size) {
                    return SzddStatus::Corrupt;
                }
                if (out != nullptr) {
                    put(data[in]);
                }
                ++in;
                ++produced;
                continue;
            }
            if (size - in < 2) {
                return SzddStatus::Corrupt;
            }
            const size_t from = data[in] | static_cast<size_t>(data[in + 1] & 0xF0) << 4;
            const size_t count =
                std::min(static_cast<size_t>(data[in + 1] & 0x0F) + 3, length - produced);
            in += 2;
            if (out != nullptr) {
                for (size_t i = 0; i < count; ++i) {
                    put(window[(from + i) % kWindowSize]);
                }
            }
            produced += count;
        }
        allowedAfterLength = restOfGroup(flags, bit);
    }
    // The group that reached the length may be filled up; more than that is damage.
    if (size - in > allowedAfterLength) {
        if (out != nullptr) {
            out->clear();
        }
        return SzddStatus::Corrupt;
    }
    *lengthOut = length;
    return SzddStatus::Expanded;
}

}  // namespace

SzddStatus expandSzdd(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    uint32_t length = 0;
    return readStream(data, size, out, &length);
}

SzddStatus checkSzdd(const uint8_t* data, size_t size, uint32_t* length) {
    return readStream(data, size, nullptr, length);
}

}  // namespace vext::platform
