// A holder of the bus lock killed at every point of a transaction, line operation by line
// operation: the next process to take the lock finds it abandoned, clears the bus, and its own
// transactions reach the encoder whole, with no register changed that no one wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/live_check.h"
#include "driver/bus_lock.h"
#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "hardware/encoder_registers.h"
#include "platform/named_lock.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/windows/machine.h"
#include "tests/host/board_fixture.h"
#include "tests/host/trace_fixture.h"

namespace vext::test {
namespace {

// Line operations (one board register write each) of a register write and of a register read.
constexpr int kWriteLineOperations = 96;
constexpr int kReadLineOperations = 120;

// What the holder was doing when it was killed.
struct HolderWork {
    const char* what;
    int lineOperations;
    int reg;
    int value;  // what a write stores; -1 for a read
};

// A read of a register that holds 0 keeps the data line low for the whole byte: the longest that
// the encoder can hold the bus.
constexpr HolderWork kWorks[] = {
    {"register write", kWriteLineOperations, 9, 0x5A},
    {"read of a register holding 0x00", kReadLineOperations, 20, -1},
    {"read of a register holding 0xA5", kReadLineOperations, 21, -1},
};
constexpr int kPresetReg = 21;
constexpr uint8_t kPresetValue = 0xA5;
// What the next process writes and reads back.
constexpr int kNextReg = 14;
constexpr uint8_t kNextValue = 0x33;

class AbandonedBusLockTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        // Windows 98: both processes reach the board through the stored window.
        ASSERT_TRUE(sim::setMachineFact("version", "0xC0000A04"));
    }
    void TearDown() override {
        setBusClearEnabledForTesting(true);
        BoardTest::TearDown();
    }

