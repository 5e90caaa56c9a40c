#include "driver/encoder.h"

#include "driver/bus_lock.h"
#include "driver/encoder_bus.h"
#include "driver/no_exceptions.h"
#include "driver/settings.h"
#include "driver/trace.h"
#include "hardware/board_registers.h"

namespace vext {

namespace {

// The transaction's code.
uint32_t writeEncoder(uint32_t reg, uint32_t value) {
    return vdoSetDac(kEncoderAddress, reg, value) & 0xFFFFu;
}

}  // namespace

Programming programEncoder() {
    Programming done;
    if (readTVOutSetting(0, nullptr, kIgnoreEncoderSwitch, 0) != 0) {
        traceDiagnostic("programTVEncoder: %s is set; the encoder is not written\n",
                        kIgnoreEncoderSwitch);
        done.outcome = Programming::Outcome::Ignored;
        return done;
    }
    TVOutSharedBlock* block = sharedBlock();
    if (block == nullptr) {
        return done;
    }
    // Runs only for a live mode with a TV timing (the host's timing step cleared enable
    // otherwise); a block that says otherwise is left alone rather than read past the table.
    const uint32_t index = tvTimingIndex(block->status.resolution, block->status.underscan);
    if (index == kNoTVTiming) {
        return done;
    }
    BusLock lock;
    if (!lock.held()) {
        return done;  // the bus is another process's: nothing of the image is written
    }
    const EncoderImage image = buildEncoderImage(*block, TVTimingTable[index]);
    // Ascending, as the registers are numbered. A failed write does not stop the rest.
    for (int reg = 0; reg < kEncoderImageSize; ++reg) {
        if (image.written[reg] && writeEncoder(reg, image.value[reg]) != kBusDone) {
            ++done.refused;
        }
    }
    // The output mode is part of the change: the encoder has not taken it until this is written.
    uint32_t outputCode = 0;
    if (block->tvActive != 0) {
        controlTVOutput(1, &outputCode);
    } else {
        outputCode = writeEncoder(kRegOutputMode, kOutputOff);
    }
    if (outputCode != kBusDone) {
        ++done.refused;
    }
    done.outcome = Programming::Outcome::Written;
    return done;
}

int32_t programTVEncoder() {
    programEncoder();
    return 0;
}

uint32_t switchTVOutput(uint32_t mode, uint32_t* encoderCode) {
    TVOutSharedBlock* block = sharedBlock();
    if (encoderCode != nullptr) {
        *encoderCode = 0;
    }
    if (!boardReachable()) {
        return 0;  // nothing written, so the output is as it was: tvActive stays
    }
    BusLock lock;
    if (!lock.held()) {
        return 0;  // the bus is another process's: the output stays as it is, and tvActive too
    }
    uint32_t output = readBoardRegister(kBoardOutput);
    uint8_t outputMode = kOutputOff;
    if (mode == 1) {
        block->tvActive = 1;
        if (block->status.tvOnly == 0) {
            output |= kOutputMonitorBit;
        } else {
            output &= ~kOutputMonitorBit;
        }
        outputMode = outputModeOf(block->status.outputDevice);
        if (outputMode == kOutputOff) {
            traceDiagnostic(
                "duvuzControlMode: %s is %u, none of 1 (S-video), 2 (composite), 3 (both); "
                "the encoder's output is off\n",
                kOutputDeviceValue, static_cast<unsigned>(block->status.outputDevice));
        }
    } else if (mode == 2) {
        block->tvActive = 0;
        output &= ~kOutputMonitorBit;
    } else {
        return 0;
    }
    writeBoardRegister(kBoardOutput, output);
    const uint32_t code = writeEncoder(kRegOutputMode, outputMode);
    if (encoderCode != nullptr) {
        *encoderCode = code;
    }
    return 1;
}

uint8_t probeEncoder(uint8_t previous) {
    BusLock lock;
    if (!lock.held()) {
        return previous;
    }
    uint8_t byte = previous;
    writeEncoder(kRegOutputMode, kOutputProbe);
    writeEncoder(kRegProbe, kSenseStart);
    writeEncoder(kRegProbe, 0);
    const uint32_t code = vdoGetDac(kEncoderAddress, kRegProbe, &byte) & 0xFFFFu;
    writeEncoder(kRegOutputMode, kOutputSetUp);
    const unsigned long board = sharedBlock() != nullptr ? sharedBlock()->regBase : 0;
    if (code == kBusDone) {
        traceDiagnostic("probeEncoder: board 0x%08lX: register 16 reads %u\n", board, byte);
    } else {
        traceDiagnostic("probeEncoder: board 0x%08lX: register 16 not read (code %lu)\n", board,
                        static_cast<unsigned long>(code));
    }
    return byte;
}

bool waitRegister0Clear() {
    if (!boardReachable()) {
        return false;  // its reads would be the open bus's, busy throughout
    }
    int clearReads = 0;
    for (uint32_t reads = 0; reads < kRegister0ReadLimit; ++reads) {
        if ((readBoardRegister(kBoardStatus) & kStatusBusyBit) != 0) {
            clearReads = 0;
        } else if (++clearReads == 3) {
            return true;
        }
    }
    traceDiagnostic(
        "waitRegister0Clear: bit 0x200 of board register 0x000 not clear 3 times in "
        "%lu reads; programming all the same\n",
        static_cast<unsigned long>(kRegister0ReadLimit));
    return false;
}

int32_t setUpTVEncoder(const BoardInfo* board) {
    TVOutSharedBlock* block = sharedBlock();
    if (board == nullptr || block == nullptr) {
        return 0;
    }
    BusLock lock;
    if (!lock.held()) {
        // Another process holds the bus: nothing is set up, not even the window addresses (the
        // board that the last set-up chose stays chosen), and TV output stays as it is until the
        // host's next mode set.
        return 0;
    }
    block->regBase = board->HWBaseAddr;
    block->otherRegBase = board->SliSlaveAddr;
    claimRegisterWindows();  // the host mapped both windows in this process
    writeEncoder(kRegOutputMode, kOutputSetUp);
    if (block->status.enable == 0) {
        return 0;
    }
    // The probe byte starts at 0, so a first probe whose read fails keeps the first board.
    uint8_t probe = probeEncoder(0);
    if (probe == kProbeNoTelevision && board->SliSlaveAddr != 0) {
        block->regBase = board->SliSlaveAddr;
        probe = probeEncoder(probe);
        if (probe == kProbeNoTelevision) {
            block->regBase = board->HWBaseAddr;
        } else {
            block->otherRegBase = board->HWBaseAddr;
        }
    }
    traceDiagnostic("duvuzInitSetVideo: board 0x%08lX chosen\n",
                    static_cast<unsigned long>(block->regBase));
    block->alternateSetup = (readBoardRegister(kBoardStrap) & kStrapStandardSetUpBit) != 0 ? 0 : 1;
    block->tvActive = 1;
    programTVEncoder();
    writeBoardRegister(kBoardBusClock, readBoardRegister(kBoardBusClock) & ~kBusClockTVBit);
    return 1;
}

uint32_t controlTVOutput(uint32_t mode, uint32_t* encoderCode) {
    // The heading names the mode switch, not the export: the programming's own switch-on comes
    // through here too, and traces it as well.
    traceEntry("duvuzControlMode", nullptr);
    if (encoderCode != nullptr) {
        *encoderCode = 0;
    }
    if (mapSharedBlock() == 0 || sharedBlock()->status.enable == 0) {
        return 0;
    }
    return switchTVOutput(mode, encoderCode);
}

}  // namespace vext

using namespace vext;

extern "C" uint32_t VEXT_STDCALL duvuzControl(uint32_t mode) {
    return withoutExceptions<uint32_t>(0, [&]() -> uint32_t { return controlTVOutput(mode); });
}
