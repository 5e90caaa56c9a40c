// vextsim tvout: reads and stores a resolution's TV-out settings through the driver's own exports,
// as the settings panel does. The fields and their reading are vextctl's too
// (vextctl/tvout_fields).
#include <cstdio>

#include "client/live_check.h"
#include "driver/settings.h"
#include "driver/tables.h"
#include "platform/sim/windows/registry_store.h"
#include "tools/vextsim.h"
#include "vextctl/tvout_fields.h"

namespace vext::tools {

namespace {

// The driver reports no failure of its store, as on Windows; the simulated registry tells what
// went wrong. Exit code 1 after a failure, 0 without.
int registryFailure(const char* what) {
    std::string why = sim::SimRegistry::takeFailure();
    if (why.empty()) {
        return 0;
    }
    std::fprintf(stderr, "vextsim: %s: %s\n", what, why.c_str());
    return 1;
}

}  // namespace

int runTVOutCommand(const Args& args) {
    if (args.size() < 2 || (args[0] != "get" && args[0] != "set")) {
        return usageError("tvout needs get or set and a resolution");
    }
    TVOutStatus status{};
    std::string error;
    if (!parseResolution(args[1], &status.resolution, &error,
                         args[0] == "get" ? ResolutionUse::Read : ResolutionUse::Store)) {
        return usageError(error);
    }
    if (args[0] == "get") {
        if (args.size() > 3 || (args.size() == 3 && args[2] != "--defaults")) {
            return usageError("tvout get RES takes only --defaults");
        }
        if (args.size() == 3) {
            status.resolution |= kDefaultsOnlyFlag;
        }
        sim::SimRegistry::takeFailure();
        duvuzGetTVOutStatus(&status);
        std::fputs(formatTVOutStatus(status).c_str(), stdout);
        return registryFailure("the registry could not be read, these are the defaults");
    }
    duvuzGetTVOutStatus(&status);
    if (!applyFieldAssignments(Args(args.begin() + 2, args.end()), &status, &error)) {
        return usageError(error);
    }
    sim::SimRegistry::takeFailure();
    duvuzSetTVOutStatus(&status);
    std::fputs(formatTVOutStatus(status).c_str(), stdout);
    if (int rc = registryFailure("the settings were not stored")) {
        return rc;
    }
    std::string why;
    if (client::liveChangeMissed(status, &why)) {
        std::fprintf(stderr, "vextsim: the settings were stored, but not applied live: %s\n",
                     why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vext::tools
