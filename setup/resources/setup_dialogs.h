// Setup's dialog "VEXTSETUP" as data, for the simulation, which has no resource section.
// Generated at build time from the resource script vextsetup.rc (make_dialogs), so that its
// layout is changed there alone.
#pragma once

#include "platform/dialog_template.h"

namespace vext {

const platform::DialogTemplate* SetupDialogTemplates();
int SetupDialogTemplateCount();

}  // namespace vext
