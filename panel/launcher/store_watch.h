// vextpanel on the simulation: what the panel's stores through vextlink did not do (not stored,
// or stored but not applied live), one line each, told when the dialog has closed.
#pragma once

#include <string>
#include <vector>

namespace vext::launcher {

extern std::vector<std::string> storeFailures;

}  // namespace vext::launcher
