// The test mode: a full-screen window over the desktop, the board showing the test picture and
// the menu, keys that change the settings as they are pressed, Enter on "OK" to keep them and
// Esc to go back to those the test started with.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/settings.h"
#include "panel/fullscreen/fullscreen_display.h"
#include "panel/fullscreen/fullscreen_screen.h"
#include "panel/fullscreen/menu_items.h"
#include "panel/tvout_panel.h"
#include "platform/dialog.h"
#include "platform/module.h"

namespace vext {

constexpr const char* kTestWindowClass = "TVOUTTEST";
constexpr const char* kTestNotice = "Now testing.... Push [ESC] to return (without saving)";

// One test run: what it was given, everything it makes and owns, and the state that its
// window's procedure changes. The window gets it as its context.
class TVOutTestRun {
  public:
    // module: the library whose window class and bitmaps the run uses; panel: the tables and
    // limits; callerRecord: the dialog's record of the resolution under test.
    TVOutTestRun(platform::ModuleHandle module, const TVOutPanel* panel, TVOutStatus* callerRecord);
    TVOutTestRun(const TVOutTestRun&) = delete;
    TVOutTestRun& operator=(const TVOutTestRun&) = delete;

    // The whole run; returns when it is over. 1 when it ran, whichever way it ended; 0 when it
    // did not start. Once per object.
    int32_t run();

    // The window of the run, with the notice drawn; null when it cannot be made.
    platform::WindowHandle CreateTestWindow();
    // Draws and shows one frame.
    void RenderTestFrame();
    // Items 0 to 3 from a record's fields.
    void LoadMenuValues(const TVOutStatus* record);
    // A key-down of the run's window.
    void keyDown(uint32_t key, intptr_t lParam);

    const platform::ModuleHandle moduleHandle;
    const TVOutPanel* const testPanel;
    TVOutStatus* const callerRecord;
    TVOutStatus testRecord;  // vertical positions in slider sense
    std::unique_ptr<TVOutTestDisplay> testDisplay;
    TVOutMenuObjects objects;  // menuItems, positionGrid, positionArrows
    std::unique_ptr<TVOutMenu> menu;
    platform::WindowHandle window = nullptr;
    int32_t running = 0;
    int32_t positionMode = 0;

  private:
    void menuKey(uint32_t key);
    void positionKey(uint32_t key);
    void leavePositionMode();
    // What a run that did not start leaves: nothing.
    int32_t fail();
};

// Runs one test of record's resolution with the library module's resources; returns when it is
// over. 1 when it ran, whichever way it ended; 0 when it did not start.
int32_t TVOutTest(platform::ModuleHandle module, TVOutStatus* record, const TVOutPanel* panel);

// The window procedure of class "TVOUTTEST"; the window's context is its TVOutTestRun.
intptr_t TestWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam);

// The low 16 bits of value into the field of item index; nothing for the other items.
void StoreMenuValue(TVOutStatus* record, int32_t index, int32_t value);

}  // namespace vext
