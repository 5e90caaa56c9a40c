// The diagnostic trace: the bytes of "oemdll.txt", the debugger output, and the level gate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/control_hooks.h"
#include "driver/trace.h"
#include "platform/sim/windows/root.h"
#include "tests/host/sim_root_fixture.h"
#include "tests/host/trace_fixture.h"

namespace vext::test {
namespace {

using TraceTest = TraceDirTest;

// Level 80 is the lowest that traces (see the level test below); the file gets each line ended
// with "\r\n", which crlf applies to the expected text.
TEST_F(TraceTest, EntryWithBoardWritesTheWholeDumpWithCrLf) {
    setTraceLevel("80");
    BoardInfo board = knownBoard();
    traceEntry("duvuzInitMapBoard", &board);
    EXPECT_EQ(traceFileText(), crlf(kKnownBoardTrace));
    // The debugger output gets the same lines with "\n" alone.
    EXPECT_EQ(debugOutputText(), kKnownBoardTrace);
}

// The dump of one traced entry with a board, its values as {placeholders}.
const char* const kDumpPattern =
    "duvuzInitSetVideo: \n"
    "\tVersion:      {version}\n"
    "\tVendorId:     {hex}\n"
    "\tSubVendorId:  {hex}\n"
    "\tDeviceId:     {hex}\n"
    "\tBoardId:      {hex}\n"
    "\tHW BaseAddr:  {hex}\n"
    "\tSliSlaveAddr: {hex}\n"
    "VideoTimingInfo:\n"
    "\tZizarResolution:  ({hex} : {name})\n"
    "\tZizarRefreshRate: ({hex} : {rate} Mhz)\n"
    "\tDepth:            {depth}\n"
    "\tHSyncOn:          {hex}\n"
    "\tHSyncOff:         {hex}\n"
    "\tVSyncOn:          {hex}\n"
    "\tVSyncOff:         {hex}\n"
    "\tHBackPorch:       {hex}\n"
    "\tVBackPorch:       {hex}\n"
    "\tXDimension:       {hex}\n"
    "\tYDimension:       {hex}\n"
    "\tClkFreq 16bpp:    {clock16}\n"
    "\tClkFreq 24bpp:    {clock24}\n"
    "\n";

// Searching again from just past the inserted text means a replacement that contains the searched
// text is not rescanned, so the loop always ends; an absent placeholder leaves the text unchanged.
void replaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at)) {
        text->replace(at, from.size(), to);
        at += to.size();
    }
}

