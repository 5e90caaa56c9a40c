// vextsim board: creates and resets the simulated boards of a simulation root, has the driver
// program the encoder on them as the host would, and shows what the encoder received.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/encoder.h"
#include "driver/entry_points.h"
#include "driver/host_records.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "driver/tables.h"
#include "hardware/board_registers.h"
#include "platform/sim/board/control.h"
#include "platform/sim/windows/root.h"
#include "tools/vextsim.h"

namespace vext::tools {

namespace {

// Accepts only 0 through kBoardCount - 1, the limit handed to parseNumber; the index is written
// only on success.
bool parseBoardIndex(const std::string& text, int* index) {
    unsigned long v = 0;
    if (!parseNumber(text, sim::kBoardCount - 1, &v)) {
        return false;
    }
    *index = static_cast<int>(v);
    return true;
}

// args[0] is the word create and args[1] the board; options follow from args[2]. An option that
// takes a value consumes the next argument with ++i, and one whose value is missing or out of
// range falls through to the bad-option error: --nak 300 fails the 255 limit and is reported as
// bad option '--nak'.
int create(const Args& args) {
    int index = 0;
    if (args.size() < 2 || !parseBoardIndex(args[1], &index)) {
        return usageError("board create needs a board number, 0 or 1");
    }
    sim::BoardConfig config;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        unsigned long v = 0;
        const bool hasValue = i + 1 < args.size();
        if (a == "--no-encoder") {
            config.encoderPresent = false;
        } else if (a == "--hold-data-low") {
            config.dataLineHeldLow = true;
        } else if (a == "--ack-all") {
            config.acknowledgeEverything = true;
        } else if (a == "--nak" && hasValue && parseNumber(args[i + 1], 255, &v)) {
            config.nakAtByte = static_cast<uint32_t>(v);
            ++i;
        } else if (a == "--silent-after" && hasValue &&
                   parseNumber(args[i + 1], 0xFFFFFFFFul, &v)) {
            config.silentAfter = static_cast<uint32_t>(v);
            ++i;
        } else if (a == "--probe" && hasValue && parseNumber(args[i + 1], 255, &v)) {
            config.probeReadback = static_cast<int>(v);
            ++i;
        } else if (a == "--tv" && hasValue &&
                   parseTelevisionJack(args[i + 1], &config.television)) {
            ++i;
        } else if (a == "--address" && hasValue && parseNumber(args[i + 1], 255, &v)) {
            config.encoderAddress = static_cast<uint8_t>(v);
            ++i;
        } else if (a == "--reg0" && hasValue &&
                   args[i + 1].find_first_not_of("01") == std::string::npos &&
                   args[i + 1].size() <= 64) {
            config.reg0Pattern = args[i + 1];
            ++i;
        } else if (a == "--reg214" && hasValue && parseNumber(args[i + 1], 1, &v)) {
            config.reg214Bit = v != 0;
            ++i;
        } else {
            return usageError("board create: bad option '" + a + "'");
        }
    }
    // Any message createBoard leaves in replaced goes to stderr, whether or not the board was
    // created.
    std::string replaced;
    const bool created = sim::createBoard(index, config, &replaced);
    if (!replaced.empty()) {
        std::fprintf(stderr, "vextsim: %s\n", replaced.c_str());
    }
    if (!created) {
        std::fprintf(stderr, "vextsim: cannot create board %d in %s\n", index,
                     sim::simRoot().c_str());
        return 1;
    }
    // The address printed comes from kBoardWindowAddress, the same table program uses for
    // HWBaseAddr.
    std::printf("board %d at 0x%08X\n", index, sim::kBoardWindowAddress[index]);
    return 0;
}

// Prints only what the transaction got far enough to carry: the register once two bytes went by,
// the read address on a read of three or more bytes, and the value only when whole. A byte left
// unacknowledged is reported in place of incomplete, never both.
void printTransaction(const sim::EncoderTransaction& t) {
    std::printf("  %s dev 0x%02X", t.read ? "read " : "write", t.device);
    if (t.bytes >= 2) {
        std::printf(" reg %2u", t.reg);
    }
    if (t.read && t.bytes >= 3) {
        std::printf(" rd 0x%02X", t.readAddress);
    }
    if (t.whole) {
        std::printf(" %s 0x%02X (%u)", t.read ? "->" : "=", t.value, t.value);
    }
    if (t.nakAt != 0) {
        std::printf("  no acknowledge at byte %u", t.nakAt);
    } else if (!t.whole) {
        std::printf("  incomplete");
    }
    std::printf("\n");
}

// Returns 1 without printing the board when readBoard finds none; otherwise prints the
// configuration, the board registers, the encoder image, the counters and the last logLines
// transactions, and returns 0.
int show(int index, size_t logLines) {
    sim::BoardSnapshot s;
    if (!sim::readBoard(index, &s)) {
        std::printf("board %d: none (vextsim board create %d)\n", index, index);
        return 1;
    }
    std::printf("board %d at 0x%08X\n", index, s.address);
    std::printf("  encoder %s at 0x%02X", s.config.encoderPresent ? "present" : "absent",
                s.config.encoderAddress);
    if (s.config.acknowledgeEverything) {
        std::printf(", acknowledging everything");
    }
    if (s.config.nakAtByte != 0) {
        std::printf(", no acknowledge at byte %u", s.config.nakAtByte);
    }
    if (s.config.silentAfter != 0) {
        std::printf(", silent after %u transactions", s.config.silentAfter);
    }
    // A probe readback is printed only when it is zero or more.
    if (s.config.probeReadback >= 0) {
        std::printf(", register %u reads %d", kRegProbe, s.config.probeReadback);
    }
    if (s.config.dataLineHeldLow) {
        std::printf(", data line held low");
    }
    std::printf(", television on %s", televisionJackName(s.config.television));
    std::printf("\n  register 0x%03X bit 0x%X pattern '%s', register 0x%03X bit 0x%X %s\n",
                kBoardStatus, kStatusBusyBit, s.config.reg0Pattern.c_str(), kBoardStrap,
                kStrapStandardSetUpBit, s.config.reg214Bit ? "set" : "clear");
    const uint32_t offsets[] = {kBoardStatus,   kBoardBackPorch,      kBoardOutput,
                                kBoardStrap,    kBoardHorizontalSync, kBoardVerticalSync,
                                kBoardBusClock, kBoardBusData};
    std::printf("  board registers:");
    for (uint32_t offset : offsets) {
        uint32_t v = 0;
        // The peek's result is not checked; a register it does not fill prints as 0.
        sim::peekBoardRegister(index, offset, &v);
        std::printf(" %03X=%08X", offset, v);
    }
    std::printf("\n  encoder registers (decimal; * never written):\n");
    // Ten registers per row, the last row shorter when kEncoderImageSize is not a multiple of ten;
    // a star marks a register whose write count is zero.
    for (int row = 0; row < kEncoderImageSize; row += 10) {
        std::printf("   ");
        for (int reg = row; reg < row + 10 && reg < kEncoderImageSize; ++reg) {
            std::printf(" %2d:%3u%c", reg, s.encoder[reg], s.encoderWrites[reg] == 0 ? '*' : ' ');
        }
        std::printf("\n");
    }
    std::printf("  %llu register accesses, %llu transactions, %llu line changes recorded\n",
                static_cast<unsigned long long>(s.accesses),
                static_cast<unsigned long long>(s.transactionCount),
                static_cast<unsigned long long>(s.lineChanges));
    std::printf(
        "  protocol errors: %u%s%s; line changes from another process inside a "
        "transaction: %u\n",
        s.protocolErrors, s.protocolErrors != 0 ? ", last: " : "", s.lastProtocolError.c_str(),
        s.interleavedWrites);
    if (logLines > 0 && !s.transactions.empty()) {
        // Starts at the tail: with 20 transactions and logLines 8, first is 12 and entries 12 to
        // 19 are printed; with no more than logLines, all are.
        size_t first = s.transactions.size() > logLines ? s.transactions.size() - logLines : 0;
        std::printf("  latest transactions:\n");
        for (size_t i = first; i < s.transactions.size(); ++i) {
            printTransaction(s.transactions[i]);
        }
    }
    return 0;
}

// A name from ResolutionNameTable is tried first, then a plain number of at most 15; code is left
// alone when both fail.
bool parseResolution(const std::string& text, uint16_t* code) {
    for (const ResolutionName& row : ResolutionNameTable) {
        if (text == row.name) {
            *code = static_cast<uint16_t>(row.code);
            return true;
        }
    }
    unsigned long v = 0;
    if (!parseNumber(text, 15, &v)) {
        return false;
    }
    *code = static_cast<uint16_t>(v);
    return true;
}

// The host's sequence up to TV output on: map the board, choose the timing of the resolution
// (which loads its settings), and run the encoder-facing steps of setting the video.
int program(const Args& args) {
    // 7 unless an argument names another resolution; the trace prints code 0x7 as 640x480.
    uint16_t resolution = 7;
    unsigned long hold = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        // --hold takes up to 3600 seconds; a --hold whose value is missing or too large is instead
        // tried as a resolution.
        if (args[i] == "--hold" && i + 1 < args.size() && parseNumber(args[i + 1], 3600, &hold)) {
            ++i;
        } else if (!parseResolution(args[i], &resolution)) {
            return usageError("board program: bad argument '" + args[i] + "'");
        }
    }
    if (!sim::boardExists(0)) {
        std::fprintf(stderr, "vextsim: no board 0 (vextsim board create 0)\n");
        return 1;
    }
    BoardInfo board{};
    board.HWBaseAddr = sim::kBoardWindowAddress[0];
    // The second board's window is given as the SLI slave only when board 1 exists, otherwise 0.
    board.SliSlaveAddr = sim::boardExists(1) ? sim::kBoardWindowAddress[1] : 0;
    board.VideoTiming.ZizarResolution = resolution;
    duvuzInitMapBoard(&board);
    // duvuzInitVideoTiming works on a copy of the timing that duvuzInitMapBoard left in board, so
    // board.VideoTiming is not changed by it.
    VideoTimingInfo timing = board.VideoTiming;
    duvuzInitVideoTiming(&timing);
    // The section must be mapped before sharedBlock() is used; a zero result ends the command with
    // 1.
    if (mapSharedBlock() == 0) {
        std::fprintf(stderr, "vextsim: cannot create the section %s\n", kSharedSectionName);
        return 1;
    }
    TVOutSharedBlock* block = sharedBlock();
    // A nonzero result means the encoder was programmed and TV output turned on; zero leaves the
    // encoder in set-up mode 12, as the message says.
    const int32_t result = setUpTVEncoder(&board);
    std::printf("%s %s: %s\n", resolutionName(resolution), scanName(block->status.underscan),
                result != 0 ? "encoder programmed, TV output on"
                            : "TV output disabled (vextsim tvout set RES enable=1), "
                              "encoder left in set-up mode 12");
    std::printf("regBase 0x%08X, otherRegBase 0x%08X, alternateSetup %u\n", block->regBase,
                block->otherRegBase, block->alternateSetup);
    if (hold > 0) {
        // Keeps the section alive, as a running host does, so that other processes can apply
        // settings live meanwhile, and polls the status ten times a second as a host does between
        // frames: on Windows NT that poll is what brings another process's change to the board.
        std::printf("holding the section for %lu s, polling duvuzGetStatus\n", hold);
        std::fflush(stdout);
        // hold times ten ticks of 100 ms each: --hold 5 gives 50 polls over about five seconds.
        for (unsigned long tick = 0; tick < hold * 10; ++tick) {
            duvuzGetStatus();
            usleep(100000);
        }
    }
    return 0;
}

}  // namespace

