// Restarting the machine at the end of setup.
//
// The simulation never restarts anything: it records the privilege step and each request in the
// simulation root ("restart.log") so that a person or a test can see that they were made. As
// Windows does, it refuses a restart to a process that has not enabled the privilege.
#pragma once

namespace vext::platform {

// Enables the shutdown privilege in the process's token; true when it could be enabled.
bool enableShutdownPrivilege();

// Asks the system to restart (ExitWindowsEx with EWX_REBOOT); true when the request was taken.
bool requestRestart();

}  // namespace vext::platform
