// The setup dialog on Win32: the modeless dialog "VEXTSETUP" of the program's resources and
// the message loop that runs it.
#include "platform/setup_dialog.h"

#include <windows.h>

namespace vext::platform {

// Holds the state one dialog run shares with its procedure. runSetupDialog keeps it on its stack,
// and the procedure finds it through the window's DWLP_USER slot.
struct SetupDialog::Impl {
    SetupDialogHandler* handler = nullptr;
    HWND window = nullptr;  // null once the dialog is destroyed
};

namespace {

// Messages that arrive before WM_INITDIALOG find the slot still zero, so impl is null until then.
// Each handler call gets a SetupDialog wrapped around the same Impl.
INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* impl = reinterpret_cast<SetupDialog::Impl*>(GetWindowLongPtrA(window, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            // The Impl comes in lParam from CreateDialogParamA. It is stored in DWLP_USER so that
            // the WM_COMMAND and WM_DESTROY cases can find it.
            impl = reinterpret_cast<SetupDialog::Impl*>(lParam);
            SetWindowLongPtrA(window, DWLP_USER, lParam);
            impl->window = window;
            SetupDialog dialog(impl);
            impl->handler->onInitDialog(dialog);
            return TRUE;  // the system sets the focus
        }
        case WM_COMMAND:
            if (impl != nullptr) {
                SetupDialog dialog(impl);
                impl->handler->onCommand(dialog, LOWORD(wParam));
            }
            return TRUE;
        case WM_DESTROY:
            if (impl != nullptr) {
                SetupDialog dialog(impl);
                impl->handler->onDestroy(dialog);
                // Cleared so that destroy() does not call DestroyWindow again, and so the message
                // loop stops passing messages to IsDialogMessageA for a window that is gone.
                impl->window = nullptr;
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

WindowHandle SetupDialog::window() const {
    return impl_->window;
}

// Example: a 1024x768 desktop and a 400x300 dialog give (312, 234). The window is then shown and
// kept above all non-topmost windows.
void SetupDialog::centreTopmost() {
    RECT desktop;
    RECT own;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(impl_->window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // Integer division truncates toward zero, also for a window larger than the desktop.
    const int x = ((desktop.right - desktop.left) - width) / 2;
    const int y = ((desktop.bottom - desktop.top) - height) / 2;
    SetWindowPos(impl_->window, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
}

void SetupDialog::setItemText(int id, const char* text) {
    SetDlgItemTextA(impl_->window, id, text);
}

void SetupDialog::destroy() {
    if (impl_->window != nullptr) {
        DestroyWindow(impl_->window);
    }
}

void SetupDialog::postQuit(int code) {
    PostQuitMessage(code);
}

// Runs until WM_QUIT, normally posted by the handler's onDestroy through postQuit, and returns its
// code. Returns -1 when the dialog cannot be created or GetMessageA fails.
int runSetupDialog(SetupDialogHandler& handler) {
    SetupDialog::Impl impl;
    impl.handler = &handler;
    HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), "VEXTSETUP", nullptr, dialogProc,
                                     reinterpret_cast<LPARAM>(&impl));
    if (window == nullptr) {
        return -1;
    }
    MSG msg;
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            return -1;
        }
        // IsDialogMessageA gives the modeless dialog its keyboard handling. A message it takes
        // must not be translated and dispatched again.
        if (impl.window != nullptr && IsDialogMessageA(impl.window, &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The wParam of WM_QUIT carries the code that was passed to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

}  // namespace vext::platform
