// The picture of a simulated dialog: its controls as views of the classic look, over the client
// area that its paints drew, in its frame with the caption bar.
#include "platform/sim/screen/dialog.h"
#include "platform/sim/screen/png_file.h"

namespace vext::sim {

namespace st = platform::style;

namespace {

// Style type values under kSsTypeMask that pick a text control's alignment and wrapping.
constexpr uint32_t kSsCenter = 0x1;
constexpr uint32_t kSsRight = 0x2;
constexpr uint32_t kSsLeftNoWordWrap = 0xC;

// Tests run in a fixed order: trackbar, then button, then icon (an icon id or the icon style
// type), then gray frame, and anything else is text. A focus of 0 means no focus, so a control
// whose id is 0 is never shown focused.
ControlView view(const SimControl& c, const std::vector<std::pair<int, IconImage>>& icons,
                 int focus) {
    ControlView v;
    v.box = {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom};
    v.text = c.text;
    v.enabled = c.enabled;
    v.focused = focus != 0 && c.controlId == focus;
    if (c.isTrackbar()) {
        v.kind = ControlView::Kind::Trackbar;
        v.vertical = c.isVerticalTrackbar();
        v.autoTicks = (c.style & st::kTbsAutoTicks) != 0;
        // TBS_TOP and TBS_LEFT are one bit; without it the ticks are below or to the right.
        const bool both = (c.style & st::kTbsBoth) != 0;
        const bool before = (c.style & st::kTbsTop) != 0;
        // Both flags come from two bits. Example: with TBS_BOTH the ticks go on both sides, and
        // with neither bit only ticksAfter is set.
        v.ticksBefore = both || before;
        v.ticksAfter = both || !before;
        v.rangeMin = c.rangeMin;
        v.rangeMax = c.rangeMax;
        v.tickFrequency = c.tickFrequency;
        v.position = c.position;
    } else if (c.isButton()) {
        switch (c.buttonType()) {
            case st::kBsDefPushButton:
                v.kind = ControlView::Kind::DefaultPushButton;
                break;
            case st::kBsAutoCheckBox:
                v.kind = ControlView::Kind::CheckBox;
                break;
            case st::kBsAutoRadioButton:
                v.kind = ControlView::Kind::RadioButton;
                break;
            case st::kBsGroupBox:
                v.kind = ControlView::Kind::GroupBox;
                break;
            default:
                v.kind = ControlView::Kind::PushButton;
                break;
        }
        // Only a state equal to kButtonChecked shows a check; any other value shows the control
        // unchecked.
        v.checked = c.checkState == platform::kButtonChecked;
    } else if (c.iconId != 0 || (c.style & st::kSsTypeMask) == st::kSsIcon) {
        v.kind = ControlView::Kind::Icon;
        v.text.clear();
        // The loop does not stop at the first match, so with duplicate ids the last image wins;
        // with no match v.icon keeps its default.
        for (const auto& [id, image] : icons) {
            if (id == c.iconId) {
                v.icon = &image;
            }
        }
    } else if ((c.style & st::kSsTypeMask) == st::kSsGrayFrame) {
        v.kind = ControlView::Kind::Frame;
        v.text.clear();
    } else {
        v.kind = ControlView::Kind::Text;
        const uint32_t type = c.style & st::kSsTypeMask;
        // Type 0x1 centres, 0x2 aligns right, and every other type aligns left. Only the left
        // no-wrap type 0xC turns word wrap off.
        v.align = type == kSsCenter  ? TextFormat::Align::Centre
                  : type == kSsRight ? TextFormat::Align::Right
                                     : TextFormat::Align::Left;
        v.wordWrap = type != kSsLeftNoWordWrap;
        v.sunken = (c.style & st::kSsSunken) != 0;
    }
    return v;
}

}  // namespace

// Hidden controls are left out. The client raster starts from canvas_ (what the paints drew) and
// the control views are drawn over it. It is then framed with the caption (empty when none), a
// close box when the style has the system menu, and a "?" button when it has context help.
FramedWindow SimDialog::picture(const PictureOptions& options) const {
    std::vector<ControlView> views;
    for (const auto& c : controls_) {
        if (c->visible) {
            views.push_back(view(*c, icons_, focus_));
        }
    }
    Raster client(width_, height_, canvas_);
    drawControls(client, views, font_, options);
    return frameWindow(client, template_.caption != nullptr ? template_.caption : "", captionFont(),
                       (template_.style & st::kSysMenu) != 0,
                       (template_.style & st::kDsContextHelp) != 0, options);
}

// Uses the default picture options; the result is writeRgbPng's.
bool SimDialog::writePng(const std::string& path) const {
    const FramedWindow window = picture();
    return writeRgbPng(path, window.raster.pixels(), window.raster.width(), window.raster.height());
}

}  // namespace vext::sim
