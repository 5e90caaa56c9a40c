// vextsim tv: what the television on a simulated board shows now, made from the encoder's
// registers as the board's encoder holds them and from the picture the board sends.
#include <cstdio>
#include <string>
#include <vector>

#include "hardware/encoder_registers.h"
#include "platform/sim/board/board_output.h"
#include "platform/sim/board/control.h"
#include "platform/sim/board/tv_animation.h"
#include "platform/sim/board/tv_model.h"
#include "platform/sim/board/tv_picture.h"
#include "platform/sim/windows/root.h"
#include "tools/vextsim.h"

namespace vext::tools {

namespace {

// Upper bound for K in --frames K.
constexpr unsigned long kMaxFrames = 300;
// One TV frame (two fields) of the NTSC-like standards, in milliseconds; PAL's is 40.
int frameMs(sim::TvStandard standard) {
    // Every standard other than PAL gets 33.
    return standard == sim::TvStandard::kPal ? 40 : 33;
}

// Expands a 5-6-5 frame to 8-bit RGB. Red comes from the top five bits, green from the middle six
// and blue from the low five, each scaled to 0–255. So 0xF800 gives 255, 0, 0, and a red field of
// 16 gives 16*255/31 = 131. pixels must hold at least width*height entries.
sim::Raster fromFrame(const std::vector<uint16_t>& pixels, int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const uint16_t v = pixels[i];
        rgb[3 * i] = static_cast<uint8_t>((v >> 11) * 255 / 31);
        rgb[3 * i + 1] = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
        rgb[3 * i + 2] = static_cast<uint8_t>((v & 31) * 255 / 31);
    }
    return sim::Raster(width, height, std::move(rgb));
}

// Any input other than S-video is named composite.
const char* inputName(sim::TvInput input) {
    return input == sim::TvInput::kSVideo ? "S-video" : "composite";
}

}  // namespace

// Any code other than the three cabled ones is named "none".
const char* televisionJackName(uint32_t television) {
    switch (television) {
        case sim::kTelevisionSVideo:
            return "svideo";
        case sim::kTelevisionComposite:
            return "composite";
        case sim::kTelevisionBoth:
            return "both";
    }
    return "none";
}

// The reverse of televisionJackName, found by trying each of the four codes in turn. Matching is
// exact and case-sensitive, and unknown text leaves *television unchanged.
bool parseTelevisionJack(const std::string& text, uint32_t* television) {
    for (uint32_t t : {sim::kTelevisionNone, sim::kTelevisionSVideo, sim::kTelevisionComposite,
                       sim::kTelevisionBoth}) {
        if (text == televisionJackName(t)) {
            *television = t;
            return true;
        }
    }
    return false;
}