// Values that each mask, width and sign of the dump would change: both halves of the version
// above 8 bits and with their top bits set, every hex word with its top bit and with leading
// zeros to drop, a negative and a most negative depth, clocks in %g's exponent forms.
TEST_F(TraceTest, EveryFieldShowsAllItsBits) {
    // One hex value fills every hex field of a case, so each expected line differs only by its
    // placeholders; the version prints as its upper 16 bits, a dot, then its lower 16 bits in
    // decimal, e.g. 0xFFFF8001 gives 65535 and 32769, so "65535.32769".
    struct Case {
        uint32_t version;
        uint32_t hex;  // every hex field of the board and of the timing
        int32_t depth;
        float clock16, clock24;
        const char* versionLine;
        const char* hexText;
        const char* depthText;
        const char* clock16Text;
        const char* clock24Text;
    } cases[] = {
        {0xFFFF8001, 0x80000000, -2147483647 - 1, 1234567.0f, 0.0001f, "65535.32769", "0x80000000",
         "-2147483648", "1.23457e+06", "0.0001"},
        {0x0001FF00, 0xFFFFFFFF, -1, 0.00001f, 100000.0f, "1.65280", "0xFFFFFFFF", "-1", "1e-05",
         "100000"},
        {0x01000100, 0x00ABCDEF, 2147483647, -2.5f, 1e20f, "256.256", "0xABCDEF", "2147483647",
         "-2.5", "1e+20"},
        {0x00000000, 0x00000000, 0, 0.0f, 24.671f, "0.0", "0x0", "0", "0", "24.671"},
    };
    // The level is set once, and each case resets the trace so that its traced entry opens the
    // file afresh and the comparison sees that case's dump alone.
    setTraceLevel("80");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionLine);
        resetTraceForTesting();
        // Value-initialised, so every field the case does not set is zero.
        BoardInfo b{};
        b.Version = c.version;
        b.VendorId = b.SubVendorId = b.DeviceId = b.BoardId = b.HWBaseAddr = b.SliSlaveAddr = c.hex;
        VideoTimingInfo& t = b.VideoTiming;
        t.ZizarResolution = t.ZizarRefreshRate = c.hex;
        t.HSyncOn = t.HSyncOff = t.VSyncOn = t.VSyncOff = c.hex;
        t.HBackPorch = t.VBackPorch = t.XDimension = t.YDimension = c.hex;
        t.Depth = c.depth;
        t.ClkFreq16bpp = c.clock16;
        t.ClkFreq24bpp = c.clock24;
        traceEntry("duvuzInitSetVideo", &b);
        std::string expected = kDumpPattern;
        replaceAll(&expected, "{version}", c.versionLine);
        replaceAll(&expected, "{hex}", c.hexText);
        // Code 0 names 320x200 for the resolution and 60 for the refresh rate; the other hex
        // values of the cases match no code, so both show "Unknown".
        replaceAll(&expected, "{name}", c.hex == 0 ? "320x200" : "Unknown");
        replaceAll(&expected, "{rate}", c.hex == 0 ? "60" : "Unknown");
        replaceAll(&expected, "{depth}", c.depthText);
        replaceAll(&expected, "{clock16}", c.clock16Text);
        replaceAll(&expected, "{clock24}", c.clock24Text);
        EXPECT_EQ(traceFileText(), crlf(expected));
    }
}

// With a null board only the heading, with its trailing ": ", and an empty line are written.
TEST_F(TraceTest, EntryWithoutBoardWritesHeadingAndEmptyLine) {
    setTraceLevel("80");
    traceEntry("duvuzControlMode", nullptr);
    EXPECT_EQ(traceFileText(), "duvuzControlMode: \r\n\r\n");
}

