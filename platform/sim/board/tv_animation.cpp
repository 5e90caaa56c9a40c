/*
 * Builds PNG files by hand over zlib's compress2 and crc32, builds animations as APNG or GIF89a,
 * and reads PNGs through libpng's simplified API. A PNG or APNG starts from header (the signature
 * and IHDR), and every later block is added by chunk. APNG adds acTL, then an fcTL for each frame,
 * with one sequence counter shared with fdAT. A GIF uses one fixed palette: paletteIndex dithers
 * each pixel into it, and lzw codes each frame's indices. The public functions check sizes before
 * any encoder runs, and writeFile does the only output.
 */
#include "platform/sim/board/tv_animation.h"

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace vext::sim {

namespace {

// Big-endian, as PNG stores its lengths, sizes and CRCs.
void put32(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v >> 24));
    out->push_back(static_cast<char>(v >> 16));
    out->push_back(static_cast<char>(v >> 8));
    out->push_back(static_cast<char>(v));
}

// Little-endian, as GIF stores its sizes and delays.
void put16le(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Lays out length, type, data, then a CRC over the type and data but not the length. For example,
// IEND has length 0 and a CRC over its four type bytes alone.
void chunk(std::string* out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // type must have at least four characters; exactly four are copied.
    const std::string typed = std::string(type, 4) + data;
    out->append(typed);
    put32(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// The picture's rows, each after a filter byte of 0, compressed.
bool compressedRows(const Raster& r, std::string* out) {
    // The buffer holds height * (width * 3 + 1) bytes: a 2x2 picture takes 2 * 7 = 14.
    std::string raw;
    raw.reserve(static_cast<size_t>(r.height()) * (r.width() * 3 + 1));
    for (int y = 0; y < r.height(); ++y) {
        raw.push_back('\0');
        raw.append(
            reinterpret_cast<const char*>(&r.pixels()[static_cast<size_t>(y) * r.width() * 3]),
            static_cast<size_t>(r.width()) * 3);
    }
    // compressBound is the worst case, so compress2 cannot run out of room. It then sets size to
    // the bytes it actually wrote, and the second resize trims to that.
    uLongf size = compressBound(raw.size());
    out->resize(size);
    if (compress2(reinterpret_cast<Bytef*>(out->data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6) != Z_OK) {
        return false;
    }
    out->resize(size);
    return true;
}

std::string header(const Raster& r) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(&ihdr, static_cast<uint32_t>(r.width()));
    put32(&ihdr, static_cast<uint32_t>(r.height()));
    ihdr +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    chunk(&out, "IHDR", ihdr);
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// frames must not be empty and must share one size; writeAnimationFile checks both before calling.
bool apng(const std::vector<Raster>& frames, int frameMs, std::string* out) {
    *out = header(frames[0]);
    std::string actl;
    put32(&actl, static_cast<uint32_t>(frames.size()));
    put32(&actl, 0);  // repeated forever
    chunk(out, "acTL", actl);
    // Every fcTL and fdAT takes the next number. Three frames give fcTL 0, IDAT, fcTL 1, fdAT 2,
    // fcTL 3, fdAT 4.
    uint32_t sequence = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::string fctl;
        put32(&fctl, sequence++);
        put32(&fctl, static_cast<uint32_t>(frames[i].width()));
        put32(&fctl, static_cast<uint32_t>(frames[i].height()));
        // The frame's x and y offsets: each frame covers the whole picture.
        put32(&fctl, 0);
        put32(&fctl, 0);
        // The delay's numerator as 16 bits over a denominator of 1000, so 100 ms gives 0x0064 /
        // 1000 = 0.1 s. The caller keeps frameMs within 0..65535.
        fctl.push_back(static_cast<char>((frameMs >> 8) & 0xFF));
        fctl.push_back(static_cast<char>(frameMs & 0xFF));
        fctl += std::string("\x03\xE8\x00\x00", 4);  // in thousandths; no dispose, no blend
        chunk(out, "fcTL", fctl);
        std::string data;
        if (!compressedRows(frames[i], &data)) {
            return false;
        }
        // The first frame's data goes in IDAT, as a still PNG's would; the later frames go in
        // fdAT.
        if (i == 0) {
            chunk(out, "IDAT", data);
        } else {
            std::string fdat;
            put32(&fdat, sequence++);
            // An fdAT is its sequence number followed by the same compressed rows that an IDAT
            // would hold.
            chunk(out, "fdAT", fdat + data);
        }
    }
    chunk(out, "IEND", "");
    return true;
}

// The GIF's fixed palette: 6 levels of red, 7 of green, 6 of blue (252 colours).
constexpr int kRed = 6, kGreen = 7, kBlue = 6;

// Ordered dithering: the 4x4 Bayer entry at (x, y) gives a threshold d = (entry + 0.5) / 16. A
// level rounds up when the fraction of v scaled to levels - 1 exceeds d. Red 128 scales to 2.51:
// with entry 8 (d = 0.53) it stays 2, with entry 0 (d = 0.03) it becomes 3.
uint8_t paletteIndex(Rgb c, int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const double d = (bayer[y & 3][x & 3] + 0.5) / 16.0;
    auto level = [d](uint8_t v, int levels) {
        const double scaled = v / 255.0 * (levels - 1);
        int l = static_cast<int>(scaled);
        // The top level is never passed; 255 scales to exactly levels - 1 with no fraction.
        if (scaled - l > d && l < levels - 1) {
            ++l;
        }
        return l;
    };
    // index = (r * 7 + g) * 6 + b, at most (5 * 7 + 6) * 6 + 5 = 251.
    return static_cast<uint8_t>((level(c.r, kRed) * kGreen + level(c.g, kGreen)) * kBlue +
                                level(c.b, kBlue));
}

// LZW of 8-bit indices as a GIF's image data: the minimum code size, then sub-blocks.
void lzw(const std::vector<uint8_t>& indices, std::string* out) {
    // Codes 0 to 255 are the indices themselves, then clear and end, so new codes start at 258.
    constexpr int kClear = 256, kEnd = 257;
    out->push_back(8);
    std::string bytes;
    uint32_t bits = 0;
    int bitCount = 0;
    int codeSize = 9;
    // Packs codes least significant bit first, at the current width, and moves out whole bytes as
    // they fill.
    auto emit = [&](int code) {
        bits |= static_cast<uint32_t>(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            bytes.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    // The key is a prefix code (below 4096) shifted above the next index, which fits in 20 bits.
    std::unordered_map<uint32_t, int> table;
    int next = kEnd + 1;
    emit(kClear);
    int prefix = -1;
    for (uint8_t k : indices) {
        if (prefix < 0) {
            prefix = k;
            continue;
        }
        const uint32_t key = static_cast<uint32_t>(prefix) << 8 | k;
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        // Once code 4095 has been added, no code is added: a clear is sent instead and the table
        // and width start over.
        if (next < 4096) {
            table.emplace(key, next++);
            if (next > (1 << codeSize) && codeSize < 12) {
                ++codeSize;
            }
        } else {
            emit(kClear);
            table.clear();
            next = kEnd + 1;
            codeSize = 9;
        }
        prefix = k;
    }
    // With no indices the prefix stays -1, and the data is only clear then end.
    if (prefix >= 0) {
        emit(prefix);
        if (next >= (1 << codeSize) && codeSize < 12) {
            ++codeSize;  // as a reader grows its codes after the last one
        }
    }
    emit(kEnd);
    // The last partial byte, with its upper bits 0.
    if (bitCount > 0) {
        bytes.push_back(static_cast<char>(bits & 0xFF));
    }
    // Sub-blocks of at most 255 bytes, each after its length; the 0 pushed after the loop ends
    // them.
    for (size_t i = 0; i < bytes.size(); i += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - i);
        out->push_back(static_cast<char>(n));
        out->append(bytes, i, n);
    }
    out->push_back('\0');
}

// Every frame has frames[0]'s size, since writeAnimationFile rejects frames of other sizes.
std::string gif(const std::vector<Raster>& frames, int frameMs) {
    const int w = frames[0].width();
    const int h = frames[0].height();
    std::string out = "GIF89a";
    put16le(&out, static_cast<uint32_t>(w));
    put16le(&out, static_cast<uint32_t>(h));
    out += std::string("\xF7\x00\x00", 3);  // a global table of 256 colours
    for (int i = 0; i < 256; ++i) {
        // Undoes paletteIndex's index: i = 251 gives 5, 6, 5, that is 255, 255, 255. Entries 252
        // to 255 are black.
        const int r = i / (kGreen * kBlue), g = i / kBlue % kGreen, b = i % kBlue;
        const bool used = i < kRed * kGreen * kBlue;
        out.push_back(static_cast<char>(used ? r * 255 / (kRed - 1) : 0));
        out.push_back(static_cast<char>(used ? g * 255 / (kGreen - 1) : 0));
        out.push_back(static_cast<char>(used ? b * 255 / (kBlue - 1) : 0));
    }
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // repeated forever
    for (const Raster& f : frames) {
        out += std::string("\x21\xF9\x04\x04", 4);  // no transparency; leave the frame in place
        // The delay is in hundredths, rounded: 104 ms gives 10, 105 ms gives 11.
        put16le(&out, static_cast<uint32_t>((frameMs + 5) / 10));
        out += std::string("\x00\x00", 2);
        // An image descriptor at 0, 0 covering the whole picture; the packed byte 0 means no local
        // table.
        out.push_back(',');
        put16le(&out, 0);
        put16le(&out, 0);
        put16le(&out, static_cast<uint32_t>(w));
        put16le(&out, static_cast<uint32_t>(h));
        out.push_back('\0');
        std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                indices[static_cast<size_t>(y) * w + x] = paletteIndex(f.at(x, y), x, y);
            }
        }
        lzw(indices, &out);
    }
    out.push_back(';');
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// An empty picture is refused before anything is written.
bool writePictureFile(const std::string& path, const Raster& picture) {
    if (picture.width() <= 0 || picture.height() <= 0) {
        return false;
    }
    std::string out = header(picture);
    std::string data;
    if (!compressedRows(picture, &data)) {
        return false;
    }
    chunk(&out, "IDAT", data);
    chunk(&out, "IEND", "");
    return writeFile(path, out);
}

bool readPictureFile(const std::string& path, Raster* picture, std::string* why) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        *why = image.message;
        png_image_free(&image);
        return false;
    }
    // Checked before the buffer is sized, so the buffer holds at most 4096 * 4096 * 3 bytes.
    if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide ||
        image.height > kMaxPictureSide) {
        *why = "the picture is " + std::to_string(image.width) + "x" +
               std::to_string(image.height) + ", more than " + std::to_string(kMaxPictureSide) +
               " either way";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // Transparent parts show on black, as a screen has them.
    const png_color black{0, 0, 0};
    // A row stride of 0 means the rows are packed, and the background composes any alpha onto
    // black.
    if (png_image_finish_read(&image, &black, rgb.data(), 0, nullptr) == 0) {
        *why = image.message;
        png_image_free(&image);
        return false;
    }
    *picture =
        Raster(static_cast<int>(image.width), static_cast<int>(image.height), std::move(rgb));
    return true;
}

// The suffix test is case-sensitive: "a.GIF" gives false.
bool animationFormatOf(const std::string& path, AnimationFormat* format) {
    if (endsWith(path, ".gif")) {
        *format = AnimationFormat::kGif;
        return true;
    }
    if (endsWith(path, ".apng") || endsWith(path, ".png")) {
        *format = AnimationFormat::kApng;
        return true;
    }
    return false;
}

bool writeAnimationFile(const std::string& path, AnimationFormat format,
                        const std::vector<Raster>& frames, int frameMs) {
    // frameMs must fit APNG's 16-bit delay numerator.
    if (frames.empty() || frames[0].width() <= 0 || frames[0].height() <= 0 || frameMs < 0 ||
        frameMs > 65535) {
        return false;
    }
    for (const Raster& f : frames) {
        if (f.width() != frames[0].width() || f.height() != frames[0].height()) {
            return false;
        }
    }
    std::string out;
    if (format == AnimationFormat::kGif) {
        // GIF stores its width and height in 16 bits.
        if (frames[0].width() > 65535 || frames[0].height() > 65535) {
            return false;
        }
        out = gif(frames, frameMs);
    } else if (!apng(frames, frameMs, &out)) {
        return false;
    }
    return writeFile(path, out);
}

}  // namespace vext::sim
