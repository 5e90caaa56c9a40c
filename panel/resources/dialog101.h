// Dialog 101 of the panel in its two languages, as data: what the simulation shows, and what the
// Win32 tests compare the library's dialog with. Generated at build time from the resource
// script vexttune.rc (make_dialogs.cpp), so that a layout is changed there alone.
#pragma once

#include "platform/dialog_template.h"

namespace vext {

// English (1033) first, then Japanese (1041), in the order of the script.
const platform::DialogTemplate* Dialog101Templates();
int Dialog101TemplateCount();

}  // namespace vext
