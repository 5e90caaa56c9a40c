// The simulated screen's text: fontconfig finds the file, FreeType renders, HarfBuzz places.
#include "platform/sim/screen/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace vext::sim {

namespace {

// What stands in for each face that the templates name; anything else is taken as a sans serif.
struct Substitute {
    // The face name as a dialog template gives it, compared byte for byte with the requested face.
    const char* face;
    // The family name handed to fontconfig in place of the face.
    const char* family;
};
// ScreenFont::get checks every entry and keeps the last exact match. No face appears twice here,
// so the order of entries has no effect on the result.
const Substitute kSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf",
     "IPAPGothic"},  // "ＭＳ Ｐゴシック"
    {"\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf",
     "IPAGothic"},  // "ＭＳ ゴシック"
    {"MS PGothic", "IPAPGothic"},
    {"MS Gothic", "IPAGothic"},
};
// The family for any face that no entry matches.
constexpr const char* kDefaultFamily = "Liberation Sans";
// When get already wants this family it does not look up a fallback, which stops the fallback's
// own get from recursing.
constexpr const char* kFallbackFamily = "IPAPGothic";

// Created once, on the first call. If FreeType fails to start, the result stays null for good and
// every Face::open returns null. FcFini is registered with atexit only this once.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            l = nullptr;
        }
        // fontconfig's caches are given back when the process ends, so that a leak check
        // sees none of them.
        std::atexit(FcFini);
        return l;
    }();
    return lib;
}

// Decodes the UTF-8 character at text[at]; a byte that starts none is taken as itself.
char32_t decode(const std::string& text, size_t at, size_t* length) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(at);
    // The lead byte gives the length: below 0x80 is one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. A continuation byte or any other lead counts as one. For example, C3 A9 gives
    // n = 2 and cp = (0x03 << 6) | 0x29 = 0xE9.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence that would run past the end shrinks to its lead byte, so nothing beyond text is
    // read.
    if (at + n > text.size()) {
        n = 1;
    }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t i = 1; i < n; ++i) {
        // If a following byte is not 10xxxxxx, only the lead byte is consumed, and the next call
        // starts at the byte that broke the sequence.
        if ((b(at + i) & 0xC0) != 0x80) {
            *length = 1;
            return c;
        }
        cp = (cp << 6) | (b(at + i) & 0x3F);
    }
    *length = n;
    return cp;
}

// Characters between which a line may break without a blank, as in Japanese text.
bool isWide(char32_t cp) {
    // Covers CJK radicals, punctuation, kana and unified ideographs, then compatibility
    // ideographs, then the halfwidth and fullwidth forms.
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF);
}

}  // namespace

// One matched font file at one pixel size, together with the HarfBuzz font that shapes text with
// it.
struct ScreenFont::Face {
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    // Set when bold was asked for but fontconfig matched a file lighter than demibold. Glyphs are
    // then emboldened while drawing, and each advance is widened by one pixel.
    bool embolden = false;

    // The HarfBuzz font holds its own reference to the FreeType face, so each side releases its
    // own reference.
    ~Face() {
        if (shaper != nullptr) {
            hb_font_destroy(shaper);
        }
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }

    // Glyph index 0 is FreeType's missing glyph, so a zero index means the face lacks cp.
    bool has(char32_t cp) const { return FT_Get_Char_Index(face, cp) != 0; }

    // Returns null in four cases: no FreeType, no match, a match without a file, or a file
    // FreeType cannot open or size. matchedFamily is written only when the match names a family.
    static std::unique_ptr<Face> open(const std::string& family, int pixels, bool bold,
                                      std::string* matchedFamily) {
        if (library() == nullptr) {
            return nullptr;
        }
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
        // The configuration and default substitutions have to fill the pattern before FcFontMatch,
        // or aliases and defaults such as the weight and slant would not take part in the match.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr) {
            return nullptr;
        }
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        int index = 0;
        int weight = FC_WEIGHT_REGULAR;
        std::unique_ptr<Face> f;
        // The strings read here belong to match, so they are used or copied before match is
        // destroyed below.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
                *matchedFamily = reinterpret_cast<const char*>(name);
            }
            f = std::make_unique<Face>();
            if (FT_New_Face(library(), reinterpret_cast<const char*>(file), index, &f->face) != 0 ||
                FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixels)) != 0) {
                f.reset();
            } else {
                // A match lighter than demibold means the file itself is not bold, so the face is
                // emboldened synthetically instead.
                f->embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
                f->shaper = hb_ft_font_create_referenced(f->face);
                // Shaping uses the same monochrome hinting target that drawLine renders with, so
                // the advances agree with the drawn glyphs.
                hb_ft_font_set_load_flags(f->shaper, FT_LOAD_TARGET_MONO);
            }
        }
        FcPatternDestroy(match);
        return f;
    }
};