    // A board at power-on with kPresetReg set, and a child process that starts work under the
    // bus lock and is killed at its first register access after lineOperations line operations.
    // Returns whether it was killed (false: it finished first).
    bool killHolder(const HolderWork& work, int lineOperations,
                    const sim::BoardConfig& config = sim::BoardConfig{}) {
        EXPECT_TRUE(sim::createBoard(0, config));
        EXPECT_EQ(vdoSetDac(kEncoderAddress, kPresetReg, kPresetValue) & 0xFFFFu, kBusDone);
        const pid_t pid = fork();
        if (pid == 0) {
            resetSharedBlockForTesting();
            sim::killAfterRegisterWritesForTesting(lineOperations);
            uint8_t byte = 0;
            if (work.value >= 0) {
                vdoSetDac(kEncoderAddress, work.reg, static_cast<uint32_t>(work.value));
            } else {
                vdoGetDac(kEncoderAddress, work.reg, &byte);
            }
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // This process's write and read after the kill. Returns what went wrong; empty when nothing.
    std::string nextTransactions(const HolderWork& work) {
        std::ostringstream wrong;
        uint32_t code = vdoSetDac(kEncoderAddress, kNextReg, kNextValue) & 0xFFFFu;
        if (code != kBusDone) {
            wrong << "the write ended with code " << code << "; ";
        }
        uint8_t byte = 0;
        code = vdoGetDac(kEncoderAddress, kNextReg, &byte) & 0xFFFFu;
        if (code != kBusDone || byte != kNextValue) {
            wrong << "the read ended with code " << code << ", byte " << int(byte) << "; ";
        }
        sim::BoardSnapshot b = board();
        for (int reg = 0; reg < sim::kEncoderRegisterCount; ++reg) {
            const int expected = reg == kNextReg     ? kNextValue
                                 : reg == kPresetReg ? kPresetValue
                                                     : 0;
            // The holder's own write may have arrived before it was killed, or not.
            const bool holders = work.value >= 0 && reg == work.reg && b.encoder[reg] == work.value;
            if (b.encoder[reg] != expected && !holders) {
                wrong << "register " << reg << " is 0x" << std::hex << int(b.encoder[reg])
                      << std::dec << "; ";
            }
        }
        return wrong.str();
    }
};

TEST_F(AbandonedBusLockTest, AfterAKillAtEveryPointTheNextTransactionsAreWhole) {
    for (const HolderWork& work : kWorks) {
        for (int n = 0; n <= work.lineOperations; ++n) {
            SCOPED_TRACE(testing::Message() << work.what << ", killed after " << n);
            ASSERT_TRUE(killHolder(work, n));
            EXPECT_EQ(nextTransactions(work), "");
            // At rest again, for whoever comes next.
            EXPECT_EQ(peek(0x244) & 0x8u, 0x8u);
            EXPECT_EQ(peek(0x248) & 0x1E00u, 0xE00u);
        }
        // The holder that is not stopped finishes: every point of its work was covered.
        EXPECT_FALSE(killHolder(work, work.lineOperations + 1)) << work.what;
    }
}

// The fault itself, as the encoder shows it when nobody clears the bus: at some points a kill
// leaves the encoder pulling the data line low, the next start goes unseen, and the next address
// byte lands in a register or the transaction fails.
TEST_F(AbandonedBusLockTest, WithoutTheBusClearTheEncoderIsLeftInsideAByte) {
    setBusClearEnabledForTesting(false);
    int failed = 0;
    int addressLanded = 0;
    for (const HolderWork& work : kWorks) {
        for (int n = 0; n <= work.lineOperations; ++n) {
            ASSERT_TRUE(killHolder(work, n));
            const std::string wrong = nextTransactions(work);
            failed += wrong.empty() ? 0 : 1;
            addressLanded += wrong.find("is 0xec") != std::string::npos ? 1 : 0;
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(addressLanded, 0);
}

// A lock released cleanly, or taken by a run that its own thread already holds, is no reason to
// touch the bus: the transaction's line operations stay exactly its own.
TEST_F(AbandonedBusLockTest, OnlyAnAbandonedLockClearsTheBus) {
    const HolderWork& write = kWorks[0];
    ASSERT_FALSE(killHolder(write, write.lineOperations + 1));
    uint64_t before = board().accesses;
    EXPECT_EQ(vdoSetDac(kEncoderAddress, kNextReg, kNextValue) & 0xFFFFu, kBusDone);
    EXPECT_EQ(board().accesses - before, 196u);

    // Abandoned at rest: the clear releases the data line, raises the clock, finds the line high
    // (one read), gives no clock pulse and sends its stop: six line operations and that read.
    ASSERT_TRUE(killHolder(write, 0));
    before = board().accesses;
    EXPECT_EQ(vdoSetDac(kEncoderAddress, kNextReg, kNextValue) & 0xFFFFu, kBusDone);
    EXPECT_EQ(board().accesses - before, 196u + 2 * 2 + 1 + 2 * 4);
    before = board().accesses;
    EXPECT_EQ(vdoSetDac(kEncoderAddress, kNextReg, kNextValue) & 0xFFFFu, kBusDone);
    EXPECT_EQ(board().accesses - before, 196u);
}

// A run that takes the abandoned lock but makes no transaction leaves the bus as the dead holder
// left it: the abandonment waits in the process for the next transaction, which clears the bus,
// and only that one.
TEST_F(AbandonedBusLockTest, ARunWithoutATransactionLeavesTheClearToTheNext) {
    // Killed just after the read address's acknowledge began: the encoder holds the data line low.
    const HolderWork& read = kWorks[1];
    const int ackClockLow = 1 + 4 + 2 * 29 + 4 + 24 + 1;
    struct Run {
        const char* what;
        std::function<void()> run;
    };
    const Run runs[] = {
        {"an output switch to a mode that does not exist",
         [] {
             sharedBlock()->status.enable = 1;
             EXPECT_EQ(duvuzControl(0), 0u);
         }},
        {"a programming run before a board window is stored",
         [] {
             TVOutSharedBlock* block = sharedBlock();
             block->status.enable = 1;
             block->status.resolution = 7;
             block->tvActive = 1;
             const uint32_t window = block->regBase;
             block->regBase = 0;
             programTVEncoder();
             block->regBase = window;
         }},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        ASSERT_TRUE(killHolder(read, ackClockLow));
        run.run();
        EXPECT_EQ(board().encoderWrites[kNextReg], 0u);
        EXPECT_EQ(nextTransactions(read), "");
        // The clear came once: the next transaction is the plain one.
        const uint64_t after = board().accesses;
        EXPECT_EQ(vdoSetDac(kEncoderAddress, kNextReg, kNextValue) & 0xFFFFu, kBusDone);
        EXPECT_EQ(board().accesses - after, 196u);
    }
}

// A set-up run uses the buses of both boards: the probe finds no television on the first and
// chooses the second. A holder killed inside a transaction on the second board, the one the last
// set-up chose, left that encoder inside a byte: the run clears the bus of each board it uses,
// the second too, and programs the encoder there as it would have without the kill.
TEST_F(AbandonedBusLockTest, ASetUpOverTwoBoardsClearsTheBusOfEach) {
    InTraceDir dir(root());
    resetTraceForTesting();
    setTraceLevel("90");
    const HolderWork& read = kWorks[1];
    const int ackClockLow = 1 + 4 + 2 * 29 + 4 + 24 + 1;
    sim::BoardConfig withoutTelevision;
    withoutTelevision.television = sim::kTelevisionNone;
    BoardInfo boards{};
    boards.HWBaseAddr = sim::kBoardWindowAddress[0];
    boards.SliSlaveAddr = sim::kBoardWindowAddress[1];
    TVOutSharedBlock* block = sharedBlock();
    block->status.resolution = 7;
    duvuzGetTVOutStatus(&block->status);
    block->status.enable = 1;

    // What the set-up leaves on the second board where no holder died.
    ASSERT_TRUE(sim::createBoard(0, withoutTelevision));
    ASSERT_TRUE(sim::createBoard(1, sim::BoardConfig{}));
    ASSERT_EQ(setUpTVEncoder(&boards), 1);
    ASSERT_EQ(block->regBase, sim::kBoardWindowAddress[1]);
    const sim::BoardSnapshot clean = board(1);

    ASSERT_TRUE(sim::createBoard(0, withoutTelevision));
    ASSERT_TRUE(sim::createBoard(1, sim::BoardConfig{}));
    const pid_t pid = fork();
    if (pid == 0) {
        resetSharedBlockForTesting();
        sim::killAfterRegisterWritesForTesting(ackClockLow);
        uint8_t byte = 0;
        vdoGetDac(kEncoderAddress, read.reg, &byte);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(sim::clearBoardLog(1));

    EXPECT_EQ(setUpTVEncoder(&boards), 1);
    EXPECT_EQ(block->regBase, sim::kBoardWindowAddress[1]);
    const sim::BoardSnapshot after = board(1);
    // The set-up's transactions as the encoder took them, whole ones alone.
    auto whole = [](const sim::BoardSnapshot& b) {
        std::ostringstream taken;
        for (const sim::EncoderTransaction& t : b.transactions) {
            if (t.whole) {
                taken << (t.read ? "read " : "write ") << int(t.reg) << ":" << int(t.value) << " ";
            }
        }
        return taken.str();
    };
    EXPECT_EQ(whole(after), whole(clean));
    for (int reg = 0; reg < sim::kEncoderRegisterCount; ++reg) {
        EXPECT_EQ(after.encoder[reg], clean.encoder[reg]) << "register " << reg;
    }
    const std::string text = traceFileText();
    for (const char* window : {"0xE0000000", "0xE1000000"}) {
        EXPECT_NE(text.find(std::string("bus lock: TVOutBusLock abandoned by its holder; bus of "
                                        "board ") +
                            window + " cleared with"),
                  std::string::npos)
            << window << "\n"
            << text;
    }
    setTraceLevel(nullptr);
    resetTraceForTesting();
}

// A holder killed in the middle of a read while the encoder holds a live mode: a tool's read-back
// of what the encoder holds, which reads every register as one run where it can, still has the
// bus cleared first and reads what the encoder took.
TEST_F(AbandonedBusLockTest, AReadBackAfterAKillFindsTheBusClearedFirst) {
    InTraceDir dir(root());
    resetTraceForTesting();
    setTraceLevel("90");
    TVOutSharedBlock* block = sharedBlock();
    block->status.resolution = 7;  // 640x480
    duvuzGetTVOutStatus(&block->status);
    block->status.enable = 1;
    block->tvActive = 1;
    ASSERT_EQ(programTVEncoder(), 0);
    ASSERT_TRUE(killedInsideAnEncoderRead());

    const client::LiveChange change = client::checkLiveChange(block->status);
    EXPECT_EQ(change.outcome, client::LiveChange::Outcome::Applied) << change.why;
    EXPECT_NE(traceFileText().find("bus lock: TVOutBusLock abandoned by its holder; bus of board "
                                   "0xE0000000 cleared"),
              std::string::npos)
        << traceFileText();
    setTraceLevel(nullptr);
    resetTraceForTesting();
}

// A store whose live change did not reach the live record, looked at after a holder of the bus
// lock died: asking why looks at the lock without using up the news. Where the board cannot be
// reached (no window stored), the next acquisition is still told that the lock was abandoned;
// where it can, the question's own read of the encoder is that acquisition, and clears the bus
// before it reads.
TEST_F(AbandonedBusLockTest, AskingWhyALiveChangeWasMissedLeavesTheAbandonedLockToTheNext) {
    InTraceDir dir(root());
    for (const bool reachable : {false, true}) {
        SCOPED_TRACE(reachable ? "board reachable" : "no window stored");
        resetTraceForTesting();
        setTraceLevel("90");
        TVOutSharedBlock* block = sharedBlock();
        block->regBase = sim::kBoardWindowAddress[0];
        block->status.resolution = 7;  // 640x480
        duvuzGetTVOutStatus(&block->status);
        block->status.enable = 1;
        block->tvActive = 1;
        ASSERT_EQ(programTVEncoder(), 0);
        // Stored while the host shows no TV output: the live record keeps the old brightness.
        TVOutStatus record = block->status;
        record.brightness = static_cast<uint16_t>(record.brightness == 200 ? 201 : 200);
        block->status.enable = 0;
        duvuzSetTVOutStatus(&record);
        block->status.enable = 1;
        ASSERT_TRUE(killedInsideAnEncoderRead());
        if (!reachable) {
            block->regBase = 0;
        }

        const client::LiveChange change = client::checkLiveChange(record);
        EXPECT_EQ(change.outcome, client::LiveChange::Outcome::Missed);
        EXPECT_EQ(change.why.find("held"), std::string::npos) << change.why;
        const bool cleared = traceFileText().find(
                                 "bus lock: TVOutBusLock abandoned by its "
                                 "holder; bus of board 0xE0000000 cleared") != std::string::npos;
        EXPECT_EQ(cleared, reachable) << traceFileText();
        platform::NamedLock next(kBusLockName, 0);
        EXPECT_TRUE(next.held());
        EXPECT_EQ(next.abandoned(), !reachable);
    }
    setTraceLevel(nullptr);
    resetTraceForTesting();
}

// With "GDBG_LEVEL" at 90 the trace says that the bus was cleared and how; at 89 it stays as it
// was.
TEST_F(AbandonedBusLockTest, TheTraceSaysSoFromNinety) {
    InTraceDir dir(root());
    // Killed just after the read address's acknowledge began: the encoder then owes the rest of
    // that acknowledge and all eight zero bits of register 20.
    const HolderWork& read = kWorks[1];
    const int ackClockLow = kInsideAnEncoderRead;
    for (const char* level : {"89", "90"}) {
        SCOPED_TRACE(level);
        resetTraceForTesting();
        setTraceLevel(level);
        ASSERT_TRUE(killHolder(read, ackClockLow));
        EXPECT_EQ(vdoSetDac(kEncoderAddress, kNextReg, kNextValue) & 0xFFFFu, kBusDone);
        const std::string text = traceFileText();
        const std::string line =
            "bus lock: TVOutBusLock abandoned by its holder; bus of board 0xE0000000 cleared "
            "with 9 clock pulses and a stop\r\n";
        EXPECT_EQ(text.find(line) != std::string::npos, std::string(level) == "90") << text;
    }
    setTraceLevel(nullptr);
    resetTraceForTesting();
}

// A data line that a fault holds low: the clear gives the nine clocks of a byte and its
// acknowledge and no more, sends its stop, and says so; the transaction that follows is the
// plain one, and the next finds no clear due.
TEST_F(AbandonedBusLockTest, ADataLineHeldLowIsClockedNineTimesThenStopped) {
    InTraceDir dir(root());
    resetTraceForTesting();
    setTraceLevel("90");
    sim::BoardConfig held;
    held.dataLineHeldLow = true;
    ASSERT_TRUE(killHolder(kWorks[0], 0, held));
    ASSERT_TRUE(board().config.dataLineHeldLow);

    std::vector<sim::RegisterAccess> cleared;
    std::vector<sim::RegisterAccess> plain;
    sim::recordRegisterAccesses(&cleared);
    vdoSetDac(kEncoderAddress, kNextReg, kNextValue);
    sim::recordRegisterAccesses(&plain);
    vdoSetDac(kEncoderAddress, kNextReg, kNextValue);
    sim::recordRegisterAccesses(nullptr);

    // The clear comes before the plain transaction's accesses: data released and the clock
    // raised (two line operations), the line sensed, then per pulse the clock down and up and
    // the line sensed again, then the stop's four line operations.
    ASSERT_GT(cleared.size(), plain.size());
    const size_t clear = cleared.size() - plain.size();
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(cleared[clear + i].offset, plain[i].offset) << i;
        ASSERT_EQ(cleared[clear + i].write, plain[i].write) << i;
    }
    int clockFalls = 0;
    for (size_t i = 0; i < clear; ++i) {
        const sim::RegisterAccess& a = cleared[i];
        clockFalls += a.write && a.offset == 0x244 && (a.value & 0x8u) == 0 ? 1 : 0;
    }
    EXPECT_EQ(clockFalls, 9);
    EXPECT_EQ(clear, 2u * 2 + 1 + 9u * (2 * 2 + 1) + 2u * 4);
    // The stop leaves the data line driven high, as far as the master goes.
    const sim::RegisterAccess& last = cleared[clear - 1];
    EXPECT_TRUE(last.write && last.offset == 0x248) << last.offset;
    EXPECT_EQ(last.value & 0xE00u, 0xE00u);

    const std::string text = traceFileText();
    const std::string line =
        "bus lock: TVOutBusLock abandoned by its holder; bus of board 0xE0000000: data line still "
        "low after 9 clock pulses, stop sent\r\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find("cleared with"), std::string::npos) << text;
    setTraceLevel(nullptr);
    resetTraceForTesting();
}

}  // namespace
}  // namespace vext::test
