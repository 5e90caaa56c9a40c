// The restart on the simulation: recorded in "restart.log" of the root, never performed. As on
// Windows, a process starts without the shutdown privilege enabled in its token, and a restart
// asked for before it has enabled it is refused; each step goes into the log.
#include "platform/restart.h"

#include <string>

#include "platform/sim/windows/control_hooks.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"

namespace vext::platform {

namespace {

// This process's token: whether the shutdown privilege has been enabled in it.
bool gShutdownPrivilegeEnabled = false;

bool record(const std::string& line) {
    const bool recorded = sim::appendToRootFile("restart.log", line + "\n");
    sim::logScreen(line + ", recorded in restart.log");
    return recorded;
}

}  // namespace

bool enableShutdownPrivilege() {
    if (sim::machineFact("shutdown") == "denied") {
        record("shutdown privilege not enabled: the user does not hold SeShutdownPrivilege");
        return false;
    }
    gShutdownPrivilegeEnabled = true;
    record("shutdown privilege enabled (SeShutdownPrivilege)");
    return true;
}

bool requestRestart() {
    if (!gShutdownPrivilegeEnabled) {
        record("restart refused (EWX_REBOOT): the shutdown privilege is not enabled");
        return false;
    }
    return record("restart requested (EWX_REBOOT)");
}

}  // namespace vext::platform

namespace vext::sim {

void dropShutdownPrivilegeForTesting() {
    platform::gShutdownPrivilegeEnabled = false;
}

}  // namespace vext::sim
