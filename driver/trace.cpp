/*
 * Writes trace lines to a per-process file and to the debugger output, gated by a level read as
 * decimal text from an environment variable. traceLine decides its gate once, on its first call,
 * and keeps it. openTraceFile checks the level again on every call and creates the file only when
 * a caller first needs it. traceNote, traceDiagnostic and traceEntry reach the file through
 * openTraceFile, while traceVideoTiming writes only to a file that is already open.
 * resetTraceForTesting puts the state back as it was before the first call.
 */
#include "driver/trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "driver/control_hooks.h"
#include "driver/settings.h"
#include "driver/tables.h"

namespace vext {

namespace {

// Per process: the trace file, and the line gate with whether it has been decided.
struct TraceState {
    platform::TraceFile file;
    // Once the gate is decided, a later change of the level leaves traceLine's gate as it was.
    bool gateDecided = false;
    bool gateOn = false;
};

TraceState& traceState() {
    static TraceState state;
    return state;
}

// The level is decimal text read as the settings store reads its values; 0 when unset.
int32_t traceLevel() {
    std::string text;
    if (!platform::readEnvironment(kTraceLevelVariable, &text)) {
        return 0;
    }
    // Parsed as a setting is: " 2x" gives 2, "-1" gives -1, and text without digits gives 0.
    return parseSettingText(text.c_str(), text.size());
}

bool levelSaysTrace() {
    return traceLevel() >= kTraceThreshold;
}

}  // namespace

void traceLine(platform::TraceFile* stream, const char* format, ...) {
    TraceState& state = traceState();
    if (!state.gateDecided) {
        state.gateOn = levelSaysTrace();
        state.gateDecided = true;
    }
    if (!state.gateOn) {
        return;
    }
    char line[kTraceLineBufferSize];
    va_list args;
    va_start(args, format);
    // The return is the length the whole line needs, which may exceed the buffer. The args are
    // spent after this call, so the long-line path below starts them again.
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // An encoding error writes nothing, neither to the file nor to the debugger.
    if (length < 0) {
        return;
    }
    if (stream != nullptr) {
        // A length equal to the buffer size has already lost its last character to the NUL, so it
        // takes the long path.
        if (static_cast<size_t>(length) < sizeof line) {
            stream->write(line, static_cast<size_t>(length));
        } else {
            // The file takes the whole line; only the debugger output is cut to the buffer.
            std::string whole(static_cast<size_t>(length) + 1, '\0');
            va_start(args, format);
            std::vsnprintf(whole.data(), whole.size(), format, args);
            va_end(args);
            stream->write(whole.data(), static_cast<size_t>(length));
        }
    }
    // Written even when stream is null, so a line reaches the debugger without a file.
    platform::writeDebuggerOutput(line);
}

void traceVideoTiming(const VideoTimingInfo* timing) {
    platform::TraceFile* file = &traceState().file;
    // Does not open the file itself, so nothing is written before a note or entry has opened it.
    if (!*file || timing == nullptr) {
        return;
    }
    const VideoTimingInfo& t = *timing;
    traceLine(file, "VideoTimingInfo:\n");
    traceLine(file, "\tZizarResolution:  (0x%lX : %s)\n",
              static_cast<unsigned long>(t.ZizarResolution), resolutionName(t.ZizarResolution));
    traceLine(file, "\tZizarRefreshRate: (0x%lX : %s Mhz)\n",
              static_cast<unsigned long>(t.ZizarRefreshRate), refreshRateName(t.ZizarRefreshRate));
    traceLine(file, "\tDepth:            %ld\n", static_cast<long>(t.Depth));
    traceLine(file, "\tHSyncOn:          0x%lX\n", static_cast<unsigned long>(t.HSyncOn));
    traceLine(file, "\tHSyncOff:         0x%lX\n", static_cast<unsigned long>(t.HSyncOff));
    traceLine(file, "\tVSyncOn:          0x%lX\n", static_cast<unsigned long>(t.VSyncOn));
    traceLine(file, "\tVSyncOff:         0x%lX\n", static_cast<unsigned long>(t.VSyncOff));
    traceLine(file, "\tHBackPorch:       0x%lX\n", static_cast<unsigned long>(t.HBackPorch));
    traceLine(file, "\tVBackPorch:       0x%lX\n", static_cast<unsigned long>(t.VBackPorch));
    traceLine(file, "\tXDimension:       0x%lX\n", static_cast<unsigned long>(t.XDimension));
    traceLine(file, "\tYDimension:       0x%lX\n", static_cast<unsigned long>(t.YDimension));
    traceLine(file, "\tClkFreq 16bpp:    %g\n", static_cast<double>(t.ClkFreq16bpp));
    traceLine(file, "\tClkFreq 24bpp:    %g\n", static_cast<double>(t.ClkFreq24bpp));
}

namespace {

// The trace file, opened on the first call that traces; nullptr while the level says no trace
// or the file cannot be opened (the next call tries again).
platform::TraceFile* openTraceFile() {
    if (!levelSaysTrace()) {
        return nullptr;
    }
    TraceState& state = traceState();
    if (!state.file) {
        state.file = platform::TraceFile::create(kTraceFileName);
        if (!state.file) {
            return nullptr;
        }
    }
    return &state.file;
}

}  // namespace

namespace {

void traceNoteArgs(const char* format, va_list args) {
    platform::TraceFile* file = openTraceFile();
    if (file == nullptr) {
        return;
    }
    char line[kTraceLineBufferSize];
    // Formatted here and passed on as "%s", so a percent sign in the result is not read as a
    // directive. A note is therefore cut to the buffer in the file too.
    std::vsnprintf(line, sizeof line, format, args);
    traceLine(file, "%s", line);
}

}  // namespace

void traceNote(const char* format, ...) {
    va_list args;
    va_start(args, format);
    traceNoteArgs(format, args);
    va_end(args);
}

void traceDiagnostic(const char* format, ...) {
    // The level must reach this threshold here and kTraceThreshold again in openTraceFile. It is
    // read from the environment on each call.
    if (traceLevel() < kDiagnosticsThreshold) {
        return;
    }
    va_list args;
    va_start(args, format);
    traceNoteArgs(format, args);
    va_end(args);
}

void traceEntry(const char* name, const BoardInfo* board) {
    platform::TraceFile* file = openTraceFile();
    if (file == nullptr) {
        return;
    }
    traceLine(file, "%s: \n", name);
    if (board != nullptr) {
        const BoardInfo& b = *board;
        // The high 16 bits print before the dot and the low 16 after, so 0x00020005 prints as 2.5.
        traceLine(file, "\tVersion:      %d.%d\n", static_cast<int>(b.Version >> 16),
                  static_cast<int>(b.Version & 0xFFFF));
        traceLine(file, "\tVendorId:     0x%lX\n", static_cast<unsigned long>(b.VendorId));
        traceLine(file, "\tSubVendorId:  0x%lX\n", static_cast<unsigned long>(b.SubVendorId));
        traceLine(file, "\tDeviceId:     0x%lX\n", static_cast<unsigned long>(b.DeviceId));
        traceLine(file, "\tBoardId:      0x%lX\n", static_cast<unsigned long>(b.BoardId));
        traceLine(file, "\tHW BaseAddr:  0x%lX\n", static_cast<unsigned long>(b.HWBaseAddr));
        traceLine(file, "\tSliSlaveAddr: 0x%lX\n", static_cast<unsigned long>(b.SliSlaveAddr));
        traceVideoTiming(&b.VideoTiming);
    }
    traceLine(file, "\n");
}

void resetTraceForTesting() {
    TraceState& state = traceState();
    // The gate goes back to undecided, so the next traceLine reads the level afresh.
    state.file = platform::TraceFile();
    state.gateDecided = false;
    state.gateOn = false;
}

}  // namespace vext
