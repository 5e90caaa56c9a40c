// vextpanel on the simulation watches the panel's stores as its user would see them (kept apart
// from the command reader, which the fuzz target links without the driver).
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "client/live_check.h"
#include "driver/settings.h"
#include "driver/tables.h"
#include "panel/launcher/store_watch.h"
#include "platform/sim/windows/root.h"

// The panel's stores, watched as its user would see them: the driver reports nothing, so each
// store through vextlink is read back, and a running host's live record looked at, as vextctl
// does. This definition stands in front of vextlink's for the panel library, which binds it by
// name; it passes every call on.
extern "C" __attribute__((visibility("default"))) int32_t duvuzSetTVOutStatus(
    vext::TVOutStatus* status) {
    using Store = int32_t (*)(vext::TVOutStatus*);
    static const Store store = reinterpret_cast<Store>(dlsym(RTLD_NEXT, "duvuzSetTVOutStatus"));
    if (store == nullptr || status == nullptr) {
        return 0;
    }
    const vext::TVOutStatus record = *status;
    // The store's reason for a failure goes to the debugger output alone, once per process.
    static std::string registryWhy = "debug-output.log says why";
    const std::string log = vext::sim::simPath("debug-output.log");
    struct stat st {};
    const off_t before = stat(log.c_str(), &st) == 0 ? st.st_size : 0;
    const int32_t result = store(status);
    std::ifstream added(log, std::ios::binary);
    added.seekg(before);
    const std::string prefix = "vext registry: ";
    for (std::string line; std::getline(added, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            registryWhy = line.substr(prefix.size());
            break;
        }
    }
    vext::TVOutStatus back{};
    back.resolution = record.resolution;
    duvuzGetTVOutStatus(&back);
    back.resolution = record.resolution;
    std::memcpy(back.reserved, record.reserved, sizeof back.reserved);
    const std::string name = vext::resolutionName(record.resolution);
    std::string why;
    if (std::memcmp(&back, &record, sizeof back) != 0) {
        vext::launcher::storeFailures.push_back("the settings of " + name + " were not stored (" +
                                                registryWhy + ")");
    } else if (vext::client::liveChangeMissed(record, &why)) {
        vext::launcher::storeFailures.push_back("the settings of " + name +
                                                " were stored, but not applied live: " + why);
    }
    return result;
}
