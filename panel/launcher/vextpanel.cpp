// vextpanel: opens the TV-out settings panel without the display property sheet, which is what
// opens it otherwise. Like any caller of TVOutControl, it registers the common controls (the
// trackbar among them) first, and it has no window of its own to give as the owner.
#include "panel/launcher/launcher_user.h"
#include "panel/tvout_dialog.h"
#include "platform/dialog.h"

int main(int argc, char** argv) {
    int exitCode = 0;
    if (!vext::launcher::PrepareUser(argc, argv, &exitCode)) {
        return exitCode;
    }
    vext::platform::registerCommonControls();
    return vext::launcher::FinishUser(TVOutControl(nullptr));
}
