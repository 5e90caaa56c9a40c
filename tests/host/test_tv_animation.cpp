// The TV's animation files, read back by readers written here: every frame of an animated PNG
// inflates to its picture, and a GIF's frames decode to the picture within its palette's steps
// (noise fills the code table, so that its reset is read too).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/board/tv_animation.h"
#include "tests/host/sim_root_fixture.h"

namespace vext::test {
namespace {

using sim::Raster;

// Reads the file as raw bytes; a file that cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a big-endian 32-bit word, as PNG stores lengths, sequence numbers and CRCs; each char goes
// through uint8_t first so bytes above 0x7F do not sign-extend, e.g. 00 00 01 02 gives 258.
uint32_t be32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
           static_cast<uint8_t>(s[at + 3]);
}

// A linear congruential generator with a fixed seed of 7 fills every byte of every frame, taking
// bits 16 to 23 of each step, so the frames are noise yet the same on every run.
std::vector<Raster> noisyFrames(int count, int width, int height) {
    std::vector<Raster> frames;
    unsigned seed = 7;
    for (int f = 0; f < count; ++f) {
        Raster r(width, height, sim::Rgb{0, 0, 0});
        for (auto& byte : r.pixels()) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(seed >> 16);
        }
        frames.push_back(r);
    }
    return frames;
}

class TvAnimationTest : public SimRootTest {
  protected:
    std::string file(const char* name) { return root() + "/" + name; }
};

TEST_F(TvAnimationTest, AnimatedPngFramesInflateToTheirPictures) {
    const std::vector<Raster> frames = noisyFrames(3, 37, 23);
    ASSERT_TRUE(sim::writeAnimationFile(file("a.apng"), sim::AnimationFormat::kApng, frames, 33));
    const std::string png = readFile(file("a.apng"));
    ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    uint32_t sequence = 0;
    size_t frame = 0;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the next chunk
    // starts 12 + length bytes on.
    for (size_t at = 8; at < png.size();) {
        const uint32_t length = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        const std::string data = png.substr(at + 8, length);
        const uint32_t crc = be32(png, at + 8 + length);
        // The CRC covers the type and the data, not the length, hence length + 4 bytes from at +
        // 4.
        EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4))
            << type;
        if (type == "acTL") {
            EXPECT_EQ(be32(data, 0), 3u);
        } else if (type == "fcTL") {
            EXPECT_EQ(be32(data, 0), sequence++);
            EXPECT_EQ(be32(data, 4), 37u);
            EXPECT_EQ(be32(data, 8), 23u);
        } else if (type == "IDAT" || type == "fdAT") {
            // The first frame's data is in IDAT; an fdAT has its sequence number before the
            // compressed data, which is stripped here.
            std::string z = data;
            if (type == "fdAT") {
                EXPECT_EQ(be32(data, 0), sequence++);
                z = data.substr(4);
            }
            // Each row is one filter byte and 3 bytes per pixel: 23 rows of 37 * 3 + 1 = 112
            // bytes, 2576 in all.
            std::vector<uint8_t> raw(23 * (37 * 3 + 1));
            uLongf size = raw.size();
            ASSERT_EQ(
                uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(z.data()), z.size()),
                Z_OK);
            // Each chunk is inflated alone and must give exactly one whole frame, so a frame split
            // over several chunks would fail here.
            ASSERT_EQ(size, raw.size());
            ASSERT_LT(frame, frames.size());
            for (int y = 0; y < 23; ++y) {
                // Filter byte 0 means no filter, so the rest of the row is the raster's bytes
                // unchanged.
                EXPECT_EQ(raw[y * (37 * 3 + 1)], 0);
                EXPECT_TRUE(std::equal(raw.begin() + y * (37 * 3 + 1) + 1,
                                       raw.begin() + (y + 1) * (37 * 3 + 1),
                                       frames[frame].pixels().begin() + y * 37 * 3));
            }
            ++frame;
        }
        at += 12 + length;
    }
    EXPECT_EQ(frame, 3u);
}

