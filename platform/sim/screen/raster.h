// The simulated screen's pictures: the picture type, and the colours of the classic look in
// which the simulation's window pictures are drawn and its PNG writer writes.
#pragma once

#include "platform/sim/picture.h"

namespace vext::sim {

// The colours of the classic Windows look.
namespace colour {
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kButtonFace{192, 192, 192};
constexpr Rgb kButtonShadow{128, 128, 128};
constexpr Rgb kButtonDarkShadow{0, 0, 0};
constexpr Rgb kButtonHighlight{255, 255, 255};
constexpr Rgb kButtonLight{223, 223, 223};
constexpr Rgb kGrayText{128, 128, 128};
constexpr Rgb kActiveCaption{0, 0, 128};
constexpr Rgb kActiveCaptionEnd{16, 132, 208};
constexpr Rgb kCaptionText{255, 255, 255};
}  // namespace colour

}  // namespace vext::sim
