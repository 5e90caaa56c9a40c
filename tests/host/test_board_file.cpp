// The root's board file under bad luck: a file that is no board file, a process that stops while
// it holds the lock of every board access; and register accesses while the root changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "hardware/board_registers.h"
#include "platform/board_window.h"
#include "platform/registry.h"
#include "platform/shared_section.h"
#include "platform/sim/board/control.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/windows/control_hooks.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"
#include "tests/host/board_fixture.h"
#include "tests/host/sim_root_fixture.h"

namespace vext::test {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BoardFileTest : public SimRootTest {};

// A file that would refuse every create for good is made anew, and the create says so.
TEST_F(BoardFileTest, FileThatIsNoBoardFileIsMadeAnew) {
    struct Case {
        const char* what;
        long long size;  // -1: the right size
        const char* said;
    };
    const Case cases[] = {
        {"empty", 0, "was 0 bytes, not "},
        {"short", 100, "was 100 bytes, not "},
        {"zeros of the right size", -1, "was not a board file of this build"},
    };
    // Made by another process: this one maps no board file, and each child maps the file anew.
    ASSERT_EQ(std::system((std::string(VEXTSIM_PATH) + " board create 0 >/dev/null").c_str()), 0);
    const std::string path = root() + "/boards";
    std::ifstream sized(path, std::ios::binary | std::ios::ate);
    const long long rightSize = static_cast<long long>(sized.tellg());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = fork();
        if (pid == 0) {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                << std::string(static_cast<size_t>(c.size < 0 ? rightSize : c.size), '\0');
            std::string replaced;
            sim::BoardSnapshot s;
            const bool ok = sim::createBoard(1, sim::BoardConfig{}, &replaced) &&
                            replaced.find(c.said) != std::string::npos &&
                            replaced.find("made anew") != std::string::npos &&
                            !sim::readBoard(0, &s) && sim::readBoard(1, &s);
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// A process stopped (SIGSTOP) while it holds the lock of the boards: each access of another
// process waits the bound out and fails, naming the holder; the holder killed, the next access
// takes over.
TEST_F(BoardFileTest, StoppedHolderIsWaitedForBoundedAndNamed) {
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    sim::setBoardLockWaitForTesting(50);
    const pid_t child = fork();
    if (child == 0) {
        sim::holdBoardLockForTesting();
        raise(SIGSTOP);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));

    sim::BoardSnapshot s;
    EXPECT_FALSE(sim::readBoard(0, &s));
    EXPECT_FALSE(sim::createBoard(0, sim::BoardConfig{}));
    EXPECT_EQ(platform::readRegisterWindow(sim::kBoardWindowAddress[0]), 0xFFFFFFFFu);
    platform::writeRegisterWindow(sim::kBoardWindowAddress[0] + 0x248, 0);
    long holder = 0;
    EXPECT_EQ(sim::boardLockTimeouts(&holder), 4u);
    EXPECT_EQ(holder, static_cast<long>(child));
    const std::string named = "boards held by process " + std::to_string(child) + " for over";
    const std::string debug = readText(root() + "/debug-output.log");
    EXPECT_NE(debug.find(named), std::string::npos) << debug;
    EXPECT_EQ(debug.find(named), debug.rfind(named)) << "said once: " << debug;

    // A command in a process of its own, with the real bound, fails and names the holder.
    const std::string err = root() + "/err";
    const int rc =
        std::system((std::string(VEXTSIM_PATH) + " board show 0 >/dev/null 2>" + err).c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) != 0);
    EXPECT_NE(readText(err).find(named), std::string::npos) << readText(err);

    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(sim::readBoard(0, &s));
    EXPECT_EQ(s.accesses, 0u);  // the dropped write never reached the board
    sim::setBoardLockWaitForTesting(sim::kBoardLockWaitMs);
}

// The root's other locks, each held for a moment by one process at a time: a holder stopped
// there is waited for at most the bound, and the step fails, named on the debugger output.
TEST_F(BoardFileTest, StoppedHolderOfARootLockIsWaitedForBounded) {
    struct Case {
        const char* lock;
        bool (*step)();
    };
    const Case cases[] = {
        {"machine.lock", [] { return sim::setMachineFact("version", "win98"); }},
        {"boards.lock", [] { return sim::createBoard(0, sim::BoardConfig{}); }},
    };
    sim::setRootLockWaitForTesting(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        const pid_t child = fork();
        if (child == 0) {
            new sim::RootFileLock(c.lock);  // kept while the child lives
            raise(SIGSTOP);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        EXPECT_FALSE(c.step());
        const std::string named =
            std::string(c.lock) + " held by process " + std::to_string(child) + " for over";
        EXPECT_NE(readText(root() + "/debug-output.log").find(named), std::string::npos);
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(c.step());
    }
    sim::setRootLockWaitForTesting(sim::kRootLockWaitMs);
}

// Takes a lock file of the root, kept until the descriptor is closed; -1 when it cannot.
int takeRootLockFile(const char* lock) {
    const int fd = open(sim::simPath(lock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The wait is once per stopped holder, not once for good: after that holder is gone, a process
// that keeps the lock for a moment, as every writer does, is waited for and the step done.
TEST_F(BoardFileTest, AfterAStoppedHolderAnOrdinaryHolderIsWaitedFor) {
    struct Case {
        const char* lock;  // nullptr: the boards' own lock
        bool (*step)();
    };
    const Case cases[] = {
        {"machine.lock", [] { return sim::setMachineFact("version", "win98"); }},
        {"sections.lock",
         [] { return static_cast<bool>(platform::SectionHandle::create("Turns", 64)); }},
        {"registry.lock",
         [] {
             platform::RegKey key =
                 platform::RegKey::create(platform::RegRoot::LocalMachine, "Software\\Turns");
             return key && key.setDword("Value", 1);
         }},
        {nullptr,
         [] {
             sim::BoardSnapshot s;
             return sim::readBoard(0, &s);
         }},
    };
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    sim::setRootLockWaitForTesting(1000);
    sim::setBoardLockWaitForTesting(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock != nullptr ? c.lock : "boards");
        const pid_t stuck = fork();
        if (stuck == 0) {
            if (c.lock != nullptr) {
                takeRootLockFile(c.lock);  // kept while the child lives
            } else {
                sim::holdBoardLockForTesting();
            }
            raise(SIGSTOP);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(stuck, &status, WUNTRACED), stuck);
        ASSERT_TRUE(WIFSTOPPED(status));
        EXPECT_FALSE(c.step());
        kill(stuck, SIGKILL);
        ASSERT_EQ(waitpid(stuck, &status, 0), stuck);

        BriefHolder ordinary(
            [&]() -> std::shared_ptr<void> {
                if (c.lock == nullptr) {
                    // Let go when the process ends, as a holder that dies does.
                    return sim::holdBoardLockForTesting() ? std::make_shared<int>(0) : nullptr;
                }
                const int fd = takeRootLockFile(c.lock);
                return fd < 0 ? nullptr : std::shared_ptr<void>(new int(fd), [](void* p) {
                    close(*static_cast<int*>(p));
                    delete static_cast<int*>(p);
                });
            },
            300);
        ASSERT_TRUE(ordinary.held());
        EXPECT_TRUE(c.step());
    }
    sim::setRootLockWaitForTesting(sim::kRootLockWaitMs);
    sim::setBoardLockWaitForTesting(sim::kBoardLockWaitMs);
}

// Register accesses follow VEXT_SIM_ROOT as the process changes it: each reaches the board of the
// root named at the time, also on a return to a root named before (whose variable text the
// environment may hand back unchanged), and a root without boards reads as an open bus.
TEST_F(BoardFileTest, RegisterAccessesFollowTheRootAsItChanges) {
    const uint32_t window = sim::kBoardWindowAddress[0] + kBoardBackPorch;
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    platform::writeRegisterWindow(window, 0xA);
    const std::string other = root() + "/other";
    const std::string bare = root() + "/bare";
    std::filesystem::create_directories(other);
    std::filesystem::create_directories(bare);
    setenv(sim::kSimRootVariable, other.c_str(), 1);
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    platform::writeRegisterWindow(window, 0xB);

    struct Step {
        const std::string* root;
        uint32_t reads;
    };
    const std::string& first = root();
    const Step steps[] = {{&first, 0xA},        {&bare, 0xFFFFFFFFu}, {&first, 0xA}, {&other, 0xB},
                          {&bare, 0xFFFFFFFFu}, {&other, 0xB},        {&first, 0xA}, {&other, 0xB}};
    for (const Step& step : steps) {
        SCOPED_TRACE(*step.root);
        setenv(sim::kSimRootVariable, step.root->c_str(), 1);
        EXPECT_EQ(platform::readRegisterWindow(window), step.reads);
        EXPECT_EQ(platform::readRegisterWindow(window), step.reads);
    }
}

}  // namespace
}  // namespace vext::test
