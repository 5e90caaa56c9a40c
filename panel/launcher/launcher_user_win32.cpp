// On Windows the dialog is the user's: vextpanel takes no arguments.
#include "panel/launcher/launcher_user.h"

namespace vext::launcher {

bool PrepareUser(int, char**, int*) {
    return true;
}

int FinishUser(int32_t result) {
    return result == 1 ? 0 : 1;
}

}  // namespace vext::launcher
