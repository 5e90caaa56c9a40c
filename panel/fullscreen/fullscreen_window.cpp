/*
 * Runs one interactive test of the TV output. TVOutTest builds a TVOutTestRun whose testRecord
 * starts as a copy of the caller's record; run opens a window and the board's full-screen device
 * at that record's resolution, builds the menu objects, then dispatches messages and draws a frame
 * whenever none was dispatched. Keys reach keyDown through TestWindowProc, which finds the run as
 * the window's context: in menu mode they move the selection or change a value, and in position
 * mode they move the picture. Each change goes into testRecord and is applied at once. OK copies
 * testRecord to the caller; Escape reapplies the caller's record; both post a close that ends the
 * loop.
 */
#include "panel/fullscreen/fullscreen_window.h"

#include <cstring>

#include "panel/fullscreen/owned.h"
#include "platform/fullscreen_window.h"

namespace vext {

namespace p = platform;

namespace {

constexpr int32_t kArrowKick = 16;

// Moves one coordinate of the position pair in force by delta within its limits.
void movePosition(uint16_t* field, int32_t delta, const SliderLimits& limits) {
    // The sum wraps to 16 bits and is read as signed before clamping: a field of 0 moved by -1
    // gives 0xFFFF, read as -1, which a minimum of 0 clamps back to 0.
    const int32_t moved = static_cast<int16_t>(static_cast<uint16_t>(*field + delta));
    if (moved < limits.minimum) {
        *field = static_cast<uint16_t>(limits.minimum);
    } else if (moved > limits.maximum) {
        *field = static_cast<uint16_t>(limits.maximum);
    } else {
        *field = static_cast<uint16_t>(moved);
    }
}

}  // namespace

// The caller's record is written only when OK is chosen; until then every change goes to
// testRecord.
TVOutTestRun::TVOutTestRun(p::ModuleHandle module, const TVOutPanel* panel, TVOutStatus* record)
    : moduleHandle(module), testPanel(panel), callerRecord(record), testRecord(*record) {}

// Needs a complete set of objects; the Position and OK items have no field in the record and keep
// their own values.
void TVOutTestRun::LoadMenuValues(const TVOutStatus* record) {
    objects.menuItems[kItemDotCrawl]->SetValue(record->dotCrawl);
    objects.menuItems[kItemFlickerFilter]->SetValue(record->flickerFilter);
    objects.menuItems[kItemContrast]->SetValue(record->contrast);
    objects.menuItems[kItemBrightness]->SetValue(record->brightness);
}

// value is cut to 16 bits, so -1 would be stored as 65535.
void StoreMenuValue(TVOutStatus* record, int32_t index, int32_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    switch (index) {
        case kItemDotCrawl:
            record->dotCrawl = v;
            break;
        case kItemFlickerFilter:
            record->flickerFilter = v;
            break;
        case kItemContrast:
            record->contrast = v;
            break;
        case kItemBrightness:
            record->brightness = v;
            break;
        default:
            break;  // "Position..." and "OK" have no field
    }
}

void TVOutTestRun::leavePositionMode() {
    objects.positionGrid->Collapse();
    // Puts back the 0 that replaced the -1 set on entering position mode.
    objects.menuItems[kItemPosition]->value = 0;
    positionMode = 0;
}

void TVOutTestRun::positionKey(uint32_t key) {
    TVOutPosition& position = testRecord.position[scanIndex(testRecord)];
    const TVOutPanel& panel = *testPanel;
    switch (key) {
        case p::kVkUp:
            objects.positionArrows[kArrowUp]->Kick(kArrowKick);
            // Up is -1 and Down +1 on the vertical coordinate. At a limit the value stays where it
            // is, but the arrow is still kicked and the settings still applied.
            movePosition(&position.vertical, -1, panel.verticalLimits);
            break;
        case p::kVkDown:
            objects.positionArrows[kArrowDown]->Kick(kArrowKick);
            movePosition(&position.vertical, 1, panel.verticalLimits);
            break;
        case p::kVkLeft:
            objects.positionArrows[kArrowLeft]->Kick(kArrowKick);
            movePosition(&position.horizontal, -1, panel.horizontalLimits);
            break;
        case p::kVkRight:
            objects.positionArrows[kArrowRight]->Kick(kArrowKick);
            movePosition(&position.horizontal, 1, panel.horizontalLimits);
            break;
        case p::kVkReturn:
        case p::kVkEscape:
            // Return and Escape leave position mode without applying anything; only the four arrow
            // keys reach ApplySettings below.
            leavePositionMode();
            return;
        default:
            return;
    }
    panel.ApplySettings(&testRecord);
}

void TVOutTestRun::menuKey(uint32_t key) {
    const TVOutPanel& panel = *testPanel;
    switch (key) {
        case p::kVkUp:
            menu->SelectPrevious();
            break;
        case p::kVkDown:
            menu->SelectNext();
            break;
        case p::kVkRight:
        case p::kVkLeft: {
            TVOutMenuItem& item = *objects.menuItems[menu->current];
            // Holding Control while Left or Right is pressed takes the fine step.
            const bool fine = p::keyIsDown(p::kVkControl);
            if (key == p::kVkRight) {
                fine ? item.IncreaseFine() : item.Increase();
            } else {
                fine ? item.DecreaseFine() : item.Decrease();
            }
            // For the Position and OK items StoreMenuValue stores nothing, yet the record is still
            // applied.
            StoreMenuValue(&testRecord, menu->current, item.value);
            panel.ApplySettings(&testRecord);
            break;
        }
        case p::kVkReturn:
            if (menu->current == kItemPosition) {
                objects.positionGrid->Expand();
                // -1 marks the Position item while the grid is expanded.
                objects.menuItems[kItemPosition]->value = -1;
                positionMode = 1;
            } else if (menu->current == kItemOk) {
                // The close message is handled by TestWindowProc, which clears running and so ends
                // run's loop.
                std::memcpy(callerRecord, &testRecord, sizeof(TVOutStatus));
                p::postMessage(window, p::msg::kClose, 0, 0);
            }
            break;
        case p::kVkEscape:
            // Escape puts the caller's record, which the test has not touched, back on the board
            // before closing.
            panel.ApplySettings(callerRecord);
            p::postMessage(window, p::msg::kClose, 0, 0);
            break;
        default:
            break;
    }
}

void TVOutTestRun::keyDown(uint32_t key, intptr_t lParam) {
    // Keys before the run's objects exist (while the device opens) do nothing.
    if (!menu) {
        return;
    }
    // Position mode takes repeated key-downs too, so a held arrow keeps moving the picture; menu
    // keys act only on a key that was not already down.
    if (positionMode != 0) {
        positionKey(key);
    } else if ((lParam & p::kKeyWasDown) == 0) {
        menuKey(key);
    }
}

p::WindowHandle TVOutTestRun::CreateTestWindow() {
    if (!p::registerWindowClass(moduleHandle, kTestWindowClass, TestWindowProc)) {
        return nullptr;
    }
    // The run is passed as the window's context, which TestWindowProc reads back.
    p::WindowHandle created =
        p::createScreenWindow(moduleHandle, kTestWindowClass, kTestWindowClass, this);
    if (created == nullptr) {
        // The class is unregistered here, so fail only unregisters it when a window exists.
        p::unregisterWindowClass(moduleHandle, kTestWindowClass);
        return nullptr;
    }
    p::drawCentredText(created, kTestNotice);
    p::showWindow(created);
    return created;
}

void TVOutTestRun::RenderTestFrame() {
    TVOutTestDisplay& display = *testDisplay;
    const int32_t W = display.width;
    const int32_t H = display.height;
    // Each frame starts from a full copy of the test picture; the items and the grid are drawn
    // over it, and the arrows only once the grid reports complete.
    display.backBuffer->copy({0, 0, W, H}, display.background, {0, 0, W, H}, false);
    for (const auto& item : objects.menuItems) {
        item->Draw(display.backBuffer);
    }
    objects.positionGrid->Draw(display.backBuffer);
    if (objects.positionGrid->IsComplete()) {
        for (const auto& arrow : objects.positionArrows) {
            arrow->Draw(display.backBuffer);
        }
    }
    // After a loss the surfaces come back empty; redrawOnly 1 repaints both surfaces without
    // touching objects, and the next idle pass draws the frame again.
    if (display.primary->flip() == p::kDisplaySurfaceLost) {
        display.RestoreSurfaces();
        BuildTestScreen(&display, testPanel, moduleHandle, 1, &objects);
    }
}

intptr_t TestWindowProc(p::WindowHandle window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
    // Null for the messages of the window's creation, before the run is its context.
    auto* run = static_cast<TVOutTestRun*>(p::windowContext(window));
    switch (message) {
        case p::msg::kCreate:
            return 0;
        case p::msg::kClose:
            if (run != nullptr) {
                run->running = 0;
            }
            return p::defaultWindowProc(window, message, wParam, lParam);
        // Activation changes get no default handling.
        case p::msg::kActivateApp:
            return 0;
        case p::msg::kKeyDown:
            if (run != nullptr) {
                run->keyDown(p::lowWord(wParam), lParam);
            }
            return 0;
        default:
            return p::defaultWindowProc(window, message, wParam, lParam);
    }
}

int32_t TVOutTestRun::fail() {
    // Resetting testDisplay destroys it, and its destructor calls Close.
    testDisplay.reset();  // closes what was opened
    if (window != nullptr) {
        p::destroyWindow(window);
        window = nullptr;
        p::unregisterWindowClass(moduleHandle, kTestWindowClass);
    }
    return 0;
}

int32_t TVOutTestRun::run() {
    positionMode = 0;
    testDisplay = makeOwned<TVOutTestDisplay>();
    // A null result ends the run with 0 before any window exists.
    if (!testDisplay) {
        return 0;
    }
    window = CreateTestWindow();
    if (window == nullptr) {
        return fail();
    }

    // A record of no resolution of the panel cannot be tested: no mode follows from it.
    const int32_t index = testPanel->IndexOfResolution(callerRecord->resolution);
    if (index < 0) {
        return fail();
    }
    const PanelResolution& e = testPanel->resolutions[index];
    if (testDisplay->Open(window, FindBoardDevice, testPanel->driverName, e.width, e.height,
                          e.depth) == 0) {
        return fail();
    }
    BuildTestScreen(testDisplay.get(), testPanel, moduleHandle, 0, &objects);
    // redrawOnly 0 creates the objects; when memory runs short objects keeps the empty ones it
    // had, which complete() reports.
    if (!objects.complete()) {  // no memory for the menu
        return fail();
    }
    LoadMenuValues(&testRecord);
    menu = makeOwned<TVOutMenu>(objects.menuItems, kMenuItemCount, kItemOk);
    if (!menu) {
        return fail();
    }

    running = 1;
    // A frame is drawn only on passes where dispatchWaitingMessage reports that it dispatched
    // nothing.
    while (running == 1) {
        if (!p::dispatchWaitingMessage()) {
            RenderTestFrame();
        }
    }

    // The window is gone: the default handling of WM_CLOSE destroyed it.
    window = nullptr;
    // The device is closed first, then the menu and objects are dropped, and the class is
    // unregistered last, after its window is gone.
    testDisplay.reset();
    menu.reset();
    objects = TVOutMenuObjects();
    p::unregisterWindowClass(moduleHandle, kTestWindowClass);
    return 1;
}

// 1 once the run ends by OK or Escape, 0 if it could not start; record changes only through OK.
int32_t TVOutTest(p::ModuleHandle module, TVOutStatus* record, const TVOutPanel* panel) {
    TVOutTestRun run(module, panel, record);
    return run.run();
}

}  // namespace vext