namespace {

struct PlacedGlyph {
    const ScreenFont::Face* face;
    // A glyph index within face, not a character code.
    unsigned glyph;
    int x;        // pen position from the line's start
    int advance;  // pixels
    size_t byte;  // the character's first byte in the text
};

struct Line {
    std::vector<PlacedGlyph> glyphs;
    int width = 0;
};

}  // namespace

ScreenFont::~ScreenFont() = default;

const ScreenFont* ScreenFont::get(const std::string& face, int pointSize, bool bold) {
    // Keyed by face name, points and bold. A failure is stored as null, so later requests return
    // null without searching again. Entries are never removed, which keeps every returned pointer
    // valid.
    static std::map<std::tuple<std::string, int, bool>, std::unique_ptr<ScreenFont>> fonts;
    auto key = std::make_tuple(face, pointSize, bold);
    auto found = fonts.find(key);
    if (found != fonts.end()) {
        return found->second.get();
    }
    std::string family = kDefaultFamily;
    for (const Substitute& s : kSubstitutes) {
        if (face == s.face) {
            family = s.family;
        }
    }
    // The character height of a font of that many points on a 96-dpi screen, rounded as MulDiv.
    const int pixels = (pointSize * 96 + 36) / 72;
    std::unique_ptr<ScreenFont> font(new ScreenFont);
    font->primary_ = Face::open(family, pixels, bold, &font->family_);
    if (font->primary_ == nullptr) {
        // Caches the failure.
        fonts[key] = nullptr;
        return nullptr;
    }
    font->pixelSize_ = pixels;
    if (family != kFallbackFamily) {  // the family asked for: what stands in may differ
        // The fallback has the same size and weight. "MS PGothic" maps to the fallback family, so
        // this nested get gets no fallback of its own. It can be null when nothing opens.
        font->fallback_ = get("MS PGothic", pointSize, bold);
    }
    const FT_Size_Metrics& m = font->primary_->face->size->metrics;
    // FreeType metrics are 26.6 fixed point, and +63 >> 6 rounds up to whole pixels. For example,
    // an ascender of 650 (10.16 px) gives 713 >> 6 = 11.
    font->ascent_ = static_cast<int>((m.ascender + 63) >> 6);
    // The descender is negative, so it is negated first and then rounded up the same way.
    font->height_ = font->ascent_ + static_cast<int>((-m.descender + 63) >> 6);
    // As Windows computes a dialog's horizontal base unit from its font.
    const int letters = font->width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters span twice the average of 26, and (x + 1) / 2 halves that with rounding. For
    // example, 312 px gives 12, then (12 + 1) / 2 = 6.
    font->averageWidth_ = (letters / 26 + 1) / 2;
    const ScreenFont* result = font.get();
    // Moving the unique_ptr leaves the ScreenFont where it is, so result stays valid.
    fonts[key] = std::move(font);
    return result;
}

namespace {

// Places one line: each character with the primary face, or the fallback's when the primary
// lacks it; runs of one face are shaped together.
Line layout(const std::string& text, const ScreenFont::Face* primary,
            const ScreenFont::Face* fallback) {
    Line line;
    size_t at = 0;
    while (at < text.size()) {
        size_t n = 0;
        char32_t cp = decode(text, at, &n);
        // The primary face is used unless it lacks the character and the fallback has it. A
        // character that neither face has stays with the primary face and shows as its missing
        // glyph.
        const ScreenFont::Face* face =
            primary->has(cp) || fallback == nullptr || !fallback->has(cp) ? primary : fallback;
        size_t end = at + n;
        // The run grows while each next character chooses the same face.
        while (end < text.size()) {
            size_t m = 0;
            char32_t next = decode(text, end, &m);
            const ScreenFont::Face* f =
                primary->has(next) || fallback == nullptr || !fallback->has(next) ? primary
                                                                                  : fallback;
            if (f != face) {
                break;
            }
            end += m;
        }
        hb_buffer_t* buffer = hb_buffer_create();
        // The whole text goes in, with only the run marked as the item, so HarfBuzz sees the
        // surrounding context. Clusters come out as byte offsets into the full text.
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()),
                           static_cast<unsigned>(at), static_cast<int>(end - at));
        // Direction, script and language are guessed from the run's characters.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face->shaper, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
            // x_advance is 26.6, and +32 >> 6 rounds it to the nearest pixel. For example, 460
            // gives 492 >> 6 = 7, plus 1 when emboldened.
            const int advance =
                static_cast<int>((pos[i].x_advance + 32) >> 6) + (face->embolden ? 1 : 0);
            line.glyphs.push_back({face, info[i].codepoint, line.width, advance, info[i].cluster});
            line.width += advance;
        }
        hb_buffer_destroy(buffer);
        at = end;
    }
    return line;
}

}  // namespace

