/*
 * Opens the board's display driver for the test mode and gives it back. Open has the platform
 * enumerate the display drivers through FindBoardDevice, which creates the device whose driver
 * name matches into the shared TVOutDeviceSearch. Open then takes that device in exclusive
 * full-screen mode, sets the mode and creates the flipping chain and two off-screen surfaces,
 * returning 0 at the first failure. Close releases the chain before the device that owns the other
 * surfaces, and RestoreSurfaces brings the surfaces back after a loss.
 */
#include "panel/fullscreen/fullscreen_display.h"

#include <cstring>

namespace vext {

namespace p = platform;

int32_t TVOutTestDisplay::Open(p::WindowHandle window, p::DisplayEnumCallback enumerationCallback,
                               const char* driverName, int32_t width_, int32_t height_,
                               int32_t depth_) {
    width = width_;
    height = height_;
    depth = depth_;
    p::DisplayDevice* primaryDevice = nullptr;
    p::createDisplayDevice(nullptr, &primaryDevice);
    primaryDirectDraw.reset(primaryDevice);
    TVOutDeviceSearch search{driverName, nullptr};
    p::enumerateDisplayDevices(enumerationCallback, &search);
    // If no driver matched, search.device is still null and Open returns 0, with only
    // primaryDirectDraw made.
    directDraw.reset(search.device);
    if (!directDraw) {
        return 0;
    }
    directDraw->setCooperativeLevel(window, p::kDisplayExclusive | p::kDisplayFullScreen);
    if (directDraw->setDisplayMode(width, height, depth) < 0) {
        return 0;
    }
    p::DisplaySurface* chain = nullptr;
    const int32_t created = directDraw->createPrimary(1, &chain);
    // The chain is taken into primary before its result is checked, so whatever createPrimary left
    // in chain is released by Close even when creation failed.
    primary.reset(chain);
    if (created < 0) {
        return 0;
    }
    if (primary->attachedBackBuffer(&backBuffer) < 0) {
        return 0;
    }
    if (directDraw->createOffscreen(width, height, &background) < 0) {
        return 0;
    }
    return directDraw->createOffscreen(width, height, &sprites) < 0 ? 0 : 1;
}

int32_t TVOutTestDisplay::Close() {
    if (directDraw) {
        primary.reset();  // its back buffer goes with it
        backBuffer = nullptr;
        directDraw.reset();  // and background and sprites with the device
        background = nullptr;
        sprites = nullptr;
    }
    // The primary driver's device is released whether or not the board's device was ever found.
    primaryDirectDraw.reset();
    return 1;
}

int32_t TVOutTestDisplay::RestoreSurfaces() {
    // The back buffer comes back with its chain.
    if (primary) {
        primary->restore();
    }
    if (background != nullptr) {
        background->restore();
    }
    if (sprites != nullptr) {
        sprites->restore();
    }
    return 1;
}

int FindBoardDevice(void* deviceId, char*, char* driverName, void* context) {
    auto* search = static_cast<TVOutDeviceSearch*>(context);
    if (driverName == nullptr || search == nullptr || search->driverName == nullptr ||
        std::strcmp(driverName, search->driverName) != 0) {
        // Any other driver, or a missing name on either side, lets the enumeration go on to the
        // next driver.
        return p::kEnumerationContinue;
    }
    p::createDisplayDevice(deviceId, &search->device);
    return p::kEnumerationCancel;
}

}  // namespace vext
