// A panel library whose entry never ran: TVOutControl opens nothing. The library entry is not
// linked here; this program stands in for it with a module that was never attached.
#include <gtest/gtest.h>

#include "panel/tvout_dialog.h"
#include "platform/module.h"
#include "platform/sim/screen/dialog.h"
#include "tests/host/sim_root_fixture.h"

vext::platform::ModuleHandle vext::platform::thisModule() {
    return nullptr;
}

namespace vext {
namespace {

class UnattachedPanel : public test::SimRootTest {};

TEST_F(UnattachedPanel, OpensNothing) {
    platform::registerCommonControls();
    bool ran = false;
    sim::setDialogUser([&](sim::SimDialog&) { ran = true; });
    EXPECT_EQ(TVOutControl(nullptr), 0);
    sim::setDialogUser(nullptr);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vext
