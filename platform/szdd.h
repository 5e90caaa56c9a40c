// Our reader of the LZ "SZDD" format that the Windows LZ expansion functions read. Portable:
// the simulation expands with it, and Win32 checks a source with it before LZ32 expands it.
//
// A 14-byte header: the magic "SZDD" 88 F0 27 33, the method 'A', the last letter of the file
// name (or 0), the expanded length as 32 bits little-endian. Then groups of a flag byte and
// eight items, low bit first: bit set, one literal byte; bit clear, two bytes naming a match in a
// 4096-byte window (position = b0 | (b1 & 0xF0) << 4, length = (b1 & 0x0F) + 3). The window
// starts filled with spaces and is written from position 4096 - 16 on.
//
// The header's length is the file's. Once it is reached, the rest of the group that reached it
// may follow (some compressors fill it up); anything beyond that group means the length or the
// data is damaged, as does data that ends before the length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vext::platform {

enum class SzddStatus {
    Expanded,       // a sound stream; out holds the expanded file
    NotCompressed,  // no SZDD magic: the file is copied as it is
    Corrupt,        // SZDD magic (or a file cut inside it), but a short header, another method,
                    // too little data, or more data than the header's length allows
};

constexpr size_t kSzddHeaderSize = 14;

// Expands data into out. Never reads outside data, never grows out beyond the header's length,
// and reserves nothing on the header's word alone. Memory for out is allocated as the data
// gives bytes: an allocation failure is for the caller to catch.
SzddStatus expandSzdd(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

// Checks data as expandSzdd would expand it, without expanding; for a sound stream, *length is
// the header's length.
SzddStatus checkSzdd(const uint8_t* data, size_t size, uint32_t* length);

}  // namespace vext::platform
