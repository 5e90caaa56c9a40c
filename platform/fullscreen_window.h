// Top-level windows of the panel's test mode, their message loop and the keyboard; the enable
// and activation of the dialog around a test.
//
// Win32 uses real windows. The simulation's window is fed from a script of key events (key,
// repeat flag, Ctrl state), platform/sim/screen/fullscreen_window.h.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "platform/module.h"

namespace vext::platform {

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

namespace msg {
constexpr uint32_t kCreate = 0x0001;
constexpr uint32_t kActivateApp = 0x001C;
}  // namespace msg

// Bit 30 of a key-down's lParam: the key was already down (a repeat).
constexpr intptr_t kKeyWasDown = 0x40000000;

// A class of style 0 with the application icon, no cursor and the menu colour as background.
bool registerWindowClass(ModuleHandle module, const char* className, WindowProc proc);
void unregisterWindowClass(ModuleHandle module, const char* className);
// A visible pop-up window with a system menu over the whole primary screen, created without
// creation data; null on failure. context becomes the window's context once it is created: the
// messages of its creation see none.
WindowHandle createScreenWindow(ModuleHandle module, const char* className, const char* title,
                                void* context);
// The context that createScreenWindow gave the window, or null.
void* windowContext(WindowHandle window);
// Writes text once in the middle of the client area, in the system font.
void drawCentredText(WindowHandle window, const char* text);
void showWindow(WindowHandle window);  // shown and updated
intptr_t defaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam);
void postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Takes one message of the thread's queue, translates and dispatches it; false when none waits.
bool dispatchWaitingMessage();
// The top bit of the key's entry in the keyboard state.
bool keyIsDown(uint32_t virtualKey);

void enableWindow(WindowHandle window, bool enable);
void activateWindow(WindowHandle window);

}  // namespace vext::platform
