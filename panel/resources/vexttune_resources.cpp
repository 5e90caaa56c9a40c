// vexttune's resources on the simulation, which has no resource section: the dialogs of the
// resource script (generated from it by make_dialogs) and the test mode's bitmaps, drawn when
// they are loaded. The library entry hands this directory over as the module handle; on Win32
// the resource compiler builds the same script into the library instead.
#include <utility>

#include "panel/resources/dialog101.h"
#include "panel/resources/testmode_bitmaps.h"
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

}  // namespace

const vext::platform::ModuleResources vext::platform::kModuleResources = {
    vext::Dialog101Templates(), vext::Dialog101TemplateCount(), loadTestModeBitmap};
