// One frame of the test mode at 800x600 on the simulated surfaces, beside pixman doing the same
// fills and copies on the same surfaces, and beside memset and memcpy of one frame.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panel/fullscreen/fullscreen_display.h"
#include "panel/fullscreen/fullscreen_screen.h"
#include "panel/fullscreen/fullscreen_window.h"
#include "panel/tvout_panel.h"
#include "platform/module.h"
#include "platform/sim/screen/display_device.h"
#include "platform/sim/windows/root.h"

namespace {

using namespace vext;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A fresh root and a test run with its display open at 800x600 and its screen built.
class Rig {
  public:
    Rig() : run_(platform::thisModule(), &panel_, &record_) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vext-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        setenv(sim::kSimRootVariable, root_.c_str(), 1);
        run_.testDisplay = std::make_unique<TVOutTestDisplay>();
        ok_ = run_.testDisplay->Open(nullptr, FindBoardDevice, "VEXTA", kWidth, kHeight, 16) == 1 &&
              BuildTestScreen(run_.testDisplay.get(), &panel_, platform::thisModule(), 0,
                              &run_.objects) == 1;
    }
    ~Rig() {
        run_.objects = TVOutMenuObjects();
        run_.testDisplay->Close();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    bool ok() const { return ok_; }
    TVOutTestRun& run() { return run_; }

  private:
    std::string root_;
    TVOutPanel panel_;
    TVOutStatus record_{};
    TVOutTestRun run_;
    bool ok_ = false;
};

// The recorded fills and copies through pixman on the simulated surfaces' own pixels. pixman
// has no colour key: a keyed copy is done as a plain copy of its rectangle, which asks less of
// pixman than of the simulation.
void replayWithPixman(const std::vector<sim::SurfaceOperation>& operations) {
    for (const sim::SurfaceOperation& op : operations) {
        int tw = 0, th = 0;
        uint16_t* to = sim::surfacePixels(op.target, &tw, &th);
        const int w = op.to.right - op.to.left;
        const int h = op.to.bottom - op.to.top;
        if (op.kind == sim::SurfaceOperation::kFill) {
            pixman_fill(reinterpret_cast<uint32_t*>(to), tw / 2, 16, op.to.left, op.to.top, w, h,
                        op.value & 0xFFFF);
        } else {
            int sw = 0, sh = 0;
            uint16_t* from = sim::surfacePixels(op.source, &sw, &sh);
            pixman_blt(reinterpret_cast<uint32_t*>(from), reinterpret_cast<uint32_t*>(to), sw / 2,
                       tw / 2, 16, 16, op.from.left, op.from.top, op.to.left, op.to.top, w, h);
        }
    }
}

template <typename F>
double medianMicroseconds(int rounds, F call) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        call();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[static_cast<size_t>(rounds / 2)];
}

// Counters: frame_us (the simulation's frame, median), pixman_us (the same fills and copies
// through pixman, median), ratio_to_pixman, and memset_us and memcpy_us of one 800x600 frame.
void BM_TestFrame800x600(benchmark::State& state) {
    Rig rig;
    if (!rig.ok()) {
        state.SkipWithError("the test screen could not be built");
        return;
    }
    TVOutTestRun& run = rig.run();
    std::vector<sim::SurfaceOperation> operations;
    sim::recordSurfaceOperations(&operations);
    run.RenderTestFrame();
    sim::recordSurfaceOperations(nullptr);

    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = Clock::now();
        run.RenderTestFrame();
        frames.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
    const double frame = frames[frames.size() / 2];

    const double pixman = medianMicroseconds(301, [&] { replayWithPixman(operations); });
    std::vector<uint16_t> a(static_cast<size_t>(kWidth) * kHeight, 1);
    std::vector<uint16_t> b(a.size(), 2);
    const double set = medianMicroseconds(301, [&] {
        std::memset(a.data(), a[7] & 0xFF, a.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(a.data());
    });
    const double copy = medianMicroseconds(301, [&] {
        std::memcpy(a.data(), b.data(), a.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(a.data());
    });
    state.counters["frame_us"] = frame;
    state.counters["pixman_us"] = pixman;
    state.counters["ratio_to_pixman"] = frame / pixman;
    state.counters["memset_us"] = set;
    state.counters["memcpy_us"] = copy;
    state.counters["operations"] = static_cast<double>(operations.size());
}
BENCHMARK(BM_TestFrame800x600)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
