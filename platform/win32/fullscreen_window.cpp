// Top-level windows, the message loop and the keyboard on Windows.
#include "platform/fullscreen_window.h"

#include <windows.h>

#include <cstring>

namespace vext::platform {

namespace {

// Each handle is an HWND passed through an opaque pointer type, so this cast and the one in
// instance() assume the handles came from the Win32 calls in this file or from the system.
HWND hwnd(WindowHandle window) {
    return static_cast<HWND>(window);
}

HINSTANCE instance(ModuleHandle module) {
    return static_cast<HINSTANCE>(const_cast<void*>(module));
}

// One class procedure per process: the panel registers one test class at a time.
WindowProc classProc = nullptr;

// Every class registered here gets this procedure, and it forwards to whichever proc was
// registered last, so registering a second class changes the procedure for windows of the first.
// Before any registration succeeds, messages get default handling.
LRESULT CALLBACK windowTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (classProc == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return classProc(window, message, wParam, lParam);
}

}  // namespace

// classProc is replaced only after RegisterClassA succeeds, so a null proc or a failed
// registration (a class name already in use, say) leaves the previous proc in force.
bool registerWindowClass(ModuleHandle module, const char* className, WindowProc proc) {
    if (proc == nullptr) {
        return false;
    }
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.style = 0;
    wc.lpfnWndProc = windowTrampoline;
    wc.hInstance = instance(module);
    wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    wc.hCursor = nullptr;
    // A class background brush may be given as a system colour index plus one; here it is the menu
    // colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = className;
    if (RegisterClassA(&wc) == 0) {
        return false;
    }
    classProc = proc;
    return true;
}

void unregisterWindowClass(ModuleHandle module, const char* className) {
    UnregisterClassA(className, instance(module));
}

WindowHandle createScreenWindow(ModuleHandle module, const char* className, const char* title,
                                void* context) {
    HWND window = CreateWindowExA(0, className, title, WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, instance(module), nullptr);
    if (window != nullptr) {
        // The context is stored only after CreateWindowExA returns, so messages sent during
        // creation, such as WM_CREATE, find windowContext returning null.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(context));
    }
    return window;
}

void* windowContext(WindowHandle window) {
    return reinterpret_cast<void*>(GetWindowLongPtrA(hwnd(window), GWLP_USERDATA));
}

// The text is drawn at once through GetDC rather than in WM_PAINT. It is centred by measuring its
// extent: for a 640x480 client and a 100x16 extent, the origin is (270, 232). The text must not be
// null.
void drawCentredText(WindowHandle window, const char* text) {
    RECT client;
    GetClientRect(hwnd(window), &client);
    HDC dc = GetDC(hwnd(window));
    if (dc == nullptr) {
        return;
    }
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
    const int length = static_cast<int>(std::strlen(text));
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text, length, &size);
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, (client.right - size.cx) / 2, (client.bottom - size.cy) / 2, text, length);
    ReleaseDC(hwnd(window), dc);
}

void showWindow(WindowHandle window) {
    ShowWindow(hwnd(window), SW_SHOW);
    UpdateWindow(hwnd(window));
}

intptr_t defaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
    return DefWindowProcA(hwnd(window), message, wParam, lParam);
}

void postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    PostMessageA(hwnd(window), message, wParam, lParam);
}

// The call does not block. It returns false when the thread's queue is empty, so a caller can loop
// until false to drain waiting messages. TranslateMessage adds WM_CHAR messages for key presses.
bool dispatchWaitingMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

// GetKeyboardState gives the thread's key state as of the messages it has processed, with the high
// bit meaning down. Keys above 255 wrap: 0x141 reads the entry for 0x41.
bool keyIsDown(uint32_t virtualKey) {
    BYTE state[256];
    if (!GetKeyboardState(state)) {
        return false;
    }
    return (state[virtualKey & 0xFF] & 0x80) != 0;
}

void enableWindow(WindowHandle window, bool enable) {
    EnableWindow(hwnd(window), enable ? TRUE : FALSE);
}

void activateWindow(WindowHandle window) {
    SetActiveWindow(hwnd(window));
}

}  // namespace vext::platform
