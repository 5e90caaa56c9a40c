// vexttune's resources on the simulation, which has no resource section: the dialogs of the
// resource script (generated from it by make_dialogs), and the slider icons and the test mode's
// bitmaps, drawn when they are loaded. The library entry hands this directory over as the module
// handle; on Win32 the resource compiler builds the same script into the library instead.
#include <utility>

#include "panel/resources/dialog101.h"
#include "panel/resources/fullscreen_bitmaps.h"
#include "panel/resources/slider_icons.h"
#include "platform/dialog_template.h"

namespace {

bool loadTestModeBitmap(int resourceId, vext::platform::BitmapImage* image) {
    vext::TestModeBitmap bitmap;
    if (!vext::MakeTestModeBitmap(resourceId, &bitmap)) {
        return false;
    }
    image->width = bitmap.width;
    image->height = bitmap.height;
    image->pixels = std::move(bitmap.pixels);
    image->palette = std::move(bitmap.palette);
    return true;
}

// The slider icons as the icon files hold them: black, and transparent elsewhere.
bool loadSliderIcon(int resourceId, vext::platform::IconImage* image) {
    const std::vector<std::string> rows = vext::DrawSliderIcon(resourceId);
    if (rows.empty()) {
        return false;
    }
    image->width = vext::kSliderIconSize;
    image->height = vext::kSliderIconSize;
    image->pixels.assign(rows.size() * vext::kSliderIconSize, 0x000000);
    image->transparent.clear();
    for (const std::string& row : rows) {
        for (char c : row) {
            image->transparent.push_back(c != '#');
        }
    }
    return true;
}

}  // namespace

const vext::platform::ModuleResources vext::platform::kModuleResources = {
    vext::Dialog101Templates(), vext::Dialog101TemplateCount(), loadTestModeBitmap, loadSliderIcon};
