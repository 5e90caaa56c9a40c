/*
 * Writes a caller's 24-bit RGB buffer to a PNG file through libpng. writeRgbPng checks the buffer
 * size, opens the file and creates the write and info structures, then hands them to encode, which
 * sets the header and writes the rows from the top. Whatever encode returns, the structures are
 * destroyed and an opened file is closed.
 */
#include "platform/sim/screen/png_file.h"

#include <png.h>

#include <cstdio>

namespace vext::sim {

namespace {

// libpng reports errors by longjmp, so nothing here changes after the setjmp.
bool encode(png_structp png, png_infop info, FILE* file, const uint8_t* rgb, int width,
            int height) {
    // A libpng error jumps back to this point with a non-zero value, and false is returned.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are width × 3 bytes apart, starting from the top.
        png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool writeRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    // The buffer may be larger but not smaller. For example, 2 by 2 needs 12 bytes.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = info != nullptr && encode(png, info, file, rgb.data(), width, height);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // A failing close also fails the write, because buffered data may not have reached the file.
    return std::fclose(file) == 0 && ok;
}

}  // namespace vext::sim
