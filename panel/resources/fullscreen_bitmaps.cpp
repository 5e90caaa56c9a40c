/*
 * Draws the four test-mode pictures in code and turns any of them into a BMP file.
 * MakeTestModeBitmap picks a drawing routine by resource number. Each routine first calls begin,
 * which sizes the canvas, fills it with one palette index and zeroes a 256-entry palette; it then
 * sets its own palette entries and plots through put, which drops any pixel outside the canvas.
 * Words go through text, which looks each character up in the 5 x 7 font and draws it at double
 * size over a shadow. BmpFile writes the finished picture bottom-up, with each row padded to four
 * bytes.
 */
#include "panel/resources/fullscreen_bitmaps.h"

#include <cstring>

#include "panel/resources/little_endian.h"

namespace vext {

namespace {

// Pure blue is the colour key of every menu image: wherever a picture is to be transparent.
constexpr uint32_t kKeyBlue = 0x0000FF;

// A 5 x 7 font, one string per glyph: the letters of the menu's words and the logo.
struct Glyph {
    char c;
    // Seven rows of five characters each: '#' is an inked pixel, anything else is left empty.
    const char* rows[7];
};

// Holds only the characters the pictures' words need; glyph searches it in order.
const Glyph kFont[] = {
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'g', {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {"..#..", "..#..", "#####", "..#..", "..#..", "..#.#", "...#."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

// A linear search of kFont. On a null result, text draws nothing for that character, but the next
// letter still moves on by 11 pixels, because the position comes from the index.
const Glyph* glyph(char c) {
    for (const Glyph& g : kFont) {
        if (g.c == c) {
            return &g;
        }
    }
    return nullptr;  // a space, or a letter the pictures never use
}

// Must come before any drawing: it resets the size, the pixels and the palette. The palette always
// has 256 entries, so every index byte has a colour, black unless it is set.
void begin(TestModeBitmap* b, int width, int height, uint8_t background) {
    b->width = width;
    b->height = height;
    b->pixels.assign(static_cast<size_t>(width) * height, background);
    b->palette.assign(256, 0);
}

// Clips silently, so an arrow near a quarter's edge or a word longer than the canvas is cut rather
// than written out of range.
void put(TestModeBitmap* b, int x, int y, uint8_t index) {
    if (x >= 0 && y >= 0 && x < b->width && y < b->height) {
        b->pixels[static_cast<size_t>(y) * b->width + x] = index;
    }
}

// Text at twice the font's size, 11 pixels a letter, with a shadow one pixel down and right.
void text(TestModeBitmap* b, int x, int y, const char* s, uint8_t ink, uint8_t shadow) {
    // The shadow pass (offset d = 1) runs first, so the ink drawn second covers the pixels where
    // the two overlap.
    for (int pass = 0; pass < 2; ++pass) {
        const int d = pass == 0 ? 1 : 0;
        const uint8_t colour = pass == 0 ? shadow : ink;
        for (int i = 0; s[i] != '\0'; ++i) {
            const Glyph* g = glyph(s[i]);
            for (int row = 0; g != nullptr && row < 7; ++row) {
                for (int col = 0; col < 5; ++col) {
                    if (g->rows[row][col] != '#') {
                        continue;
                    }
                    // k walks the 2 x 2 block that doubles one font pixel: k % 2 gives the column
                    // offset and k / 2 the row offset.
                    for (int k = 0; k < 4; ++k) {
                        // For example, the third letter (i = 2), column 4, row 0 inks x + 30 and x
                        // + 31 on rows y and y + 1; its shadow falls one pixel down and to the
                        // right.
                        put(b, x + i * 11 + col * 2 + k % 2 + d, y + row * 2 + k / 2 + d, colour);
                    }
                }
            }
        }
    }
}

// Nine words in rows of 32 pixels, light text on pure blue.
void labels(TestModeBitmap* b) {
    // 180 pixels wide, 9 rows of 32 = 288 high. The longest word, "FreezeDotCrawl", needs 14 x 11
    // = 154 pixels after its 2-pixel margin.
    begin(b, 180, 288, 0);
    b->palette[0] = kKeyBlue;
    b->palette[1] = 0xF0F0F0;
    b->palette[2] = 0x202020;
    const char* const words[] = {
        "FreezeDotCrawl", "FlickerFilter", "Contrast", "Brightness", "ON", "OFF",
        "Position...",    "Press Enter",   "OK"};
    for (int row = 0; row < 9; ++row) {
        // The 9-pixel offset centres the 14-pixel-high doubled text in each 32-pixel row: (32 -
        // 14) / 2 = 9.
        text(b, 2, row * 32 + 9, words[row], 1, 2);
    }
}

// One bar segment: grey stripes, light at the top and dark at the bottom, with no blue.
void barSegment(TestModeBitmap* b) {
    begin(b, 32, 32, 0);
    for (int y = 0; y < 32; ++y) {
        // Each row y has its own palette entry y. Every fourth row (y % 4 == 3) is 90; the others
        // fade as 232 - 4y, from 232 at row 0 to 112 at row 30.
        const uint32_t level = static_cast<uint32_t>(y % 4 == 3 ? 90 : 232 - y * 4);
        b->palette[y] = level << 16 | level << 8 | level;
        for (int x = 0; x < 32; ++x) {
            // The last column uses index 31, which is the dark 90 level, so each segment ends in a
            // dark vertical line.
            put(b, x, y, static_cast<uint8_t>(x == 31 ? 31 : y));
        }
    }
}

// Four arrow heads on pure blue, one per 32 x 32 quarter: up, left / down, right.
void arrows(TestModeBitmap* b) {
    // A 64 x 64 canvas split into four 32 x 32 quarters: quarter 0 top left, 1 top right, 2 bottom
    // left, 3 bottom right.
    begin(b, 64, 64, 0);
    b->palette[0] = kKeyBlue;
    b->palette[1] = 0xFFE000;
    b->palette[2] = 0x302000;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int ox = quarter % 2 * 32;
        const int oy = quarter / 2 * 32;
        for (int along = 0; along < 24; ++along) {  // from the tip
            for (int across = -12; across <= 12; ++across) {
                // The half-width grows by one every two steps from the tip, so the base row (along
                // = 23) is 2 * 11 + 1 = 23 pixels wide.
                const int half = along / 2;
                if (across < -half || across > half) {
                    continue;
                }
                // The two slanted edges and the base row take the dark outline colour; the inside
                // is yellow.
                const uint8_t colour = (across == -half || across == half || along == 23) ? 2 : 1;
                int x = 0;
                int y = 0;
                switch (quarter) {
                    case 0:  // up
                        // Centred on 16 across; the tip lies 4 pixels in from the edge and the
                        // base at 27. The down and right cases mirror this with 27 - along.
                        x = 16 + across, y = 4 + along;
                        break;
                    case 1:  // left
                        x = 4 + along, y = 16 + across;
                        break;
                    case 2:  // down
                        x = 16 + across, y = 27 - along;
                        break;
                    default:  // right
                        x = 27 - along, y = 16 + across;
                        break;
                }
                put(b, ox + x, oy + y, colour);
            }
        }
    }
}

// The logo: the name on dark grey over a stripe of the six corner hues of the test picture.
void logo(TestModeBitmap* b) {
    // 93 x 26 pixels on dark grey, with a white one-pixel frame drawn by the loops below.
    begin(b, 93, 26, 0);
    b->palette[0] = 0x303030;
    b->palette[1] = 0xFFFFFF;
    b->palette[2] = 0x000000;
    const uint32_t hues[6] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF};
    for (int i = 0; i < 6; ++i) {
        b->palette[3 + i] = hues[i];
    }
    for (int x = 0; x < 93; ++x) {
        put(b, x, 0, 1);
        put(b, x, 25, 1);
        for (int y = 20; y < 24; ++y) {
            // x * 6 / 93 spreads the six hues evenly over the width: x = 0 to 15 gives hue 0, and
            // x = 16 gives 96 / 93 = 1. The stripe covers rows 20 to 23.
            put(b, x, y, static_cast<uint8_t>(3 + x * 6 / 93));
        }
    }
    for (int y = 0; y < 26; ++y) {
        put(b, 0, y, 1);
        put(b, 92, y, 1);
    }
    // Four letters at 11 pixels take about 43 pixels, so x = 25 roughly centres them: (93 - 43) /
    // 2 = 25.
    text(b, 25, 3, "vext", 1, 2);
}

}  // namespace

// Returns false and leaves bitmap untouched for any other number.
bool MakeTestModeBitmap(int resourceId, TestModeBitmap* bitmap) {
    switch (resourceId) {
        case kLabelBitmapId:
            labels(bitmap);
            return true;
        case kBarBitmapId:
            barSegment(bitmap);
            return true;
        case kLogoBitmapId:
            logo(bitmap);
            return true;
        case kArrowBitmapId:
            arrows(bitmap);
            return true;
        default:
            return false;
    }
}

std::vector<uint8_t> BmpFile(const TestModeBitmap& bitmap) {
    // BMP rows are padded to a multiple of four bytes: a width of 93 becomes 96, while 180, 32 and
    // 64 need no padding.
    const uint32_t rowBytes = static_cast<uint32_t>((bitmap.width + 3) & ~3);
    const uint32_t paletteBytes = 256 * 4;
    // The pixels start after the 14-byte file header, the 40-byte info header and 256 four-byte
    // palette entries, at offset 1078.
    const uint32_t offset = 14 + 40 + paletteBytes;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(bitmap.height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The total file size: the headers and palette plus the padded pixel rows.
    appendLe32(out, offset + imageBytes);
    appendLe32(out, 0);
    appendLe32(out, offset);
    appendLe32(out, 40);
    appendLe32(out, static_cast<uint32_t>(bitmap.width));
    // A positive height in a BMP means the rows are stored bottom-up, which is why the loop below
    // starts at the last row.
    appendLe32(out, static_cast<uint32_t>(bitmap.height));  // rows from the bottom
    appendLe16(out, 1);
    appendLe16(out, 8);
    appendLe32(out, 0);  // uncompressed
    appendLe32(out, imageBytes);
    appendLe32(out, 2835);
    appendLe32(out, 2835);
    appendLe32(out, 256);
    appendLe32(out, 0);
    // A palette with fewer than 256 entries is padded with black. Each 0xRRGGBB entry is written
    // blue, green, red, then a zero byte.
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = i < static_cast<int>(bitmap.palette.size()) ? bitmap.palette[i] : 0;
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(0);
    }
    for (int y = bitmap.height - 1; y >= 0; --y) {
        const uint8_t* row = &bitmap.pixels[static_cast<size_t>(y) * bitmap.width];
        out.insert(out.end(), row, row + bitmap.width);
        // Pads each row with zero bytes up to rowBytes.
        out.insert(out.end(), rowBytes - static_cast<uint32_t>(bitmap.width), 0);
    }
    return out;
}

}  // namespace vext
