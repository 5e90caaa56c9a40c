// One picture of the simulated TV from an 800x600 frame (800x600 at 5/6, NTSC-J, as the driver
// programs it) beside pixman scaling the same frame to the same picture size with its bilinear
// filter: the TV should follow every frame of the test mode.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "hardware/encoder_registers.h"
#include "platform/sim/board/tv_model.h"
#include "platform/sim/board/tv_picture.h"

namespace {

using namespace vext;
using Clock = std::chrono::steady_clock;

std::array<uint8_t, sim::kTvRegisterCount> registers800x600() {
    std::array<uint8_t, sim::kTvRegisterCount> r{};
    r[kRegDisplayMode] = 155;
    r[4] = kSetUpAStandard;
    r[kRegBrightness] = 127;
    r[kRegHorizontalLow] = 36;
    r[kRegOutputMode] = kOutputBoth;
    r[kRegContrast] = 3;
    const uint8_t word[] = {2, 5, 2, 4, 9, 2, 4, 9};
    std::copy(std::begin(word), std::end(word), r.begin() + kRegDotCrawl);
    r[33] = 1;
    return r;
}

double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Times one call, wall clock and this thread's processor time, in milliseconds.
struct Times {
    std::vector<double> wall, cpu;
    template <typename F>
    void measure(F call) {
        const auto start = Clock::now();
        const double cpuStart = threadMilliseconds();
        call();
        cpu.push_back(threadMilliseconds() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
};

// Counters: tv_ms (one TV picture, median wall time), pixman_ms (pixman's bilinear scaling of the
// same frame to the same size), their processor times tv_cpu_ms and pixman_cpu_ms, and
// ratio_to_pixman of the processor times, which a loaded machine moves least. The two take turns,
// so that a load that comes and goes weighs on both alike.
void BM_TvPictureBesidePixman(benchmark::State& state) {
    const sim::TvInput input =
        state.range(0) != 0 ? sim::TvInput::kComposite : sim::TvInput::kSVideo;
    const auto r = registers800x600();
    const sim::Raster frame = sim::tvStillPicture(800, 600);
    const sim::Raster first = sim::tvPicture(r.data(), frame, input);
    const int w = first.width();
    const int h = first.height();

    std::vector<uint32_t> source(800 * 600);
    for (size_t i = 0; i < source.size(); ++i) {
        const uint8_t* p = &frame.pixels()[3 * i];
        source[i] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
    std::vector<uint32_t> target(static_cast<size_t>(w) * h);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, 800, 600, source.data(), 800 * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, target.data(), w * 4);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(800.0 / w),
                                pixman_double_to_fixed(600.0 / h));
    pixman_image_set_transform(src, &scale);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);

    Times tv, pixman;
    for (auto _ : state) {
        tv.measure([&] {
            benchmark::DoNotOptimize(sim::tvPicture(r.data(), frame, input, tv.cpu.size()));
        });
        pixman.measure([&] {
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
            benchmark::DoNotOptimize(target.data());
        });
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.counters["tv_ms"] = median(tv.wall);
    state.counters["pixman_ms"] = median(pixman.wall);
    state.counters["tv_cpu_ms"] = median(tv.cpu);
    state.counters["pixman_cpu_ms"] = median(pixman.cpu);
    state.counters["ratio_to_pixman"] = median(tv.cpu) / median(pixman.cpu);
    state.counters["width"] = w;
    state.counters["height"] = h;
}
BENCHMARK(BM_TvPictureBesidePixman)->Arg(0)->Arg(1)->ArgName("composite")->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
