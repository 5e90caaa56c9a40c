// The modeless dialog on the simulation: it shows what it is asked to on the screen log, keeps a
// picture of itself (from the program's template) whenever it waits for the user, and the
// simulated user presses its buttons as the answer script says. With no answer left the user
// leaves with Cancel.
#include <set>
#include <string>

#include "platform/dialog.h"
#include "platform/sim/screen/dialog.h"
#include "platform/sim/screen/ui_script.h"
#include "platform/sim/windows/root.h"

namespace vext::sim {

namespace p = platform;

namespace {

// The modeless dialogs that the simulated user knows, by their buttons.
struct KnownDialog {
    const char* name;
    int okButton;
    int cancelButton;
};
const KnownDialog kKnownDialogs[] = {{"VEXTSETUP", 1000, 1001}};

struct QuitMessage {
    bool posted = false;
    int code = 0;
};

QuitMessage& quitMessage() {
    static QuitMessage quit;
    return quit;
}

// The modeless dialogs running now, so that any other handle is told apart without looking at
// what it points to.
std::set<const void*>& runningDialogs() {
    static std::set<const void*> running;
    return running;
}

const p::ModuleResources*& programResourcesSlot() {
    static const p::ModuleResources* resources = nullptr;
    return resources;
}

const p::DialogTemplate* programTemplate(const std::string& name) {
    const p::ModuleResources* resources = programResources();
    for (int i = 0; resources != nullptr && i < resources->dialogCount; ++i) {
        const p::DialogTemplate& t = resources->dialogs[i];
        if (t.name != nullptr && name == t.name) {
            return &t;
        }
    }
    return nullptr;
}

}  // namespace

void setProgramResources(const p::ModuleResources* resources) {
    programResourcesSlot() = resources;
}

const p::ModuleResources* programResources() {
    return programResourcesSlot();
}

SimModelessDialog* simModelessDialog(p::WindowHandle window) {
    if (runningDialogs().count(window) == 0) {
        return nullptr;
    }
    return static_cast<SimModelessDialog*>(static_cast<SimWindow*>(window));
}

void SimModelessDialog::log(const std::string& line) const {
    logScreen("dialog " + name + ": " + line);
}

bool destroyModelessDialog(p::WindowHandle window) {
    SimModelessDialog* dialog = simModelessDialog(window);
    if (dialog == nullptr) {
        return false;
    }
    if (dialog->exists) {
        dialog->exists = false;
        dialog->log("closed");
        dialog->proc(window, p::msg::kDestroy, 0, 0);
    }
    return true;
}

}  // namespace vext::sim

namespace vext::platform {

int runModelessDialog(const char* templateName, DialogProc proc, void* context) {
    const sim::KnownDialog* known = nullptr;
    for (const sim::KnownDialog& k : sim::kKnownDialogs) {
        if (templateName != nullptr && std::string(templateName) == k.name) {
            known = &k;
        }
    }
    if (known == nullptr || proc == nullptr) {
        return -1;  // no such dialog resource
    }
    sim::SimModelessDialog dialog;
    dialog.name = known->name;
    dialog.proc = proc;
    dialog.context = context;
    dialog.exists = true;
    if (const DialogTemplate* t = sim::programTemplate(dialog.name)) {
        dialog.face =
            std::make_unique<sim::SimDialog>(*t, proc, context, sim::programResources()->icon);
        dialog.face->focusFirstTabStop();
    }
    sim::quitMessage() = {};
    WindowHandle handle = static_cast<sim::SimWindow*>(&dialog);
    sim::runningDialogs().insert(handle);
    dialog.log("shown");
    proc(handle, msg::kInitDialog, 0, 0);
    while (!sim::quitMessage().posted && dialog.exists) {
        if (dialog.face != nullptr) {
            sim::keepScreen(dialog.face->picture(), dialog.name);
        }
        const std::string answer = sim::takeAnswer({"ok", "cancel"});
        int id = known->cancelButton;
        if (answer == "ok") {
            id = known->okButton;
        } else if (answer.empty()) {
            dialog.log("no answer for it, the user leaves");
        }
        dialog.log(std::string("pressed ") + (id == known->okButton ? "OK" : "Cancel"));
        proc(handle, msg::kCommand, static_cast<uintptr_t>(id), 0);
    }
    sim::runningDialogs().erase(handle);
    return sim::quitMessage().code;
}

void postQuitMessage(int code) {
    sim::quitMessage() = {true, code};
}

void centreTopmost(WindowHandle window) {
    if (const sim::SimModelessDialog* dialog = sim::simModelessDialog(window)) {
        dialog->log("centred, topmost");
    }
}

}  // namespace vext::platform
