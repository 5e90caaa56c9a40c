// Dialogs on Windows: the real dialog manager, modal and modeless, buttons and trackbars.
#include "platform/dialog.h"

#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

namespace vext::platform {

namespace {

HWND hwnd(WindowHandle window) {
    return static_cast<HWND>(window);
}

// What a running modal dialog is bound to; it lives on runModalDialog's stack for as long as
// the dialog runs, and the dialog's DWLP_USER points to it.
struct DialogBinding {
    DialogProc proc;
    void* context;
};

const DialogBinding* binding(HWND dialog) {
    return reinterpret_cast<const DialogBinding*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// On WM_INITDIALOG the binding pointer that arrives as lParam is stored in DWLP_USER before it is
// read back, so the procedure's first call already finds its binding; the procedure sees lParam as
// 0 there.
INT_PTR CALLBACK dialogTrampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        lParam = 0;  // the context reaches the procedure through dialogContext
    }
    const DialogBinding* b = binding(dialog);
    // Returning FALSE hands the message to the dialog manager's default handling.
    if (b == nullptr || b->proc == nullptr) {
        return FALSE;  // messages before WM_INITDIALOG, such as WM_SETFONT
    }
    return static_cast<INT_PTR>(b->proc(dialog, message, wParam, lParam));
}

LRESULT sendItem(WindowHandle dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageA(hwnd(dialog), id, message, wParam, lParam);
}

}  // namespace

intptr_t runModalDialog(ModuleHandle module, int templateId, WindowHandle owner, DialogProc proc,
                        void* context) {
    // The binding stays valid because DialogBoxParamA does not return until the dialog has ended,
    // so this frame outlives every message the trampoline delivers.
    const DialogBinding binding{proc, context};
    return DialogBoxParamA(static_cast<HINSTANCE>(const_cast<void*>(module)),
                           MAKEINTRESOURCEA(templateId), hwnd(owner), dialogTrampoline,
                           reinterpret_cast<LPARAM>(&binding));
}

int runModelessDialog(const char* templateName, DialogProc proc, void* context) {
    // As in the modal case, the binding lives on this stack; the message loop below keeps the
    // frame alive for as long as the dialog can receive messages.
    const DialogBinding binding{proc, context};
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), templateName, nullptr,
                                     dialogTrampoline, reinterpret_cast<LPARAM>(&binding));
    // Returns -1 when the dialog cannot be created or GetMessageA fails; otherwise it returns the
    // code given to postQuitMessage.
    if (dialog == nullptr) {
        return -1;
    }
    MSG message;
    BOOL got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            return -1;
        }
        // IsDialogMessageA gives the dialog its keyboard navigation. IsWindow skips it once the
        // dialog is destroyed, while the loop runs on until WM_QUIT arrives.
        if (IsWindow(dialog) && IsDialogMessageA(dialog, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The WM_QUIT message carries the code passed to PostQuitMessage in wParam.
    return static_cast<int>(message.wParam);
}

void postQuitMessage(int code) {
    PostQuitMessage(code);
}

void* dialogContext(WindowHandle dialog) {
    const DialogBinding* b = binding(hwnd(dialog));
    // This is null for a window whose DWLP_USER holds nothing, such as before WM_INITDIALOG.
    return b != nullptr ? b->context : nullptr;
}

void endDialog(WindowHandle dialog, intptr_t result) {
    EndDialog(hwnd(dialog), result);
}

void centreTopmost(WindowHandle window) {
    RECT desktop;
    RECT own;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(hwnd(window), &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // Integer division truncates toward zero, also for a window larger than the desktop.
    const int x = ((desktop.right - desktop.left) - width) / 2;
    const int y = ((desktop.bottom - desktop.top) - height) / 2;
    // HWND_TOPMOST keeps the window above non-topmost windows, and SWP_SHOWWINDOW shows it, even
    // if it was hidden.
    SetWindowPos(hwnd(window), HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
}

void destroyWindow(WindowHandle window) {
    DestroyWindow(hwnd(window));
}

WindowHandle dialogItem(WindowHandle dialog, int id) {
    return GetDlgItem(hwnd(dialog), id);
}

int controlId(WindowHandle control) {
    // The id is 16 bits in a dialog template; -1 comes back as 0xFFFF.
    return static_cast<int16_t>(GetDlgCtrlID(hwnd(control)));
}

WindowHandle helpRequestItem(intptr_t lParam) {
    // The lParam of WM_HELP points to a HELPINFO; a null lParam gives no item.
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    return info != nullptr ? info->hItemHandle : nullptr;
}

void setItemText(WindowHandle dialog, int id, const char* text) {
    SetDlgItemTextA(hwnd(dialog), id, text);
}

void enableItem(WindowHandle dialog, int id, bool enable) {
    EnableWindow(GetDlgItem(hwnd(dialog), id), enable ? TRUE : FALSE);
}

void clickButton(WindowHandle dialog, int id) {
    sendItem(dialog, id, BM_CLICK, 0, 0);
}

void checkButton(WindowHandle dialog, int id, uint32_t state) {
    CheckDlgButton(hwnd(dialog), id, state);
}

uint32_t buttonState(WindowHandle dialog, int id) {
    return IsDlgButtonChecked(hwnd(dialog), id);
}

void setTrackbarRange(WindowHandle dialog, int id, int minimum, int maximum) {
    // MAKELONG puts the minimum in the low word and the maximum in the high word, so each limit
    // must fit in 16 bits. TRUE redraws the trackbar.
    sendItem(dialog, id, TBM_SETRANGE, TRUE, MAKELONG(minimum, maximum));
}

void setTrackbarTickFrequency(WindowHandle dialog, int id, int frequency) {
    sendItem(dialog, id, TBM_SETTICFREQ, static_cast<WPARAM>(frequency), 0);
}

void setTrackbarPosition(WindowHandle dialog, int id, int position) {
    sendItem(dialog, id, TBM_SETPOS, TRUE, position);
}

int trackbarPosition(WindowHandle dialog, int id) {
    return static_cast<int>(sendItem(dialog, id, TBM_GETPOS, 0, 0));
}

void invalidateWindow(WindowHandle window) {
    // A null rectangle invalidates the whole client area, and TRUE erases the background on the
    // next paint.
    InvalidateRect(hwnd(window), nullptr, TRUE);
}

Rect itemRectInClient(WindowHandle dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(hwnd(dialog), id), &r);
    // The RECT is read as two POINTs, its top-left and bottom-right corners. The nullptr source
    // maps them from screen coordinates into the dialog's client coordinates.
    MapWindowPoints(nullptr, hwnd(dialog), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right, r.bottom};
}

}  // namespace vext::platform
