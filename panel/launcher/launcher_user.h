// Who uses the dialog that vextpanel opens: on Windows the person at the screen; on the
// simulation, a script of user actions given on the command line.
#pragma once

#include <cstdint>

namespace vext::launcher {

// Reads the command line. False when the program is to end at once, with *exitCode: 0 after the
// usage that --help asks for, 2 after a message about a command line it does not understand.
bool PrepareUser(int argc, char** argv, int* exitCode);
// Reports how TVOutControl ended; returns the program's exit code: 0 when the dialog ran and
// nothing went wrong on the way, else non-zero.
int FinishUser(int32_t result);

}  // namespace vext::launcher
