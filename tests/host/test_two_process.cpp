// Two processes on one simulation root: the host's, which sets TV output up and switches it, and
// the settings panel's, which applies settings live. The encoder model tells what reached it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "driver/bus_lock.h"
#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/entry_points.h"
#include "driver/live_update.h"
#include "driver/settings.h"
#include "platform/named_lock.h"
#include "platform/sim/windows/machine.h"
#include "tests/host/board_fixture.h"

namespace vext::test {
namespace {

constexpr uint16_t k640x480 = 7;

// The meeting inside a transaction: this process's end of each pipe.
int gTellOther = -1;
int gHearOther = -1;

// At its first transaction, a process says that it is inside one and waits (10 s at most, should
// the other never come) until the other is inside one too. Whichever comes first holds its
// transaction open, so the other's start meets it for certain.
void meetInsideTransaction() {
    setTransactionOpenHookForTesting(nullptr);
    (void)!write(gTellOther, "i", 1);
    pollfd other{gHearOther, POLLIN, 0};
    if (poll(&other, 1, 10000) == 1) {
        char c = 0;
        (void)!read(gHearOther, &c, 1);
    }
}

class TwoProcessTest : public DriverStateTest {
  protected:
    void SetUp() override {
        DriverStateTest::SetUp();
        ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    }
    void TearDown() override {
        setBusLockEnabledForTesting(true);
        setTransactionOpenHookForTesting(nullptr);
        DriverStateTest::TearDown();
    }

    // The host's steps up to TV output on, at 640x480 in overscan.
    void setUpHost() {
        TVOutStatus stored{};
        stored.resolution = k640x480;
        duvuzGetTVOutStatus(&stored);
        stored.enable = 1;
        duvuzSetTVOutStatus(&stored);
        createSharedBlock();
        ASSERT_NE(sharedBlock(), nullptr);
        TVOutSharedBlock* block = sharedBlock();
        block->tvActive = 0;
        block->status.resolution = k640x480;
        duvuzGetTVOutStatus(&block->status);
        BoardInfo board{};
        board.HWBaseAddr = sim::kBoardWindowAddress[0];
        ASSERT_EQ(setUpTVEncoder(&board), 1);
    }

    sim::BoardSnapshot board() {
        sim::BoardSnapshot s;
        EXPECT_TRUE(sim::readBoard(0, &s));
        return s;
    }

