// vextpanel on the simulation watches the panel's stores as its user would see them (kept apart
// from the command reader, which the fuzz target links without the driver).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "client/live_check.h"
#include "driver/settings.h"
#include "driver/tables.h"
#include "panel/launcher/store_watch.h"
#include "platform/sim/windows/root.h"

namespace {

// The longest stretch of the debugger output that one store is looked for in: the store's own
// lines are a few; a file that grows without end (a link to a device) is not read to its end.
constexpr size_t kLogReadLimit = 64 * 1024;

// The store's reason for a failure, from the lines the debugger output gained since it had size
// before; "" when none is there. Only a regular file is read: opened without waiting (a FIFO
// with no writer would block the open), and read at most kLogReadLimit bytes.
std::string registryLine(const std::string& log, off_t before) {
    const int fd = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    struct stat st {};
    std::string added;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > before) {
        added.resize(std::min<size_t>(static_cast<size_t>(st.st_size - before), kLogReadLimit));
        const ssize_t got = pread(fd, added.data(), added.size(), before);
        added.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    close(fd);
    const std::string prefix = "vext registry: ";
    for (size_t at = 0; at < added.size();) {
        size_t end = added.find('\n', at);
        if (end == std::string::npos) {
            end = added.size();
        }
        if (added.compare(at, prefix.size(), prefix) == 0) {
            std::string line = added.substr(at + prefix.size(), end - at - prefix.size());
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        at = end + 1;
    }
    return "";
}

// The size of the debugger output when it is a regular file, else 0.
off_t regularFileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

vext::TVOutStatus storedRecord(uint16_t resolution) {
    vext::TVOutStatus back{};
    back.resolution = resolution;
    duvuzGetTVOutStatus(&back);
    return back;
}

}  // namespace

// The panel's stores, watched as its user would see them: the driver reports nothing, so each
// store through vextlink is read back, and a running host's live change looked at, as vextctl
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
    const vext::TVOutStatus before = storedRecord(record.resolution);
    // The store's reason for a failure goes to the debugger output alone, once per process.
    static std::string registryWhy = "debug-output.log says why";
    const std::string log = vext::sim::simPath("debug-output.log");
    const off_t logSize = regularFileSize(log);
    const int32_t result = store(status);
    const std::string line = registryLine(log, logSize);
    if (!line.empty()) {
        registryWhy = line;
    }
    const vext::TVOutStatus back = storedRecord(record.resolution);
    // The driver names a failure on the debugger output once per process: a later store that
    // failed alike reads back what was there before.
    const bool failureNamed = !line.empty() || vext::client::sameSettings(back, before);
    const vext::client::Stored stored =
        vext::client::sameSettings(back, record)
            ? vext::client::Stored::Yes
            : vext::client::judgeStore(record, back, failureNamed,
                                       vext::client::settingsKeyWritable());
    if (stored == vext::client::Stored::InTurn) {
        return result;  // another writer's store came after this one: the registry holds its
    }
    const std::string name = vext::resolutionName(record.resolution);
    const vext::client::LiveChange live = vext::client::checkLiveChange(record);
    if (stored == vext::client::Stored::No) {
        // The driver changes a running host's TV whatever its store did.
        vext::launcher::storeFailures.push_back(
            "the settings of " + name + " were not stored (" + registryWhy + ")" +
            (live.outcome == vext::client::LiveChange::Outcome::Applied
                 ? "; the TV shows them now, but only until the host's next mode set, which "
                   "takes it back to the stored settings"
                 : ""));
    } else if (live.outcome == vext::client::LiveChange::Outcome::Missed) {
        vext::launcher::storeFailures.push_back("the settings of " + name +
                                                " were stored, but not applied live: " + live.why);
    }
    return result;
}
