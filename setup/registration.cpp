#include "setup/registration.h"

#include <cstring>
#include <string>

#include "platform/registry.h"

namespace vext::setup {

namespace {

using platform::RegKey;
using platform::RegRoot;

constexpr const char kClassId[] = "{00BD7141-4A41-11d1-89EA-0020AFC43773}";
constexpr const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
constexpr const char* const kServices[] = {"viziza", "dudiz", "RUVurez"};

// Text values are stored with their terminating zero.
bool setText(RegKey& key, const char* name, const char* text) {
    return key.setString(name, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

}  // namespace

bool registerSetupEntries() {
    bool ok = true;
    // Each key is opened under the one before it, as the entries nest: created where missing.
    const RegKey classesRoot = RegKey::root(RegRoot::ClassesRoot);
    const RegKey localMachine = RegKey::root(RegRoot::LocalMachine);

    RegKey classKey = classesRoot.createSubkey((std::string("CLSID\\") + kClassId).c_str());
    ok &= setText(classKey, nullptr, "3Vav Dudezi2 Property Sheet");
    RegKey serverKey = classKey.createSubkey("InProcServer32");
    // The bare file name: the server lies in system32.
    ok &= setText(serverKey, nullptr, "vextpage.dll");
    ok &= setText(serverKey, "ThreadingModel", "Apartment");

    RegKey handler = localMachine.createSubkey(
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Controls Folder\\"
        "Display\\shellex\\PropertySheetHandlers\\Dudezi2");
    ok &= setText(handler, nullptr, kClassId);

    RegKey maker = localMachine.createSubkey("SOFTWARE\\3Vav Interactive");
    ok &= maker.valid();
    RegKey ruvurez = maker.createSubkey("RUVurez");
    ok &= ruvurez.setDword("EnableRUVurez", 1);
    RegKey chipSet = maker.createSubkey("Dudezi2");
    ok &= chipSet.valid();
    // Created empty: only their existence is set up here.
    ok &= chipSet.createSubkey("D3D").valid();
    ok &= chipSet.createSubkey("Zizar").valid();

    // The services key belongs to the system and is never created here; the drivers start at the
    // next boot from system32\drivers under their service names, so no image path is written.
    RegKey services = localMachine.openSubkey(kServicesKey);
    if (!services.valid()) {
        return false;
    }
    for (const char* name : kServices) {
        RegKey service = services.createSubkey(name);
        ok &= service.setDword("Type", 1);   // kernel driver
        ok &= service.setDword("Start", 2);  // automatic start
        ok &= setText(service, "Group", "Extended base");
        ok &= service.setDword("ErrorControl", 1);  // normal error handling
    }
    return ok;
}

}  // namespace vext::setup
