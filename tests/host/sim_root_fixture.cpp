/*
 * Gives each test a fresh temporary directory as the simulation root: SetUp makes it and names it
 * in the root variable, TearDown unsets the variable and deletes the directory.
 */
#include "tests/host/sim_root_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/sim/windows/root.h"

namespace vext::test {

void SimRootTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vext-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new directory's path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv(sim::kSimRootVariable, root_.c_str(), 1);
}

void SimRootTest::TearDown() {
    unsetenv(sim::kSimRootVariable);
    // The error_code overload reports failure through ignored instead of throwing during teardown.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace vext::test