int ScreenFont::width(const std::string& text) const {
    // The fallback ScreenFont is used only through its primary face, the same way drawLine uses
    // it.
    return layout(text, primary_.get(), fallback_ != nullptr ? fallback_->primary_.get() : nullptr)
        .width;
}

void ScreenFont::drawLine(Raster& raster, int x, int y, const std::string& text, Rgb ink,
                          const Box& clip, size_t underlineBegin, size_t underlineEnd) const {
    const Line line =
        layout(text, primary_.get(), fallback_ != nullptr ? fallback_->primary_.get() : nullptr);
    const int baseline = y + ascent_;
    // The clip's right and bottom edges are exclusive.
    auto plot = [&](int px, int py) {
        if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom) {
            raster.put(px, py, ink);
        }
    };
    int underlineLeft = -1;
    int underlineRight = -1;
    for (const PlacedGlyph& g : line.glyphs) {
        // The underline runs from the left of the first glyph whose cluster falls in the range to
        // the end of the last such glyph.
        if (g.byte >= underlineBegin && g.byte < underlineEnd) {
            if (underlineLeft < 0) {
                underlineLeft = x + g.x;
            }
            // The pixel that layout added for emboldening is left out, so the underline ends at
            // the glyph's own advance.
            underlineRight = x + g.x + g.advance - (g.face->embolden ? 1 : 0);
        }
        FT_Face face = g.face->face;
        // A glyph that fails to load or render is skipped. Its advance was already counted in
        // layout, so the glyphs after it keep their places.
        if (FT_Load_Glyph(face, g.glyph, FT_LOAD_TARGET_MONO) != 0) {
            continue;
        }
        // Emboldening works on the loaded outline, so it has to come before rendering.
        if (g.face->embolden) {
            FT_GlyphSlot_Embolden(face->glyph);
        }
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) {
            continue;
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        // bitmap_left and bitmap_top are measured from the pen at the baseline, and bitmap_top
        // counts upward.
        const int left = x + g.x + face->glyph->bitmap_left;
        const int top = baseline - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // The pitch is signed, so the row offset is computed in a signed type.
            const unsigned char* bits = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                // Monochrome bitmaps pack eight pixels per byte, leftmost in the high bit. Any
                // other mode gives one grey byte per pixel, and 128 or more counts as on.
                const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                    ? (bits[col / 8] & (0x80 >> (col % 8))) != 0
                                    : bits[col] >= 128;
                if (on) {
                    plot(left + static_cast<int>(col), top + static_cast<int>(row));
                }
            }
        }
    }
    if (underlineLeft >= 0) {
        for (int px = underlineLeft; px < underlineRight; ++px) {
            // The underline sits one row below the baseline and is clipped like the glyphs.
            plot(px, baseline + 1);
        }
    }
}

Label parseLabel(const std::string& text) {
    Label label;
    bool underlined = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            label.text += text[i];
            continue;
        }
        // Example: "Save && &Exit" gives the text "Save & Exit" with bytes [7, 8) underlined.
        if (i + 1 < text.size() && text[i + 1] == '&') {
            label.text += '&';
            ++i;
        } else if (i + 1 < text.size() && !underlined) {
            // The next character, however many bytes it takes.
            size_t n = 0;
            // Called only for the character's length in bytes.
            decode(text, i + 1, &n);
            label.underlineBegin = label.text.size();
            label.text.append(text, i + 1, n);
            label.underlineEnd = label.text.size();
            underlined = true;
            // Leaves i on the character's last byte, and the loop's ++i then moves past it.
            i += n;
        }
    }
    return label;
}

