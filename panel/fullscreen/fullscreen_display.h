// The test mode's display device: the board's display driver, found by its driver name, in
// exclusive full-screen mode, with a flipping pair and two off-screen surfaces.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/display_device.h"

namespace vext {

// Every colour of the test mode: 16-bit RGB in 5-6-5.
constexpr uint32_t kRed565 = 0xF800;
constexpr uint32_t kBlue565 = 0x001F;
constexpr uint32_t kWhite565 = 0xFFFF;

// Gives a display object back to its driver.
struct DisplayRelease {
    void operator()(platform::DisplayDevice* device) const { device->release(); }
    void operator()(platform::DisplaySurface* surface) const { surface->release(); }
};

class TVOutTestDisplay {
  public:
    TVOutTestDisplay() = default;
    ~TVOutTestDisplay() { Close(); }
    TVOutTestDisplay(const TVOutTestDisplay&) = delete;
    TVOutTestDisplay& operator=(const TVOutTestDisplay&) = delete;

    // Finds the board's device, the first that enumerationCallback takes for driverName, takes
    // it in exclusive full-screen mode at width x height x depth and creates the four surfaces.
    // 0 on failure, with what was made left for Close.
    int32_t Open(platform::WindowHandle window, platform::DisplayEnumCallback enumerationCallback,
                 const char* driverName, int32_t width, int32_t height, int32_t depth);
    // Releases everything; the board gets its earlier mode back. Always 1.
    int32_t Close();
    // Restores the surfaces after a loss; they hold no picture afterwards. Always 1.
    int32_t RestoreSurfaces();

    std::unique_ptr<platform::DisplayDevice, DisplayRelease> directDraw;
    // Created on the primary display driver and held while the device is open.
    std::unique_ptr<platform::DisplayDevice, DisplayRelease> primaryDirectDraw;
    // The flipping chain with one back buffer. It and the other surfaces belong to directDraw,
    // which frees them when it is released.
    std::unique_ptr<platform::DisplaySurface, DisplayRelease> primary;
    platform::DisplaySurface* backBuffer = nullptr;  // where each frame is composed
    platform::DisplaySurface* background = nullptr;  // the test picture
    platform::DisplaySurface* sprites = nullptr;     // the sprite sheet
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
};

// What FindBoardDevice looks for, and where it creates the device it finds: the enumeration's
// context.
struct TVOutDeviceSearch {
    const char* driverName;
    platform::DisplayDevice* device;  // null until found
};

// Enumeration callback: creates the device of the first driver named context's driverName
// (exactly, case-sensitively) into its device, and stops the enumeration. context is a
// TVOutDeviceSearch.
int FindBoardDevice(void* deviceId, char* description, char* driverName, void* context);

}  // namespace vext