    // The panel's process keeps applying new settings while this one switches the output off
    // and on; with meet, their first transactions overlap (meetInsideTransaction). Returns the
    // board as the encoder saw it afterwards.
    sim::BoardSnapshot switchWhileChildApplies(bool meet = false) {
        int go[2];
        int done[2];
        EXPECT_EQ(pipe(go), 0);
        EXPECT_EQ(pipe(done), 0);
        const TVOutStatus live = sharedBlock()->status;
        if (meet) {
            setTransactionOpenHookForTesting(meetInsideTransaction);
        }
        pid_t pid = fork();
        if (pid == 0) {
            gTellOther = done[1];
            gHearOther = go[0];
            resetSharedBlockForTesting();
            char c = 0;
            (void)!read(go[0], &c, 1);
            TVOutStatus r = live;
            for (int i = 0; i < 60; ++i) {
                r.brightness = static_cast<uint16_t>(90 + i);
                applyLiveSettings(&r);
                // Some room between changes, as a person's key presses leave.
                timespec pause{0, 300000};
                nanosleep(&pause, nullptr);
            }
            _exit(0);
        }
        gTellOther = go[1];
        gHearOther = done[0];
        (void)!write(go[1], "g", 1);
        int status = 0;
        for (int i = 0; i < 100000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
            duvuzControl(i % 2 == 0 ? 2 : 1);
            timespec pause{0, 50000};
            nanosleep(&pause, nullptr);
        }
        if (waitpid(pid, &status, 0) == pid) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (int fd : {go[0], go[1], done[0], done[1]}) {
            close(fd);
        }
        return board();
    }
};

TEST_F(TwoProcessTest, BrightnessFromSecondProcessReachesEncoder) {
    // The panel's process: a separate program that stores the record through the driver. On
    // Windows 98 it reprograms the encoder itself; on Windows NT (the default machine) the host's
    // next status poll does.
    struct Case {
        const char* version;
        uint16_t brightness;
        bool atOnce;
    };
    const Case cases[] = {{"win98", 200, true}, {"nt4", 210, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string vextsim = VEXTSIM_PATH;
        ASSERT_EQ(
            std::system((vextsim + " system set version " + c.version + " >/dev/null").c_str()), 0);
        setUpHost();
        const uint8_t before = board().encoder[9];
        const std::string set =
            vextsim + " tvout set 640x480 brightness=" + std::to_string(c.brightness);
        ASSERT_EQ(std::system((set + " >/dev/null").c_str()), 0);
        EXPECT_EQ(board().encoder[9], c.atOnce ? c.brightness : before);
        EXPECT_EQ(sharedBlock()->status.brightness, c.brightness);
        EXPECT_EQ(duvuzGetStatus(), 0);
        sim::BoardSnapshot b = board();
        EXPECT_EQ(b.encoder[9], c.brightness);
        EXPECT_EQ(b.encoder[14], 11);
        EXPECT_EQ(b.protocolErrors, 0u) << b.lastProtocolError;
        EXPECT_EQ(b.interleavedWrites, 0u);
    }
}

// Two processes program the bus only where both reach the board: on Windows 95/98.
TEST_F(TwoProcessTest, WithBusLockEncoderSeesOnlyWholeTransactions) {
    ASSERT_TRUE(sim::setMachineFact("version", "0xC0000A04"));
    setUpHost();
    ASSERT_TRUE(sim::clearBoardLog(0));
    sim::BoardSnapshot b = switchWhileChildApplies();
    EXPECT_EQ(b.protocolErrors, 0u) << b.lastProtocolError;
    EXPECT_EQ(b.interleavedWrites, 0u);
    EXPECT_GE(b.transactionCount, 60u * 26u);
    for (const sim::EncoderTransaction& t : b.transactions) {
        EXPECT_TRUE(t.whole);
        EXPECT_EQ(t.device, 0xEC);
    }
}

TEST_F(TwoProcessTest, WithoutBusLockOverlapIsDetected) {
    ASSERT_TRUE(sim::setMachineFact("version", "0xC0000A04"));
    setUpHost();
    ASSERT_TRUE(sim::clearBoardLog(0));
    setBusLockEnabledForTesting(false);
    sim::BoardSnapshot b = switchWhileChildApplies(true);
    EXPECT_GT(b.interleavedWrites, 0u);
}

// A process stopped while it holds the bus lock (a debugger, Ctrl+Z): nothing of this process
// touches the bus then, transactions end with kBusNotTaken, and the live record stays what the
// encoder holds. The process waits out the bound once for all its runs; the bound is cut short
// here, since what counts is how many waits there are, not how long they take.
class StoppedBusLockHolderTest : public TwoProcessTest {
  protected:
    void SetUp() override {
        TwoProcessTest::SetUp();
        setUpHost();
        resetBusLockUnavailableForTesting();
        setBusLockTimeoutForTesting(20);
    }
    void TearDown() override {
        setBusLockTimeoutForTesting(kBusLockTimeoutMs);
        resetBusLockUnavailableForTesting();
        TwoProcessTest::TearDown();
    }
};

TEST_F(StoppedBusLockHolderTest, NothingTouchesTheBusAndTheBoundIsPaidOnce) {
    const TVOutStatus liveBefore = sharedBlock()->status;
    const uint8_t brightnessBefore = board().encoder[9];
    StoppedHolder holder([] { return (new platform::NamedLock(kBusLockName, 0))->held(); });
    ASSERT_TRUE(holder.stopped());
    const uint64_t accessesBefore = board().accesses;
    const uint32_t waitsBefore = busLockWaitsOutForTesting();

    TVOutStatus changed = liveBefore;
    changed.brightness = 150;
    duvuzSetTVOutStatus(&changed);
    EXPECT_EQ(sharedBlock()->status.brightness, liveBefore.brightness);

    uint8_t byte = 0x5A;
    EXPECT_EQ(vdoSetDac(kEncoderAddress, 9, 1), kBusNotTaken);
    EXPECT_EQ(vdoGetDac(kEncoderAddress, 9, &byte), kBusNotTaken);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(duvuzControl(2), 0u);
    EXPECT_EQ(sharedBlock()->tvActive, 1u);
    programTVEncoder();
    BoardInfo info{};
    info.HWBaseAddr = sim::kBoardWindowAddress[0];
    EXPECT_EQ(setUpTVEncoder(&info), 0);
    // Settings that another process left for this one (Windows NT) wait for a later poll.
    sharedBlock()->status.brightness = 160;
    leaveSettingsForOwner();
    duvuzGetStatus();

    EXPECT_EQ(board().accesses, accessesBefore);
    EXPECT_EQ(board().encoder[9], brightnessBefore);
    EXPECT_EQ(busLockWaitsOutForTesting() - waitsBefore, 1u);
    long who = 0;
    EXPECT_GE(busLockRefusals(&who), 7u);
    EXPECT_EQ(who, holder.pid());

    // Once the holder is gone the waiting settings arrive at the next poll, and a store again.
    holder.resume();
    duvuzGetStatus();
    EXPECT_EQ(board().encoder[9], 160);
    duvuzSetTVOutStatus(&changed);
    EXPECT_EQ(sharedBlock()->status.brightness, 150);
    sim::BoardSnapshot b = board();
    EXPECT_EQ(b.encoder[9], 150);
    EXPECT_EQ(b.protocolErrors, 0u) << b.lastProtocolError;
    EXPECT_EQ(b.interleavedWrites, 0u);
    EXPECT_EQ(busLockWaitsOutForTesting() - waitsBefore, 1u);
}

// A set-up refused for the bus lock touches nothing, the driver's own state included: the board
// that the last set-up chose (here the second), the other board, and the process that stored the
// windows, whether the refused set-up is this process's or another's (Windows NT: it would take
// the windows for itself).
TEST_F(StoppedBusLockHolderTest, ARefusedSetUpLeavesTheDriversStateAsItWas) {
    TVOutSharedBlock* block = sharedBlock();
    block->regBase = sim::kBoardWindowAddress[1];
    block->otherRegBase = sim::kBoardWindowAddress[0];
    const TVOutSharedBlock before = *block;
    StoppedHolder holder([] { return (new platform::NamedLock(kBusLockName, 0))->held(); });
    ASSERT_TRUE(holder.stopped());
    const auto refusedSetUp = [] {
        BoardInfo info{};
        info.HWBaseAddr = sim::kBoardWindowAddress[0];
        info.SliSlaveAddr = sim::kBoardWindowAddress[1];
        return mapSharedBlock() == 1 && setUpTVEncoder(&info) == 0;
    };
    EXPECT_EQ(runInChild(refusedSetUp), 0);
    EXPECT_TRUE(refusedSetUp());
    EXPECT_EQ(std::memcmp(block, &before, sizeof(before)), 0);
    EXPECT_TRUE(boardReachable());  // still the process that stored the windows
}

// One wait per stuck holder: while it stays stuck the process does not wait for it again, and
// a second stuck holder, another process, costs a wait of its own.
TEST_F(StoppedBusLockHolderTest, OneWaitPerStuckHolder) {
    setBusLockTimeoutForTesting(500);
    const uint32_t waitsBefore = busLockWaitsOutForTesting();
    {
        StoppedHolder holder([] { return (new platform::NamedLock(kBusLockName, 0))->held(); });
        ASSERT_TRUE(holder.stopped());
        EXPECT_EQ(vdoSetDac(kEncoderAddress, 9, 1), kBusNotTaken);
        EXPECT_EQ(vdoSetDac(kEncoderAddress, 9, 2), kBusNotTaken);
        EXPECT_EQ(busLockWaitsOutForTesting() - waitsBefore, 1u);
    }
    StoppedHolder second([] { return (new platform::NamedLock(kBusLockName, 0))->held(); });
    ASSERT_TRUE(second.stopped());
    EXPECT_EQ(vdoSetDac(kEncoderAddress, 9, 4), kBusNotTaken);
    EXPECT_EQ(vdoSetDac(kEncoderAddress, 9, 5), kBusNotTaken);
    EXPECT_EQ(busLockWaitsOutForTesting() - waitsBefore, 2u);
}

// The wait is once per stopped holder, not once for good: after that holder is gone, a holder
// that keeps the lock for a moment, as every user of the bus does, is waited for and the
// transaction made.
TEST_F(StoppedBusLockHolderTest, AfterTheStoppedHolderAnOrdinaryHolderIsWaitedFor) {
    setBusLockTimeoutForTesting(2000);
    {
        StoppedHolder stuck([] { return (new platform::NamedLock(kBusLockName, 0))->held(); });
        ASSERT_TRUE(stuck.stopped());
        EXPECT_EQ(vdoSetDac(kEncoderAddress, 9, 1), kBusNotTaken);
    }
    BriefHolder ordinary(
        [] { return heldOrNull(std::make_shared<platform::NamedLock>(kBusLockName, 0)); }, 300);
    ASSERT_TRUE(ordinary.held());
    EXPECT_EQ(vdoSetDac(kEncoderAddress, 9, 77) & 0xFFFFu, kBusDone);
    EXPECT_EQ(board().encoder[9], 77);
}

}  // namespace
}  // namespace vext::test
