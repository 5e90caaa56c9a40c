// The encoder bus against the simulated board: what the encoder model received, the result
// words, the acknowledge bound and the line state that every transaction leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/bus_lock.h"
#include "driver/control_hooks.h"
#include "driver/encoder_bus.h"
#include "driver/shared_block.h"
#include "platform/sim/board/bus_capture.h"
#include "platform/sim/board/control_hooks.h"
#include "tests/host/board_fixture.h"

namespace vext::test {
namespace {

class EncoderBusTest : public BoardTest {
  protected:
    void configure(const sim::BoardConfig& config) { ASSERT_TRUE(sim::createBoard(0, config)); }

    // The bus at rest, as every transaction must leave it.
    void expectRestingBus() {
        const uint32_t clock = peek(0x244);
        const uint32_t data = peek(0x248);
        EXPECT_EQ(clock & 0x8u, 0x8u);
        EXPECT_EQ(clock & 0x08000010u, 0u);
        EXPECT_EQ(data & 0x1E00u, 0xE00u);
    }
};

TEST_F(EncoderBusTest, WriteReachesEncoderAndReturnsClockRegisterHighHalf) {
    uint32_t word = vdoSetDac(0xEC, 14, 9);
    EXPECT_EQ(word & 0xFFFFu, kBusDone);
    EXPECT_EQ(word >> 16, peek(0x244) >> 16);
    sim::BoardSnapshot b = board();
    EXPECT_EQ(b.encoder[14], 9);
    ASSERT_EQ(b.transactions.size(), 1u);
    EXPECT_TRUE(b.transactions[0].whole);
    EXPECT_FALSE(b.transactions[0].read);
    EXPECT_EQ(b.protocolErrors, 0u) << b.lastProtocolError;
    expectRestingBus();
}

TEST_F(EncoderBusTest, OnlyLowEightBitsAreSent) {
    EXPECT_EQ(vdoSetDac(0x1EC, 0x10E, 0x1FF) & 0xFFFFu, kBusDone);
    sim::BoardSnapshot b = board();
    EXPECT_EQ(b.encoder[14], 0xFF);
    ASSERT_EQ(b.transactions.size(), 1u);
    EXPECT_EQ(b.transactions[0].device, 0xEC);
    EXPECT_EQ(b.transactions[0].reg, 14);
}

TEST_F(EncoderBusTest, ReadReturnsRegisterAndOverwritesByte) {
    vdoSetDac(0xEC, 9, 0x5A);
    uint8_t byte = 0xA5;
    uint32_t word = vdoGetDac(0xEC, 9, &byte);
    EXPECT_EQ(word & 0xFFFFu, kBusDone);
    EXPECT_EQ(byte, 0x5A);
    sim::BoardSnapshot b = board();
    ASSERT_EQ(b.transactions.size(), 2u);
    EXPECT_TRUE(b.transactions[1].read);
    EXPECT_TRUE(b.transactions[1].whole);
    EXPECT_EQ(b.transactions[1].readAddress, 0xED);
    EXPECT_EQ(b.protocolErrors, 0u) << b.lastProtocolError;
    expectRestingBus();
}

TEST_F(EncoderBusTest, MissingDeviceEndsAfterFirstByteAndBoundedPoll) {
    sim::BoardConfig config;
    config.encoderPresent = false;
    configure(config);
    uint8_t byte = 0x77;
    const uint64_t before = board().accesses;
    EXPECT_EQ(vdoSetDac(0xEC, 14, 9) & 0xFFFFu, kBusNoAckDevice);
    // Preparation 2, start 8, one byte 48, the acknowledge clock 10 plus 5000 polls, stop 8,
    // the final read of register 0x244.
    EXPECT_EQ(board().accesses - before, 2u + 8 + 48 + 10 + kAckPollLimit + 8 + 1);
    EXPECT_EQ(vdoGetDac(0xEC, 14, &byte) & 0xFFFFu, kBusNoAckDevice);
    EXPECT_EQ(byte, 0x77);
    sim::BoardSnapshot b = board();
    ASSERT_EQ(b.transactions.size(), 2u);
    for (const sim::EncoderTransaction& t : b.transactions) {
        EXPECT_EQ(t.bytes, 1);
    }
    EXPECT_EQ(b.encoderWrites[14], 0u);
    expectRestingBus();
}

TEST_F(EncoderBusTest, RefusedByteNamesItsCodeAndLaterBytesAreNeverSent) {
    struct Case {
        uint32_t nakAt;
        bool read;
        uint32_t code;
    };
    const Case cases[] = {
        {1, false, kBusNoAckDevice}, {2, false, kBusNoAckRegister}, {3, false, kBusNoAckThirdByte},
        {1, true, kBusNoAckDevice},  {2, true, kBusNoAckRegister},  {3, true, kBusNoAckThirdByte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << c.nakAt << (c.read ? " read" : " write"));
        sim::BoardConfig config;
        config.nakAtByte = c.nakAt;
        configure(config);
        uint8_t byte = 0x33;
        uint32_t word = c.read ? vdoGetDac(0xEC, 16, &byte) : vdoSetDac(0xEC, 16, 0x44);
        EXPECT_EQ(word & 0xFFFFu, c.code);
        EXPECT_EQ(byte, 0x33);
        sim::BoardSnapshot b = board();
        ASSERT_EQ(b.transactions.size(), 1u);
        EXPECT_EQ(b.transactions[0].bytes, c.nakAt);
        EXPECT_EQ(b.transactions[0].nakAt, c.nakAt);
        EXPECT_EQ(b.encoderWrites[16], 0u);
        EXPECT_EQ(b.protocolErrors, 0u) << b.lastProtocolError;
        expectRestingBus();
    }
}

TEST_F(EncoderBusTest, ReadAddressIsDevicePlusOneInEightBits) {
    sim::BoardConfig config;
    config.acknowledgeEverything = true;  // so that the read phase is reached
    configure(config);
    uint8_t byte = 0x11;
    EXPECT_EQ(vdoGetDac(0xFF, 3, &byte) & 0xFFFFu, kBusDone);
    EXPECT_EQ(byte, 0xFF);
    sim::BoardSnapshot b = board();
    ASSERT_EQ(b.transactions.size(), 1u);
    EXPECT_EQ(b.transactions[0].device, 0xFF);
    EXPECT_EQ(b.transactions[0].readAddress, 0x00);
}

TEST_F(EncoderBusTest, WithoutRegisterBaseNothingIsTouched) {
    sharedBlock()->regBase = 0;
    const uint64_t before = board().accesses;
    uint8_t byte = 0x11;
    EXPECT_EQ(vdoSetDac(0xEC, 14, 9), kBusNoAckDevice);
    EXPECT_EQ(vdoGetDac(0xEC, 14, &byte), kBusNoAckDevice);
    EXPECT_EQ(byte, 0x11);
    EXPECT_EQ(board().accesses, before);
}

// A bus lock that cannot be opened (its path is a directory) protects nothing: the transactions
// leave the bus alone, and the debugger output says so once.
TEST_F(EncoderBusTest, UnavailableLockLeavesTheBusAloneAndSaysSo) {
    resetBusLockUnavailableForTesting();
    ASSERT_TRUE(mkdir((root() + "/locks").c_str(), 0777) == 0 || errno == EEXIST);
    ASSERT_EQ(mkdir((root() + "/locks/" + kBusLockName).c_str(), 0777), 0);
    const uint64_t before = board().accesses;
    uint8_t byte = 0x11;
    EXPECT_EQ(vdoSetDac(0xEC, 14, 9), kBusNotTaken);
    EXPECT_EQ(vdoGetDac(0xEC, 14, &byte), kBusNotTaken);
    EXPECT_EQ(byte, 0x11);
    EXPECT_EQ(board().accesses, before);
    EXPECT_EQ(busLockUnavailableCount(), 2u);
    std::ifstream log(root() + "/debug-output.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str(), kBusLockUnavailableLine);
    resetBusLockUnavailableForTesting();
}

TEST_F(EncoderBusTest, CaptureHoldsEveryClockEdgeAsVcd) {
    ASSERT_TRUE(sim::clearBoardLog(0));
    vdoSetDac(0xEC, 9, 127);
    const std::string path = root() + "/bus.vcd";
    ASSERT_TRUE(sim::writeBoardCapture(0, path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string vcd = text.str();
    EXPECT_NE(vcd.find("$var wire 1 ! scl $end"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 \" sda $end"), std::string::npos);
    EXPECT_NE(vcd.find("$enddefinitions $end"), std::string::npos);
    // Eight falls in the first byte, seven in the others (the acknowledge left the clock low),
    // and two around each acknowledge clock.
    size_t falls = 0;
    for (size_t pos = vcd.find("\n0!\n"); pos != std::string::npos;
         pos = vcd.find("\n0!\n", pos + 1)) {
        ++falls;
    }
    EXPECT_EQ(falls, 8u + 7 + 7 + 3 * 2);
}

// The capture keeps each change's time (board accesses, which pass 2^32 on a long-lived board)
// and levels; once the ring has overrun, the waveform starts at the oldest change kept, with its
// levels.
TEST(LineCaptureTest, KeepsTimesAndLevelsAcrossTheRingsOverrun) {
    constexpr uint64_t kStart = (1ull << 40) + 7;
    const auto at = [](uint64_t after) { return "#" + std::to_string(kStart + after) + "\n"; };
    const struct {
        const char* name;
        uint64_t changes;
        std::string begins;  // the waveform from its first time on
        std::string ends;
    } cases[] = {
        {"three changes", 3,
         at(0) + "$dumpvars\n1!\n1\"\n$end\n" + at(1) + "0\"\n" + at(2) + "0!\n1\"\n" + at(3) +
             "1!\n" + at(4),
         at(3) + "1!\n" + at(4)},
        // Changes 1 and 2 are overwritten: it starts at change 3.
        {"overrun by two", sim::kCaptureSize + 2,
         at(3) + "$dumpvars\n1!\n1\"\n$end\n" + at(4) + "0!\n0\"\n",
         at(sim::kCaptureSize + 2) + "0!\n1\"\n" + at(sim::kCaptureSize + 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto capture = std::make_unique<sim::LineCapture>();
        sim::restartCapture(*capture, kStart, 1, 1);
        // Change i (from 1) drives the clock to i % 2 and data to (i / 2) % 2.
        for (uint64_t i = 1; i <= c.changes; ++i) {
            sim::recordLines(*capture, kStart + i, static_cast<uint8_t>(i % 2),
                             static_cast<uint8_t>((i / 2) % 2));
        }
        const std::string vcd = sim::captureAsVcd(*capture, 0, kStart + c.changes + 1);
        const std::string definitions = "$enddefinitions $end\n";
        const size_t first = vcd.find(definitions);
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(vcd.substr(first + definitions.size(), c.begins.size()), c.begins);
        ASSERT_GE(vcd.size(), c.ends.size());
        EXPECT_EQ(vcd.substr(vcd.size() - c.ends.size()), c.ends);
    }
}

// The register accesses that a transaction must make, one line operation after another: each a
// read and a write of one register that sets the named bits and keeps all others, or a lone read.
class ExpectedAccesses {
  public:
    struct Step {
        bool write;
        uint32_t offset;
        uint32_t mask;  // bits that the write names
        uint32_t bits;  // their values
        const char* op;
    };

    void prepare() { change(0x244, 0x08000010, 0, "prepare"); }
    void clockLow() { change(0x244, 0x8, 0, "clock low"); }
    void clockHigh() { change(0x244, 0x8, 0x8, "clock high"); }
    void dataLow() { change(0x248, 0x1E00, 0xC00, "data low"); }
    void dataHigh() { change(0x248, 0x1E00, 0xE00, "data high"); }
    void release() { change(0x248, 0x1E00, 0xA00, "release data"); }
    void read(uint32_t offset, const char* op) { steps.push_back({false, offset, 0, 0, op}); }
    void start() {
        dataHigh();
        clockHigh();
        dataHigh();
        dataLow();
    }
    void stop() {
        dataLow();
        clockHigh();
        dataLow();
        dataHigh();
    }
    void byte(uint8_t value) {
        for (int bit = 7; bit >= 0; --bit) {
            clockLow();
            if (((value >> bit) & 1) != 0) {
                dataHigh();
            } else {
                dataLow();
            }
            clockHigh();
        }
    }
    void ack(int senses) {
        clockLow();
        release();
        clockHigh();
        for (int i = 0; i < senses; ++i) {
            read(0x248, "sense data");
        }
        clockLow();
        dataHigh();
    }
    void readByte() {
        release();
        for (int i = 0; i < 8; ++i) {
            clockHigh();
            read(0x248, "read bit");
            clockLow();
        }
        dataHigh();
        clockHigh();
        clockLow();
    }
    void finish() {
        stop();
        read(0x244, "result");
    }

    std::vector<Step> steps;

  private:
    void change(uint32_t offset, uint32_t mask, uint32_t bits, const char* op) {
        steps.push_back({false, offset, 0, 0, op});
        steps.push_back({true, offset, mask, bits, op});
    }
};

void expectAccesses(const std::vector<sim::RegisterAccess>& got, const ExpectedAccesses& want) {
    ASSERT_EQ(got.size(), want.steps.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const ExpectedAccesses::Step& w = want.steps[i];
        const sim::RegisterAccess& g = got[i];
        SCOPED_TRACE(testing::Message() << "access " << i << ": " << w.op);
        ASSERT_EQ(g.write, w.write);
        ASSERT_EQ(g.offset, w.offset);
        if (w.write) {
            ASSERT_EQ(g.value & w.mask, w.bits);
            // Every other bit as the read before it found it.
            ASSERT_EQ(g.value & ~w.mask, got[i - 1].value & ~w.mask);
        }
    }
}

TEST_F(EncoderBusTest, TransactionsMakeExactlyTheLineOperationsInOrder) {
    struct Case {
        const char* what;
        bool read;
        uint32_t nakAt;
        uint32_t code;
    };
    const Case cases[] = {
        {"write", false, 0, kBusDone},
        {"write, register refused", false, 2, kBusNoAckRegister},
        {"read", true, 0, kBusDone},
        {"read, read address refused", true, 3, kBusNoAckThirdByte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::BoardConfig config;
        config.nakAtByte = c.nakAt;
        configure(config);
        // Bits that no line operation names, which every one of them must keep.
        writeBoardRegister(0x244, readBoardRegister(0x244) | 0x40000040u);
        writeBoardRegister(0x248, 0x00350000u);
        ExpectedAccesses want;
        want.prepare();
        want.start();
        want.byte(0xEC);
        want.ack(1);
        want.byte(16);
        want.ack(c.nakAt == 2 ? kAckPollLimit : 1);
        if (c.nakAt != 2) {
            if (c.read) {
                want.start();
                want.byte(0xED);
                want.ack(c.nakAt == 3 ? kAckPollLimit : 1);
                if (c.nakAt != 3) {
                    want.readByte();
                }
            } else {
                want.byte(0x5A);
                want.ack(1);
            }
        }
        want.finish();
        std::vector<sim::RegisterAccess> got;
        sim::recordRegisterAccesses(&got);
        uint8_t byte = 0;
        const uint32_t word = c.read ? vdoGetDac(0xEC, 16, &byte) : vdoSetDac(0xEC, 16, 0x5A);
        sim::recordRegisterAccesses(nullptr);
        EXPECT_EQ(word & 0xFFFFu, c.code);
        expectAccesses(got, want);
        EXPECT_EQ(board().protocolErrors, 0u) << board().lastProtocolError;
    }
}

class BusWithoutSectionTest : public DriverStateTest {};

TEST_F(BusWithoutSectionTest, ReturnsZeroAndTouchesNoRegister) {
    ASSERT_TRUE(sim::createBoard(0, sim::BoardConfig{}));
    uint8_t byte = 0x11;
    EXPECT_EQ(vdoSetDac(0xEC, 14, 9), 0u);
    EXPECT_EQ(vdoGetDac(0xEC, 14, &byte), 0u);
    EXPECT_EQ(byte, 0x11);
    sim::BoardSnapshot b;
    ASSERT_TRUE(sim::readBoard(0, &b));
    EXPECT_EQ(b.accesses, 0u);
}

// Another process takes the register windows (Windows NT: the host's process set a mode), as the
// process that now stores them.
void anotherProcessTakesTheWindows() {
    runInChild([] {
        if (mapSharedBlock() != 1) {
            return false;
        }
        claimRegisterWindows();
        return true;
    });
}

// The windows change owner in the middle of a transaction: from that access on, the board cannot
// be reached from this process, every read is the open bus's, and nothing that follows reads as an
// acknowledge or as a bit of the encoder's. The transaction ends with the code of the byte it was
// at, never 1, and a read leaves its byte alone. The point is counted in line operations (one
// write each): the preparation 1, a start 4, a byte 24, an acknowledge 3 before its sensing and 2
// after it; the access at the point itself still reaches the board. A fresh board for each case:
// this process leaves the encoder where the transaction lost it.
TEST_F(EncoderBusTest, AWindowThatChangesOwnerInsideATransactionIsNeverAnAcknowledge) {
    struct Case {
        const char* where;
        bool read;
        int64_t writes;  // line operations made before the windows move
        uint32_t code;
    };
    const Case cases[] = {
        {"right after the start", false, 5, kBusNoAckDevice},
        {"inside the device address", false, 12, kBusNoAckDevice},
        {"at the device address's acknowledge", false, 31, kBusNoAckDevice},
        {"inside the register number", false, 40, kBusNoAckRegister},
        {"at the register number's acknowledge", false, 60, kBusNoAckRegister},
        {"inside the value", false, 70, kBusNoAckThirdByte},
        {"at the value's acknowledge", false, 89, kBusNoAckThirdByte},
        {"at the repeated start", true, 64, kBusNoAckThirdByte},
        {"inside the read address", true, 75, kBusNoAckThirdByte},
        {"at the read address's acknowledge", true, 93, kBusNoAckThirdByte},
        {"inside the data byte", true, 100, kBusNoAckDevice},
        {"at the data byte's last clock", true, 115, kBusNoAckDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        configure(sim::BoardConfig{});
        claimRegisterWindows();
        ASSERT_EQ(vdoSetDac(0xEC, 16, 0x00) & 0xFFFFu, kBusDone);
        sim::callAfterRegisterWritesForTesting(c.writes, anotherProcessTakesTheWindows);
        uint8_t byte = 0xA5;
        const uint32_t word = c.read ? vdoGetDac(0xEC, 16, &byte) : vdoSetDac(0xEC, 16, 0x5A);
        sim::killAfterRegisterWritesForTesting(-1);
        EXPECT_FALSE(boardReachable());
        EXPECT_EQ(word & 0xFFFFu, c.code);
        EXPECT_EQ(byte, 0xA5);
    }
}

// Each read of a board that cannot be reached, through the primitive and through the host's
// export: the primitive gives the open bus and touches nothing; the export gives 0, as for a block
// that cannot be mapped.
TEST_F(EncoderBusTest, AnUnreachableBoardReadsAsAnOpenBus) {
    struct Case {
        const char* why;
        void (*makeUnreachable)();
    };
    const Case cases[] = {
        {"no register window stored", [] { sharedBlock()->regBase = 0; }},
        {"another process stored the windows (Windows NT)", anotherProcessTakesTheWindows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        sharedBlock()->regBase = sim::kBoardWindowAddress[0];
        claimRegisterWindows();
        writeBoardRegister(0x248, 0);
        c.makeUnreachable();
        const uint64_t before = board().accesses;
        for (uint32_t offset : {0x000u, 0x214u, 0x244u, 0x248u}) {
            EXPECT_EQ(readBoardRegister(offset), kOpenBusRead) << offset;
            EXPECT_EQ(duvuzGetMMIO(offset), 0u) << offset;
        }
        EXPECT_EQ(board().accesses, before);
        uint8_t byte = 0xA5;
        EXPECT_EQ(vdoGetDac(0xEC, 16, &byte) & 0xFFFFu, kBusNoAckDevice);
        EXPECT_EQ(byte, 0xA5);
    }
}

}  // namespace
}  // namespace vext::test
