// vextsetup's resources on the simulation: its dialog, generated from vextsetup.rc, handed to the
// simulation as the program's resources when the program starts, as Windows finds them in the
// program's own resource section.
#include "platform/dialog_template.h"
#include "platform/sim/screen/dialog.h"
#include "setup/resources/setup_dialogs.h"

namespace {

const vext::platform::ModuleResources kSetupResources = {
    vext::SetupDialogTemplates(), vext::SetupDialogTemplateCount(), nullptr, nullptr};

__attribute__((constructor)) void attachProgram() {
    vext::sim::setProgramResources(&kSetupResources);
}

}  // namespace