// create and program read their own arguments; every other command but show needs a board number
// in args[1].
int runBoardCommand(const Args& args) {
    if (args.empty()) {
        return usageError("board needs a command");
    }
    const std::string& cmd = args[0];
    if (cmd == "create") {
        return create(args);
    }
    if (cmd == "program") {
        return program(args);
    }
    int index = 0;
    if (cmd == "show") {
        if (args.size() > 2 || (args.size() == 2 && !parseBoardIndex(args[1], &index))) {
            return usageError("board show takes a board number, 0 or 1");
        }
        // Without a number, board 0 is shown, and board 1 too when it exists; the exit code is
        // board 0's alone, so a missing board 1 never fails the command.
        if (args.size() == 2) {
            return show(index, 8);
        }
        int rc = show(0, 8);
        if (sim::boardExists(1)) {
            show(1, 8);
        }
        return rc;
    }
    if (args.size() < 2 || !parseBoardIndex(args[1], &index)) {
        return usageError("board " + cmd + " needs a board number, 0 or 1");
    }
    // log takes an optional count of at most 256, which is also the default, and prints that many
    // of the latest transactions.
    if (cmd == "log" && args.size() <= 3) {
        unsigned long lines = 256;
        if (args.size() == 3 && !parseNumber(args[2], 256, &lines)) {
            return usageError("board log: bad count");
        }
        sim::BoardSnapshot s;
        if (!sim::readBoard(index, &s)) {
            std::fprintf(stderr, "vextsim: no board %d\n", index);
            return 1;
        }
        size_t first = s.transactions.size() > lines ? s.transactions.size() - lines : 0;
        for (size_t i = first; i < s.transactions.size(); ++i) {
            printTransaction(s.transactions[i]);
        }
        return 0;
    }
    // remove and clear take nothing after the board number; their exit code is 1 when the
    // simulation call fails.
    if (cmd == "remove" && args.size() == 2) {
        return sim::removeBoard(index) ? 0 : 1;
    }
    if (cmd == "clear" && args.size() == 2) {
        return sim::clearBoardLog(index) ? 0 : 1;
    }
    // vcd needs exactly one file name after the board number.
    if (cmd == "vcd" && args.size() == 3) {
        if (!sim::writeBoardCapture(index, args[2])) {
            std::fprintf(stderr, "vextsim: cannot write the capture of board %d to %s\n", index,
                         args[2].c_str());
            return 1;
        }
        std::printf("wrote %s (signals scl and sda)\n", args[2].c_str());
        return 0;
    }
    // Any other word, or a known command with the wrong number of arguments, ends here.
    return usageError("board: bad command or arguments");
}

}  // namespace vext::tools
