// The classic look's controls, frames and caption bars, drawn pixel by pixel.
#include "platform/sim/screen/classic_look.h"

#include <cmath>

#include "platform/sim/windows/machine.h"

namespace vext::sim {

namespace c = colour;

namespace {

// The sizes of the classic look, in pixels.
constexpr int kCheckSize = 13;
constexpr int kRadioSize = 12;
constexpr int kBoxTextGap = 4;  // from a check box or radio button to its text
constexpr int kDialogFrame = 3;
constexpr int kCaptionHeight = 18;
constexpr int kCaptionButtonWidth = 16;
constexpr int kCaptionButtonHeight = 14;
constexpr int kTickLength = 3;

// A box narrower or lower than twice by comes out with right below left or bottom above top, which
// fill and frame draw as nothing.
Box inset(const Box& b, int by) {
    return {b.left + by, b.top + by, b.right - by, b.bottom - by};
}

// A raised edge of two pixels: a button or the window's frame.
void raised(Raster& r, const Box& b) {
    // The outer ring goes from highlight to dark shadow and the ring inside it from light to
    // shadow; frame draws the bottom-right colour last, so the two mixed corners take it.
    r.frame(b, c::kButtonHighlight, c::kButtonDarkShadow);
    r.frame(inset(b, 1), c::kButtonLight, c::kButtonShadow);
}

// A sunken edge of two pixels: a check box's well, a trackbar's channel.
void sunken(Raster& r, const Box& b) {
    // The same two rings with their colours swapped, so the box looks pressed in.
    r.frame(b, c::kButtonShadow, c::kButtonHighlight);
    r.frame(inset(b, 1), c::kButtonDarkShadow, c::kButtonLight);
}

// A group box's line: a grey line with a white one beside it.
void etched(Raster& r, const Box& b) {
    // A shadow outline one pixel short at the right and bottom, then a highlight outline moved one
    // pixel down and right: each grey line ends up with a white one just below it or to its right.
    r.frame({b.left, b.top, b.right - 1, b.bottom - 1}, c::kButtonShadow);
    r.frame({b.left + 1, b.top + 1, b.right, b.bottom}, c::kButtonHighlight);
    r.horizontal(b.left + 1, b.right - 2, b.top + 1, c::kButtonHighlight);
    r.vertical(b.left + 1, b.top + 1, b.bottom - 2, c::kButtonHighlight);
}

// Every second pixel of a rectangle's outline, as a focus rectangle.
void focusFrame(Raster& r, const Box& b) {
    for (int x = b.left; x < b.right; ++x) {
        if ((x - b.left) % 2 == 0) {
            r.put(x, b.top, c::kBlack);
            r.put(x, b.bottom - 1, c::kBlack);
        }
    }
    for (int y = b.top; y < b.bottom; ++y) {
        if ((y - b.top) % 2 == 0) {
            r.put(b.left, y, c::kBlack);
            r.put(b.right - 1, y, c::kBlack);
        }
    }
}

// Text as a control shows it: black, or etched grey when the control is greyed.
Box label(Raster& r, const ScreenFont* font, const Box& box, const std::string& text, bool enabled,
          const TextFormat& format, const PictureOptions& options) {
    // The returned box is where the text lies; with no font or text it is empty at the box's top
    // left, and callers draw a focus rectangle only when it has width.
    if (font == nullptr || text.empty()) {
        return {box.left, box.top, box.left, box.top};
    }
    // With texts switched off the text is measured but not drawn, so focus rectangles and layouts
    // stay where they would be.
    if (!options.texts) {
        return measureText(*font, box, text, format);
    }
    // Greyed text is drawn twice, a highlight copy one pixel down and right and then the grey text
    // over it; the grey text's box is returned.
    if (!enabled) {
        drawText(r, *font, {box.left + 1, box.top + 1, box.right + 1, box.bottom + 1}, text,
                 c::kButtonHighlight, format);
        return drawText(r, *font, box, text, c::kGrayText, format);
    }
    return drawText(r, *font, box, text, c::kBlack, format);
}

// Rows of a small picture: one character a pixel, '.' left as it is.
void pattern(Raster& r, int x, int y, const std::vector<const char*>& rows, Rgb ink) {
    for (size_t row = 0; row < rows.size(); ++row) {
        for (int col = 0; rows[row][col] != '\0'; ++col) {
            if (rows[row][col] != '.') {
                r.put(x + col, y + static_cast<int>(row), ink);
            }
        }
    }
}

void pushButton(Raster& r, const ControlView& v, const ScreenFont* font,
                const PictureOptions& options) {
    Box b = v.box;
    r.fill(b, c::kButtonFace);
    // The default button's black outline takes the box's outer pixel, so its raised edge and text
    // move one pixel in.
    if (v.kind == ControlView::Kind::DefaultPushButton) {
        r.frame(b, c::kBlack);
        b = inset(b, 1);
    }
    raised(r, b);
    TextFormat format;
    format.align = TextFormat::Align::Centre;
    format.verticalCentre = true;
    // Text is centred two pixels inside the raised edge; the focus rectangle sits 3 pixels in at
    // the sides and 2 at top and bottom, and appears only when some text was placed.
    const Box text = label(r, font, inset(b, 2), v.text, v.enabled, format, options);
    if (v.focused && text.right > text.left) {
        focusFrame(r, {b.left + 3, b.top + 2, b.right - 3, b.bottom - 2});
    }
}

void checkMark(Raster& r, int x, int y, Rgb ink) {
    pattern(r, x, y, {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."},
            ink);
}

void checkOrRadio(Raster& r, const ControlView& v, const ScreenFont* font,
                  const PictureOptions& options) {
    const Box& b = v.box;
    r.fill(b, c::kButtonFace);
    const bool radio = v.kind == ControlView::Kind::RadioButton;
    const int size = radio ? kRadioSize : kCheckSize;
    // Centres the mark vertically: in a box 20 high a 13-pixel check box starts 3 pixels down.
    const int top = b.top + (b.height() - size) / 2;
    const Rgb well = v.enabled ? c::kWhite : c::kButtonFace;
    const Rgb ink = v.enabled ? c::kBlack : c::kGrayText;
    if (radio) {
        // Each pixel centre's distance d from the middle picks its part: up to 4.1 the well (a dot
        // up to 1.8 when checked), up to 5.1 the inner ring, up to 6.1 the outer ring, beyond that
        // the face stays. Pixels with x + y below 11 take the darker colours. For x 0, y 6: dx
        // -5.5, dy 0.5, d about 5.52, outer ring, upper left, so shadow.
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const double dx = x + 0.5 - size / 2.0;
                const double dy = y + 0.5 - size / 2.0;
                const double d = std::sqrt(dx * dx + dy * dy);
                const bool upperLeft = x + y < size - 1;
                Rgb colour;
                if (d <= 4.1) {
                    colour = v.checked && d <= 1.8 ? ink : well;
                } else if (d <= 5.1) {
                    colour = upperLeft ? c::kButtonDarkShadow : c::kButtonLight;
                } else if (d <= 6.1) {
                    colour = upperLeft ? c::kButtonShadow : c::kButtonHighlight;
                } else {
                    continue;
                }
                r.put(b.left + x, top + y, colour);
            }
        }
    } else {
        const Box box{b.left, top, b.left + size, top + size};
        r.fill(inset(box, 2), well);
        sunken(r, box);
        if (v.checked) {
            // The 7 by 7 tick placed 3 pixels in covers pixels 3 to 9, inside the well that spans
            // 2 to 10.
            checkMark(r, box.left + 3, box.top + 3, ink);
        }
    }
    TextFormat format;
    format.verticalCentre = true;
    // The text starts 4 pixels right of the box or circle; its focus rectangle lies one pixel
    // outside the text's box.
    const Box text = label(r, font, {b.left + size + kBoxTextGap, b.top, b.right, b.bottom}, v.text,
                           v.enabled, format, options);
    if (v.focused && text.right > text.left) {
        focusFrame(r, {text.left - 1, text.top - 1, text.right + 1, text.bottom + 1});
    }
}

void groupBox(Raster& r, const ControlView& v, const ScreenFont* font,
              const PictureOptions& options) {
    const Box& b = v.box;
    // The line runs at half the font's height, through the middle of the caption.
    const int half = font != nullptr ? font->height() / 2 : 0;
    etched(r, {b.left, b.top + half, b.right, b.bottom});
    if (font == nullptr || v.text.empty()) {
        return;
    }
    // The caption is indented one average character width from each side; the clearing below
    // reaches 2 pixels past the text but stops 2 pixels short of the box's right, which keeps the
    // etched lines there.
    const int indent = font->averageWidth();
    const Box area{b.left + indent, b.top, b.right - indent, b.top + font->height()};
    const Box text = measureText(*font, area, v.text, {});
    // The caption sits on the line: the line is cleared behind it.
    r.fill({text.left - 2, text.top, std::min(text.right + 2, b.right - 2), text.bottom},
           c::kButtonFace);
    // Measured and drawn with the same area and default format, so the cleared strip matches where
    // the text lands.
    label(r, font, area, v.text, v.enabled, {}, options);
}

void staticText(Raster& r, const ControlView& v, const ScreenFont* font,
                const PictureOptions& options) {
    Box b = v.box;
    r.fill(b, c::kButtonFace);
    if (v.sunken) {
        r.frame(b, c::kButtonShadow, c::kButtonHighlight);
        b = inset(b, 1);
    }
    TextFormat format;
    format.align = v.align;
    format.wordWrap = v.wordWrap;
    label(r, font, b, v.text, v.enabled, format, options);
}

void icon(Raster& r, const ControlView& v) {
    if (v.icon == nullptr) {
        return;
    }
    const IconImage& image = *v.icon;
    // The image is drawn from the control's top left, clipped to its box; transparent pixels leave
    // what is under them, and each pixel holds red, green and blue from the high byte down.
    for (int y = 0; y < image.height && v.box.top + y < v.box.bottom; ++y) {
        for (int x = 0; x < image.width && v.box.left + x < v.box.right; ++x) {
            const size_t at = static_cast<size_t>(y) * image.width + x;
            if (!image.transparent[at]) {
                const uint32_t p = image.pixels[at];
                r.put(v.box.left + x, v.box.top + y,
                      {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                       static_cast<uint8_t>(p)});
            }
        }
    }
}

// A trackbar: its channel, the tick marks of its range and its thumb. Drawn along x; a vertical
// one is drawn the same way on a turned picture.
void trackbarAlong(Raster& r, const ControlView& v, const Box& b) {
    // Each side with ticks keeps 4 pixels, 3 for the ticks and 1 between them and the thumb; the
    // thumb fills what lies between.
    const int tickSpace = kTickLength + 1;
    const int before = v.autoTicks && v.ticksBefore ? tickSpace : 0;
    const int after = v.autoTicks && v.ticksAfter ? tickSpace : 0;
    const int thumbTop = b.top + before + 1;
    const int thumbBottom = b.bottom - after - 1;
    const int thumbLength = std::max(4, thumbBottom - thumbTop);
    // Half the thumb's length plus one, held between 5 and 11, then made odd so it centres on a
    // pixel. A box 30 high with ticks after only gives thumbTop 1, length 24, width 11, margin 8,
    // channel middle 13.
    const int thumbWidth = std::max(5, std::min(11, thumbLength / 2 + 1)) | 1;
    const int margin = thumbWidth / 2 + 3;
    // The range is kept margin pixels in from each side so the thumb stays in the box at either
    // end; end never falls below start.
    const int start = b.left + margin;
    const int end = std::max(start, b.right - margin - 1);
    const int middle = (thumbTop + thumbTop + thumbLength) / 2;
    sunken(r, {start - 2, middle - 2, end + 3, middle + 2});
    r.fill({start, middle, end + 1, middle}, c::kWhite);
    // Values map linearly to x with truncating division; an empty or reversed range counts as one
    // unit wide, which avoids dividing by zero.
    const int span = std::max(1, v.rangeMax - v.rangeMin);
    auto at = [&](int value) { return start + (value - v.rangeMin) * (end - start) / span; };
    const Rgb ink = v.enabled ? c::kBlack : c::kGrayText;
    if (v.autoTicks && v.tickFrequency > 0) {
        // Ticks go from rangeMin in steps of tickFrequency, and the loop after adds both ends:
        // range 0 to 10 every 3 gets ticks at 0, 3, 6, 9 and 10.
        for (long value = v.rangeMin; value <= v.rangeMax; value += v.tickFrequency) {
            const int x = at(static_cast<int>(value));
            if (before != 0) {
                r.vertical(x, thumbTop - 1 - kTickLength, thumbTop - 1, ink);
            }
            if (after != 0) {
                r.vertical(x, thumbTop + thumbLength + 1, thumbTop + thumbLength + 1 + kTickLength,
                           ink);
            }
        }
        for (int x : {at(v.rangeMin), at(v.rangeMax)}) {
            if (before != 0) {
                r.vertical(x, thumbTop - 1 - kTickLength, thumbTop - 1, ink);
            }
            if (after != 0) {
                r.vertical(x, thumbTop + thumbLength + 1, thumbTop + thumbLength + 1 + kTickLength,
                           ink);
            }
        }
    }
    // The position is kept in range before mapping; the max keeps clamp's upper bound from falling
    // below its lower one on a reversed range.
    const int x = at(std::clamp(v.position, v.rangeMin, std::max(v.rangeMin, v.rangeMax)));
    const Box thumb{x - thumbWidth / 2, thumbTop, x + thumbWidth / 2 + 1, thumbTop + thumbLength};
    r.fill(thumb, c::kButtonFace);
    raised(r, thumb);
}

void trackbar(Raster& r, const ControlView& v) {
    r.fill(v.box, c::kButtonFace);
    if (!v.vertical) {
        trackbarAlong(r, v, v.box);
        return;
    }
    // Drawn along x on the transposed picture, which keeps the light at the top left: the
    // range runs from the top down and the ticks after the channel are on the right.
    Raster turned(v.box.height(), v.box.width(), c::kButtonFace);
    // trackbarAlong draws at the box's own coordinates, so the copy gets a box at the turned
    // raster's origin.
    ControlView along = v;
    along.box = {0, 0, turned.width(), turned.height()};
    trackbarAlong(turned, along, along.box);
    for (int y = 0; y < v.box.height(); ++y) {
        // Control pixel (x, y) takes the turned raster's (y, x), a transpose: the drawing's
        // along-x axis becomes the control's downward one.
        for (int x = 0; x < v.box.width(); ++x) {
            r.put(v.box.left + x, v.box.top + y, turned.at(y, x));
        }
    }
}

// Draws on a face-coloured raster and marks each pixel that set touches; untouched pixels come out
// transparent. Error and question are discs of radius 14 with a one-pixel darker rim; the warning
// triangle's half-width grows 0.55 a row, outlined black within 1.2 of its sides and along its
// bottom row.
IconImage makeMessageIcon(MessageIcon kind) {
    IconImage image;
    image.width = image.height = 32;
    image.pixels.assign(32 * 32, 0);
    image.transparent.assign(32 * 32, true);
    Raster r(32, 32, c::kButtonFace);
    std::vector<bool> ink(32 * 32, false);
    auto set = [&](int x, int y, Rgb colour) {
        r.put(x, y, colour);
        ink[static_cast<size_t>(y) * 32 + x] = true;
    };
    const char* mark = "";
    Rgb markColour = c::kWhite;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double dx = x + 0.5 - 16;
            const double dy = y + 0.5 - 16;
            const double d = std::sqrt(dx * dx + dy * dy);
            switch (kind) {
                case MessageIcon::Error:
                    if (d <= 14) {
                        set(x, y, d > 13 ? Rgb{128, 0, 0} : Rgb{255, 0, 0});
                    }
                    break;
                case MessageIcon::Question:
                    if (d <= 14) {
                        set(x, y, d > 13 ? Rgb{0, 0, 128} : Rgb{0, 0, 255});
                    }
                    break;
                case MessageIcon::Warning:
                    // A triangle standing on its base.
                    if (y >= 3 && y <= 29 && std::fabs(dx) <= (y - 2) * 0.55) {
                        set(x, y,
                            std::fabs(dx) > (y - 2) * 0.55 - 1.2 || y == 29 ? c::kBlack
                                                                            : Rgb{255, 255, 0});
                    }
                    break;
                case MessageIcon::None:
                    break;
            }
        }
    }
    switch (kind) {
        case MessageIcon::Error:
            // Two diagonals through the middle, each two pixels thick, reaching 6 pixels either
            // side of the centre.
            for (int i = -6; i <= 6; ++i) {
                for (int w = 0; w < 2; ++w) {
                    set(16 + i + w, 16 + i, c::kWhite);
                    set(16 + i + w, 15 - i, c::kWhite);
                }
            }
            break;
        case MessageIcon::Question:
            mark = "?";
            break;
        case MessageIcon::Warning:
            mark = "!";
            markColour = c::kBlack;
            break;
        case MessageIcon::None:
            break;
    }
    if (*mark != '\0') {
        // The mark is drawn onto a scratch raster and only pixels exactly in its colour are
        // copied; without the font there is no mark. The warning's mark moves 4 pixels down into
        // the triangle's wider part.
        if (const ScreenFont* font = ScreenFont::get("MS Sans Serif", 16, true)) {
            Raster glyph(32, 32, c::kButtonFace);
            TextFormat centred;
            centred.align = TextFormat::Align::Centre;
            centred.verticalCentre = true;
            centred.prefix = false;
            drawText(glyph, *font, {0, kind == MessageIcon::Warning ? 4 : 0, 32, 32}, mark,
                     markColour, centred);
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    if (glyph.at(x, y) == markColour) {
                        set(x, y, markColour);
                    }
                }
            }
        }
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const size_t at = static_cast<size_t>(y) * 32 + x;
            image.transparent[at] = !ink[at];
            const Rgb p = r.at(x, y);
            image.pixels[at] = static_cast<uint32_t>(p.r) << 16 | p.g << 8 | p.b;
        }
    }
    return image;
}

