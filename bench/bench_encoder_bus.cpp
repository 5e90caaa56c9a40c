// Board register accesses and host time per encoder bus transaction and per programming run, on
// a simulated board in a simulation root of its own.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/control_hooks.h"
#include "driver/encoder.h"
#include "driver/encoder_bus.h"
#include "driver/settings.h"
#include "driver/shared_block.h"
#include "platform/sim/board/control.h"
#include "platform/sim/board/control_hooks.h"
#include "platform/sim/windows/root.h"

namespace {

using namespace vext;

// A fresh root with one board (as configured) and TV output live at 640x480.
class Rig {
  public:
    explicit Rig(const sim::BoardConfig& config) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vext-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        setenv(sim::kSimRootVariable, root_.c_str(), 1);
        resetSharedBlockForTesting();
        sim::createBoard(0, config);
        createSharedBlock();
        TVOutSharedBlock* b = sharedBlock();
        b->regBase = sim::kBoardWindowAddress[0];
        claimRegisterWindows();
        b->status.resolution = 7;
        duvuzGetTVOutStatus(&b->status);
        b->status.enable = 1;
        b->tvActive = 1;
    }
    ~Rig() {
        resetSharedBlockForTesting();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    uint64_t accesses() const {
        sim::BoardSnapshot s;
        sim::readBoard(0, &s);
        return s.accesses;
    }

  private:
    std::string root_;
};

template <typename F>
void run(benchmark::State& state, const sim::BoardConfig& config, F call) {
    Rig rig(config);
    const uint64_t before = rig.accesses();
    for (auto _ : state) {
        call();
    }
    const double accesses = static_cast<double>(rig.accesses() - before);
    state.counters["board_accesses_per_call"] =
        benchmark::Counter(accesses / static_cast<double>(state.iterations()));
}

void BM_SetDac(benchmark::State& state) {
    run(state, sim::BoardConfig{},
        [] { benchmark::DoNotOptimize(vdoSetDac(kEncoderAddress, kRegBrightness, 0x5A)); });
}
BENCHMARK(BM_SetDac);

void BM_GetDac(benchmark::State& state) {
    uint8_t byte = 0;
    run(state, sim::BoardConfig{},
        [&] { benchmark::DoNotOptimize(vdoGetDac(kEncoderAddress, kRegProbe, &byte)); });
}
BENCHMARK(BM_GetDac);

// No encoder: every transaction ends after the first byte's 5000 acknowledge polls.
void BM_SetDacNoEncoder(benchmark::State& state) {
    sim::BoardConfig config;
    config.encoderPresent = false;
    run(state, config,
        [] { benchmark::DoNotOptimize(vdoSetDac(kEncoderAddress, kRegBrightness, 0x5A)); });
}
BENCHMARK(BM_SetDacNoEncoder);

// 25 image registers and the output switch.
void BM_ProgramTVEncoder(benchmark::State& state) {
    run(state, sim::BoardConfig{}, [] { benchmark::DoNotOptimize(programTVEncoder()); });
}
BENCHMARK(BM_ProgramTVEncoder);

double median(std::vector<double>* times) {
    std::nth_element(times->begin(), times->begin() + times->size() / 2, times->end());
    return (*times)[times->size() / 2];
}

// The programming run beside its floor: as many lock/unlock pairs of the board file's mutex as
// the run makes register accesses, each access taking it once. The two take turns, so that a
// machine that others load weighs on both alike. Counters: run_us and floor_us (medians, wall
// clock), ratio_to_floor (goal 2), accesses_per_run.
void BM_ProgramTVEncoderBesideFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Rig rig(sim::BoardConfig{});
    uint64_t before = rig.accesses();
    benchmark::DoNotOptimize(programTVEncoder());
    const uint64_t accesses = rig.accesses() - before;
    if (accesses == 0 || !sim::cycleBoardMutexForBenchmark(1)) {
        state.SkipWithError("no register access reached the simulated board");
        return;
    }
    std::vector<double> runs;
    std::vector<double> floors;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(programTVEncoder());
        runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        start = Clock::now();
        sim::cycleBoardMutexForBenchmark(accesses);
        floors.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    before = rig.accesses();
    benchmark::DoNotOptimize(programTVEncoder());
    if (rig.accesses() - before != accesses) {
        state.SkipWithError("the runs made different numbers of register accesses");
        return;
    }
    const double run = median(&runs);
    const double floor = median(&floors);
    state.counters["run_us"] = run;
    state.counters["floor_us"] = floor;
    state.counters["ratio_to_floor"] = run / floor;
    state.counters["accesses_per_run"] = static_cast<double>(accesses);
}
BENCHMARK(BM_ProgramTVEncoderBesideFloor)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