namespace {

// args[0] is "show" itself, so the board number is args[1], the output file args[2], and options
// start at args[3]. The board is read only after every option has been accepted.
int show(const Args& args) {
    unsigned long board = 0;
    if (args.size() < 3 || !parseNumber(args[1], sim::kBoardCount - 1, &board)) {
        return usageError("tv show needs a board number (0 or 1) and a picture file");
    }
    const std::string file = args[2];
    bool inputGiven = false;
    sim::TvInput input = sim::TvInput::kSVideo;
    unsigned long frames = 0;
    std::string screen;
    std::string animation;
    sim::AnimationFormat format = sim::AnimationFormat::kApng;
    for (size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option without its argument, or with a bad one, falls through to the usage error, so
        // "--input vga" is refused.
        if (a == "--input" && i + 1 < args.size() &&
            (args[i + 1] == "svideo" || args[i + 1] == "composite")) {
            input = args[++i] == "svideo" ? sim::TvInput::kSVideo : sim::TvInput::kComposite;
            inputGiven = true;
        } else if (a == "--frame" && i + 1 < args.size()) {
            screen = args[++i];
        } else if (a == "--frames" && i + 2 < args.size() &&
                   parseNumber(args[i + 1], kMaxFrames, &frames) && frames > 0 &&
                   sim::animationFormatOf(args[i + 2], &format)) {
            animation = args[i + 2];
            i += 2;
        } else {
            return usageError("tv show: bad option '" + a +
                              "' (--input svideo|composite, --frame SCREEN.png, --frames K "
                              "FILE.apng|FILE.gif with "
                              "K from 1 to " +
                              std::to_string(kMaxFrames) + ")");
        }
    }
    sim::BoardSnapshot s;
    if (!sim::readBoard(static_cast<int>(board), &s)) {
        std::fprintf(stderr, "vextsim: no board %lu in %s\n", board, sim::simRoot().c_str());
        return 1;
    }
    // r is the board's encoder register file; the mode, geometry, signal and picture below all
    // come from it.
    const uint8_t* r = s.encoder;
    const uint32_t television = s.config.television;
    if (television == sim::kTelevisionNone) {
        std::fprintf(stderr, "vextsim: board %lu has no television (vextsim tv connect %lu JACK)\n",
                     board, board);
        return 1;
    }
    if (!inputGiven) {
        // The television takes the input whose cable it has, S-video first while it has a signal.
        if (television == sim::kTelevisionComposite ||
            (television == sim::kTelevisionBoth &&
             !sim::tvInputHasSignal(r, sim::TvInput::kSVideo))) {
            input = sim::TvInput::kComposite;
        }
    }
    // Whether the chosen input's jack has a cable. --input can name an uncabled jack; for example,
    // --input composite on a television with only S-video gives false.
    const bool cabled =
        (television & (input == sim::TvInput::kSVideo ? sim::kTelevisionSVideo
                                                      : sim::kTelevisionComposite)) != 0;
    const sim::TvMode mode = sim::tvMode(r[kRegDisplayMode]);
    std::vector<uint16_t> pixels;
    int width = 0;
    int height = 0;
    sim::Raster source;
    std::string what;
    // The source picture comes from the --frame file if one was given, otherwise from the test
    // run's frame, otherwise from a generated still. The still is sized from the display mode, or
    // 640x480 when the mode is unknown.
    if (!screen.empty()) {
        std::string why;
        if (!sim::readPictureFile(screen, &source, &why)) {
            std::fprintf(stderr, "vextsim: cannot read %s: %s\n", screen.c_str(), why.c_str());
            return 1;
        }
        // A given picture must match the mode's input size exactly; with an unknown mode any size
        // is accepted.
        if (mode.known &&
            (source.width() != mode.inputWidth || source.height() != mode.inputHeight)) {
            std::fprintf(stderr, "vextsim: %s is %dx%d; the display mode takes %dx%d\n",
                         screen.c_str(), source.width(), source.height(), mode.inputWidth,
                         mode.inputHeight);
            return 1;
        }
        what =
            screen + ", " + std::to_string(source.width()) + "x" + std::to_string(source.height());
    } else if (sim::readBoardFrame(&pixels, &width, &height)) {
        source = fromFrame(pixels, width, height);
        what = "the test run's screen, " + std::to_string(width) + "x" + std::to_string(height);
    } else {
        source = sim::tvStillPicture(mode.known ? mode.inputWidth : 640,
                                     mode.known ? mode.inputHeight : 480);
        what = "the still picture (colour bars, grey scale, resolution chart)";
    }

    std::printf("board %lu: TV on its %s input\n", board, inputName(input));
    if (mode.known) {
        const sim::TvSubcarrier sc = sim::tvSubcarrier(r);
        std::printf("  display mode r0=%u: %dx%d %s, ratio %d/%d, clock %.3f MHz\n",
                    r[kRegDisplayMode], mode.inputWidth, mode.inputHeight,
                    sim::tvStandardName(mode.standard), mode.ratioNumerator, mode.ratioDenominator,
                    mode.clockKHz / 1000.0);
        const sim::TvGeometry g = sim::tvGeometry(r);
        std::printf("  picture %dx%d; the input's area from (%.1f, %.1f) to (%.1f, %.1f)%s\n",
                    g.width, g.height, g.left, g.top, g.right, g.bottom,
                    g.left < 0 && g.top < 0 ? ", edges cut" : "");
        std::printf("  black level r9=%u, contrast r17=%u, flicker r1=%u, subcarrier %.1f Hz%s\n",
                    r[kRegBrightness], r[kRegContrast], r[kRegFlicker], sc.hertz,
                    sc.locked ? "" : " (no colour: the TV does not lock to it)");
    } else {
        std::printf("  display mode r0=%u: not a mode of the encoder\n", r[kRegDisplayMode]);
    }
    // A picture is reported only when the input has both a cable and a signal by tvInputHasSignal.
    const bool signal = cabled && sim::tvInputHasSignal(r, input);
    std::printf("  output mode r14=%u: %s\n", r[kRegOutputMode],
                signal   ? what.c_str()
                : cabled ? "no signal on this input"
                         : "no signal on this input: no cable in its jack");
    // An input without its cable sees what an input without a signal does.
    const auto picture = [&](uint64_t frame) {
        // The frame number goes only to tvPicture; the no-signal picture does not take it.
        return cabled ? sim::tvPicture(r, source, input, frame) : sim::tvNoSignalPicture(r);
    };

    // The still file is frame 0. The animation is built again from frame 0, so its first frame is
    // the same picture.
    if (!sim::writePictureFile(file, picture(0))) {
        std::fprintf(stderr, "vextsim: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("  written: %s\n", file.c_str());
    if (!animation.empty()) {
        std::vector<sim::Raster> shots;
        for (unsigned long k = 0; k < frames; ++k) {
            shots.push_back(picture(k));
        }
        // The delay between animation frames is one TV frame of the mode's standard.
        if (!sim::writeAnimationFile(animation, format, shots, frameMs(mode.standard))) {
            std::fprintf(stderr, "vextsim: cannot write %s\n", animation.c_str());
            return 1;
        }
        std::printf("  written: %s (%lu frames)\n", animation.c_str(), frames);
    }
    return 0;
}

// Needs exactly "connect", a board number up to kBoardCount - 1 and a jack name. It fails when the
// simulation root has no such board.
int connect(const Args& args) {
    unsigned long board = 0;
    uint32_t television = 0;
    if (args.size() != 3 || !parseNumber(args[1], sim::kBoardCount - 1, &board) ||
        !parseTelevisionJack(args[2], &television)) {
        return usageError(
            "tv connect needs a board number (0 or 1) and svideo, composite, both "
            "or none");
    }
    if (!sim::connectTelevision(static_cast<int>(board), television)) {
        std::fprintf(stderr, "vextsim: no board %lu in %s\n", board, sim::simRoot().c_str());
        return 1;
    }
    std::printf("board %lu: television on %s\n", board, televisionJackName(television));
    return 0;
}

}  // namespace

// Both handlers get the subcommand word too, which is why they read their arguments from index 1.
int runTvCommand(const Args& args) {
    if (!args.empty() && args[0] == "show") {
        return show(args);
    }
    if (!args.empty() && args[0] == "connect") {
        return connect(args);
    }
    return usageError("tv needs: show, connect");
}

}  // namespace vext::tools