void captionButton(Raster& r, int x, int y, const std::vector<const char*>& glyph) {
    const Box b{x, y, x + kCaptionButtonWidth, y + kCaptionButtonHeight};
    r.fill(b, c::kButtonFace);
    raised(r, b);
    pattern(r, x + 4, y + 3, glyph, c::kBlack);
}

}  // namespace

void drawControls(Raster& client, const std::vector<ControlView>& controls, const ScreenFont* font,
                  const PictureOptions& options) {
    // Controls are drawn from last to first, so where they overlap the earlier one in the list
    // ends on top.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        const ControlView& v = *it;
        switch (v.kind) {
            case ControlView::Kind::PushButton:
            case ControlView::Kind::DefaultPushButton:
                pushButton(client, v, font, options);
                break;
            case ControlView::Kind::CheckBox:
            case ControlView::Kind::RadioButton:
                checkOrRadio(client, v, font, options);
                break;
            case ControlView::Kind::GroupBox:
                groupBox(client, v, font, options);
                break;
            case ControlView::Kind::Text:
                staticText(client, v, font, options);
                break;
            case ControlView::Kind::Frame:
                client.frame(v.box, c::kButtonShadow);
                break;
            case ControlView::Kind::Icon:
                icon(client, v);
                break;
            case ControlView::Kind::Trackbar:
                trackbar(client, v);
                break;
        }
    }
}

