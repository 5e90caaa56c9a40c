// Pictures of the simulated screen's windows in the classic Windows look: a dialog's controls
// over its client area, and the frame with its caption bar around it. The simulated dialogs,
// setup's dialog and the message boxes describe what they show with these views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/sim/screen/font.h"
#include "platform/sim/screen/raster.h"

namespace vext::sim {

using platform::IconImage;

// One control as the user sees it. Text is UTF-8, with "&" marking a mnemonic where the
// control's kind takes one.
struct ControlView {
    enum class Kind {
        PushButton,
        DefaultPushButton,
        CheckBox,
        RadioButton,
        GroupBox,
        Text,   // a static text
        Frame,  // a static grey frame
        Icon,
        Trackbar
    };
    Kind kind = Kind::Text;
    Box box{};  // pixels of the client area
    std::string text;
    bool enabled = true;
    bool checked = false;
    bool focused = false;
    // Static texts.
    TextFormat::Align align = TextFormat::Align::Left;
    bool wordWrap = true;
    bool sunken = false;
    // Icons.
    const IconImage* icon = nullptr;
    // Trackbars.
    bool vertical = false;
    bool ticksBefore = false;  // above (left of) the channel
    bool ticksAfter = true;    // below (right of) the channel
    bool autoTicks = false;
    int rangeMin = 0;
    int rangeMax = 100;
    int tickFrequency = 1;
    int position = 0;
};

// What to draw: everything, or everything but the texts (so that a test can find where the
// texts are by the difference).
struct PictureOptions {
    bool texts = true;
};

// Draws the controls onto a client area. The first control lies on top, as the first child
// window of a dialog does.
void drawControls(Raster& client, const std::vector<ControlView>& controls, const ScreenFont* font,
                  const PictureOptions& options = {});

// The standard pictures of a message box's icons, 32 x 32.
enum class MessageIcon { None, Error, Question, Warning };
const IconImage* messageIcon(MessageIcon icon);

// The system's fonts, as the simulated system's language has them: the caption bar's (bold) and
// the message boxes'. The Japanese system's are its proportional gothic at 9 points, the others'
// the sans serif at 8.
const ScreenFont* captionFont();
const ScreenFont* messageFont();

// A window around a client area: the dialog frame, the caption bar with its title in the
// caption font, and the caption's buttons ("?" when contextHelp, the close box when closeBox).
struct FramedWindow {
    Raster raster;
    int clientLeft = 0;
    int clientTop = 0;
    Box caption{};  // the caption bar
};
FramedWindow frameWindow(const Raster& client, const std::string& title,
                         const ScreenFont* captionFont, bool closeBox, bool contextHelp,
                         const PictureOptions& options = {});

}  // namespace vext::sim

namespace vext::sim {

// A message box as the system lays it out: its icon and text above a row of buttons, the first
// being the default one. Texts are UTF-8; button labels take mnemonics.
struct MessageBoxView {
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::None;
    std::vector<std::string> buttons;
};
struct MessageBoxPicture {
    FramedWindow window;
    Box icon{};                // of the client area; empty without an icon
    Box text{};                // the text's place in the client area
    std::vector<Box> buttons;  // in the client area, in order
};
MessageBoxPicture drawMessageBox(const MessageBoxView& box, const PictureOptions& options = {});

}  // namespace vext::sim
