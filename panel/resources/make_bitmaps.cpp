// Writes the test mode's bitmaps as BMP files for the resource compiler:
//   make_bitmaps OUTPUT_DIR   ->  bitmap106.bmp bitmap107.bmp bitmap110.bmp bitmap115.bmp
#include <cstdio>
#include <string>

#include "panel/resources/fullscreen_bitmaps.h"

int main(int argc, char** argv) {
    // Exit status 2 for wrong usage and 1 for a file that cannot be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bitmaps OUTPUT_DIR\n");
        return 2;
    }
    const int ids[] = {vext::kLabelBitmapId, vext::kBarBitmapId, vext::kLogoBitmapId,
                       vext::kArrowBitmapId};
    for (int id : ids) {
        vext::TestModeBitmap bitmap;
        // Every id in ids is one MakeTestModeBitmap draws, so the bitmap is filled on each pass.
        vext::MakeTestModeBitmap(id, &bitmap);
        const std::vector<uint8_t> file = vext::BmpFile(bitmap);
        // For example, "out" and 106 give out/bitmap106.bmp.
        const std::string path = std::string(argv[1]) + "/bitmap" + std::to_string(id) + ".bmp";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size()) {
            std::fprintf(stderr, "make_bitmaps: cannot write %s\n", path.c_str());
            return 1;
        }
        // Buffered bytes may fail to reach the disk only at close, so fclose is checked too. The
        // run stops at the first failure, and files already written stay.
        if (std::fclose(f) != 0) {
            return 1;
        }
    }
    return 0;
}