const IconImage* messageIcon(MessageIcon icon) {
    // Each icon is built on the first call and kept, so the returned pointers stay valid; None and
    // any other value give null.
    static const IconImage error = makeMessageIcon(MessageIcon::Error);
    static const IconImage question = makeMessageIcon(MessageIcon::Question);
    static const IconImage warning = makeMessageIcon(MessageIcon::Warning);
    switch (icon) {
        case MessageIcon::Error:
            return &error;
        case MessageIcon::Question:
            return &question;
        case MessageIcon::Warning:
            return &warning;
        case MessageIcon::None:
        default:
            return nullptr;
    }
}

namespace {

const ScreenFont* systemFont(bool bold) {
    // The face and size depend on the machine's language; the lookup may give null, which the
    // drawing code here checks before drawing text.
    if (machineLanguage() == platform::kLangJapanese) {
        return ScreenFont::get(
            "\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf",
            9,
            bold);  // "ＭＳ Ｐゴシック"
    }
    return ScreenFont::get("MS Sans Serif", 8, bold);
}

}  // namespace

const ScreenFont* captionFont() {
    return systemFont(true);
}

const ScreenFont* messageFont() {
    return systemFont(false);
}

FramedWindow frameWindow(const Raster& client, const std::string& title,
                         const ScreenFont* captionFont, bool closeBox, bool contextHelp,
                         const PictureOptions& options) {
    FramedWindow w;
    // The client sits inside the 3-pixel frame and below the caption: a client of 200 by 100 gives
    // a window of 206 by 125 with the client at (3, 22).
    w.clientLeft = kDialogFrame;
    w.clientTop = kDialogFrame + kCaptionHeight + 1;
    w.raster = Raster(client.width() + 2 * kDialogFrame,
                      client.height() + w.clientTop + kDialogFrame, c::kButtonFace);
    Raster& r = w.raster;
    r.frame({0, 0, r.width(), r.height()}, c::kButtonLight, c::kButtonDarkShadow);
    r.frame({1, 1, r.width() - 1, r.height() - 1}, c::kButtonHighlight, c::kButtonShadow);
    w.caption = {kDialogFrame, kDialogFrame, r.width() - kDialogFrame,
                 kDialogFrame + kCaptionHeight};
    // The caption bar fades from the active caption's colour to its second colour.
    const int span = std::max(1, w.caption.width() - 1);
    for (int x = w.caption.left; x < w.caption.right; ++x) {
        const int t = x - w.caption.left;
        auto mix = [&](uint8_t a, uint8_t b) {
            return static_cast<uint8_t>(a + (b - a) * t / span);
        };
        const Rgb shade{mix(c::kActiveCaption.r, c::kActiveCaptionEnd.r),
                        mix(c::kActiveCaption.g, c::kActiveCaptionEnd.g),
                        mix(c::kActiveCaption.b, c::kActiveCaptionEnd.b)};
        r.vertical(x, w.caption.top, w.caption.bottom, shade);
    }
    // Buttons go right to left from 2 pixels inside the bar's end, 2 pixels down; the help button
    // keeps a 2-pixel gap only when a close button is there.
    int buttonsLeft = w.caption.right - 2;
    const int buttonTop = w.caption.top + (kCaptionHeight - kCaptionButtonHeight) / 2;
    if (closeBox) {
        buttonsLeft -= kCaptionButtonWidth;
        captionButton(
            r, buttonsLeft, buttonTop,
            {"##....##", ".##..##.", "..####..", "...##...", "..####..", ".##..##.", "##....##"});
    }
    if (contextHelp) {
        buttonsLeft -= kCaptionButtonWidth + (closeBox ? 2 : 0);
        captionButton(
            r, buttonsLeft, buttonTop,
            {".####..", "##..##.", "....##.", "...##..", "..##...", ".......", "..##..."});
    }
    if (captionFont != nullptr && options.texts) {
        TextFormat format;
        format.verticalCentre = true;
        format.prefix = false;
        drawText(r, *captionFont,
                 {w.caption.left + 2, w.caption.top, buttonsLeft - 2, w.caption.bottom}, title,
                 c::kCaptionText, format);
    }
    r.paste(client, w.clientLeft, w.clientTop);
    return w;
}