namespace {

struct TextLine {
    std::string text;
    size_t offset;  // of its first byte in the label's text
};

// The lines of a paragraph that fit width, broken after blanks and around wide characters; a
// word longer than the width stands alone and is cut.
void wrap(const ScreenFont& font, const std::string& text, size_t offset, int width,
          std::vector<TextLine>* lines) {
    size_t start = 0;
    while (start < text.size()) {
        size_t lastBreak = 0;  // the end of the longest piece that fits and ends at a break
        size_t at = start;
        size_t fitEnd = start;
        while (at < text.size()) {
            size_t n = 0;
            const char32_t cp = decode(text, at, &n);
            const size_t end = at + n;
            // The whole piece from start is measured again each time. Requiring at > start puts at
            // least one character on every line, even one wider than width.
            if (font.width(text.substr(start, end - start)) > width && at > start) {
                break;
            }
            fitEnd = end;
            size_t m = 0;
            const char32_t next = end < text.size() ? decode(text, end, &m) : U' ';
            // A break may fall after a blank, before a blank, or on either side of a wide
            // character.
            if (cp == U' ' || isWide(cp) || isWide(next) || next == U' ') {
                lastBreak = end;
            }
            at = end;
        }
        // If the rest fits, all of it is taken. Otherwise the cut goes at the last break, or
        // mid-word at fitEnd when there is none. For example, "Open the file" where "Open the f"
        // is too wide cuts at byte 8, giving "Open the", and the next line starts at "file".
        size_t cut = fitEnd >= text.size() ? text.size() : (lastBreak > start ? lastBreak : fitEnd);
        std::string piece = text.substr(start, cut - start);
        while (!piece.empty() && piece.back() == ' ') {
            piece.pop_back();
        }
        lines->push_back({piece, offset + start});
        start = cut;
        // The next line starts after any blanks, so its offset points at its first visible byte.
        while (start < text.size() && text[start] == ' ') {
            ++start;
        }
    }
    // An empty paragraph still takes one line.
    if (text.empty()) {
        lines->push_back({"", offset});
    }
}

Box layoutText(Raster* raster, const ScreenFont& font, const Box& box, const std::string& text,
               Rgb ink, const TextFormat& format) {
    // Without prefix handling, both underline bounds stay 0, so nothing is underlined.
    Label label = format.prefix ? parseLabel(text) : Label{text, 0, 0};
    std::vector<TextLine> lines;
    size_t start = 0;
    // Using <= means empty text gives one empty line, and "a\n" gives the lines "a" and "".
    while (start <= label.text.size()) {
        size_t end = label.text.find('\n', start);
        if (end == std::string::npos) {
            end = label.text.size();
        }
        std::string paragraph = label.text.substr(start, end - start);
        // A CR before the LF is dropped. The paragraph still starts at start, so the line offsets
        // are unchanged.
        if (!paragraph.empty() && paragraph.back() == '\r') {
            paragraph.pop_back();
        }
        if (format.wordWrap) {
            wrap(font, paragraph, start, box.width(), &lines);
        } else {
            lines.push_back({paragraph, start});
        }
        start = end + 1;
    }
    // Vertical centring keeps only the first line.
    if (format.verticalCentre && lines.size() > 1) {
        lines.resize(1);
    }
    int y = box.top;
    if (format.verticalCentre) {
        // If the box is shorter than a line, y goes above box.top and the overflow is clipped.
        y = box.top + (box.height() - font.height()) / 2;
    }
    // Left and right start crossed, so the first non-empty line sets them. The height counts every
    // line, including empty ones.
    Box taken{box.right, y, box.left, y + static_cast<int>(lines.size()) * font.height()};
    for (const TextLine& line : lines) {
        const int w = font.width(line.text);
        int x = box.left;
        if (format.align == TextFormat::Align::Centre) {
            x = box.left + (box.width() - w) / 2;
        } else if (format.align == TextFormat::Align::Right) {
            x = box.right - w;
        }
        if (w > 0) {
            taken.left = std::min(taken.left, x);
            taken.right = std::max(taken.right, x + w);
        }
        if (raster != nullptr) {
            size_t uBegin = 0;
            size_t uEnd = 0;
            // The underline is drawn only on the line where the mnemonic begins, with its bounds
            // made relative to that line.
            if (label.underlineEnd > label.underlineBegin && label.underlineBegin >= line.offset &&
                label.underlineBegin < line.offset + line.text.size()) {
                uBegin = label.underlineBegin - line.offset;
                uEnd = label.underlineEnd - line.offset;
            }
            // Clipped to the box itself.
            font.drawLine(*raster, x, y, line.text, ink, box, uBegin, uEnd);
        }
        y += font.height();
    }
    // When no line had any width, the result is an empty box at the top-left corner.
    if (taken.right <= taken.left) {
        return {box.left, box.top, box.left, box.top};
    }
    return taken;
}

}  // namespace

Box drawText(Raster& raster, const ScreenFont& font, const Box& box, const std::string& text,
             Rgb ink, const TextFormat& format) {
    return layoutText(&raster, font, box, text, ink, format);
}

Box measureText(const ScreenFont& font, const Box& box, const std::string& text,
                const TextFormat& format) {
    // The ink is unused, since nothing is drawn without a raster.
    return layoutText(nullptr, font, box, text, colour::kBlack, format);
}

}  // namespace vext::sim
