// The dialog's context help and its position preview.
#include "panel/tvout_dialog.h"
#include "platform/dialog_template.h"
#include "platform/help.h"
#include "platform/painter.h"

namespace vext {

namespace p = platform;

// Read by onDialogHelp, which scans it up to the zero pair, and handed whole to the help viewer;
// controls of one group, such as the three output radios and their group box, share one topic.
const int32_t HelpContextTable[][2] = {
    {ctl::kContrastGroup, 100003},  {ctl::kContrast, 100003},
    {ctl::kBrightness, 100003},     {ctl::kContrastIcon, 100003},
    {ctl::kBrightnessIcon, 100003}, {ctl::kResolutionText, 100004},
    {ctl::kResolution, 100004},     {ctl::kScanGroup, 100005},
    {ctl::kOverscan, 100005},       {ctl::kUnderscan, 100005},
    {ctl::kPositionGroup, 100006},  {ctl::kHorizontal, 100006},
    {ctl::kVertical, 100006},       {ctl::kPreviewFrame, 100006},
    {ctl::kOutputGroup, 100007},    {ctl::kSVideo, 100007},
    {ctl::kComposite, 100007},      {ctl::kBoth, 100007},
    {ctl::kTvOnly, 100008},         {ctl::kFlickerFilter, 100009},
    {ctl::kDotCrawl, 100010},       {ctl::kDefault, 100011},
    {ctl::kTest, 100012},           {ctl::kOk, 100013},
    {ctl::kCancel, 100014},         {0, 0},
};

namespace {

// The help files of the display property-sheet extension, found by the viewer by name.
constexpr const char* kEnglishHelpFile = "VEXTPAGE.HLP";
constexpr const char* kJapaneseHelpFile = "VEXTPAGJ.HLP";

struct PictureArea {
    int left;  // offsets from the preview frame's corner
    int top;
    int width;
    int height;
};

// Where the picture lies on the screen of the little television: past the cabinet in
// overscan, inside the screen's edge in underscan.
PictureArea pictureArea(uint16_t underscan, int x, int y, int w, int h) {
    // Overscan (0) grows the picture 6 past each side of the cabinet, underscan (1) shrinks it 10
    // inside each edge, and any other value puts it 4 inside, on the screen's edge. With a cabinet
    // at X=15, Y=10, W=90, H=60, overscan gives 9, 4, 102, 72 and underscan 25, 20, 70, 40.
    switch (underscan) {
        case 0:
            return {x - 6, y - 6, w + 12, h + 12};
        case 1:
            return {x + 10, y + 10, w - 20, h - 20};
        default:
            return {x + 4, y + 4, w - 8, h - 8};
    }
}

}  // namespace

// Does nothing when the request names no control or a control whose id is not in the table; the
// help file follows the system's default language, Japanese or else English.
void onDialogHelp(intptr_t lParam) {
    p::WindowHandle control = p::helpRequestItem(lParam);
    if (control == nullptr) {
        return;
    }
    int id = p::controlId(control);
    const char* file =
        p::systemDefaultLanguage() == p::kLangJapanese ? kJapaneseHelpFile : kEnglishHelpFile;
    // Steps two ints at a time until the zero pair; the viewer gets the whole table and finds the
    // control's context in it itself.
    for (const int32_t* pair = HelpContextTable[0]; pair[0] != 0 || pair[1] != 0; pair += 2) {
        if (pair[0] == id) {
            p::showHelp(control, file, p::kHelpWmHelp, HelpContextTable[0]);
        }
    }
}

// Draws relative to the frame's corner: the frame is cleared to the button face, a cabinet of
// three quarters of its size is centred in it, a lighter screen sits 4 inside, then the picture.
void onDialogPaint(p::WindowHandle dialog, const TVOutStatus& shown) {
    const p::Rect r = p::itemRectInClient(dialog, ctl::kPreviewFrame);
    p::Painter painter(dialog);

    painter.usePen(p::PenKind::Null);
    painter.useBrush(p::BrushKind::ButtonFace);
    painter.rectangle(r.left, r.top, r.right, r.bottom);

    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    const int W = 3 * w / 4;
    const int H = 3 * h / 4;
    const int X = (w - W) / 2;
    const int Y = (h - H) / 2;

    painter.usePen(p::PenKind::Black);
    painter.useBrush(p::BrushKind::Gray);
    painter.roundRect(r.left + X, r.top + Y, r.left + X + W, r.top + Y + H, 10, 10);
    painter.useBrush(p::BrushKind::LightGray);
    painter.roundRect(r.left + X + 4, r.top + Y + 4, r.left + X + W - 4, r.top + Y + H - 4, 20, 20);

    const PictureArea picture = pictureArea(shown.underscan, X, Y, W, H);
    painter.usePen(p::PenKind::Dotted);
    painter.useBrush(p::BrushKind::Hatched);
    // A transparent background lets the screen show through the gaps of the hatch.
    painter.setTransparentBackground();
    painter.rectangle(r.left + picture.left, r.top + picture.top,
                      r.left + picture.left + picture.width, r.top + picture.top + picture.height);
}

}  // namespace vext
