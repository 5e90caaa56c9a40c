// The shared status block across processes, board register access and the bus lock.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/entry_points.h"
#include "driver/shared_block.h"
#include "platform/board_window.h"
#include "platform/named_lock.h"
#include "platform/sim/board/control.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/windows/machine.h"
#include "platform/sim/windows/root.h"
#include "tests/host/board_fixture.h"

namespace vext::test {
namespace {

using SharedBlockTest = DriverStateTest;

struct Answer {
    uint32_t result;
    uint32_t words[2];
};

Answer query(uint32_t q, uint32_t size) {
    Answer a{0, {0xAAAAAAAAu, 0xAAAAAAAAu}};
    a.result = duvuzGet(q, size, a.words);
    return a;
}

TEST_F(SharedBlockTest, WithoutSectionQueriesGiveZerosOfFullSize) {
    Answer a1 = query(1, 4);
    EXPECT_EQ(a1.result, 4u);
    EXPECT_EQ(a1.words[0], 0u);
    EXPECT_EQ(a1.words[1], 0xAAAAAAAAu);
    Answer a2 = query(2, 8);
    EXPECT_EQ(a2.result, 8u);
    EXPECT_EQ(a2.words[0], 0u);
    EXPECT_EQ(a2.words[1], 0u);
    EXPECT_EQ(mapSharedBlock(), 0);
    EXPECT_EQ(duvuzGetMMIO(0x214), 0u);
    EXPECT_EQ(duvuzSetMMIO(0x214, 1), 0u);
}

TEST_F(SharedBlockTest, UnknownQueryOrWrongSizeWritesNothing) {
    createSharedBlock();
    const uint32_t cases[][2] = {{1, 8}, {2, 4}, {3, 0}, {4, 4}, {4, 8}, {0, 4}};
    for (const auto& c : cases) {
        Answer a = query(c[0], c[1]);
        EXPECT_EQ(a.result, 0u) << c[0] << "/" << c[1];
        EXPECT_EQ(a.words[0], 0xAAAAAAAAu);
        EXPECT_EQ(a.words[1], 0xAAAAAAAAu);
    }
}

TEST_F(SharedBlockTest, QueriesAnswerFromLiveBlockOnlyWhileEnabled) {
    createSharedBlock();
    TVOutSharedBlock* b = sharedBlock();
    ASSERT_NE(b, nullptr);
    // A fresh section is zero-filled.
    TVOutSharedBlock zero{};
    EXPECT_EQ(std::memcmp(b, &zero, sizeof zero), 0);
    b->regBase = 0xE0000000u;
    b->otherRegBase = 0xE1000000u;
    EXPECT_EQ(query(1, 4).words[0], 0u);
    EXPECT_EQ(query(2, 8).words[1], 0u);
    b->status.enable = 1;
    EXPECT_EQ(query(1, 4).words[0], 1u);
    Answer a2 = query(2, 8);
    EXPECT_EQ(a2.words[0], 0u);
    EXPECT_EQ(a2.words[1], 0xE0000000u);
    EXPECT_EQ(query(3, 8).words[1], 0xE1000000u);
}

TEST_F(SharedBlockTest, SecondProcessOpensByNameAndSeesSameBytes) {
    createSharedBlock();
    sharedBlock()->status.enable = 1;
    sharedBlock()->regBase = 0x12345678u;
    int rc = runInChild([] {
        uint32_t words[2] = {};
        if (duvuzGet(2, 8, words) != 8 || words[1] != 0x12345678u) {
            return false;
        }
        sharedBlock()->otherRegBase = 0xCAFE0000u;
        return true;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sharedBlock()->otherRegBase, 0xCAFE0000u);
}

TEST_F(SharedBlockTest, SectionLivesWhileAnyProcessHoldsIt) {
    // A child creates the section; while it lives, this process opens it by name.
    int rc = runInChild(
        [] {
            createSharedBlock();
            if (sharedBlock() == nullptr) {
                return false;
            }
            sharedBlock()->status.enable = 1;
            sharedBlock()->regBase = 0xE0000000u;
            return true;
        },
        [] {
            EXPECT_EQ(mapSharedBlock(), 1);
            resetSharedBlockForTesting();
        });
    EXPECT_EQ(rc, 0);
    // The creator has ended and this process let go: the section is gone.
    EXPECT_EQ(mapSharedBlock(), 0);
    EXPECT_EQ(query(2, 8).words[1], 0u);
    // A new creation starts from zeros.
    createSharedBlock();
    ASSERT_NE(sharedBlock(), nullptr);
    EXPECT_EQ(sharedBlock()->regBase, 0u);
}

TEST_F(SharedBlockTest, ViewOutlivesClosedHandle) {
    createSharedBlock();
    sharedBlock()->status.enable = 1;
    sharedBlock()->regBase = 0xE0000000u;
    EXPECT_TRUE(closeSharedBlockHandle());
    EXPECT_FALSE(closeSharedBlockHandle());
    EXPECT_EQ(query(2, 8).words[1], 0xE0000000u);
    // The view alone keeps the section for other processes.
    int rc =
        runInChild([] { return mapSharedBlock() == 1 && sharedBlock()->regBase == 0xE0000000u; });
    EXPECT_EQ(rc, 0);
}

TEST_F(SharedBlockTest, CreateTakesExistingSectionWithContents) {
    createSharedBlock();
    sharedBlock()->alternateSetup = 1;
    int rc = runInChild([] {
        createSharedBlock();
        return sharedBlock() != nullptr && sharedBlock()->alternateSetup == 1;
    });
    EXPECT_EQ(rc, 0);
}

using RegisterTest = BoardTest;

TEST_F(RegisterTest, MmioUsesLowSixteenBitsRoundedToWord) {
    duvuzSetMMIO(0x213, 0x11223344u);
    EXPECT_EQ(peek(0x210), 0x11223344u);
    EXPECT_EQ(duvuzGetMMIO(0x10210), 0x11223344u);
    EXPECT_EQ(duvuzGetMMIO(0x10214), peek(0x214));
    duvuzSetMMIO(0xFFFF0100u, 7);
    EXPECT_EQ(peek(0x100), 7u);
}

TEST_F(RegisterTest, EachAccessIsOneBoardAccess) {
    uint64_t before = board().accesses;
    readBoardRegister(0x208);
    writeBoardRegister(0x208, 5);
    EXPECT_EQ(board().accesses, before + 2);
}

TEST_F(RegisterTest, ZeroRegBaseTouchesNothing) {
    writeBoardRegister(0x210, 0x55);
    sharedBlock()->regBase = 0;
    uint64_t before = board().accesses;
    EXPECT_EQ(readBoardRegister(0x210), kOpenBusRead);
    writeBoardRegister(0x210, 0);
    EXPECT_EQ(duvuzGetMMIO(0x210), 0u);
    EXPECT_EQ(board().accesses, before);
    EXPECT_EQ(peek(0x210), 0x55u);
}

TEST_F(RegisterTest, SecondBoardHasItsOwnWindowAndOpenBusElsewhere) {
    ASSERT_TRUE(sim::createBoard(1, sim::BoardConfig{}));
    writeBoardRegister(0x208, 1);
    sharedBlock()->regBase = sim::kBoardWindowAddress[1];
    writeBoardRegister(0x208, 2);
    EXPECT_EQ(peek(0x208, 0), 1u);
    EXPECT_EQ(peek(0x208, 1), 2u);
    EXPECT_EQ(platform::readRegisterWindow(0x00100000u), 0xFFFFFFFFu);
    ASSERT_TRUE(sim::removeBoard(1));
    EXPECT_EQ(readBoardRegister(0x208), 0xFFFFFFFFu);
}

// The board's window lies at one address in every process on Windows 95/98, so another process
// reaches the board through the address this one stored. On Windows NT the window is mapped in
// the process that stored it alone: no other process touches a register through it.
TEST_F(RegisterTest, AnotherProcessReachesTheBoardOnlyWhereWindowsAreShared) {
    struct Case {
        const char* version;  // as "vextsim system set version" stores it; empty: the default
        bool shared;
    };
    const Case cases[] = {
        {"0xC0000A04", true},   // Windows 98
        {"0xC3B60004", true},   // Windows 95
        {"0x05650004", false},  // Windows NT 4.0
        {"", false},            // the default machine, NT 4.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(sim::setMachineFact("version", c.version));
        sharedBlock()->status.enable = 1;
        sharedBlock()->tvActive = 1;
        writeBoardRegister(0x220, 0);
        writeBoardRegister(0x214, 0x00400000u);
        ASSERT_TRUE(sim::clearBoardLog(0));
        const bool shared = c.shared;
        int rc = runInChild([shared] {
            std::vector<sim::RegisterAccess> accesses;
            sim::recordRegisterAccesses(&accesses);
            if (mapSharedBlock() != 1) {
                return false;
            }
            duvuzSetMMIO(0x220, 0x02AE0060u);
            const uint32_t strap = duvuzGetMMIO(0x214);
            const uint32_t bus = vdoSetDac(0xEC, 14, 9) & 0xFFFFu;
            const uint32_t control = duvuzControl(2);
            sim::recordRegisterAccesses(nullptr);
            if (shared) {
                return strap == 0x00400000u && bus == kBusDone && control == 1 && !accesses.empty();
            }
            // Refused before any access: as with no register base at all.
            return accesses.empty() && strap == 0 && bus == kBusNoAckDevice && control == 0 &&
                   sharedBlock()->tvActive == 1;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(peek(0x220), shared ? 0x02AE0060u : 0u);
        EXPECT_EQ(board().transactionCount, shared ? 2u : 0u);
        // This process stored the window and reaches the board on any system.
        EXPECT_EQ(duvuzGetMMIO(0x214), 0x00400000u);
    }
}

// A host's process may make its very first calls of the driver from several threads at once: each
// of them maps the block, and none may see it before its owner record, or close a handle that
// another thread mapped through. On Windows 98, so that a process that did not store the window
// reaches the board too; every round is a fresh process.
TEST_F(RegisterTest, FirstCallsOfManyThreadsAtOnceInFreshProcesses) {
    ASSERT_TRUE(sim::setMachineFact("version", "0xC0000A04"));
    sharedBlock()->status.enable = 1;
    writeBoardRegister(0x210, 0x00C0FFEEu);
    const int32_t status = duvuzGetStatus();
    constexpr int kThreads = 8;
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int rc = runInChild([status] {
            std::atomic<bool> go{false};
            std::atomic<int> wrong{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&go, &wrong, status, t] {
                    while (!go.load()) {
                    }
                    // Each thread starts with another of the four calls, then makes the rest.
                    for (int call = 0; call < 4; ++call) {
                        bool right = false;
                        switch ((t + call) % 4) {
                            case 0: {
                                uint32_t word = 0;
                                right = duvuzGet(1, 4, &word) == 4 && word == 1;
                                break;
                            }
                            case 1:
                                right = duvuzGetMMIO(0x210) == 0x00C0FFEEu;
                                break;
                            case 2: {
                                uint8_t byte = 0xAA;
                                right = (vdoGetDac(kEncoderAddress, kRegProbe, &byte) & 0xFFFFu) ==
                                        kBusDone;
                                break;
                            }
                            case 3:
                                right = duvuzGetStatus() == status;
                                break;
                        }
                        if (!right) {
                            ++wrong;
                        }
                    }
                });
            }
            go.store(true);
            for (std::thread& thread : threads) {
                thread.join();
            }
            return wrong.load() == 0;
        });
        ASSERT_EQ(rc, 0);
    }
}

using NamedLockTest = SimRootTest;

TEST_F(NamedLockTest, RecursiveInThreadAndExclusiveAcrossProcesses) {
    {
        platform::NamedLock outer("TestLock", 1000);
        ASSERT_TRUE(outer.held());
        platform::NamedLock inner("TestLock", 0);
        EXPECT_TRUE(inner.held());
    }
    int rc = runInChild(
        [] {
            // Held until the parent has tried.
            return (new platform::NamedLock("TestLock", 1000))->held();
        },
        [] {
            platform::NamedLock other("TestLock", 50);
            EXPECT_FALSE(other.held());
        });
    EXPECT_EQ(rc, 0);
    platform::NamedLock after("TestLock", 0);
    EXPECT_TRUE(after.held());
}

// Threads of one process exclude each other too, also once each has taken and let go of the lock
// before (its lock file kept open).
TEST_F(NamedLockTest, ExclusiveAcrossThreadsThatHadItBefore) {
    { platform::NamedLock first("TestLock", 0); }
    std::atomic<int> step{0};
    std::thread other([&] {
        { platform::NamedLock before("TestLock", 1000); }
        platform::NamedLock lock("TestLock", 1000);
        step = 1;
        while (step.load() != 2) {
            std::this_thread::yield();
        }
    });
    while (step.load() != 1) {
        std::this_thread::yield();
    }
    {
        platform::NamedLock refused("TestLock", 50);
        EXPECT_FALSE(refused.held());
    }
    step = 2;
    other.join();
    platform::NamedLock after("TestLock", 0);
    EXPECT_TRUE(after.held());
}

// A root named anew gets its own lock file, though the last root's stays open in this thread.
TEST_F(NamedLockTest, ANewRootGetsItsOwnLockFile) {
    { platform::NamedLock lock("TestLock", 0); }
    const std::string second = root() + "-second";
    ASSERT_EQ(mkdir(second.c_str(), 0777), 0);
    setenv(sim::kSimRootVariable, second.c_str(), 1);
    const int rc = runInChild([] { return (new platform::NamedLock("TestLock", 1000))->held(); },
                              [&] {
                                  platform::NamedLock other("TestLock", 50);
                                  EXPECT_FALSE(other.held())
                                      << "the child holds the second root's lock";
                              });
    EXPECT_EQ(rc, 0);
    struct stat st {};
    EXPECT_EQ(lstat((second + "/locks/TestLock").c_str(), &st), 0);
    setenv(sim::kSimRootVariable, root().c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(second, ignored);
}

TEST_F(NamedLockTest, HolderThatDiedDoesNotBlock) {
    pid_t pid = fork();
    if (pid == 0) {
        platform::NamedLock lock("TestLock", 1000);
        _exit(lock.held() ? 0 : 1);  // ends without letting go
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    platform::NamedLock lock("TestLock", 0);
    EXPECT_TRUE(lock.held());
}

// A child process takes "TestLock" and lets it go cleanly, or ends holding it. True when it took
// it.
bool takeTestLockInChild(bool letGo) {
    pid_t pid = fork();
    if (pid == 0) {
        auto* lock = new platform::NamedLock("TestLock", 1000);
        const bool held = lock->held();
        if (letGo) {
            delete lock;
        }
        _exit(held ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The next process to take a lock whose holder died holding it is told so, once; a lock let go
// cleanly, or taken again inside its own holder, is not abandoned.
TEST_F(NamedLockTest, TheNextHolderIsToldThatTheLockWasAbandoned) {
    ASSERT_TRUE(takeTestLockInChild(true));
    {
        platform::NamedLock lock("TestLock", 0);
        ASSERT_TRUE(lock.held());
        EXPECT_FALSE(lock.abandoned());
    }
    ASSERT_TRUE(takeTestLockInChild(false));
    {
        platform::NamedLock lock("TestLock", 0);
        ASSERT_TRUE(lock.held());
        EXPECT_TRUE(lock.abandoned());
        platform::NamedLock inner("TestLock", 0);
        EXPECT_FALSE(inner.abandoned());
    }
    platform::NamedLock again("TestLock", 0);
    EXPECT_FALSE(again.abandoned());
}

// An acquisition that leaves an abandoned lock takes one let go cleanly, and takes one nested in
// its own holder; one whose holder died it does not take, and the next plain acquisition is still
// told that it was abandoned.
TEST_F(NamedLockTest, AnAcquisitionThatLeavesAnAbandonedLockLeavesItToTheNext) {
    using Abandoned = platform::NamedLock::Abandoned;
    ASSERT_TRUE(takeTestLockInChild(true));
    {
        platform::NamedLock lock("TestLock", 0, Abandoned::Leave);
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(lock.abandoned());
    }
    ASSERT_TRUE(takeTestLockInChild(false));
    {
        platform::NamedLock left("TestLock", 0, Abandoned::Leave);
        EXPECT_FALSE(left.held());
        EXPECT_FALSE(left.unavailable());
    }
    platform::NamedLock next("TestLock", 0);
    ASSERT_TRUE(next.held());
    EXPECT_TRUE(next.abandoned());
    platform::NamedLock nested("TestLock", 0, Abandoned::Leave);
    EXPECT_TRUE(nested.held());
}

// The lock file's bytes as the disk has them.
std::string lockFileText(const std::string& root, const char* name) {
    std::ifstream in(root + "/locks/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The holder's record is in the file itself, where every process and tool reads it: the holder's
// id while it holds the lock, blanks once it let go, the id of one that died holding it.
TEST_F(NamedLockTest, TheFileNamesItsHolderWhileHeldAndBlanksWhenLetGo) {
    char self[13];
    std::snprintf(self, sizeof self, "%-11ld\n", static_cast<long>(getpid()));
    {
        platform::NamedLock lock("TestLock", 0);
        ASSERT_TRUE(lock.held());
        EXPECT_EQ(lockFileText(root(), "TestLock"), self);
        platform::NamedLock inner("TestLock", 0);
    }
    EXPECT_EQ(lockFileText(root(), "TestLock"), "           \n");
    ASSERT_TRUE(takeTestLockInChild(false));
    const std::string left = lockFileText(root(), "TestLock");
    const long dead = std::strtol(left.c_str(), nullptr, 10);
    EXPECT_GT(dead, 0) << left;
    EXPECT_NE(dead, static_cast<long>(getpid()));
    platform::NamedLock next("TestLock", 0);
    EXPECT_TRUE(next.abandoned());
}

// What the file holds before its first acquisition in this process decides whether that one is
// told of a holder that died: a process id only (as a holder of any build leaves it), never an
// empty file, blanks or the zeros of a file given its bytes before anyone held it.
TEST_F(NamedLockTest, OnlyAProcessIdFoundInTheFileMeansAbandoned) {
    const struct {
        const char* name;
        std::string text;
        bool abandoned;
    } cases[] = {
        {"Empty", "", false},
        {"Blank", "           \n", false},
        {"Zeros", std::string(12, '\0'), false},
        {"DeadHolder", "4194302    \n", true},
    };
    std::filesystem::create_directories(root() + "/locks");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(root() + "/locks/" + c.name, std::ios::binary) << c.text;
        {
            platform::NamedLock lock(c.name, 0);
            ASSERT_TRUE(lock.held());
            EXPECT_EQ(lock.abandoned(), c.abandoned);
        }
        platform::NamedLock again(c.name, 0);
        EXPECT_FALSE(again.abandoned());
        EXPECT_EQ(lockFileText(root(), c.name).size(), 12u);
    }
}

// The simulation counts a thread's acquisitions per module: one made by code of this program
// nests, one made by a library's own copy of the code would wait for this one's file lock.
TEST_F(NamedLockTest, AcquisitionsNestOnlyWithinOneModule) {
    EXPECT_TRUE(platform::namedLockNestsFrom(reinterpret_cast<const void*>(&vdoGetDac)));
    // The C library's own pread: where the sanitizers' runtime is linked into the program, ::pread
    // names its wrapper there.
    const void* libraryPread = dlsym(RTLD_NEXT, "pread");
    ASSERT_NE(libraryPread, nullptr);
    EXPECT_FALSE(platform::namedLockNestsFrom(libraryPread));
}

}  // namespace
}  // namespace vext::test
