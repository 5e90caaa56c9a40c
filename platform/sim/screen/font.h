// Text on the simulated screen: the fonts that dialogs and message boxes name, stood in for by
// Debian's fonts of the same kind, and text drawn with them as Windows draws a control's text.
//
// FreeType renders the glyphs and HarfBuzz places them; fontconfig finds the font files by family
// name. "MS Sans Serif" becomes Liberation Sans (the metrics of the sans serif that Windows uses
// beside it), the Japanese gothics become IPA's: IPAPGothic for the proportional "ＭＳ Ｐゴシック",
// IPAGothic for "ＭＳ ゴシック". A character that a font lacks is taken from IPAPGothic, so a
// Japanese path shows in an English dialog too. Glyphs are drawn in one colour without smoothing,
// as the classic screens show text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/sim/screen/raster.h"

namespace vext::sim {

class ScreenFont {
  public:
    // The font for a face name of a dialog template (UTF-8) at a size in points, on a screen of
    // 96 dots per inch; bold for captions. Null when no font file is found at all. Fonts are
    // kept for the life of the process.
    static const ScreenFont* get(const std::string& face, int pointSize, bool bold = false);

    // The character cell's height (ascent and descent) and ascent, in pixels.
    int height() const { return height_; }
    int ascent() const { return ascent_; }
    // The average width of the Latin letters as Windows takes it for the dialog base unit.
    int averageWidth() const { return averageWidth_; }
    // The family that stands in (as fontconfig names it) and its pixel size.
    const std::string& family() const { return family_; }
    int pixelSize() const { return pixelSize_; }

    // The advance width of one line of UTF-8 text, in pixels.
    int width(const std::string& text) const;
    // Draws one line with the top of its cell at y, starting at x, clipped to clip. The bytes
    // [underlineBegin, underlineEnd) of text are underlined.
    void drawLine(Raster& raster, int x, int y, const std::string& text, Rgb ink, const Box& clip,
                  size_t underlineBegin = 0, size_t underlineEnd = 0) const;

    struct Face;
    ~ScreenFont();
    ScreenFont(const ScreenFont&) = delete;
    ScreenFont& operator=(const ScreenFont&) = delete;

  private:
    ScreenFont() = default;

    std::unique_ptr<Face> primary_;
    const ScreenFont* fallback_ = nullptr;  // for characters primary_ lacks; null for the fallback
    std::string family_;
    int pixelSize_ = 0;
    int height_ = 0;
    int ascent_ = 0;
    int averageWidth_ = 0;
};

// A control's text with its mnemonic taken out: "&&" is one ampersand, "&x" underlines x.
struct Label {
    std::string text;
    size_t underlineBegin = 0;  // bytes of text; empty when nothing is underlined
    size_t underlineEnd = 0;
};
Label parseLabel(const std::string& text);

// How drawText places text in its box, as DrawText's flags do.
struct TextFormat {
    enum class Align { Left, Centre, Right };
    Align align = Align::Left;
    bool verticalCentre = false;  // one line, centred in the box's height
    bool wordWrap = false;  // break lines that do not fit at blanks and between wide characters
    bool prefix = true;     // "&" marks a mnemonic
};

// Draws text, whose lines are separated by "\n", into box; nothing outside it. Returns the box
// that the text took (empty when no text).
Box drawText(Raster& raster, const ScreenFont& font, const Box& box, const std::string& text,
             Rgb ink, const TextFormat& format);
// The box that drawText would take, without drawing.
Box measureText(const ScreenFont& font, const Box& box, const std::string& text,
                const TextFormat& format);

}  // namespace vext::sim
