// A fresh simulation root with the driver's per-process state dropped, for the tests of the
// shared block, the bus and the encoder.
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>

#include "driver/control_hooks.h"
#include "driver/shared_block.h"
#include "platform/sim/board/control.h"
#include "tests/host/sim_root_fixture.h"

namespace vext::test {

class DriverStateTest : public SimRootTest {
  protected:
    void SetUp() override {
        SimRootTest::SetUp();
        resetSharedBlockForTesting();
    }
    void TearDown() override {
        resetSharedBlockForTesting();
        SimRootTest::TearDown();
    }
};

// One board with its encoder, the section created and regBase on the board's window.
class BoardTest : public DriverStateTest {
  protected:
    void SetUp() override {
        DriverStateTest::SetUp();
        ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
        createSharedBlock();
        ASSERT_NE(sharedBlock(), nullptr);
        sharedBlock()->regBase = sim::kBoardWindowAddress[0];
        claimRegisterWindows();  // as the host's mode set does
    }

    sim::BoardSnapshot board(int index = 0) {
        sim::BoardSnapshot s;
        EXPECT_TRUE(sim::readBoard(index, &s));
        return s;
    }

    uint32_t peek(uint32_t offset, int index = 0) {
        uint32_t v = 0;
        EXPECT_TRUE(sim::peekBoardRegister(index, offset, &v));
        return v;
    }
};

// Runs body in a child process and returns its exit status (0 when body returned true). The
// child drops the driver state that it inherited, so it starts like a process that has just
// loaded the driver. After body, the child stays alive, holding whatever it opened, until
// whileChildHolds has run in the parent.
int runInChild(const std::function<bool()>& body,
               const std::function<void()>& whileChildHolds = {});

// The clock edges (register writes) after which a read of encoder register 20 has just begun the
// read address's acknowledge: the encoder then owes the rest of it and the register's eight bits.
constexpr int kInsideAnEncoderRead = 1 + 4 + 2 * 29 + 4 + 24 + 1;

// A child process that reads encoder register 20 and is killed kInsideAnEncoderRead writes in,
// holding the bus lock with the bus left inside a byte. True when it ended so.
bool killedInsideAnEncoderRead();

// A child process that takes something (a lock) with take and then stops itself (SIGSTOP), as a
// process stopped by a debugger or Ctrl+Z holds what it holds. It is continued, and so ends, when
// the object goes, or at resume().
class StoppedHolder {
  public:
    explicit StoppedHolder(const std::function<bool()>& take);
    ~StoppedHolder() { resume(); }
    StoppedHolder(const StoppedHolder&) = delete;
    StoppedHolder& operator=(const StoppedHolder&) = delete;

    // True while the child holds what it took and is stopped.
    bool stopped() const { return stopped_; }
    pid_t pid() const { return pid_; }
    // Continues the child, which then ends, and waits for it.
    void resume();

  private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

// A child process that takes something (a lock) with take, keeps it for holdMs and lets it go
// cleanly, as any process holds a lock for a moment. take gives what holds the lock, null when it
// could not take it. The object waits for the child when it goes.
class BriefHolder {
  public:
    BriefHolder(const std::function<std::shared_ptr<void>()>& take, int holdMs);
    ~BriefHolder();
    BriefHolder(const BriefHolder&) = delete;
    BriefHolder& operator=(const BriefHolder&) = delete;

    // True when the child took it (it may have let go since).
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// lock when it holds, else null: for BriefHolder's take.
template <typename Lock>
std::shared_ptr<void> heldOrNull(std::shared_ptr<Lock> lock) {
    return lock->held() ? lock : nullptr;
}

}  // namespace vext::test