// A GIF reader: the global palette and each frame's indices, decoded from its LZW.
struct Gif {
    // Taken from the logical screen descriptor; every frame must have this size.
    int width = 0, height = 0;
    // The global colour table, three bytes per entry.
    std::vector<uint8_t> palette;
    // One palette index per pixel for each frame, in row order.
    std::vector<std::vector<uint8_t>> frames;
};

// GIF LZW: clear is 2^minimum and end follows it, the table starts with one single-byte entry per
// index plus two empty slots for those codes, and codes start minimum + 1 bits wide; e.g. minimum
// 8 gives clear 256, end 257, 9-bit codes and a first added entry 258.
bool decodeLzw(const std::string& data, int minimum, size_t pixels, std::vector<uint8_t>* out) {
    const int clear = 1 << minimum, end = clear + 1;
    std::vector<std::vector<uint8_t>> table;
    auto reset = [&] {
        table.assign(end + 1, {});
        for (int i = 0; i < clear; ++i) {
            table[i] = {static_cast<uint8_t>(i)};
        }
    };
    reset();
    int size = minimum + 1;
    size_t bit = 0;
    int previous = -1;
    // Stops when too few bits remain for a whole code; reaching the data's end without the end
    // code returns false.
    while (bit + size <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < size; ++i, ++bit) {
            // Codes are packed least significant bit first: bit i of the code is bit (bit % 8) of
            // byte bit / 8.
            code |= ((static_cast<uint8_t>(data[bit / 8]) >> (bit % 8)) & 1) << i;
        }
        // A clear code restores the initial table and width; previous = -1 means the next code
        // adds no entry.
        if (code == clear) {
            reset();
            size = minimum + 1;
            previous = -1;
            continue;
        }
        if (code == end) {
            // Succeeds only when the indices decoded so far are exactly one per pixel.
            return out->size() == pixels;
        }
        std::vector<uint8_t> entry;
        if (code < static_cast<int>(table.size())) {
            entry = table[code];
        } else if (code == static_cast<int>(table.size()) && previous >= 0) {
            entry = table[previous];
            entry.push_back(table[previous][0]);
        } else {
            return false;
        }
        out->insert(out->end(), entry.begin(), entry.end());
        // Each code after the first since a clear adds the previous string plus this string's
        // first byte, up to 4096 entries.
        if (previous >= 0 && table.size() < 4096) {
            std::vector<uint8_t> added = table[previous];
            added.push_back(entry[0]);
            table.push_back(added);
            // The width grows once the table has 2^size entries, since the next code needs one
            // more bit; with minimum 8, adding entry 511 makes 512 entries and 10-bit codes,
            // capped at 12 bits.
            if (table.size() == (1u << size) && size < 12) {
                ++size;
            }
        }
        previous = code;
    }
    return false;
}

