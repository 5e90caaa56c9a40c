// The restart on the simulation: recorded in "restart.log" of the root, never performed.
#include "platform/restart.h"

#include "platform/sim/simroot.h"
#include "platform/sim/ui_script.h"

namespace vext::platform {

bool enableShutdownPrivilege() {
    return true;  // the simulated user may always shut down
}

bool requestRestart() {
    const bool recorded = sim::appendToRootFile("restart.log", "restart requested (EWX_REBOOT)\n");
    sim::logScreen("restart requested (EWX_REBOOT), recorded in restart.log");
    return recorded;
}

}  // namespace vext::platform