// The cases show the level read as a leading decimal number (leading spaces and a sign allowed,
// trailing text ignored) and compared with 80: "abc", "" and an unset variable give nothing, and
// "80abc" traces.
TEST_F(TraceTest, LevelDecidesWhetherAnythingIsWritten) {
    struct Case {
        const char* level;  // nullptr: unset
        bool traces;
    };
    const Case cases[] = {
        {nullptr, false}, {"79", false}, {"", false},   {"abc", false}, {"-80", false},
        {"80", true},     {"100", true}, {" 80", true}, {"+80", true},  {"80abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level == nullptr ? "unset" : c.level);
        resetTraceForTesting();
        // Both outputs are removed so that each case's existence checks see only what this case
        // wrote.
        std::filesystem::remove(kTraceFileName);
        std::filesystem::remove(sim::simPath("debug-output.log"));
        setTraceLevel(c.level);
        traceEntry("duvuzGetStatus", nullptr);
        EXPECT_EQ(std::filesystem::exists(kTraceFileName), c.traces);
        EXPECT_EQ(debugOutputText().empty(), !c.traces);
    }
}

// The entry is traced first because the timing dump writes only to a file already opened by a
// traced entry.
TEST_F(TraceTest, TimingDumpNamesCodesAndPrintsShortestClocks) {
    setTraceLevel("80");
    traceEntry("x", nullptr);
    VideoTimingInfo t = knownBoard().VideoTiming;
    t.ZizarResolution = 12;
    t.ZizarRefreshRate = 255;
    t.Depth = -1;
    t.ClkFreq16bpp = 28.196f;
    t.ClkFreq24bpp = 100.0f;
    traceVideoTiming(&t);
    std::string text = traceFileText();
    EXPECT_NE(text.find("\tZizarResolution:  (0xC : 1024x768)\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tZizarRefreshRate: (0xFF : Unknown Mhz)\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tDepth:            -1\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tClkFreq 16bpp:    28.196\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tClkFreq 24bpp:    100\r\n"), std::string::npos);

    // Code 16 has no name, while refresh code 6 names 100; the dump is appended after the first,
    // and find looks over the whole file.
    t.ZizarResolution = 16;
    t.ZizarRefreshRate = 6;
    traceVideoTiming(&t);
    text = traceFileText();
    EXPECT_NE(text.find("\tZizarResolution:  (0x10 : Unknown)\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tZizarRefreshRate: (0x6 : 100 Mhz)\r\n"), std::string::npos);
}

// Without a traced entry in this process there is no open file, so the dump writes neither the
// file nor the debugger output, and a null timing later writes nothing either.
TEST_F(TraceTest, TimingDumpNeedsAnOpenFile) {
    setTraceLevel("80");
    VideoTimingInfo t = knownBoard().VideoTiming;
    traceVideoTiming(&t);  // no traced entry yet in this process
    EXPECT_FALSE(std::filesystem::exists(kTraceFileName));
    EXPECT_EQ(debugOutputText(), "");
    traceEntry("duvuzInitMapBoard", nullptr);
    traceVideoTiming(nullptr);
    EXPECT_EQ(traceFileText(), "duvuzInitMapBoard: \r\n\r\n");
}

// Each entry reads the level again, but the timing dump follows the gate of the last entry that
// opened the file.
TEST_F(TraceTest, LevelIsReadAtEveryEntryButTheLineGateIsKept) {
    setTraceLevel("80");
    traceEntry("duvuzInitMapBoard", nullptr);
    setTraceLevel("0");
    traceEntry("duvuzGetStatus", nullptr);  // below 80 now: nothing
    VideoTimingInfo t = knownBoard().VideoTiming;
    traceVideoTiming(&t);  // the file is open and the gate said on
    std::string text = traceFileText();
    EXPECT_EQ(text.find("duvuzGetStatus"), std::string::npos);
    // The timing dump starts right after the first entry's two lines, which shows the entry at
    // level 0 wrote nothing in between.
    EXPECT_EQ(text.rfind("VideoTimingInfo:\r\n"),
              std::string("duvuzInitMapBoard: \r\n\r\n").size());
    setTraceLevel("80");
    traceEntry("duvuzRestoreVideo", nullptr);  // appended, not truncated
    // rfind from position 0 tests only for a prefix: the first heading still opens the file, so
    // re-enabling appends.
    EXPECT_EQ(traceFileText().rfind("duvuzInitMapBoard: \r\n", 0), 0u);
    EXPECT_NE(traceFileText().find("duvuzRestoreVideo: \r\n\r\n"), std::string::npos);
}

// A directory at the file's path makes the open fail: the call writes nothing anywhere, and the
// next entry tries the open again.
TEST_F(TraceTest, FileThatCannotBeOpenedSkipsTheCallAndIsRetried) {
    setTraceLevel("80");
    std::filesystem::create_directory(kTraceFileName);  // in the way of the file
    traceEntry("duvuzInitMapBoard", nullptr);
    EXPECT_EQ(debugOutputText(), "");
    std::filesystem::remove(kTraceFileName);
    traceEntry("duvuzInitSetVideo", nullptr);
    EXPECT_EQ(traceFileText(), "duvuzInitSetVideo: \r\n\r\n");
}

// The 400-character name exceeds the line buffer: the file gets the whole line, while the debugger
// output keeps only the first kTraceLineBufferSize - 1 characters, losing the ": " too, then "\n".
TEST_F(TraceTest, LongLineIsWholeInTheFileAndCutToTheBufferOnTheDebuggerOutput) {
    setTraceLevel("80");
    std::string name(400, 'n');
    traceEntry(name.c_str(), nullptr);
    EXPECT_EQ(traceFileText(), name + ": \r\n\r\n");
    EXPECT_EQ(debugOutputText(), name.substr(0, kTraceLineBufferSize - 1) + "\n");
}

}  // namespace
}  // namespace vext::test
