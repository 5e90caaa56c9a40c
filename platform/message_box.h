// Message boxes: the panel's "ERROR" and setup's messages and restart question. Texts and
// captions are in the code page of setup's users, Shift-JIS (code page 932), of which ASCII is a
// part.
//
// Win32 shows them through the wide API after converting from code page 932, so that they read
// right on any system that has that code page, and passes the bytes unchanged where it has not.
// The simulation logs them on the screen log, keeps them in a list and takes the user's answer from
// the root's answer script (platform/sim/screen/ui_script.h).
#pragma once

#include <cstdint>

#include "platform/dialog.h"

namespace vext::platform {

// Styles and answers as Windows numbers them (kIdOk: platform/dialog.h).
constexpr uint32_t kMbOk = 0x00;
constexpr uint32_t kMbYesNo = 0x04;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Shows a message box owned by owner (none when null) and returns the button pressed, or 0 when
// the box could not be shown.
int showMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t style);

}  // namespace vext::platform
