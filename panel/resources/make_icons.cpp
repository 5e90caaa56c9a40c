// Writes the panel's two slider icons (slider_icons.cpp) as 32 x 32, 16-colour .ico files. The
// build runs it on the build machine; with --text it prints the pictures instead, '#' for black
// and '.' for transparent.
//   make_icons OUTPUT_DIR | make_icons --text
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "panel/resources/little_endian.h"
#include "panel/resources/slider_icons.h"

namespace {

constexpr int kSize = vext::kSliderIconSize;
using Picture = std::vector<std::string>;
using vext::appendLe16;
using vext::appendLe32;

// One 4-bit colour image with its transparency mask, as the icon resource format wants it.
std::vector<uint8_t> iconFile(const Picture& p) {
    // The 16 colours of the standard VGA palette; black is index 0.
    static const uint8_t palette[16][3] = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    const uint32_t colourBytes = kSize * kSize / 2;
    const uint32_t maskBytes = kSize * kSize / 8;  // rows of 4 bytes, already 32-bit aligned
    const uint32_t imageBytes = 40 + 16 * 4 + colourBytes + maskBytes;

    std::vector<uint8_t> out;
    appendLe16(out, 0);  // icon directory: reserved, type 1 (icon), one image
    appendLe16(out, 1);
    appendLe16(out, 1);
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(16);  // colours
    out.push_back(0);
    appendLe16(out, 1);  // planes
    appendLe16(out, 4);  // bits per pixel
    appendLe32(out, imageBytes);
    appendLe32(out, 6 + 16);

    appendLe32(out, 40);  // BITMAPINFOHEADER; the height counts colour image and mask
    appendLe32(out, kSize);
    appendLe32(out, kSize * 2);
    appendLe16(out, 1);
    appendLe16(out, 4);
    appendLe32(out, 0);
    appendLe32(out, colourBytes + maskBytes);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    for (const auto& c : palette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    // Rows bottom up. Transparent pixels are colour 0 with the mask bit set.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; x += 2) {
            out.push_back(0);
        }
    }
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; x += 8) {
            uint8_t bits = 0;
            for (int b = 0; b < 8; ++b) {
                if (p[y][x + b] != '#') {
                    bits |= static_cast<uint8_t>(0x80 >> b);
                }
            }
            out.push_back(bits);
        }
    }
    return out;
}

bool write(const std::string& path, const Picture& p) {
    const std::vector<uint8_t> data = iconFile(p);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_DIR | make_icons --text\n");
        return 2;
    }
    const int ids[] = {vext::kContrastIconId, vext::kBrightnessIconId};
    if (std::strcmp(argv[1], "--text") == 0) {
        for (int id : ids) {
            std::printf("icon %d\n", id);
            for (const std::string& row : vext::DrawSliderIcon(id)) {
                std::printf("%s\n", row.c_str());
            }
        }
        return 0;
    }
    const std::string dir = argv[1];
    for (int id : ids) {
        if (!write(dir + "/icon" + std::to_string(id) + ".ico", vext::DrawSliderIcon(id))) {
            return 1;
        }
    }
    return 0;
}
