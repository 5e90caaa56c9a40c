// vextctl sense: where the television is, found by the encoder's sensing on the board the driver
// uses and on the other one; whether the live output device drives that jack; register 14 put back;
// and what keeps it from sensing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/bus_lock.h"
#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "platform/named_lock.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/windows/machine.h"
#include "tests/host/board_fixture.h"
#include "tests/host/trace_fixture.h"
#include "vextctl/vextctl_commands.h"

namespace vext::test {
namespace {

struct CtlRun {
    int code;
    std::string out;
};

CtlRun sense() {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CtlRun run;
    run.code = tools::runVextctl({"sense"}, out, err);
    std::rewind(out);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) {
        run.out.append(buf, n);
    }
    std::fclose(out);
    std::fclose(err);
    return run;
}

bool has(const CtlRun& run, const std::string& text) {
    return run.out.find(text) != std::string::npos;
}

class VextctlSenseTest : public BoardTest {
  protected:
    // TV output on at 640x480 with the output device given, this process being the host; the
    // second board (when asked) beside the first.
    void setUpHost(uint32_t outputDevice, bool second = false) {
        writeTVOutSetting(nullptr, "DIZA2_TVOUT", 1);
        writeTVOutSetting(nullptr, kOutputDeviceValue, outputDevice);
        TVOutSharedBlock* block = sharedBlock();
        block->status.resolution = 7;
        duvuzGetTVOutStatus(&block->status);
        ASSERT_EQ(block->status.outputDevice, outputDevice);
        BoardInfo board{};
        board.HWBaseAddr = sim::kBoardWindowAddress[0];
        board.SliSlaveAddr = second ? sim::kBoardWindowAddress[1] : 0;
        ASSERT_EQ(setUpTVEncoder(&board), 1);
    }
    void makeBoard(int index, uint32_t television, bool encoder = true) {
        sim::BoardConfig c;
        c.television = television;
        c.encoderPresent = encoder;
        ASSERT_TRUE(sim::createBoard(index, c));
    }
};

TEST_F(VextctlSenseTest, SaysWhetherTheOutputDeviceDrivesTheJackOfTheTelevision) {
    struct Case {
        uint32_t television;
        uint32_t outputDevice;
        int code;
        const char* found;  // what sense says of the board
        const char* verdict;
    };
    const Case cases[] = {
        {sim::kTelevisionBoth, 3, tools::kCtlDone, "a television on S-video and on composite",
         "outputDevice 3 drives the jack the television is on"},
        {sim::kTelevisionSVideo, 1, tools::kCtlDone, "a television on S-video",
         "outputDevice 1 drives the jack"},
        {sim::kTelevisionComposite, 3, tools::kCtlDone, "a television on composite",
         "outputDevice 3 drives the jack"},
        {sim::kTelevisionComposite, 1, tools::kCtlFailed, "a television on composite",
         "outputDevice 1 leaves composite dark: outputDevice 2 (composite) or 3 (both) would "
         "light it"},
        {sim::kTelevisionSVideo, 2, tools::kCtlFailed, "a television on S-video",
         "outputDevice 2 leaves S-video dark: outputDevice 1 (S-video) or 3 (both) would light "
         "it"},
        {sim::kTelevisionBoth, 0, tools::kCtlFailed, "a television on S-video and on composite",
         "outputDevice 0 leaves composite dark"},
        {sim::kTelevisionNone, 3, tools::kCtlFailed, "no television", "no television is on a jack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.television << " outputDevice " << c.outputDevice);
        makeBoard(0, c.television);
        setUpHost(c.outputDevice);
        const uint8_t outputMode = board().encoder[kRegOutputMode];
        ASSERT_TRUE(sim::clearBoardLog(0));
        const CtlRun run = sense();
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_TRUE(has(run, std::string("board 0xE0000000 (the driver's): ") + c.found + "\n"))
            << run.out;
        EXPECT_TRUE(has(run, c.verdict)) << run.out;
        // The encoder sensed with its outputs powered, and register 14 is as it was.
        const sim::BoardSnapshot s = board();
        EXPECT_EQ(s.encoder[kRegOutputMode], outputMode);
        std::vector<std::string> seen;
        for (const sim::EncoderTransaction& t : s.transactions) {
            seen.push_back(std::to_string(t.reg) + (t.read ? "?" : "=") + std::to_string(t.value));
        }
        // A first read alone, then the sensing under one hold of the bus lock.
        const std::vector<std::string> expected = {
            "14?" + std::to_string(outputMode),
            "14?" + std::to_string(outputMode),
            "14=11",
            "16=1",
            "16=0",
            "16?" + std::to_string(c.television == sim::kTelevisionNone        ? 14
                                   : c.television == sim::kTelevisionSVideo    ? 2
                                   : c.television == sim::kTelevisionComposite ? 12
                                                                               : 0),
            "14=" + std::to_string(outputMode)};
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(s.protocolErrors, 0u) << s.lastProtocolError;
    }
}

TEST_F(VextctlSenseTest, SensesTheOtherBoardTooAndPutsTheDriversBack) {
    makeBoard(0, sim::kTelevisionBoth);
    makeBoard(1, sim::kTelevisionNone);
    setUpHost(3, true);
    ASSERT_EQ(sharedBlock()->regBase, sim::kBoardWindowAddress[0]);
    CtlRun run = sense();
    EXPECT_EQ(run.code, tools::kCtlDone) << run.out;
    EXPECT_TRUE(has(run, "board 0xE1000000 (the other): no television\n")) << run.out;

    // The cable moved to the other board: the driver keeps its board until its next set-up.
    ASSERT_TRUE(sim::connectTelevision(0, sim::kTelevisionNone));
    ASSERT_TRUE(sim::connectTelevision(1, sim::kTelevisionComposite));
    run = sense();
    EXPECT_EQ(run.code, tools::kCtlFailed) << run.out;
    EXPECT_TRUE(has(run, "board 0xE0000000 (the driver's): no television\n")) << run.out;
    EXPECT_TRUE(has(run, "board 0xE1000000 (the other): a television on composite\n")) << run.out;
    EXPECT_TRUE(has(run, "the television is on the other board")) << run.out;
    EXPECT_EQ(sharedBlock()->regBase, sim::kBoardWindowAddress[0]);
    EXPECT_EQ(sharedBlock()->otherRegBase, sim::kBoardWindowAddress[1]);
    // The host's next set-up finds it there.
    setUpHost(3, true);
    EXPECT_EQ(sharedBlock()->regBase, sim::kBoardWindowAddress[1]);
    EXPECT_EQ(sense().code, tools::kCtlDone);
}

TEST_F(VextctlSenseTest, CannotSenseWithoutABoardAnEncoderOrTheBus) {
    sharedBlock()->regBase = 0;
    CtlRun run = sense();
    EXPECT_EQ(run.code, tools::kCtlCannotSense);
    EXPECT_TRUE(has(run, "cannot sense: no register window is stored yet")) << run.out;

    makeBoard(0, sim::kTelevisionBoth, false);
    sharedBlock()->regBase = sim::kBoardWindowAddress[0];
    run = sense();
    EXPECT_EQ(run.code, tools::kCtlCannotSense);
    EXPECT_TRUE(has(run, "not sensed: its encoder did not answer (bus code 2)")) << run.out;

    // Another process holds the bus: sense waits the bound and gives up, the encoder untouched.
    makeBoard(0, sim::kTelevisionBoth);
    StoppedHolder holder([] {
        static platform::NamedLock* lock = new platform::NamedLock(kBusLockName, 1000);
        return lock->held();
    });
    ASSERT_TRUE(holder.stopped());
    run = sense();
    EXPECT_EQ(run.code, tools::kCtlCannotSense);
    EXPECT_TRUE(has(run, "cannot sense: the encoder bus (lock TVOutBusLock) is held by process " +
                             std::to_string(holder.pid())))
        << run.out;
    EXPECT_EQ(board().transactionCount, 0u);
}

// A process that died holding the bus lock in the middle of a read, the encoder holding the data
// line low for the byte it sends: sense's first transaction clears the bus as the driver's do,
// and the sensing finds the television.
TEST_F(VextctlSenseTest, SensesAfterAHolderDiedInTheMiddleOfAByte) {
    makeBoard(0, sim::kTelevisionComposite);
    setUpHost(2);
    ASSERT_TRUE(sim::setMachineFact("version", "0xC0000A04"));  // Windows 98: the child reaches it
    // Killed just after the read address's acknowledge began; register 20 holds 0.
    ASSERT_TRUE(killedInsideAnEncoderRead());
    const CtlRun run = sense();
    EXPECT_EQ(run.code, tools::kCtlDone) << run.out;
    EXPECT_TRUE(has(run, "board 0xE0000000 (the driver's): a television on composite\n"))
        << run.out;
    EXPECT_EQ(board().encoder[kRegOutputMode], kOutputComposite);
}

TEST_F(VextctlSenseTest, OnWindowsNTOnlyTheHostsProcessSenses) {
    makeBoard(0, sim::kTelevisionBoth);
    setUpHost(3);
    EXPECT_EQ(runInChild([] {
                  const CtlRun run = sense();
                  return run.code == tools::kCtlCannotSense &&
                         has(run, "cannot sense: on Windows NT only the process that stored");
              }),
              0);
}

TEST_F(VextctlSenseTest, TheSensingIsInTheTraceAtLevel90) {
    makeBoard(0, sim::kTelevisionComposite);
    setUpHost(2);
    InTraceDir dir(root());
    setTraceLevel("90");
    EXPECT_EQ(sense().code, tools::kCtlDone);
    EXPECT_NE(traceFileText().find("vextctl sense: board 0xE0000000: register 16 reads 12 after "
                                   "sensing\r\n"),
              std::string::npos)
        << traceFileText();
    makeBoard(0, sim::kTelevisionComposite, false);
    EXPECT_EQ(sense().code, tools::kCtlCannotSense);
    EXPECT_NE(traceFileText().find("vextctl sense: board 0xE0000000: not sensed: its encoder did "
                                   "not answer (bus code 2)\r\n"),
              std::string::npos)
        << traceFileText();
    setTraceLevel(nullptr);
}

}  // namespace
}  // namespace vext::test