// Accepts only GIF89a; width and height are little-endian at bytes 6 and 8, and bit 0x80 of byte
// 10 means a global table of 3 * 2^((flags & 7) + 1) bytes, e.g. flags & 7 = 7 gives 768.
bool readGif(const std::string& g, Gif* gif) {
    if (g.compare(0, 6, "GIF89a") != 0) {
        return false;
    }
    auto u16 = [&g](size_t at) {
        return static_cast<uint8_t>(g[at]) | static_cast<uint8_t>(g[at + 1]) << 8;
    };
    gif->width = u16(6);
    gif->height = u16(8);
    const uint8_t flags = static_cast<uint8_t>(g[10]);
    // The 6-byte signature and 7-byte screen descriptor come before the table.
    size_t at = 13;
    if ((flags & 0x80) != 0) {
        const size_t n = 3u << ((flags & 7) + 1);
        gif->palette.assign(g.begin() + at, g.begin() + at + n);
        at += n;
    }
    // Joins the data sub-blocks, each with a length byte in front, and steps past the zero-length
    // block that ends them.
    auto blocks = [&g, &at] {
        std::string data;
        while (at < g.size() && g[at] != 0) {
            const size_t n = static_cast<uint8_t>(g[at]);
            data.append(g, at + 1, n);
            at += n + 1;
        }
        ++at;
        return data;
    };
    while (at < g.size()) {
        const char c = g[at++];
        // The trailer byte ends a well-formed file.
        if (c == ';') {
            return true;
        }
        if (c == '!') {
            ++at;  // the extension's label
            blocks();
        } else if (c == ',') {
            // The image descriptor's width and height must match the screen's, and its flags byte
            // must be zero, so no local table or interlace is accepted.
            if (u16(at + 4) != gif->width || u16(at + 6) != gif->height || g[at + 8] != 0) {
                return false;
            }
            at += 9;
            const int minimum = g[at++];
            std::vector<uint8_t> indices;
            if (!decodeLzw(blocks(), minimum, static_cast<size_t>(gif->width) * gif->height,
                           &indices)) {
                return false;
            }
            gif->frames.push_back(indices);
        } else {
            return false;
        }
    }
    // Bytes ending before the trailer make the file fail.
    return false;
}

TEST_F(TvAnimationTest, GifFramesDecodeToThePictureWithinThePalettesSteps) {
    struct Case {
        int frames, width, height;
    };
    // One pixel; a picture that never fills the code table; noise that fills it many times.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 9, 5}, Case{2, 160, 120}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The same name is rewritten for each case.
        const std::vector<Raster> frames = noisyFrames(c.frames, c.width, c.height);
        ASSERT_TRUE(sim::writeAnimationFile(file("a.gif"), sim::AnimationFormat::kGif, frames, 33));
        Gif gif;
        ASSERT_TRUE(readGif(readFile(file("a.gif")), &gif));
        ASSERT_EQ(gif.frames.size(), frames.size());
        // 768 bytes is a full table of 256 colours.
        ASSERT_EQ(gif.palette.size(), 768u);
        for (size_t f = 0; f < frames.size(); ++f) {
            int worst = 0;
            // The largest gap on any channel between a pixel's source value and the palette colour
            // of its index.
            for (int i = 0; i < c.width * c.height; ++i) {
                for (int k = 0; k < 3; ++k) {
                    worst = std::max(worst, std::abs(gif.palette[3 * gif.frames[f][i] + k] -
                                                     frames[f].pixels()[3 * i + k]));
                }
            }
            EXPECT_LE(worst, 51);  // one step of the coarsest level, as the dither chose
        }
    }
}

// The format comes from the file's extension alone; an empty frame list, frames of differing sizes
// and a path whose directory is missing are all refused.
TEST_F(TvAnimationTest, RefusesWhatCannotBeAnAnimation) {
    sim::AnimationFormat format{};
    EXPECT_TRUE(sim::animationFormatOf("x.gif", &format));
    EXPECT_EQ(format, sim::AnimationFormat::kGif);
    EXPECT_TRUE(sim::animationFormatOf("x.apng", &format));
    EXPECT_EQ(format, sim::AnimationFormat::kApng);
    EXPECT_FALSE(sim::animationFormatOf("x.mp4", &format));
    const Raster a(4, 4, sim::Rgb{255, 255, 255});
    const Raster b(5, 4, sim::Rgb{255, 255, 255});
    EXPECT_FALSE(sim::writeAnimationFile(file("x.gif"), sim::AnimationFormat::kGif, {}, 33));
    EXPECT_FALSE(sim::writeAnimationFile(file("x.gif"), sim::AnimationFormat::kGif, {a, b}, 33));
    EXPECT_FALSE(sim::writeAnimationFile(root() + "/no/such/dir/x.apng",
                                         sim::AnimationFormat::kApng, {a}, 33));
}

}  // namespace
}  // namespace vext::test