MessageBoxPicture drawMessageBox(const MessageBoxView& box, const PictureOptions& options) {
    // The classic look's measures: margins of two average characters, 32-pixel icons, buttons
    // of 75 by 23 pixels 6 apart, and a text that breaks its lines at 480 pixels.
    constexpr int kMargin = 12;
    constexpr int kIconSize = 32;
    constexpr int kButtonWidth = 75;
    constexpr int kButtonHeight = 23;
    constexpr int kButtonGap = 6;
    constexpr int kWidestText = 480;
    MessageBoxPicture picture;
    const ScreenFont* font = messageFont();
    const IconImage* icon = messageIcon(box.icon);
    TextFormat format;
    format.prefix = false;
    format.wordWrap = true;
    // Text starts at 56 with an icon (margin, icon, margin) and at 12 without.
    const int textLeft = icon != nullptr ? kMargin + kIconSize + kMargin : kMargin;
    Box text{textLeft, kMargin, textLeft, kMargin};
    if (font != nullptr && !box.text.empty()) {
        // Measured within 480 pixels so long text wraps; the left edge is then set back to the
        // text column.
        text = measureText(*font, {textLeft, kMargin, textLeft + kWidestText, kMargin + 4096},
                           box.text, format);
        text.left = textLeft;
        // Text shorter than the icon is centred on it: 13 pixels of text move down (32 - 13) / 2 =
        // 9.
        if (icon != nullptr && text.height() < kIconSize) {
            const int shift = (kIconSize - text.height()) / 2;
            text.top += shift;
            text.bottom += shift;
        }
    }
    const int contentBottom = std::max(text.bottom, icon != nullptr ? kMargin + kIconSize : 0);
    const int buttons = static_cast<int>(box.buttons.size());
    const int row = buttons * kButtonWidth + std::max(0, buttons - 1) * kButtonGap;
    const int titleWidth =
        captionFont() != nullptr ? captionFont()->width(box.caption) + 3 * kCaptionButtonWidth : 0;
    // The widest of text, button row and caption decides the width; the client ends a margin below
    // the buttons.
    const int width = std::max({text.right + kMargin, row + 2 * kMargin, titleWidth});
    const int buttonTop = contentBottom + kMargin;
    Raster client(width, buttonTop + kButtonHeight + kMargin, c::kButtonFace);
    std::vector<ControlView> views;
    if (icon != nullptr) {
        picture.icon = {kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
        ControlView v;
        v.kind = ControlView::Kind::Icon;
        v.box = picture.icon;
        v.icon = icon;
        views.push_back(v);
    }
    // The message's text is no label: its ampersands are its own.
    const Box messageBox{text.left, text.top, text.left + kWidestText, text.bottom};
    // Buttons are centred in the client; the first is the default button and has the focus.
    int x = (width - row) / 2;
    for (int i = 0; i < buttons; ++i) {
        ControlView b;
        b.kind = i == 0 ? ControlView::Kind::DefaultPushButton : ControlView::Kind::PushButton;
        b.box = {x, buttonTop, x + kButtonWidth, buttonTop + kButtonHeight};
        b.text = box.buttons[static_cast<size_t>(i)];
        b.focused = i == 0;
        // Button, icon and text boxes are recorded in client coordinates, before the frame moves
        // the client to (3, 22).
        picture.buttons.push_back(b.box);
        views.push_back(b);
        x += kButtonWidth + kButtonGap;
    }
    drawControls(client, views, font, options);
    if (font != nullptr && options.texts) {
        // Drawn in a box the full 480 wide, the width it was measured in, so it wraps at the same
        // places.
        drawText(client, *font, messageBox, box.text, c::kBlack, format);
    }
    picture.text = text;
    picture.window = frameWindow(client, box.caption, captionFont(), true, false, options);
    return picture;
}

}  // namespace vext::sim
